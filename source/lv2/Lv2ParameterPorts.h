#pragma once

#include <lv2/atom/atom.h>
#include <lv2/atom/forge.h>
#include <lv2/urid/urid.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

// The plug-in's parameters as LV2 input control ports beside JUCE's wrapper, which shows them
// only as patch properties (hosts such as Ardour then never see their values). A port whose
// value changed since the last block reaches the wrapper as a patch:Set ahead of the host's
// own events, so it takes JUCE's own path for host changes. The values the wrapper reports
// (patch:Set on its output) are kept, so an editor can mirror them into the host's ports.
class Lv2ParameterPorts
{
public:
    // parameterUris and initialValues in the wrapper's parameter order.
    Lv2ParameterPorts (const LV2_URID_Map& map,
                       const std::vector<const char*>& parameterUris,
                       const std::vector<float>& initialValues,
                       double sampleRate);

    size_t getNumParameters() const { return parameters.size(); }
    void connectPort (size_t parameterIndex, const float* port);

    // Audio thread, before the wrapper's run: the input sequence the wrapper should read.
    // A port is applied only when its value changes (the ports start from the parameters'
    // defaults), so one the host leaves behind a state restore or a program change never
    // overwrites the plug-in's values; one the host sets, from a saved state too, is applied.
    // Never allocates; a host sequence too large to add to is passed on as it is and the
    // changed ports wait for the next block.
    const LV2_Atom_Sequence* prepareInput (const LV2_Atom_Sequence* hostInput);

    // Audio thread, after the wrapper's run: learns the values the wrapper reported.
    void readOutput (const LV2_Atom_Sequence* output, uint32_t numFrames);

    // Any thread: the value the plug-in holds as far as its reports and the ports tell.
    float getValue (size_t parameterIndex) const { return parameters[parameterIndex].value.load(); }

    // The parameter a patch:Set of the wrapper's names with its value, or -1 (any thread).
    int readPatchSet (const LV2_Atom* atom, float& value) const;

    uint32_t getEventTransferUrid() const { return eventTransfer; }

    // Room for the host's own input events of a block (the bundle asks hosts for about 9 KB).
    static constexpr size_t sequenceCapacity = 65536;
    // A reported value that comes back to a port within this time is the echo of the report
    // (an editor mirroring it through the host), not a change of the host's.
    static constexpr double echoSeconds = 1.0;

private:
    struct Parameter
    {
        LV2_URID urid = 0;
        const float* port = nullptr;
        float lastPortValue = 0.0f;
        std::atomic<float> value { 0.0f };
        // The latest reports, as a ring: value and the sample clock when reported.
        std::array<float, 8> reported {};
        std::array<uint64_t, 8> reportedAt {};
        size_t nextReport = 0, numReports = 0;
    };

    bool isEcho (const Parameter& parameter, float portValue) const;
    void addReport (Parameter& parameter, float value);

    std::vector<Parameter> parameters;
    LV2_Atom_Forge forge;
    LV2_URID atomSequence, atomObject, atomFloat, atomUrid, patchSet, patchProperty, patchValue, eventTransfer;
    std::unique_ptr<uint8_t[]> sequence;
    uint64_t clock = 0;
    uint64_t echoSamples;
};
