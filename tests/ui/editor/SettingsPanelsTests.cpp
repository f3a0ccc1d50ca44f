/*
 * Exercises three settings-panel components against a running test content service and a real
 * processor: the content-update row, the plugin version panel and the progress page. Broadcasts
 * from ContentUpdaterSubsystem reach the row only through the message loop, so the tests pump
 * messages until the expected height or callback shows up. The version panel's link goes through
 * BrowserOpener, whose process starter is swapped for a recorder and restored at the end of the
 * test, so no process is started.
 */
#include "processor/AudioPluginAudioProcessor.h"
#include "support/ContentService.h"
#include "support/TestEnvironment.h"
#include "ui/editor/BrowserOpener.h"
#include "ui/editor/ContentDetailsComponent.h"
#include "ui/editor/PluginDetailsComponent.h"
#include "ui/editor/SettingsProgressComponent.h"

#include <gtest/gtest.h>

namespace
{
// Counts its own layout passes; the test expects exactly one per show and one per hide of the row,
// so a row that relays out its parent too often or not at all fails.
struct CountingParent : juce::Component
{
    int layouts = 0;
    void resized() override { ++layouts; }
};
} // namespace

TEST (ContentDetailsComponent, AppearsAndClearsAsTheUpdaterAnnounces)
{
    ASSERT_TRUE (testing_support::ContentService::shared().isRunning());
    AudioPluginAudioProcessor processor;
    CountingParent parent;
    ContentDetailsComponent row (processor);
    parent.addAndMakeVisible (row);
    // With no pending update the row takes no height at all.
    EXPECT_EQ (row.getPreferredHeight(), 0);

    // Sends one announcement with two kit ids and one mood id; the row learns of it
    // asynchronously, so its height is polled rather than checked at once.
    ContentUpdaterSubsystem::sendNewContentAvailable ({ { "kit-a", "kit-b" }, { "mood-a" } });
    ASSERT_TRUE (testing_support::pumpUntil ([&] { return row.getPreferredHeight() == 30; }));
    EXPECT_EQ (parent.layouts, 1);
    ASSERT_TRUE (row.getContentUpdateInfo().has_value());
    EXPECT_EQ (row.getContentUpdateInfo()->kitIds, juce::StringArray ("kit-a", "kit-b"));

    // A row made while the update is pending shows it at once.
    ContentDetailsComponent later (processor);
    EXPECT_EQ (later.getPreferredHeight(), 30);

    int updates = 0;
    row.onUpdate = [&] { ++updates; };
    // The click reaches onUpdate only through the message loop, hence the wait.
    row.updateLink.triggerClick();
    ASSERT_TRUE (testing_support::pumpUntil ([&] { return updates == 1; }));

    // Clearing the update collapses the row back to zero and causes a second parent layout.
    ContentUpdaterSubsystem::sendContentWasUpdated();
    ASSERT_TRUE (testing_support::pumpUntil ([&] { return row.getPreferredHeight() == 0; }));
    EXPECT_EQ (parent.layouts, 2);
    EXPECT_FALSE (row.getContentUpdateInfo().has_value());
}

TEST (ContentDetailsComponent, LaysOutTheTextThenTheLink)
{
    ASSERT_TRUE (testing_support::ContentService::shared().isRunning());
    AudioPluginAudioProcessor processor;
    ContentDetailsComponent row (processor);
    row.setSize (483, 30);

    EXPECT_EQ (row.messageLabel.getText(), "New set versions are available.");
    const auto border = row.messageLabel.getBorderSize();
    // The label is sized to its text: string width plus 0.5, rounded, plus the left and right
    // border; the link then starts exactly where the label ends.
    const auto textWidth = juce::roundToInt (row.messageLabel.getFont().getStringWidthFloat (row.messageLabel.getText()) + 0.5f);
    EXPECT_EQ (row.messageLabel.getBounds(), juce::Rectangle<int> (0, 0, border.getLeftAndRight() + textWidth, 30));
    EXPECT_EQ (row.updateLink.getX(), row.messageLabel.getRight());
    EXPECT_EQ (row.updateLink.getButtonText(), "Update");
    EXPECT_EQ (row.updateLink.findColour (juce::HyperlinkButton::textColourId), juce::Colour (0xFF0C4BCE));
}

TEST (PluginDetailsComponent, ANewerVersionAddsTheLineAndALinkThatOpensThroughTheOpener)
{
    // The updater is only needed to build the panel; the test calls showNewVersionAvailable itself
    // instead of waiting for a fetch.
    VersionUpdater updater ("http://127.0.0.1:9/version.json");
    PluginDetailsComponent details (updater);
    details.setSize (483, 51);
    EXPECT_EQ (details.getPreferredHeight(), 51);
    EXPECT_EQ (details.titleLabel.getText(), "Plugin details");
    EXPECT_EQ (details.versionLabel.getText(), "Current version: 1.19.10");
    EXPECT_EQ (details.titleLabel.getBounds(), juce::Rectangle<int> (0, 0, 483, 20));
    // Base layout: a 20-pixel title, then the version line at y 35 with height 14, so it ends at
    // 49.
    EXPECT_EQ (details.versionLabel.getBounds(), juce::Rectangle<int> (0, 35, 483, 14));

    std::vector<std::vector<std::string>> started;
    // Records each argv instead of starting a process, and returns true to report success.
    BrowserOpener::setStarterForTesting ([&] (const std::vector<std::string>& argv) { started.push_back (argv); return true; });
    BrowserOpener::setMessagesEnabledForTesting (false);

    VersionUpdater::VersionInfo info;
    info.version = { 1, 20, 0 };
    info.url = "https://example.org/tessivane/download";
    details.showNewVersionAvailable (info);
    // The new-version line adds 30 pixels, 51 becoming 81, and sits at y 49, directly under the
    // version label.
    EXPECT_EQ (details.getPreferredHeight(), 81);
    details.setSize (483, 81);
    EXPECT_EQ (details.newVersionLabel.getText(), "A new version of Tessivane is available.");
    EXPECT_EQ (details.newVersionLabel.getY(), 49);
    EXPECT_EQ (details.newVersionLabel.getHeight(), 30);
    EXPECT_TRUE (details.updateLink.isVisible());
    EXPECT_EQ (details.updateLink.getX(), details.newVersionLabel.getRight());
    EXPECT_EQ (details.updateLink.findColour (juce::HyperlinkButton::textColourId), juce::Colour (0xFF0C4BCE));

    details.updateLink.triggerClick();
    ASSERT_TRUE (testing_support::pumpUntil ([&] { return ! started.empty(); }));
    ASSERT_EQ (started.size(), 1u);
    // The URL is passed as the last argument.
    EXPECT_EQ (started[0].back(), "https://example.org/tessivane/download");

    // Only web pages are handed on.
    info.url = "file:///etc/passwd";
    details.showNewVersionAvailable (info);
    details.updateLink.triggerClick();
    // Nothing can be waited for here, so a fixed pump of messages gives a wrongly started call the
    // chance to appear.
    testing_support::pumpMessages (50);
    EXPECT_EQ (started.size(), 1u);

    // Restores the real starter and messages so later tests are unaffected.
    BrowserOpener::setStarterForTesting (nullptr);
    BrowserOpener::setMessagesEnabledForTesting (true);
}

TEST (SettingsProgressComponent, TheCallbackClampsAndOutlivesNothing)
{
    auto page = std::make_unique<SettingsProgressComponent> ("Moving downloads...");
    auto progress = page->getProgressCallback();

    const struct
    {
        int current, total;
        double expected;
    } cases[] = { { 3, 4, 0.75 }, { 5, 4, 1.0 }, { -1, 4, 0.0 }, { 1, 0, 0.0 }, { 1, -3, 0.0 }, { 0, 4, 0.0 }, { 4, 4, 1.0 } };
    for (const auto& c : cases)
    {
        progress (c.current, c.total);
        EXPECT_DOUBLE_EQ (page->getProgress(), c.expected) << c.current << " of " << c.total;
    }

    page->setSize (548, 514);
    EXPECT_EQ (page->titleLabel.getText(), "Moving downloads...");
    // On a 548 by 514 page the 95-pixel spinner is centred across: (548 - 95) / 2 = 226.5, kept as
    // 226; title and bar keep 100 pixels each side, 548 - 200 = 348.
    EXPECT_EQ (page->spinner.getBounds(), juce::Rectangle<int> (226, 168, 95, 95));
    EXPECT_EQ (page->titleLabel.getBounds(), juce::Rectangle<int> (100, 295, 348, 21));
    EXPECT_EQ (page->progressBar.getBounds(), juce::Rectangle<int> (100, 340, 348, 6));

    // Progress still queued when the page goes.
    page.reset();
    // The callback must still be callable after its page is destroyed; the test can only fail here
    // by crashing.
    progress (1, 2);
}
