#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class AudioPluginAudioProcessor;

// The editor's single child; it fills the window and owns the rest of the interface.
class MainContentComponent : public juce::Component
{
public:
    explicit MainContentComponent (AudioPluginAudioProcessor& processor);
    ~MainContentComponent() override;

private:
    AudioPluginAudioProcessor& processor;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MainContentComponent)
};
