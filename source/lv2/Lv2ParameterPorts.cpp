/*
 * Turns LV2 control-port values into patch:Set events for JUCE's wrapper, and learns the values
 * the wrapper reports back. On the audio thread, prepareInput runs before the wrapper and
 * readOutput after it, each block; they share each parameter's last port value, its atomic current
 * value and a ring of recent reports stamped with a sample clock that readOutput advances. A port
 * value that matches the current value or a recent report is taken as no change, so the host
 * echoing a report back never overwrites the plug-in. Every buffer and URID is set up in the
 * constructor.
 */
#include "lv2/Lv2ParameterPorts.h"

#include <lv2/atom/util.h>
#include <lv2/patch/patch.h>

#include <algorithm>
#include <cstring>

namespace
{
// One patch:Set as the forge writes it: event header, object header, two properties.
constexpr size_t patchSetEventSize = 72;
} // namespace

// The buffer holds the host's events, one patch:Set per parameter and a sequence header; with 10
// parameters that is 65536 plus 720 bytes plus the header. With no usable sample rate, the echo
// window counts 48000 samples.
Lv2ParameterPorts::Lv2ParameterPorts (const LV2_URID_Map& map,
                                      const std::vector<const char*>& parameterUris,
                                      const std::vector<float>& initialValues,
                                      double sampleRate)
    : parameters (parameterUris.size()),
      sequence (new uint8_t[sequenceCapacity + parameterUris.size() * patchSetEventSize + sizeof (LV2_Atom_Sequence)]),
      echoSamples ((uint64_t) (echoSeconds * (sampleRate > 0.0 ? sampleRate : 48000.0)))
{
    // Every URID is mapped here, so the audio thread never calls the host's map.
    const auto urid = [&map] (const char* uri) { return map.map (map.handle, uri); };
    atomSequence = urid (LV2_ATOM__Sequence);
    atomObject = urid (LV2_ATOM__Object);
    atomFloat = urid (LV2_ATOM__Float);
    atomUrid = urid (LV2_ATOM__URID);
    patchSet = urid (LV2_PATCH__Set);
    patchProperty = urid (LV2_PATCH__property);
    patchValue = urid (LV2_PATCH__value);
    eventTransfer = urid (LV2_ATOM__eventTransfer);
    lv2_atom_forge_init (&forge, const_cast<LV2_URID_Map*> (&map));

    for (size_t i = 0; i < parameters.size(); ++i)
    {
        parameters[i].urid = urid (parameterUris[i]);
        // A missing initial value starts at 0; lastPortValue starts at the same value, so a port
        // that reads the default is no change.
        const auto initial = i < initialValues.size() ? initialValues[i] : 0.0f;
        parameters[i].value.store (initial);
        parameters[i].lastPortValue = initial;
    }
}

void Lv2ParameterPorts::connectPort (size_t parameterIndex, const float* port)
{
    if (parameterIndex < parameters.size())
        parameters[parameterIndex].port = port;
}

// Exact float equality against any of up to eight recent reports, each counted only inside the
// echo window; with a report at clock 1000 and a window of 48000, a matching port value counts as
// an echo up to clock 49000.
bool Lv2ParameterPorts::isEcho (const Parameter& parameter, float portValue) const
{
    for (size_t i = 0; i < parameter.numReports; ++i)
        if (parameter.reported[i] == portValue && clock - parameter.reportedAt[i] <= echoSamples)
            return true;
    return false;
}

// A ring of eight: nextReport wraps modulo the size and numReports stops at eight, so a ninth
// report overwrites the oldest.
void Lv2ParameterPorts::addReport (Parameter& parameter, float value)
{
    parameter.reported[parameter.nextReport] = value;
    parameter.reportedAt[parameter.nextReport] = clock;
    parameter.nextReport = (parameter.nextReport + 1) % parameter.reported.size();
    parameter.numReports = std::min (parameter.numReports + 1, parameter.reported.size());
}

// The first pass only counts real changes, so a block with none forges nothing and hands the
// host's input on unchanged.
const LV2_Atom_Sequence* Lv2ParameterPorts::prepareInput (const LV2_Atom_Sequence* hostInput)
{
    size_t changed = 0;
    for (auto& parameter : parameters)
    {
        if (parameter.port == nullptr || *parameter.port == parameter.lastPortValue)
            continue;
        // The host's echo of what the plug-in reported, or the value it already holds, is no change.
        const auto portValue = *parameter.port;
        // lastPortValue is updated for a no-change value, so the second pass skips it and later
        // blocks do not test it again.
        if (portValue == parameter.value.load() || isEcho (parameter, portValue))
            parameter.lastPortValue = portValue;
        else
            ++changed;
    }
    if (changed == 0)
        return hostInput;

    // The host input counts as a sequence only when its type and size say so; otherwise the forged
    // sequence holds only the parameter changes.
    const auto hostIsSequence = hostInput != nullptr && hostInput->atom.type == atomSequence
                                && hostInput->atom.size >= sizeof (LV2_Atom_Sequence_Body);
    const auto hostEventsSize = hostIsSequence ? hostInput->atom.size - (uint32_t) sizeof (LV2_Atom_Sequence_Body) : 0u;
    if (hostEventsSize > sequenceCapacity)
        return hostInput; // the changes wait for a block with room

    lv2_atom_forge_set_buffer (&forge, sequence.get(),
                               sequenceCapacity + parameters.size() * patchSetEventSize + sizeof (LV2_Atom_Sequence));
    LV2_Atom_Forge_Frame sequenceFrame;
    // The host's time unit is kept so that its events, copied after the parameter changes, keep
    // their meaning.
    lv2_atom_forge_sequence_head (&forge, &sequenceFrame, hostIsSequence ? hostInput->body.unit : 0);

    // At frame 0, ahead of the host's events, so the sequence stays in time order.
    for (auto& parameter : parameters)
    {
        if (parameter.port == nullptr || *parameter.port == parameter.lastPortValue)
            continue;
        const auto portValue = *parameter.port;
        parameter.lastPortValue = portValue;
        // The value is stored at once, so getValue shows the port's value before the wrapper
        // reports it.
        parameter.value.store (portValue);

        LV2_Atom_Forge_Frame objectFrame;
        lv2_atom_forge_frame_time (&forge, 0);
        lv2_atom_forge_object (&forge, &objectFrame, 0, patchSet);
        lv2_atom_forge_key (&forge, patchProperty);
        lv2_atom_forge_urid (&forge, parameter.urid);
        lv2_atom_forge_key (&forge, patchValue);
        lv2_atom_forge_float (&forge, portValue);
        lv2_atom_forge_pop (&forge, &objectFrame);
    }
    // hostInput + 1 points just past the sequence header, at the host's first event; its events
    // are copied whole after the frame-0 patch:Sets.
    if (hostEventsSize > 0)
        lv2_atom_forge_raw (&forge, hostInput + 1, hostEventsSize);
    lv2_atom_forge_pop (&forge, &sequenceFrame);

    // The returned sequence lives in this object's buffer and is overwritten by the next call that
    // forges one.
    return reinterpret_cast<const LV2_Atom_Sequence*> (sequence.get());
}

int Lv2ParameterPorts::readPatchSet (const LV2_Atom* atom, float& value) const
{
    // Only an object of type patch:Set with a URID property and a float value is read; value is
    // written only when the property names one of these parameters.
    if (atom == nullptr || atom->type != atomObject || atom->size < sizeof (LV2_Atom_Object_Body))
        return -1;
    const auto* object = reinterpret_cast<const LV2_Atom_Object*> (atom);
    if (object->body.otype != patchSet)
        return -1;

    const LV2_Atom* property = nullptr;
    const LV2_Atom* newValue = nullptr;
    LV2_Atom_Object_Query query[] = { { patchProperty, &property }, { patchValue, &newValue }, LV2_ATOM_OBJECT_QUERY_END };
    lv2_atom_object_query (object, query);
    if (property == nullptr || property->type != atomUrid || property->size < sizeof (LV2_URID)
        || newValue == nullptr || newValue->type != atomFloat || newValue->size < sizeof (float))
        return -1;

    // Found by a linear search over the parameters' URIDs; the first match gives the index.
    const auto urid = reinterpret_cast<const LV2_Atom_URID*> (property)->body;
    for (size_t i = 0; i < parameters.size(); ++i)
    {
        if (parameters[i].urid == urid)
        {
            value = reinterpret_cast<const LV2_Atom_Float*> (newValue)->body;
            return (int) i;
        }
    }
    return -1;
}

void Lv2ParameterPorts::readOutput (const LV2_Atom_Sequence* output, uint32_t numFrames)
{
    if (output != nullptr && output->atom.type == atomSequence)
    {
        LV2_ATOM_SEQUENCE_FOREACH (output, event)
        {
            float value = 0.0f;
            const auto index = readPatchSet (&event->body, value);
            if (index >= 0)
            {
                // Each report updates the current value and enters the ring, stamped with the
                // clock from the start of this block.
                parameters[(size_t) index].value.store (value);
                addReport (parameters[(size_t) index], value);
            }
        }
    }
    // The clock counts frames over all blocks and is the time base for isEcho.
    clock += numFrames;
}
