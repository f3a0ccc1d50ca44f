#pragma once

#include "ui/controls/ArtistDescription.h"
#include "ui/controls/KeyboardComponent.h"
#include "ui/editor/EmptyStateComponent.h"
#include "ui/editor/FXSectionComponent.h"

#include <juce_gui_basics/juce_gui_basics.h>
#include <functional>

class AudioPluginAudioProcessor;

// The play view: the effects section along the top, the on-screen keyboard along the bottom
// and the artist line above the keyboard, all scaled with the width. Paints nothing itself.
class PlayScreenComponent : public juce::Component,
                            public juce::ChangeListener
{
public:
    explicit PlayScreenComponent (AudioPluginAudioProcessor& processor);
    ~PlayScreenComponent() override;

    // Run on a press on the screen's own area (the owner closes open selector popups).
    std::function<void()> onMouseDown;

    KeyboardComponent& getKeyboard() noexcept { return keyboard; }
    FXSectionComponent& getFXSection() noexcept { return fxSection; }
    ArtistDescription& getArtistDescription() noexcept { return artistLine; }

    void changeListenerCallback (juce::ChangeBroadcaster*) override {}
    void mouseDown (const juce::MouseEvent& event) override;
    void resized() override;

private:
    KeyboardComponent keyboard;
    FXSectionComponent fxSection;
    EmptySpaceComponent emptySpace;
    ArtistDescription artistLine;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PlayScreenComponent)
};
