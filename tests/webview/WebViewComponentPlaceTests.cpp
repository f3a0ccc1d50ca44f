/*
 * Tests WebViewComponent without a page helper. Each call to goToURL, sendDownloaded, clearCookies
 * and sendLogout is kept as a Request, in call order. A theme change reaches listeners through the
 * message loop, not inside sendMoodKitChanged. ThemeRecorder keeps the primary colour of each
 * theme it is told about and then runs an optional hook. The listener test uses that hook to
 * record who was told and to remove another listener during the walk.
 */
#include "processor/AudioPluginAudioProcessor.h"
#include "support/TestEnvironment.h"
#include "webview/WebViewComponent.h"

#include <gtest/gtest.h>

namespace
{
struct ThemeRecorder : WebViewComponent::Listener
{
    void moodKitChanged (const std::optional<moodkit::MoodKit>& theme) override
    {
        // An empty theme is kept as nullopt, so a change to no theme stays apart from every
        // colour.
        seen.push_back (theme ? std::optional<juce::Colour> (theme->colorPrimary) : std::nullopt);
        if (onChanged)
            onChanged();
    }

    std::vector<std::optional<juce::Colour>> seen;
    // Runs after the colour is kept; left empty, it is skipped.
    std::function<void()> onChanged;
};

using Kind = WebViewComponent::Request::Kind;
} // namespace

TEST (WebViewComponentPlace, RecordsEveryRequestInOrder)
{
    AudioPluginAudioProcessor processor;
    WebViewComponent view (processor, false);

    view.goToURL ("https://example.test/kits");
    view.sendDownloaded();
    view.clearCookies();
    view.sendLogout();
    view.goToURL ("https://example.test/");

    const auto& requests = view.getRequests();
    // ASSERT rather than EXPECT, so the indexing below never reads past the end.
    ASSERT_EQ (requests.size(), 5u);
    EXPECT_EQ (requests[0].kind, Kind::goToURL);
    EXPECT_EQ (requests[0].url, "https://example.test/kits");
    EXPECT_EQ (requests[1].kind, Kind::sendDownloaded);
    EXPECT_EQ (requests[2].kind, Kind::clearCookies);
    EXPECT_EQ (requests[3].kind, Kind::sendLogout);
    // Both goToURL calls count, the first and the last.
    EXPECT_EQ (view.countRequests (Kind::goToURL), 2);
    // The latest goToURL wins, not the first.
    EXPECT_EQ (view.getLastRequestedURL(), "https://example.test/");
}

TEST (WebViewComponentPlace, ThemeReachesListenersLaterNewestFirstAndNeverAfterTheViewIsGone)
{
    AudioPluginAudioProcessor processor;
    auto view = std::make_unique<WebViewComponent> (processor, false);
    ThemeRecorder first, second;
    view->addListener (&first);
    // first is added twice and a null pointer is added, yet the asserts below find only second
    // told, and told once.
    view->addListener (&first);
    view->addListener (nullptr);
    view->addListener (&second);

    std::vector<ThemeRecorder*> order;
    first.onChanged = [&] { order.push_back (&first); };
    // The newer listener removes the older one while being told: the walk goes on safely.
    second.onChanged = [&] { order.push_back (&second); view->removeListener (&first); };

    // The theme starts from its default values; only the primary colour is then changed.
    view->theme.emplace();
    view->theme->colorPrimary = juce::Colour (0xFF102030);
    view->sendMoodKitChanged();
    EXPECT_TRUE (first.seen.empty()); // posted, not called at once

    // Runs the message loop until the posted change arrives; the test fails if it never does.
    ASSERT_TRUE (testing_support::pumpUntil ([&] { return ! second.seen.empty(); }));
    // first was removed by second before its turn, so it is never told.
    ASSERT_EQ (order.size(), 1u);
    EXPECT_EQ (order[0], &second);
    EXPECT_EQ (second.seen[0], juce::Colour (0xFF102030));

    // This change is still queued when the view is destroyed; pumping afterwards shows it is never
    // delivered to second.
    view->sendMoodKitChanged();
    view.reset();
    testing_support::pumpMessages (50);
    EXPECT_EQ (second.seen.size(), 1u);
}
