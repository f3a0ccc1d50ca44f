/*
 * Tests VersionUpdater's version parsing, its reading of a version file, and its background poll
 * of the shared test content service. Parsing splits a "major.minor.patch" string, and reading
 * follows only the "macOS" entry: it returns info only for a newer version with a non-empty url,
 * and flags belowMinimum. The thread tests start the updater against the service and pump messages
 * so announcements reach a Recorder. They also check that a stalled response does not keep
 * stopThread from ending, and that an announcement still queued when the updater is destroyed is
 * never delivered.
 */
#include "online/VersionUpdater.h"
#include "support/ContentService.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>
#include <vector>

namespace
{
// Keeps every announcement in arrival order so a test can count them; it fills only while messages
// are pumped.
struct Recorder : VersionUpdater::Listener
{
    std::vector<VersionUpdater::VersionInfo> infos;
    void newVersionAvailable (const VersionUpdater::VersionInfo& info) override { infos.push_back (info); }
};

juce::String versionFile (const juce::String& platformJson)
{
    // The "windows" entry always carries a far higher version, so a case that is not announced
    // shows reading ignores that key.
    return R"({"windows": {"version": "9.9.9", "url": "w"}, "macOS": )" + platformJson + "}";
}

void writePluginVersion (testing_support::ContentService& service, const juce::var& plugin)
{
    // The var takes a reference to the DynamicObject, so the raw pointer is never deleted here.
    auto* root = new juce::DynamicObject();
    root->setProperty ("plugin", plugin);
    service.writeOverrides (juce::var (root));
}
} // namespace

TEST (VersionUpdaterParse, ReadsThreePiecesWithAtoi)
{
    struct Case
    {
        const char* text;
        VersionUpdater::Version expected;
    };
    const Case cases[] = {
        { "1.19.10", { 1, 19, 10 } }, { "1.19.x10", { 1, 19, 0 } }, { "2.0.10a", { 2, 0, 10 } },
        { "1.19", { 0, 0, 0 } },      { "1.2.3.4", { 0, 0, 0 } },   { "", { 0, 0, 0 } },
        { "1..3", { 1, 0, 3 } },
    };
    for (const auto& c : cases)
        EXPECT_EQ (VersionUpdater::parseVersion (c.text), c.expected) << c.text;
}

TEST (VersionUpdaterParse, AnnouncesOnlyANewerVersionWithAUrl)
{
    struct Case
    {
        const char* platform;
        bool announced;
        bool belowMinimum;
    };
    // The cases treat 1.19.10 as the running version: 1.19.11 is announced and 1.19.10 is not. A
    // minimum of 1.19.11 is above it, so belowMinimum is set. The minimum "1.19" parses to 0.0.0
    // and never is. A missing or empty url, a missing version or a plain string yields nothing.
    const Case cases[] = {
        { R"({"version": "1.19.11", "url": "u"})", true, false },
        { R"({"version": "1.20.0", "url": "u", "minimumSupportedVersion": "1.19.11"})", true, true },
        { R"({"version": "1.20.0", "url": "u", "minimumSupportedVersion": "1.19.10"})", true, false },
        { R"({"version": "2.0.0", "url": "u", "minimumSupportedVersion": "1.19"})", true, false },
        { R"({"version": "1.19.10", "url": "u"})", false, false },
        { R"({"version": "1.19", "url": "u"})", false, false },
        { R"({"version": "1.19.x10", "url": "u"})", false, false },
        { R"({"version": "2.0.0", "url": ""})", false, false },
        { R"({"version": "2.0.0"})", false, false },
        { R"({"url": "u"})", false, false },
        { R"("2.0.0")", false, false },
    };
    for (const auto& c : cases)
    {
        const auto info = VersionUpdater::readVersionFile (versionFile (c.platform));
        EXPECT_EQ (info.has_value(), c.announced) << c.platform;
        if (info.has_value())
            EXPECT_EQ (info->belowMinimum, c.belowMinimum) << c.platform;
    }

    // With no "macOS" key there is nothing to announce, even though another platform is newer.
    EXPECT_FALSE (VersionUpdater::readVersionFile (R"({"windows": {"version": "9.9.9", "url": "w"}})").has_value());
    EXPECT_FALSE (VersionUpdater::readVersionFile ("not json").has_value());

    const auto full = VersionUpdater::readVersionFile (versionFile (R"({"version": "1.20.1", "url": "get", "releaseNotesUrl": "notes"})"));
    ASSERT_TRUE (full.has_value());
    EXPECT_EQ (full->version, (VersionUpdater::Version { 1, 20, 1 }));
    EXPECT_EQ (full->url, "get");
    EXPECT_EQ (full->releaseNotesUrl, "notes");
}

TEST (VersionUpdaterThread, PollsTheServiceAtOnceAndAnnouncesANewerVersion)
{
    auto& service = testing_support::ContentService::shared();
    // Lets the request count below be exactly one.
    service.resetRequests(); // only this test's reads count
    auto* plugin = new juce::DynamicObject();
    plugin->setProperty ("version", "1.19.11");
    plugin->setProperty ("url", "https://example.invalid/get");
    writePluginVersion (service, juce::var (plugin));

    Recorder recorder;
    VersionUpdater updater (service.url ("/plugin/version.json"));
    updater.addListener (&recorder);
    updater.startThread();
    ASSERT_TRUE (testing_support::pumpUntil ([&] { return ! recorder.infos.empty(); }, 10000));
    EXPECT_TRUE (updater.stopThread (1000));
    // Pumps once more after stopping, so a second announcement would show up in the size check.
    testing_support::pumpMessages (50);

    ASSERT_EQ (recorder.infos.size(), 1u);
    EXPECT_EQ (recorder.infos[0].version, (VersionUpdater::Version { 1, 19, 11 }));
    EXPECT_FALSE (recorder.infos[0].belowMinimum);
    EXPECT_TRUE (updater.isNewVersionAvailable());
    EXPECT_EQ (service.getRequestsTo ("/plugin/version.json").size(), 1u);
    // The version file is fetched without an authorization header.
    EXPECT_FALSE (service.getRequestsTo ("/plugin/version.json")[0].hasAuthorization);
    updater.removeListener (&recorder);
}

TEST (VersionUpdaterThread, AStalledServerDoesNotKeepTheThreadFromEnding)
{
    auto& service = testing_support::ContentService::shared();
    service.resetRequests(); // another test's request to the route is no sign of this one
    VersionUpdater updater (service.url ("/_test/respond?size=100000&stallAfter=1000"));
    updater.startThread();
    // The service has sent the start of the body and holds back the rest: the read is under way
    // and cannot end by itself.
    ASSERT_TRUE (testing_support::pumpUntil ([&]
    {
        const auto requests = service.getRequestsTo ("/_test/respond");
        return requests.size() == 1 && requests[0].stalled;
    }));

    // Ends by itself within the owner's second rather than being killed inside the HTTP stack.
    EXPECT_TRUE (updater.stopThread (1000));
    // The body never completed, so nothing is announced.
    EXPECT_FALSE (updater.isNewVersionAvailable());
}

TEST (VersionUpdaterThread, AnAnnouncementQueuedAtDestructionIsNotDelivered)
{
    auto& service = testing_support::ContentService::shared();
    auto* plugin = new juce::DynamicObject();
    plugin->setProperty ("version", "3.0.0");
    plugin->setProperty ("url", "u");
    writePluginVersion (service, juce::var (plugin));

    Recorder recorder;
    {
        VersionUpdater updater (service.url ("/plugin/version.json"));
        updater.addListener (&recorder);
        updater.startThread();
        // Not pumping: the announcement stays queued.
        ASSERT_TRUE (testing_support::waitUntil ([&] { return updater.isNewVersionAvailable(); }, 5000));
        updater.stopThread (1000);
    }
    // Pumping after the updater is gone would deliver any message still queued; the empty recorder
    // shows it was dropped.
    testing_support::pumpMessages (100);
    EXPECT_TRUE (recorder.infos.empty());
}
