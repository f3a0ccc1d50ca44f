/*
 * Runs WebViewComponent against an executable from StubHelper, started as the view's page helper.
 * The stub acts out the mode named in its constructor ("page", "fail" or "die") and records the
 * lines it receives, which the tests read back with linesOfType and countStarts. The fixture
 * builds a processor, lets its startup messages run and listens to the InternetCheck subsystem, so
 * each test can count the successes and failures it reports. TearDown removes that listener before
 * the processor goes.
 */
#include "StubHelper.h"
#include "online/InternetCheckSubsystem.h"
#include "online/KitDownloadSubsystem.h"
#include "processor/AudioPluginAudioProcessor.h"
#include "support/TestEnvironment.h"
#include "webview/WebViewComponent.h"

#include <gtest/gtest.h>

namespace
{
struct ConnectionRecorder : InternetCheckSubsystem::Listener
{
    int succeeded = 0, failed = 0;
    void internetCheckSucceeded() override { ++succeeded; }
    void internetCheckFailed() override { ++failed; }
};

struct ThemeRecorder : WebViewComponent::Listener
{
    std::vector<juce::uint32> primaries;
    void moodKitChanged (const std::optional<moodkit::MoodKit>& theme) override
    {
        // No theme is kept as 0, so the vector can be compared with a plain list.
        primaries.push_back (theme ? theme->colorPrimary.getARGB() : 0u);
    }
};

class WebViewComponentTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        processor = std::make_unique<AudioPluginAudioProcessor>();
        // Runs the message loop briefly so work posted while the processor was built is done
        // before the test starts.
        testing_support::pumpMessages (100);
        // The InternetCheck entry is cast to its concrete type to reach addListener.
        check = static_cast<InternetCheckSubsystem*> (processor->subsystems.at (SubsystemId::InternetCheck).get());
        check->addListener (&connection);
    }

    void TearDown() override
    {
        // Removed while the subsystem still exists; after processor.reset() this pointer would
        // dangle.
        check->removeListener (&connection);
        processor.reset();
        // Lets messages posted during destruction run before the next test builds a processor.
        testing_support::pumpMessages (50);
    }

    std::unique_ptr<AudioPluginAudioProcessor> processor;
    InternetCheckSubsystem* check = nullptr;
    ConnectionRecorder connection;
};

juce::String scriptOf (const juce::String& line)
{
    // Script lines are JSON with the executed script under "text".
    return juce::JSON::parse (line)["text"].toString();
}
} // namespace

TEST_F (WebViewComponentTest, ThePageLoadsWithItsContextAndEventsFollowInOrder)
{
    StubHelper stub ("page");
    ThemeRecorder themes;
    int pid = -1;
    {
        // Scoped so the view, and with it the helper, ends at the closing brace; processIsGone
        // checks this below.
        WebViewComponent view (*processor, false, stub.executable);
        view.addListener (&themes);
        view.goToURL ("http://127.0.0.1:9/kits");
        EXPECT_EQ (view.getHelperProcessId(), -1); // started from the message loop, not inside the call

        // The load began (the theme went back to its defaults) and finished without a failure.
        ASSERT_TRUE (testing_support::pumpUntil ([&] { return ! themes.primaries.empty(); }, 10000));
        pid = view.getHelperProcessId();
        EXPECT_GT (pid, 0);
        EXPECT_EQ (themes.primaries, (std::vector<juce::uint32> { 0xFF10151E })); // defaults at the load

        view.sendLogout();
        // A message with a quote, a line break and non-ASCII content checks the escaping when the
        // entry is forwarded as a script.
        processor->logger.log (Logger::Notice, Logger::User, "C", "S", "quote \" and\nbreak", "\xc3\xbc");
        view.sendDownloaded();
        // A JSON theme with only colorPrimary set; listeners get it as the second entry.
        view.setThemeFromJson (R"({"colorPrimary": "FF102030"})");

        // The three scripts are logout, downloaded and the log entry.
        ASSERT_TRUE (testing_support::pumpUntil ([&] { return stub.linesOfType ("script").size() == 3; }, 10000));
        // The listener's second entry comes from setThemeFromJson.
        EXPECT_TRUE (testing_support::pumpUntil ([&] { return themes.primaries.size() == 2; }));
        EXPECT_EQ (themes.primaries.back(), 0xFF102030u);
        view.removeListener (&themes);
    }

    const auto loads = stub.linesOfType ("load");
    ASSERT_EQ (loads.size(), 1);
    // The requested URL reaches the helper with the execution-context query parameter added.
    EXPECT_EQ (juce::JSON::parse (loads[0])["url"].toString(), "http://127.0.0.1:9/kits?orvel-execution-context=daw-plugin");

    const auto scripts = stub.linesOfType ("script");
    EXPECT_EQ (scriptOf (scripts[0]), R"(window.dispatchEvent(new CustomEvent("orvel-tessivane-logout"));)");
    EXPECT_EQ (scriptOf (scripts[1]), R"(window.dispatchEvent(new CustomEvent("orvel-tessivane-downloaded"));)");
    // The log entry reaches the page a moment later: the Logger posts it.
    EXPECT_EQ (scriptOf (scripts[2]), R"(window.dispatchEvent(new CustomEvent("orvel-tessivane-log", {"detail": {"context": "C", "section": "S", "source": "User", "severity": "Notice", "message": "quote \" and\nbreak", "content": "\u00fc", "eventId": 33500}}));)");

    // Closing the view ends the helper, which leaves nothing behind.
    EXPECT_TRUE (testing_support::pumpUntil ([&] { return processIsGone (pid); }, 20000));
    // A page that loads reports no failure to the check.
    EXPECT_EQ (connection.failed, 0);
}

TEST_F (WebViewComponentTest, AFailedLoadMarksTheServiceOfflineEveryTime)
{
    StubHelper stub ("fail");
    WebViewComponent view (*processor, false, stub.executable);
    view.goToURL ("http://127.0.0.1:9/");
    // Each failed load reports exactly one failure.
    ASSERT_TRUE (testing_support::pumpUntil ([&] { return connection.failed == 1; }, 10000));
    view.goToURL ("http://127.0.0.1:9/again");
    ASSERT_TRUE (testing_support::pumpUntil ([&] { return connection.failed == 2; }, 10000));
    EXPECT_EQ (connection.succeeded, 0);
    // Both loads went to the one helper started for the first; a failed load does not restart it.
    EXPECT_EQ (stub.countStarts(), 1);

    // The two texts of a cancelled load and a policy change leave the page in place; no other does.
    for (const auto* text : { "Error code: 0", "Error code: 9" })
        EXPECT_FALSE (view.pageLoadHadNetworkError (text));
    // All three texts return false, yet together they report one more success and one more failure
    // to the check.
    EXPECT_FALSE (view.pageLoadHadNetworkError ("Error code: 90"));
    ASSERT_TRUE (testing_support::pumpUntil ([&] { return connection.succeeded == 1 && connection.failed == 3; }));
    // The extra pumping confirms that no late report follows.
    testing_support::pumpMessages (50);
    EXPECT_EQ (connection.succeeded, 1);
    EXPECT_EQ (connection.failed, 3);
}

TEST_F (WebViewComponentTest, AHelperThatDiesIsRestartedOnceThenTheLoadFailsUntilAFreshStart)
{
    StubHelper stub ("die");
    WebViewComponent view (*processor, false, stub.executable);
    view.goToURL ("http://127.0.0.1:9/kits");

    // Each start loads, finishes and dies: the restart reloads the same page, the second death is a failure.
    ASSERT_TRUE (testing_support::pumpUntil ([&] { return connection.failed == 1; }, 10000));
    // Pumps further, so a third start would show in countStarts.
    testing_support::pumpMessages (300);
    EXPECT_EQ (stub.countStarts(), 2);
    const auto loads = stub.linesOfType ("load");
    ASSERT_EQ (loads.size(), 2);
    // The restart sends the same load line, so the same URL.
    EXPECT_EQ (loads[0], loads[1]);
    // After the second death no helper is left running.
    EXPECT_EQ (view.getHelperProcessId(), -1);

    // The offline screen's Reload starts afresh.
    view.goToURL ("http://127.0.0.1:9/kits");
    ASSERT_TRUE (testing_support::pumpUntil ([&] { return connection.failed == 2; }, 10000));
    // The new start also gets its one restart: two more starts, four in all, and one more failure.
    EXPECT_EQ (stub.countStarts(), 4);
}

TEST_F (WebViewComponentTest, AMissingHelperIsLoggedNotTakenForAnUnreachableService)
{
    struct Log : Logger::Listener
    {
        std::vector<Logger::ErrorMessage> entries;
        void onErrorMessage (const Logger::ErrorMessage& m) override { entries.push_back (m); }
    } log;
    processor->logger.addListener (&log);

    // A path that does not exist, so the helper cannot start.
    WebViewComponent view (*processor, false, juce::File ("/nonexistent/TessivaneWebHelper"));
    view.goToURL ("http://127.0.0.1:9/");
    view.sendLogout(); // nowhere to go: dropped
    ASSERT_TRUE (testing_support::pumpUntil ([&] { return ! log.entries.empty(); }, 20000));
    testing_support::pumpMessages (100);
    // Exactly one entry, although both goToURL and sendLogout found no helper.
    ASSERT_EQ (log.entries.size(), 1u);
    EXPECT_EQ (log.entries[0].severity, "Error");
    EXPECT_EQ (log.entries[0].message, "Web page helper failed to start");
    // The entry's content names the helper path that failed.
    EXPECT_NE (log.entries[0].content.find ("/nonexistent/TessivaneWebHelper"), std::string::npos);
    // A helper that fails to start is not reported to the check as a failed connection.
    EXPECT_EQ (connection.failed, 0);
    processor->logger.removeListener (&log);
}
