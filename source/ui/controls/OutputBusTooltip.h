#pragma once

#include "ui/controls/InfoButton.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <string>

// The help panel: a title and a description of what the user last pointed at. Its header
// folds it open and shut; each click sends one change message.
class OutputBusTooltip : public juce::Component,
                         public juce::ChangeBroadcaster
{
public:
    OutputBusTooltip();
    ~OutputBusTooltip() override;

    void setTitle (const juce::String& newTitle);
    void showFxHelp (const juce::String& sectionId);
    void showModifierHelp (int midiNote);
    void showTopBarHelp (const std::string& elementId);
    // The colour of the title, text, chevron and icon: white until the output section passes
    // on its own text colour, so the help reads wherever the section's name does.
    void setTextColour (juce::Colour colour);

    bool isExpanded() const noexcept { return expanded; }
    const std::string& getTitle() const noexcept { return title; }
    const std::string& getText() const noexcept { return text; }
    InfoButton& getInfoButton() noexcept { return infoButton; }
    juce::TextButton& getHeaderButton() noexcept { return headerButton; }
    float getTextScale() const noexcept { return textScale; }

    // The modifier id of a keyboard note, or empty.
    static std::string modifierIdForNote (int midiNote);

    void paint (juce::Graphics& g) override;
    void resized() override;

private:
    void toggleExpanded();

    bool expanded = false;
    InfoButton infoButton;
    std::string text, title;
    juce::TextButton headerButton;
    float textScale = 1.0f;
    juce::Colour ink { 0xFFFFFFFF };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OutputBusTooltip)
};
