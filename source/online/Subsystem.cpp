#include "online/Subsystem.h"

#include "processor/AudioPluginAudioProcessor.h"

SubsystemMap createSubsystems (AudioPluginAudioProcessor& processor)
{
    juce::ignoreUnused (processor);
    SubsystemMap map;
    map.max_load_factor (1.0f);
    return map;
}
