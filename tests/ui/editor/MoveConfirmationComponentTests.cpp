/*
 * Tests formatByteSize and the page that confirms moving downloaded content to a new folder. The
 * fixture points the download location at a fresh temporary library folder. Tests can fix the
 * free-space answer through a static seam, which TearDown clears. setDestination recomputes the
 * file list, the required bytes and the space check, so each test sets the free space before
 * calling it.
 */
#include "foundation/Preferences.h"
#include "foundation/SharedConstants.h"
#include "processor/AudioPluginAudioProcessor.h"
#include "support/ContentBuilder.h"
#include "support/ContentService.h"
#include "support/TestEnvironment.h"
#include "ui/editor/MoveConfirmationComponent.h"

#include <gtest/gtest.h>

TEST (FormatByteSize, TruncatesToTwoDigitsInDecimalUnits)
{
    // The cases show decimal units that truncate rather than round: 1059 gives "1.05 KB" and
    // 1999999 gives "1.99 MB". Negative values stay in bytes, and 999999999999 stays in GB.
    const std::pair<juce::int64, const char*> cases[] = {
        { 0, "0 bytes" },
        { -5, "-5 bytes" },
        { 999, "999 bytes" },
        { 1000, "1.00 KB" },
        { 1059, "1.05 KB" },
        { 1999999, "1.99 MB" },
        { 1050000000, "1.05 GB" },
        { 999999999999, "999.99 GB" },
        { 1000000000000, "1.00 TB" },
        { 2000000000000, "2.00 TB" },
        { 123456789012345, "123.45 TB" },
    };
    for (const auto& [bytes, text] : cases)
        EXPECT_EQ (formatByteSize (bytes), text) << bytes;
}

namespace
{
class MoveConfirmation : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE (testing_support::ContentService::shared().isRunning());
        auto* settings = Preferences::getInstance()->getUserSettings();
        // Saved, so the page takes its file list from this folder; the later tests expect the
        // folder's files to be listed.
        settings->setValue (SettingsKeys::downloadLocation, folder.getFullPathName());
        settings->saveIfNeeded();
    }

    // The seam is static, so a free-space lambda left in place would still answer in later tests.
    void TearDown() override { MoveConfirmationComponent::setFreeSpaceQueryForTesting ({}); }

    void giveFreeSpace (juce::int64 bytes)
    {
        // The lambda captures the byte count by value and returns it for any folder asked about.
        MoveConfirmationComponent::setFreeSpaceQueryForTesting ([bytes] (const juce::File&) { return bytes; });
    }

    // Each test's fixture instance makes its own empty folders.
    juce::File folder = testing_support::makeTempFolder ("library");
    juce::File destination = testing_support::makeTempFolder ("destination");
};
} // namespace

TEST_F (MoveConfirmation, WithNoContentNothingIsRequiredAndContinueIsOpen)
{
    AudioPluginAudioProcessor processor;
    MoveConfirmationComponent page (processor);
    page.setSize (483, 294);
    giveFreeSpace (0);
    page.setDestination (destination.getFullPathName());

    EXPECT_TRUE (page.getFilesToMove().isEmpty());
    // With nothing to move, 0 required bytes against 0 free still counts as enough.
    EXPECT_TRUE (page.hasEnoughSpace());
    EXPECT_FALSE (page.checkmark.isFailed());
    EXPECT_TRUE (page.continueButton.isEnabled());
    EXPECT_EQ (page.messageEditor.getText(),
               "Are you sure you want to change your current download location and move your downloads to this new "
               "location?\n\nRequired space: 0 bytes\nAvailable space: 0 bytes");
}

TEST_F (MoveConfirmation, ComparesTheListedFilesWithTheFreeSpace)
{
    content_builder::KitBuilder ("kit-a", "Kit A").write (folder);
    content_builder::MoodBuilder ("mood-a", "Mood A").write (folder);
    AudioPluginAudioProcessor processor;
    MoveConfirmationComponent page (processor);
    page.setSize (483, 294);

    // The list is compared whole, order included: the kit and its meta file first, then the mood
    // and its meta file.
    const juce::StringArray expectedFiles { folder.getChildFile ("kit-a.kit").getFullPathName(),
                                            folder.getChildFile ("kit-a.meta").getFullPathName(),
                                            folder.getChildFile ("mood-a.mood").getFullPathName(),
                                            folder.getChildFile ("mood-a.moodmeta").getFullPathName() };
    juce::int64 required = 0;
    for (const auto& name : expectedFiles)
        required += juce::File (name).getSize();

    // Exactly enough passes.
    giveFreeSpace (required);
    page.setDestination (destination.getFullPathName());
    EXPECT_EQ (page.getFilesToMove(), expectedFiles);
    EXPECT_EQ (page.getRequiredBytes(), required);
    EXPECT_TRUE (page.hasEnoughSpace());
    EXPECT_TRUE (page.continueButton.isEnabled());
    EXPECT_EQ (page.continueButton.findColour (juce::TextButton::buttonColourId), juce::Colour (0xFFEEC300));
    EXPECT_EQ (page.continueButton.findColour (juce::TextButton::textColourOffId), juce::Colour (0xFF171F2B));

    // One byte short: the cross, the grey disabled button and the other text.
    giveFreeSpace (required - 1);
    page.setDestination (destination.getFullPathName());
    EXPECT_FALSE (page.hasEnoughSpace());
    EXPECT_TRUE (page.checkmark.isFailed());
    EXPECT_FALSE (page.continueButton.isEnabled());
    EXPECT_EQ (page.continueButton.findColour (juce::TextButton::buttonColourId), juce::Colour (0xB2D9D9D9));
    EXPECT_EQ (page.continueButton.findColour (juce::TextButton::textColourOffId), juce::Colour (0xFFA7ACB2));
    EXPECT_TRUE (page.messageEditor.getText().startsWith ("Not enough free space. Please select a new download location"));
    EXPECT_TRUE (page.messageEditor.getText().endsWith ("Required space: " + formatByteSize (required)
                                                        + "\nAvailable space: " + formatByteSize (required - 1)));

    // A listed file gone from disk counts nothing but stays listed.
    const auto moodSize = juce::File (expectedFiles[2]).getSize();
    ASSERT_TRUE (juce::File (expectedFiles[2]).deleteFile());
    page.setDestination (destination.getFullPathName());
    EXPECT_EQ (page.getFilesToMove().size(), 4);
    EXPECT_EQ (page.getRequiredBytes(), required - moodSize);
    EXPECT_TRUE (page.hasEnoughSpace());

    // Without the seam the real volume answers.
    MoveConfirmationComponent::setFreeSpaceQueryForTesting ({});
    page.setDestination (destination.getFullPathName());
    EXPECT_GT (page.getAvailableBytes(), 0);
}

TEST_F (MoveConfirmation, LaysOutTextAndButtonRow)
{
    AudioPluginAudioProcessor processor;
    MoveConfirmationComponent page (processor);
    int cancelled = 0, continued = 0;
    page.onCancel = [&] { ++cancelled; };
    page.onContinue = [&] { ++continued; };
    page.setSize (483, 294);

    // At 483 by 294, the check mark sits 2 px down and the text starts at x = 25. The button row
    // is 48 px high at y = 216, with continue flush right and cancel of equal width to its left.
    EXPECT_EQ (page.checkmark.getBounds(), juce::Rectangle<int> (0, 2, 18, 18));
    EXPECT_EQ (page.messageEditor.getBounds(), juce::Rectangle<int> (25, 0, 453, 216));
    EXPECT_EQ (page.continueButton.getBounds().getY(), 216);
    EXPECT_EQ (page.continueButton.getBounds().getHeight(), 48);
    EXPECT_EQ (page.continueButton.getRight(), 483);
    EXPECT_EQ (page.cancelButton.getRight(), page.continueButton.getX());
    EXPECT_EQ (page.cancelButton.getWidth(), page.continueButton.getWidth());

    giveFreeSpace (1000);
    page.setDestination (destination.getFullPathName());
    page.cancelButton.triggerClick();
    page.continueButton.triggerClick();
    // pumpUntil waits for both callbacks to run, so the counts are read only after each has fired
    // once.
    testing_support::pumpUntil ([&] { return cancelled == 1 && continued == 1; });
    EXPECT_EQ (cancelled, 1);
    EXPECT_EQ (continued, 1);
}
