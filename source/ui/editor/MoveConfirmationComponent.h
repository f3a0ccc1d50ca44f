#pragma once

#include "ui/editor/CheckmarkIcon.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

class AudioPluginAudioProcessor;

// "1.05 GB": decimal units, two digits after the point, truncated.
juce::String formatByteSize (juce::int64 bytes);

// The settings dialog's confirmation page: lists the downloaded files a move would take along,
// compares their size with the free space at the new folder, and offers "Cancel" and "Continue".
class MoveConfirmationComponent : public juce::Component,
                                  private juce::Button::Listener
{
public:
    // The free bytes on the volume of a folder.
    using FreeSpaceQuery = std::function<juce::int64 (const juce::File& folder)>;

    explicit MoveConfirmationComponent (AudioPluginAudioProcessor& processor);
    ~MoveConfirmationComponent() override;

    std::function<void()> onCancel;
    std::function<void()> onContinue;

    // Runs the space check for the folder and fills the page.
    void setDestination (const juce::String& folder);

    juce::StringArray getFilesToMove() const { return filesToMove; }
    bool hasEnoughSpace() const noexcept { return enoughSpace; }

    juce::int64 getRequiredBytes() const noexcept { return requiredBytes; }
    juce::int64 getAvailableBytes() const noexcept { return availableBytes; }

    // Tests give their own free space; an empty function restores the volume's.
    static void setFreeSpaceQueryForTesting (FreeSpaceQuery query);

    void resized() override;

private:
    void buttonClicked (juce::Button* button) override;

    AudioPluginAudioProcessor& processor;
    juce::StringArray filesToMove;
    bool enoughSpace = false;
    juce::int64 requiredBytes = 0;
    juce::int64 availableBytes = 0;

public:
    // Public so the owner's tests and views can read what the page shows.
    CheckmarkIcon checkmark;
    juce::TextEditor messageEditor;
    juce::TextButton cancelButton;
    juce::TextButton continueButton;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MoveConfirmationComponent)
};
