// The LV2 binary's entry points: JUCE's own descriptors (renamed at build time), with the
// parameters added as input control ports after JUCE's ports (see Lv2ParameterPorts).
// Built into the LV2 target only.

#include "lv2/Lv2ParameterPorts.h"
#include "processor/ParameterManager.h"

#include <lv2/core/lv2.h>
#include <lv2/instance-access/instance-access.h>
#include <lv2/state/state.h>
#include <lv2/ui/ui.h>

#include <cstring>
#include <map>
#include <mutex>
#include <string>

// Declared by the headers above under the names JUCE's descriptors are built with.
#undef lv2_descriptor
#undef lv2ui_descriptor

#ifndef TESSIVANE_LV2_FIRST_PARAMETER_PORT
 #error "TESSIVANE_LV2_FIRST_PARAMETER_PORT must name the first port after JUCE's"
#endif

namespace
{
// JUCE's ports: the audio channels, then its event input and output, latency, free-wheeling and enabled.
constexpr uint32_t firstParameterPort = TESSIVANE_LV2_FIRST_PARAMETER_PORT;
// Five of JUCE's ports come just before the parameters, and the event input is the first of them;
// with a first parameter port of 10, the event input is port 5 and the event output is port 6.
constexpr uint32_t eventInputPort = firstParameterPort - 5;
constexpr uint32_t eventOutputPort = firstParameterPort - 4;

// The uris vector owns the strings and uriPointers points into them, so the pointers are taken
// only after every uri is pushed, because growing the vector can move a short string's characters.
struct ParameterList
{
    std::vector<std::string> uris;
    std::vector<const char*> uriPointers;
    std::vector<float> defaults;
};

// Built once, on first use, from a fresh set of default parameters; each default is turned from
// JUCE's normalised 0..1 form into the parameter's own range, which is the value a control port
// carries.
const ParameterList& parameterList()
{
    static const ParameterList list = []
    {
        ParameterList result;
        for (const auto& parameter : ParameterManager::createDefaultParameters())
        {
            // A parameter's URI is the plug-in URI, a colon, then its id, so an id "gain" gives
            // "<plug-in URI>:gain".
            result.uris.push_back (std::string (JucePlugin_LV2URI ":") + parameter->paramID.toStdString());
            result.defaults.push_back (parameter->convertFrom0to1 (parameter->getDefaultValue()));
        }
        for (const auto& uri : result.uris)
            result.uriPointers.push_back (uri.c_str());
        return result;
    }();
    return list;
}

const LV2_Descriptor& juceDescriptor() { return *juce_lv2_descriptor (0); }
const LV2UI_Descriptor& juceUiDescriptor() { return *juce_lv2ui_descriptor (0); }

// Wraps JUCE's handle; hostInput and output keep the event buffers seen in connectPort, so run can
// swap the input JUCE reads and read what JUCE wrote.
struct Instance
{
    LV2_Handle juce;
    Lv2ParameterPorts ports;
    const LV2_Atom_Sequence* hostInput = nullptr;
    const LV2_Atom_Sequence* output = nullptr;
};

// Linear search of the host's null-terminated feature list; a null list or an unknown URI gives
// null.
const void* findFeature (const LV2_Feature* const* features, const char* uri)
{
    for (auto feature = features; feature != nullptr && *feature != nullptr; ++feature)
        if (std::strcmp ((*feature)->URI, uri) == 0)
            return (*feature)->data;
    return nullptr;
}

// The URID map is checked before JUCE's instance is made, so a refusal leaves nothing to clean up;
// the Instance made here is deleted by the descriptor's cleanup.
LV2_Handle instantiate (const LV2_Descriptor*, double sampleRate, const char* bundlePath, const LV2_Feature* const* features)
{
    const auto* map = static_cast<const LV2_URID_Map*> (findFeature (features, LV2_URID__map));
    if (map == nullptr)
        return nullptr;
    auto* juce = juceDescriptor().instantiate (&juceDescriptor(), sampleRate, bundlePath, features);
    if (juce == nullptr)
        return nullptr;
    const auto& list = parameterList();
    return new Instance { juce, Lv2ParameterPorts (*map, list.uriPointers, list.defaults, sampleRate) };
}

void connectPort (LV2_Handle handle, uint32_t port, void* data)
{
    auto& instance = *static_cast<Instance*> (handle);
    // Parameter ports never reach JUCE, which does not know them; with a first parameter port of
    // 10, port 12 is parameter 2.
    if (port >= firstParameterPort)
    {
        instance.ports.connectPort (port - firstParameterPort, static_cast<const float*> (data));
        return;
    }
    // The event ports are recorded and still passed on, because run reconnects the input each
    // block and reads the output after JUCE runs.
    if (port == eventInputPort)
        instance.hostInput = static_cast<const LV2_Atom_Sequence*> (data);
    if (port == eventOutputPort)
        instance.output = static_cast<const LV2_Atom_Sequence*> (data);
    juceDescriptor().connect_port (instance.juce, port, data);
}

void run (LV2_Handle handle, uint32_t numFrames)
{
    auto& instance = *static_cast<Instance*> (handle);
    // prepareInput answers either the host's buffer or its own sequence holding the changed ports,
    // so JUCE's input is reconnected every block before JUCE runs.
    const auto* input = instance.ports.prepareInput (instance.hostInput);
    juceDescriptor().connect_port (instance.juce, eventInputPort, const_cast<LV2_Atom_Sequence*> (input));
    juceDescriptor().run (instance.juce, numFrames);
    // Read in the same block, so the reports JUCE makes are known before the next prepareInput
    // compares the ports with them.
    instance.ports.readOutput (instance.output, numFrames);
}

LV2_State_Status saveState (LV2_Handle handle, LV2_State_Store_Function store, LV2_State_Handle state,
                            uint32_t flags, const LV2_Feature* const* features)
{
    // The host hands over this wrapper's Instance, so the call is unwrapped to JUCE's own handle
    // before JUCE's state interface sees it.
    const auto* juceState = static_cast<const LV2_State_Interface*> (juceDescriptor().extension_data (LV2_STATE__interface));
    return juceState->save (static_cast<Instance*> (handle)->juce, store, state, flags, features);
}

LV2_State_Status restoreState (LV2_Handle handle, LV2_State_Retrieve_Function retrieve, LV2_State_Handle state,
                               uint32_t flags, const LV2_Feature* const* features)
{
    const auto* juceState = static_cast<const LV2_State_Interface*> (juceDescriptor().extension_data (LV2_STATE__interface));
    return juceState->restore (static_cast<Instance*> (handle)->juce, retrieve, state, flags, features);
}

// JUCE's state interface, given JUCE's instance.
const void* extensionData (const char* uri)
{
    // The state interface is replaced because its calls carry this wrapper's handle; every other
    // extension is JUCE's as it stands.
    static const LV2_State_Interface stateInterface { saveState, restoreState };
    if (std::strcmp (uri, LV2_STATE__interface) == 0)
        return &stateInterface;
    return juceDescriptor().extension_data (uri);
}

//==============================================================================
// The editor changes the plug-in directly, so the host's ports learn its changes from the
// plug-in's reports on the event output, which hosts pass to an open UI.
struct UiTarget
{
    // The plug-in instance and the host's write function, as one UI's port events need them.
    Instance* instance;
    LV2UI_Write_Function write;
    LV2UI_Controller controller;
};

struct UiLink
{
    UiTarget target;
    std::vector<bool> synced; // a parameter port the host has told this UI about
};

// Guards uiLinks, which UI instantiation, cleanup and port events each read or change.
std::mutex uiLinksLock;
std::map<LV2UI_Handle, UiLink> uiLinks; // JUCE's UI handle -> its plug-in and host

// Format 0 is the LV2 UI protocol's plain float port value; the index is turned back into the
// absolute port number.
void writePort (const UiTarget& target, size_t parameterIndex, float value)
{
    target.write (target.controller, firstParameterPort + (uint32_t) parameterIndex, sizeof (float), 0, &value);
}

LV2UI_Handle instantiateUi (const LV2UI_Descriptor*, const char* pluginUri, const char* bundlePath,
                            LV2UI_Write_Function write, LV2UI_Controller controller, LV2UI_Widget* widget,
                            const LV2_Feature* const* features)
{
    // Instance access hands over this wrapper's Instance, and the write function is needed to
    // mirror values into the host's ports, so without either no UI is made.
    auto* instance = static_cast<Instance*> (const_cast<void*> (findFeature (features, LV2_INSTANCE_ACCESS_URI)));
    if (instance == nullptr || write == nullptr)
        return nullptr;

    // JUCE's UI reaches its own instance through instance access.
    std::vector<LV2_Feature> copies;
    // Every feature is copied, but the instance-access one gets JUCE's own handle, because JUCE's
    // UI treats that data as its instance.
    for (auto feature = features; *feature != nullptr; ++feature)
        copies.push_back (std::strcmp ((*feature)->URI, LV2_INSTANCE_ACCESS_URI) == 0
                              ? LV2_Feature { LV2_INSTANCE_ACCESS_URI, instance->juce }
                              : **feature);
    // LV2 expects a null-terminated array; copies is not resized after this, so the pointers into
    // it hold for the call below.
    std::vector<const LV2_Feature*> pointers;
    for (auto& copy : copies)
        pointers.push_back (&copy);
    pointers.push_back (nullptr);

    auto* ui = juceUiDescriptor().instantiate (&juceUiDescriptor(), pluginUri, bundlePath, write, controller, widget, pointers.data());
    if (ui == nullptr)
        return nullptr;

    const std::lock_guard<std::mutex> lock (uiLinksLock);
    // Every parameter starts unsynced: the host has not yet shown this UI a value for that port.
    uiLinks[ui] = UiLink { { instance, write, controller }, std::vector<bool> (instance->ports.getNumParameters(), false) };
    return ui;
}

// The link goes first, so a port event that comes during JUCE's cleanup finds no link and is only
// passed on to JUCE.
void cleanupUi (LV2UI_Handle ui)
{
    {
        const std::lock_guard<std::mutex> lock (uiLinksLock);
        uiLinks.erase (ui);
    }
    juceUiDescriptor().cleanup (ui);
}

void portEvent (LV2UI_Handle ui, uint32_t port, uint32_t bufferSize, uint32_t format, const void* buffer)
{
    // The link is copied under the lock and used after it is released, so the host's write and
    // JUCE's UI are never called while uiLinks is locked.
    UiTarget link {};
    bool firstValueOfPort = false;
    {
        const std::lock_guard<std::mutex> lock (uiLinksLock);
        const auto found = uiLinks.find (ui);
        if (found != uiLinks.end())
        {
            link = found->second.target;
            auto& synced = found->second.synced;
            // Only ports inside the parameter range touch synced; the subtraction is done only
            // once port is known to be at least firstParameterPort.
            if (port >= firstParameterPort && port - firstParameterPort < synced.size())
            {
                firstValueOfPort = ! synced[port - firstParameterPort];
                synced[port - firstParameterPort] = true;
            }
        }
    }
    // A value the plug-in changed while no UI was open (a restore without port values) reaches
    // the host's port when the host first shows the port to the UI: hosts take no writes while
    // they instantiate a UI, and a host's port is ready once it is shown.
    if (firstValueOfPort && format == 0 && bufferSize == sizeof (float) && buffer != nullptr)
    {
        // The host's first value for a port may be stale after a restore that set no port values;
        // if it differs from the plug-in's value, that value is written back, for example a shown
        // 0.5 against a held 0.8 writes 0.8.
        const auto index = port - firstParameterPort;
        const auto current = link.instance->ports.getValue (index);
        if (*static_cast<const float*> (buffer) != current)
            writePort (link, index, current);
    }

    // The plug-in's reports arrive as atoms on the event output; each patch:Set naming a parameter
    // is mirrored into that parameter's host port.
    if (link.instance != nullptr && port == eventOutputPort && buffer != nullptr && bufferSize >= sizeof (LV2_Atom))
    {
        float value = 0.0f;
        // Only the event-transfer format carries an atom; other formats are left to JUCE's UI.
        if (format == link.instance->ports.getEventTransferUrid())
        {
            const auto index = link.instance->ports.readPatchSet (static_cast<const LV2_Atom*> (buffer), value);
            if (index >= 0)
                writePort (link, (size_t) index, value);
        }
    }
    // Every event still reaches JUCE's UI, so its editor sees the same ports the host shows.
    juceUiDescriptor().port_event (ui, port, bufferSize, format, buffer);
}
} // namespace

extern "C"
{
LV2_SYMBOL_EXPORT const LV2_Descriptor* lv2_descriptor (uint32_t index)
{
    if (index != 0)
        return nullptr;
    // Fields in LV2_Descriptor order: the URI, instantiate, connect_port, activate, run,
    // deactivate, cleanup and extension_data; each lambda unwraps the Instance before calling
    // JUCE.
    static const LV2_Descriptor descriptor {
        juceDescriptor().URI,
        instantiate,
        connectPort,
        [] (LV2_Handle handle) { juceDescriptor().activate (static_cast<Instance*> (handle)->juce); },
        run,
        [] (LV2_Handle handle) { juceDescriptor().deactivate (static_cast<Instance*> (handle)->juce); },
        [] (LV2_Handle handle)
        {
            auto* instance = static_cast<Instance*> (handle);
            // JUCE's instance is cleaned up before the wrapper that holds its handle is deleted.
            juceDescriptor().cleanup (instance->juce);
            delete instance;
        },
        extensionData,
    };
    return &descriptor;
}

LV2_SYMBOL_EXPORT const LV2UI_Descriptor* lv2ui_descriptor (uint32_t index)
{
    if (index != 0)
        return nullptr;
    // The UI's extension data is JUCE's unchanged; only instantiation, cleanup and port events
    // need this file's links.
    static const LV2UI_Descriptor descriptor {
        juceUiDescriptor().URI,
        instantiateUi,
        cleanupUi,
        portEvent,
        juceUiDescriptor().extension_data,
    };
    return &descriptor;
}
}
