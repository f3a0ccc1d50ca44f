/*
 * Tests how the internet check subsystem turns connection probes and page-reported results into
 * listener notifications, using the shared local content service as the server. The fixture
 * registers a Recorder before each test. Each test drives checkConnection or the onInternetCheck
 * calls, and settle then pumps the message loop and returns the recorded events in delivery order.
 * WebBase points the configured web base at a refused port or an error URL, and hands the settings
 * back to the service when it leaves scope.
 */
#include "foundation/Preferences.h"
#include "foundation/ServiceEnvironment.h"
#include "foundation/SharedConstants.h"
#include "online/InternetCheckSubsystem.h"
#include "support/ContentService.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace
{
struct Recorder : InternetCheckSubsystem::Listener
{
    std::vector<std::string> events;
    void internetCheckSucceeded() override { events.push_back ("succeeded"); }
    void internetCheckFailed() override { events.push_back ("failed"); }
};

// Points the web page base somewhere else for the scope's duration.
struct WebBase
{
    WebBase (testing_support::ContentService& s, const juce::String& url) : service (s) { set (url); }
    ~WebBase() { service.pointSettingsHere(); }

    void set (const juce::String& url)
    {
        Preferences::getInstance()->getUserSettings()->setValue (SettingsKeys::customUrl, url);
        // The environment URLs are reset after every change to the setting, so the next probes use
        // the new base.
        resetEnvironmentUrlsForTesting();
    }

    testing_support::ContentService& service;
};

class InternetCheck : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE (service.isRunning());
        subsystem.addListener (&recorder);
    }

    void TearDown() override { subsystem.removeListener (&recorder); }

    std::vector<std::string> settle()
    {
        // Notifications reach the listener through the message loop, so events are read only after
        // pumping it.
        testing_support::pumpMessages (100);
        return recorder.events;
    }

    juce::String refusedBase() const { return "http://127.0.0.1:" + juce::String (service.getRefusedPort()); }

    testing_support::ContentService& service = testing_support::ContentService::shared();
    InternetCheckSubsystem subsystem;
    Recorder recorder;
};
} // namespace

// Each of the three probes against the refused port reports a failure. Once the base is reachable
// again, the first probe reports the move back online and the second, already online, stays
// silent: five probes give four events.
TEST_F (InternetCheck, ThreeFailedProbesThenASuccess)
{
    WebBase base (service, refusedBase());
    subsystem.checkConnection();
    subsystem.checkConnection();
    subsystem.checkConnection();
    base.set (service.getBaseUrl());
    subsystem.checkConnection();
    subsystem.checkConnection();

    EXPECT_EQ (settle(), (std::vector<std::string> { "failed", "failed", "failed", "succeeded" }));
}

TEST_F (InternetCheck, AServerErrorAtTheBaseCountsAsReachable)
{
    // The subsystem is put offline first so that the next reachable probe has a change to report.
    // A 500 answer still counts as reachable because the host replied.
    subsystem.onInternetCheckFail();
    WebBase base (service, service.url ("/_test/respond?status=500"));
    subsystem.checkConnection();
    EXPECT_EQ (settle(), (std::vector<std::string> { "failed", "succeeded" }));
}

TEST_F (InternetCheck, PageResultsMoveTheFlagLikeProbes)
{
    subsystem.checkConnection(); // reachable while online: nothing
    subsystem.onInternetCheckSuccess();
    EXPECT_TRUE (settle().empty());

    subsystem.onInternetCheckFail();
    subsystem.onInternetCheckFail(); // every failure is told
    subsystem.checkConnection();
    subsystem.onInternetCheckSuccess();
    EXPECT_EQ (settle(), (std::vector<std::string> { "failed", "failed", "succeeded" }));
}

// The failure is queued while the subsystem is alive, but the subsystem is destroyed before the
// loop runs, so the recorder must stay empty.
TEST (InternetCheckLifetime, ANotificationQueuedAtDestructionIsNotDelivered)
{
    Recorder recorder;
    {
        InternetCheckSubsystem subsystem;
        subsystem.addListener (&recorder);
        subsystem.onInternetCheckFail();
    }
    testing_support::pumpMessages (100);
    EXPECT_TRUE (recorder.events.empty());
}
