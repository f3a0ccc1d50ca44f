/*
 * Builds the confirmation shown before downloads move to a new folder. setDestination lists the
 * files of every scanned set and mood, adds up the sizes of those present and compares the total
 * with the destination's free space. It then rewrites the message, checkmark and Continue button
 * to match. The buttons only call onContinue or onCancel, and resized places the checkmark,
 * message and the right-aligned button pair. A test hook, shared by all instances, can replace the
 * free-space query.
 */
#include "ui/editor/MoveConfirmationComponent.h"

#include "content/MoodKitManager.h"
#include "content/SampleKitManager.h"
#include "processor/AudioPluginAudioProcessor.h"
#include "ui/editor/CustomLookAndFeel.h"

#include <cmath>

namespace
{
// Layout sizes in pixels for resized.
constexpr int checkmarkSize = 18;
constexpr int textLeft = 25;
constexpr int buttonRowHeight = 48;
constexpr int buttonRowBottomGap = 30;

// Continue's colours when there is enough space (accent, dark text) and when there isn't (disabled
// fill and text).
const juce::Colour accentColour { 0xFFEEC300 };
const juce::Colour darkTextColour { 0xFF171F2B };
const juce::Colour disabledFillColour { 0xB2D9D9D9 };
const juce::Colour disabledTextColour { 0xFFA7ACB2 };

// Function-local static shared by every instance; when setFreeSpaceQueryForTesting has set it,
// setDestination calls it instead of asking the volume.
MoveConfirmationComponent::FreeSpaceQuery& freeSpaceQueryForTesting()
{
    static MoveConfirmationComponent::FreeSpaceQuery query;
    return query;
}
} // namespace

// Uses powers of 1000 and truncates to two decimals. 1234567 matches MB, its remainder 234567
// padded to 6 digits gives "23", so the result is "1.23 MB". 5000 gives "5.00 KB" because the
// remainder 0 pads to "000". Anything below 1000, negatives included, prints as bytes.
juce::String formatByteSize (juce::int64 bytes)
{
    struct Unit
    {
        juce::int64 size;
        int digits; // of size - 1
        const char* name;
    };
    static constexpr Unit units[] = { { 1000000000000LL, 12, " TB" },
                                      { 1000000000LL, 9, " GB" },
                                      { 1000000LL, 6, " MB" },
                                      { 1000LL, 3, " KB" } };

    // Largest unit first, so the first match is the biggest unit that fits.
    for (const auto& unit : units)
    {
        if (bytes >= unit.size)
        {
            const auto fraction = juce::String (bytes % unit.size).paddedLeft ('0', unit.digits).substring (0, 2);
            return juce::String (bytes / unit.size) + "." + fraction + unit.name;
        }
    }
    return juce::String (bytes) + " bytes";
}

MoveConfirmationComponent::MoveConfirmationComponent (AudioPluginAudioProcessor& owner)
    : processor (owner)
{
    // A read-only, multi-line editor with no caret or scrollbars, so the styled message can be
    // shown in it.
    messageEditor.setCaretVisible (false);
    messageEditor.setColour (juce::TextEditor::textColourId, juce::Colour (0xFF142838));
    messageEditor.setFont (CustomLookAndFeel::getRegularFont (14.0f));
    messageEditor.setLineSpacing (1.7f);
    messageEditor.setMultiLine (true, true);
    messageEditor.setReadOnly (true);
    messageEditor.setScrollbarsShown (false);
    messageEditor.setWhitespaceUnderlined (false);

    cancelButton.setButtonText ("Cancel");
    // Cancel is drawn as dark text on a transparent background in both toggle states.
    cancelButton.setColour (juce::TextButton::buttonColourId, juce::Colours::transparentBlack);
    cancelButton.setColour (juce::TextButton::buttonOnColourId, juce::Colours::transparentBlack);
    cancelButton.setColour (juce::TextButton::textColourOffId, darkTextColour);
    cancelButton.setColour (juce::TextButton::textColourOnId, darkTextColour);
    cancelButton.setMouseCursor (juce::MouseCursor::PointingHandCursor);

    continueButton.setButtonText ("Continue");
    continueButton.setMouseCursor (juce::MouseCursor::PointingHandCursor);

    cancelButton.addListener (this);
    continueButton.addListener (this);

    addAndMakeVisible (checkmark);
    addAndMakeVisible (messageEditor);
    addAndMakeVisible (cancelButton);
    addAndMakeVisible (continueButton);
}

MoveConfirmationComponent::~MoveConfirmationComponent()
{
    cancelButton.removeListener (this);
    continueButton.removeListener (this);
}

void MoveConfirmationComponent::setFreeSpaceQueryForTesting (FreeSpaceQuery query)
{
    freeSpaceQueryForTesting() = std::move (query);
}

void MoveConfirmationComponent::buttonClicked (juce::Button* button)
{
    // An unset callback means the click does nothing.
    if (button == &continueButton)
    {
        if (onContinue)
            onContinue();
    }
    else if (button == &cancelButton)
    {
        if (onCancel)
            onCancel();
    }
}

void MoveConfirmationComponent::setDestination (const juce::String& folder)
{
    auto& kits = processor.getSampleKitManager();
    auto& moods = processor.getMoodKitManager();
    const auto kitsFolder = kits.getKitsDirectory();
    const auto moodsFolder = moods.getMoodsDirectory();

    // Rebuilt on each call: each scanned set adds its .kit and .meta paths and each mood its .mood
    // and .moodmeta paths, whether or not the files exist.
    filesToMove.clearQuick();
    for (const auto& kit : kits.getScannedKits())
    {
        const auto id = juce::String (kit.id);
        filesToMove.add (kitsFolder.getChildFile (id + ".kit").getFullPathName());
        filesToMove.add (kitsFolder.getChildFile (id + ".meta").getFullPathName());
    }
    for (const auto& mood : moods.getScannedMoodKits())
    {
        const auto id = juce::String (mood.id);
        filesToMove.add (moodsFolder.getChildFile (id + ".mood").getFullPathName());
        filesToMove.add (moodsFolder.getChildFile (id + ".moodmeta").getFullPathName());
    }

    // A path that isn't absolute becomes a default-constructed File before the free-space query.
    const juce::File destination (juce::File::isAbsolutePath (folder) ? juce::File (folder) : juce::File());
    availableBytes = freeSpaceQueryForTesting() ? freeSpaceQueryForTesting() (destination)
                                                : destination.getBytesFreeOnVolume();

    requiredBytes = 0;
    // Only existing files add their size; missing ones count as zero.
    for (const auto& name : filesToMove)
    {
        const juce::File file (name);
        if (file.existsAsFile())
            requiredBytes += file.getSize();
    }

    // Equal sizes count as enough; the checkmark shows failure otherwise.
    enoughSpace = availableBytes >= requiredBytes;
    checkmark.setFailed (! enoughSpace);

    messageEditor.clear();
    messageEditor.setFont (CustomLookAndFeel::getRegularFont (14.0f));

    juce::String text;
    if (enoughSpace)
    {
        continueButton.setColour (juce::TextButton::buttonColourId, accentColour);
        continueButton.setColour (juce::TextButton::buttonOnColourId, accentColour);
        continueButton.setColour (juce::TextButton::textColourOffId, darkTextColour);
        continueButton.setColour (juce::TextButton::textColourOnId, darkTextColour);
        text = "Are you sure you want to change your current download location and move your downloads to this new location?\n\nRequired space:";
    }
    else
    {
        continueButton.setColour (juce::TextButton::buttonColourId, disabledFillColour);
        continueButton.setColour (juce::TextButton::buttonOnColourId, disabledFillColour);
        continueButton.setColour (juce::TextButton::textColourOffId, disabledTextColour);
        continueButton.setColour (juce::TextButton::textColourOnId, disabledTextColour);
        text = "Not enough free space. Please select a new download location or cancel and free up some space on your device and try again.\n\nRequired space:";
    }

    const auto regular = CustomLookAndFeel::getRegularFont (14.0f);
    const auto bold = CustomLookAndFeel::getBoldFont (14.0f);
    // The message is built in runs: setText uses the font set just before, and each insert at the
    // end takes the current font, so the two sizes come out bold and the labels regular.
    messageEditor.setText (text, false);
    messageEditor.moveCaretToEnd();
    messageEditor.setFont (bold);
    messageEditor.insertTextAtCaret (" " + formatByteSize (requiredBytes));
    messageEditor.moveCaretToEnd();
    messageEditor.setFont (regular);
    messageEditor.insertTextAtCaret ("\nAvailable space:");
    messageEditor.moveCaretToEnd();
    messageEditor.setFont (bold);
    messageEditor.insertTextAtCaret (" " + formatByteSize (availableBytes));

    // Continue can't be pressed without enough space, matching its disabled colours.
    continueButton.setEnabled (enoughSpace);
}

void MoveConfirmationComponent::resized()
{
    const auto w = getWidth();
    const auto h = getHeight();

    // Checkmark at the top left, 2 pixels down unless the view is shorter, and no wider than the
    // view.
    checkmark.setBounds (0, std::min (h, 2), std::min (w, checkmarkSize), checkmarkSize);

    // With w 400, h 300 and a text width of 60: the row is at y 222, Continue is 90 wide at x 310,
    // and Cancel takes the same width at x 220, narrower only if it would cross x 0.
    const auto buttonY = h - buttonRowHeight - buttonRowBottomGap;
    const auto textWidth = (int) std::ceil (getLookAndFeel().getTextButtonFont (continueButton, buttonRowHeight)
                                                .getStringWidthFloat ("Continue"));
    const auto buttonWidth = std::max (0, std::min (w - textLeft, textWidth + 30));
    continueButton.setBounds (w - buttonWidth, buttonY, buttonWidth, buttonRowHeight);

    const auto cancelWidth = std::max (0, std::min (buttonWidth, continueButton.getX()));
    cancelButton.setBounds (continueButton.getX() - cancelWidth, buttonY, cancelWidth, buttonRowHeight);

    // Message starts at textLeft, is w minus 30 wide and reaches down to the button row.
    messageEditor.setBounds (textLeft, 0, std::max (0, w - 30), std::max (0, buttonY));
}
