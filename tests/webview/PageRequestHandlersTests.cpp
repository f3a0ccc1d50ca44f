#include "content/SampleKitManager.h"
#include "foundation/Preferences.h"
#include "foundation/ServiceEnvironment.h"
#include "foundation/SharedConstants.h"
#include "online/KitDownloadSubsystem.h"
#include "online/SessionManager.h"
#include "processor/AudioPluginAudioProcessor.h"
#include "processor/StateManager.h"
#include "support/ContentBuilder.h"
#include "support/ContentService.h"
#include "support/TestEnvironment.h"
#include "ui/editor/BrowserOpener.h"
#include "webview/PageRequestHandlers.h"

#include <gtest/gtest.h>

namespace
{
// Turns each download callback into a "what id" string so tests compare whole sequences. Progress
// is ignored and a packaged state list is recorded only as "states".
struct DownloadRecorder : KitDownloadSubsystem::Listener
{
    std::vector<std::string> events;
    void add (const char* what, const juce::String& id) { events.push_back (std::string (what) + " " + id.toStdString()); }
    void kitDownloadStarted (const juce::String& k) override { add ("kitStarted", k); }
    void kitDownloadProgress (const juce::String&, long long, long long) override {}
    void kitDownloadStopped (const juce::String& k) override { add ("kitStopped", k); }
    void kitDownloadCompleted (const juce::String& k) override { add ("kitCompleted", k); }
    void kitDownloadFailed (const juce::String& k, const juce::String&) override { add ("kitFailed", k); }
    void kitStatesPackaged (juce::Array<juce::var>) override { events.push_back ("states"); }
    void moodDownloadStarted (const juce::String& m) override { add ("moodStarted", m); }
    void moodDownloadStopped (const juce::String& m) override { add ("moodStopped", m); }
    void moodDownloadCompleted (const juce::String& m) override { add ("moodCompleted", m); }
    void moodDownloadFailed (const juce::String& m, const juce::String&) override { add ("moodFailed", m); }
};

struct LogRecorder : Logger::Listener
{
    std::vector<Logger::ErrorMessage> entries;
    void onErrorMessage (const Logger::ErrorMessage& m) override { entries.push_back (m); }
};

// Counts login and logout notifications so tests can wait for a given number.
struct SessionRecorder : SessionManager::Listener
{
    int in = 0, out = 0;
    void loggedIn() override { ++in; }
    void loggedOut() override { ++out; }
};

class PageRequestHandlersTest : public ::testing::Test
{
protected:
    // Points preferences at the test service and sets the download location to a fresh temporary
    // folder. It then replaces the browser launcher with one that records the last argument as the
    // opened URL and reports success.
    void SetUp() override
    {
        ASSERT_TRUE (service.isRunning());
        service.pointSettingsHere();
        downloads = testing_support::makeTempFolder ("downloads");
        Preferences::getInstance()->getUserSettings()->setValue (SettingsKeys::downloadLocation, downloads.getFullPathName());
        BrowserOpener::setMessagesEnabledForTesting (false);
        BrowserOpener::setStarterForTesting ([this] (const std::vector<std::string>& argv)
                                             {
                                                 opened.push_back (argv.back());
                                                 return true;
                                             });

        processor = std::make_unique<AudioPluginAudioProcessor>();
        // A raw pointer into the processor's subsystems, used until the processor is reset in
        // TearDown.
        download = static_cast<KitDownloadSubsystem*> (processor->subsystems.at (SubsystemId::KitDownload).get());
        {
            // The start-up scan's kit states reach the page before the test listens (as late
            // as the machine is busy), and a moment more for a second scan's.
            DownloadRecorder startUp;
            download->addListener (&startUp);
            // Waits up to 10000 ms for the first scan callback, then pumps 200 ms more so late
            // ones are not heard by downloads_.
            testing_support::pumpUntil ([&] { return ! startUp.events.empty(); }, 10000);
            testing_support::pumpMessages (200);
            download->removeListener (&startUp);
        }
        download->addListener (&downloads_);
        processor->logger.addListener (&log);

        PageRequestHandlers::Page page;
        // Records each dispatched event as its name, a space and the detail as one-line JSON.
        page.dispatchEvent = [this] (const juce::String& name, const juce::var& detail)
        { events.push_back ((name + " " + juce::JSON::toString (detail, true)).toStdString()); };
        page.setTheme = [this] (const juce::String& json) { themes.push_back (json.toStdString()); };
        handlers = std::make_unique<PageRequestHandlers> (*processor, std::move (page));
        // Forgets earlier service requests so tests see only those the handlers cause.
        service.resetRequests();
    }

    // Destroys the handlers before detaching listeners and the processor, then pumps the loop
    // before restoring the real browser launcher.
    void TearDown() override
    {
        handlers.reset();
        download->removeListener (&downloads_);
        processor->logger.removeListener (&log);
        processor.reset();
        testing_support::pumpMessages (50);
        BrowserOpener::setStarterForTesting (nullptr);
    }

    // Adds the plugin API base, so tests give only the route and its arguments.
    void request (const juce::String& path) { handlers->handle ("plugin://api/v1/tessivane/" + path); }

    testing_support::ContentService& service = testing_support::ContentService::shared();
    juce::File downloads;
    std::unique_ptr<AudioPluginAudioProcessor> processor;
    KitDownloadSubsystem* download = nullptr;
    std::unique_ptr<PageRequestHandlers> handlers;
    DownloadRecorder downloads_;
    LogRecorder log;
    std::vector<std::string> events, themes, opened;
};
} // namespace

TEST_F (PageRequestHandlersTest, BrowseRemembersThePlaceSendsVersionAndKitStatesAndStopsTheDemo)
{
    auto& transport = processor->getTransport();
    // A playing demo source lets the test see that browse stops it.
    auto demo = std::make_unique<juce::AudioBuffer<float>> (2, 44100);
    demo->clear();
    ASSERT_TRUE (transport.setSource ("demo", std::move (demo), 44100.0));
    transport.play();

    // The text after browse/ is percent-decoded and appended to the web base URL as the last URL,
    // and the version event goes to the page.
    request ("browse/kits?mood=a%20b");
    EXPECT_EQ (processor->getUIStateManager().getLastUrl(), getWebBaseUrl() + "/kits?mood=a b");
    EXPECT_EQ (events, (std::vector<std::string> { "orvel-tessivane-version {\"version\": \"1.19.10\"}" }));
    EXPECT_EQ (transport.getState(), Transport::State::Stopped);
    // Kit states arrive later through the download subsystem, not as a page event.
    EXPECT_TRUE (testing_support::pumpUntil ([&] { return ! downloads_.events.empty(); }));
    EXPECT_EQ (downloads_.events, (std::vector<std::string> { "states" }));

    // The onboarding video is never remembered; only the exact route counts.
    request ("browse/onboarding-video");
    EXPECT_EQ (processor->getUIStateManager().getLastUrl(), getWebBaseUrl() + "/kits?mood=a b");
    // A second event shows the onboarding request still sends the version even though its URL is
    // not stored.
    EXPECT_EQ (events.size(), 2u);
    request ("browse/onboarding-video?x=1");
    EXPECT_EQ (processor->getUIStateManager().getLastUrl(), getWebBaseUrl() + "/onboarding-video?x=1");
    // An empty route stores the base URL with a slash.
    request ("browse/");
    EXPECT_EQ (processor->getUIStateManager().getLastUrl(), getWebBaseUrl() + "/");
}

TEST_F (PageRequestHandlersTest, AFailedKitLoadIsOneLogEntryAndAPathLikeIdNeverReachesTheLibrary)
{
    // A valid set one folder above the download location: "../x" would name it.
    content_builder::KitBuilder ("x", "X").write (downloads.getParentDirectory());

    // Decoded, these give an unknown id, a relative path, a parent-folder name and a name with a
    // backslash. Each must fail just like the unknown id.
    for (const auto* id : { "missing", "%2E%2E%2Fx", "..", "a%5Cb" })
    {
        SCOPED_TRACE (id);
        log.entries.clear();
        request (juce::String ("kit/load/") + id);
        // Waits for the first entry, then pumps more to prove no second one follows.
        ASSERT_TRUE (testing_support::pumpUntil ([&] { return ! log.entries.empty(); }));
        testing_support::pumpMessages (50);
        ASSERT_EQ (log.entries.size(), 1u);
        const auto& entry = log.entries[0];
        EXPECT_EQ (entry.severity, "Error");
        EXPECT_EQ (entry.source, "App");
        EXPECT_EQ (entry.context, "WebViewComponent::handler api/v1/tessivane/kit/load/");
        EXPECT_EQ (entry.section, "SampleKitManager");
        EXPECT_EQ (entry.message, "Load kit failed");
        EXPECT_EQ (entry.content, "Unable to find set assets.");
    }
    // No kit becomes active, so the set above the download folder was never loaded.
    EXPECT_EQ (processor->getSampleKitManager().getActiveKit(), nullptr);
}

TEST_F (PageRequestHandlersTest, IdsThatCouldNamePathsAreRefusedWithOneWarningAndNoWork)
{
    // Each request's decoded id is a path or a dot segment. The second string is the route
    // expected in the warning context, which names the matched prefix without the id.
    const std::pair<const char*, const char*> cases[] = {
        { "mood/download/%2E%2E%2Fx", "api/v1/tessivane/mood/download/" },
        { "mood/download/stop/..", "api/v1/tessivane/mood/download/stop/" },
        { "kit/download/a%2Fb", "api/v1/tessivane/kit/download/" },
        { "kit/demo/play/a%5Cb", "api/v1/tessivane/kit/demo/play/" },
        { "kit/demo/stop/.", "api/v1/tessivane/kit/demo/stop/" },
    };
    for (const auto& [path, route] : cases)
    {
        SCOPED_TRACE (path);
        log.entries.clear();
        request (path);
        ASSERT_TRUE (testing_support::pumpUntil ([&] { return ! log.entries.empty(); }));
        testing_support::pumpMessages (100);
        ASSERT_EQ (log.entries.size(), 1u);
        EXPECT_EQ (log.entries[0].severity, "Warning");
        EXPECT_EQ (log.entries[0].context, std::string ("WebViewComponent::handler ") + route);
    }
    // No download callbacks and no content service requests show each id was refused before any
    // work began.
    EXPECT_TRUE (downloads_.events.empty());
    EXPECT_TRUE (service.getRequests().empty());
}

TEST_F (PageRequestHandlersTest, TheStopRouteWinsOverItsPrefixAndOddIdsPassDecoded)
{
    // The plus decodes to a space, and stop/ is matched ahead of the plain mood download prefix,
    // so this stops rather than starts.
    request ("mood/download/stop/a+b");
    ASSERT_TRUE (testing_support::pumpUntil ([&] { return ! downloads_.events.empty(); }));
    testing_support::pumpMessages (100);
    EXPECT_EQ (downloads_.events, (std::vector<std::string> { "moodStopped a b" }));

    // Extra path after kits still runs the kits route, which ends in a packaged states callback.
    request ("kits/whatever");
    ASSERT_TRUE (testing_support::pumpUntil ([&] { return downloads_.events.size() >= 2; }));
    EXPECT_EQ (downloads_.events.back(), "states");
}

TEST_F (PageRequestHandlersTest, ThemeAuthenticationAndLogout)
{
    // The percent-decoded JSON reaches setTheme unchanged.
    request ("theme/%7B%22colorPrimary%22%3A%22FF102030%22%7D");
    EXPECT_EQ (themes, (std::vector<std::string> { R"({"colorPrimary":"FF102030"})" }));

    auto& session = SessionManager::getInstance();
    SessionRecorder recorder;
    session.addListener (&recorder);
    // Logs out first and then zeroes the count, so later checks see only what the page requests
    // cause.
    session.logout();
    EXPECT_TRUE (testing_support::pumpUntil ([&] { return recorder.out == 1; })); // heard before the page's requests
    recorder.out = 0;

    // An empty token is ignored, so no login follows.
    request ("authenticate/");
    testing_support::pumpMessages (50);
    EXPECT_FALSE (session.isLoggedIn());
    EXPECT_EQ (recorder.in, 0);

    // %2B decodes to a plus and a bare plus to a space, giving the token "tok+en 1".
    request ("authenticate/tok%2Ben+1");
    EXPECT_TRUE (testing_support::pumpUntil ([&] { return recorder.in == 1; }));
    EXPECT_EQ (session.getToken(), "tok+en 1");

    request ("logout/");
    EXPECT_TRUE (testing_support::pumpUntil ([&] { return recorder.out == 1; }));
    EXPECT_FALSE (session.isLoggedIn());
    session.removeListener (&recorder);
}

TEST_F (PageRequestHandlersTest, OnlyWebPagesGoToTheBrowserAndUnknownRoutesLeaveNoTrace)
{
    // The uppercase PLUGIN scheme is not taken as a plugin request, so it goes to the opener with
    // the file: and javascript: URLs. The route "kit" and an unknown plugin host are dropped
    // without a log entry.
    handlers->handle ("https://example.org/artist?a=1");
    handlers->handle ("PLUGIN://api/v1/tessivane/kits");
    handlers->handle ("file:///etc/passwd");
    handlers->handle ("javascript:alert(1)");
    handlers->handle ("plugin://api/v1/tessivane/kit");
    handlers->handle ("plugin://nothing");
    // What should come, then a moment for anything that should not.
    ASSERT_TRUE (testing_support::pumpUntil ([&] { return ! opened.empty() && log.entries.size() >= 3; }));
    testing_support::pumpMessages (100);

    EXPECT_EQ (opened, (std::vector<std::string> { "https://example.org/artist?a=1" }));
    EXPECT_TRUE (events.empty());
    EXPECT_TRUE (downloads_.events.empty());
    // The three refused URLs are logged by the opener; the unknown routes add nothing.
    EXPECT_EQ (log.entries.size(), 3u);

    log.entries.clear();
    // An id that decodes to the byte 0xFF and a theme of 70000 characters each add one entry, with
    // the first reading "Page request refused", and neither reaches the theme callback.
    handlers->handle ("plugin://api/v1/tessivane/kit/load/%FF");
    handlers->handle ("plugin://api/v1/tessivane/theme/" + juce::String::repeatedString ("a", 70000));
    ASSERT_TRUE (testing_support::pumpUntil ([&] { return log.entries.size() >= 2; }));
    testing_support::pumpMessages (100);
    ASSERT_EQ (log.entries.size(), 2u);
    EXPECT_EQ (log.entries[0].message, "Page request refused");
    EXPECT_TRUE (themes.empty());
}
