// The plug-in state block as a host hands it back: through the processor's restore (magic,
// length, XML, parameter tree, UI state, sampler mapping, kit and mood ids), then one block
// of audio, as a host plays on after restoring a session.
#include "FuzzEnvironment.h"
#include "processor/AudioPluginAudioProcessor.h"

#include <juce_events/juce_events.h>

namespace
{
struct Instance
{
    juce::ScopedJuceInitialiser_GUI juce;
    AudioPluginAudioProcessor processor;
    juce::AudioBuffer<float> buffer { 2, 64 }; // a short block: the same paths at a quarter of the work
    juce::MidiBuffer midi;

    Instance() { processor.prepareToPlay (48000.0, 64); }
};

Instance* instance = nullptr;
} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    fuzzing::makeScratchHome();
    instance = new Instance();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    auto& p = instance->processor;
    p.setStateInformation (data, (int) std::min (size, (size_t) std::numeric_limits<int>::max()));
    instance->buffer.clear();
    instance->midi.clear();
    instance->midi.addEvent (juce::MidiMessage::noteOn (1, 60, 0.8f), 0);
    p.processBlock (instance->buffer, instance->midi);
    fuzzing::drainMessages();
    return 0;
}
