#pragma once

#include "ui/editor/MainContentComponent.h"
#include "ui/editor/WindowPositionKeeper.h"
#include "ui/editor/XEventQueueWaker.h"
#include "webview/ForeignWindowErrors.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <memory>

class AudioPluginAudioProcessor;

// The plug-in window: a tooltip window and the main view, resizable along 1080:880.
// The error watch is the first base, so it outlasts JUCE's own clean-up of the editor's window
// too: a host may destroy that window before it deletes the editor, and JUCE still asks about it
// (whether it is minimised, then to destroy it) once our members are gone. No X error of JUCE's
// about a window that went ends the host.
class AudioPluginAudioProcessorEditor : private ForeignWindowErrors::Scope,
                                        public juce::AudioProcessorEditor
{
public:
    explicit AudioPluginAudioProcessorEditor (AudioPluginAudioProcessor& processor);
    ~AudioPluginAudioProcessorEditor() override;

    void paint (juce::Graphics& g) override;
    void resized() override;
    // With nothing inside focused, keys come here: the view gets them.
    bool keyPressed (const juce::KeyPress& key) override;

    static constexpr int minWidth = 864, minHeight = 704, maxWidth = 1080, maxHeight = 880;
    static constexpr int startWidth = 945, startHeight = 770;

private:
    juce::TooltipWindow tooltipWindow { nullptr, 700 };
    std::unique_ptr<MainContentComponent> mainView;
    WindowPositionKeeper windowPositionKeeper { *this };
    // Input that Xlib read off the connection outside JUCE's handler is handled at once, not at the next mouse move.
    juce::SharedResourcePointer<XEventQueueWaker> xEventQueueWaker;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AudioPluginAudioProcessorEditor)
};

// The process-wide look and feel that every editor installs as JUCE's default.
namespace GlobalLookAndFeelAccess
{
juce::LookAndFeel* getInstance();
}
