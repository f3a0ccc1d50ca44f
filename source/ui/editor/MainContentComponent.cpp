#include "ui/editor/MainContentComponent.h"

#include "processor/AudioPluginAudioProcessor.h"

MainContentComponent::MainContentComponent (AudioPluginAudioProcessor& p) : processor (p)
{
    juce::ignoreUnused (processor);
}

MainContentComponent::~MainContentComponent() = default;
