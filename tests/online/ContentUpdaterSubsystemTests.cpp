/*
 * Tests how ContentUpdaterSubsystem finds installed kits and moods that the server offers at a
 * newer version, and how it tells listeners. findOutdated is checked directly on parsed JSON. The
 * fixture uses a shared test content service that lists its content at newer versions. It installs
 * version-1 copies into a download folder and starts a processor, so that logging in triggers a
 * version check. That check announces through newContentAvailable, sendContentWasUpdated clears
 * what is pending and notifies everyone, and a failing reply is reported through the processor's
 * logger.
 */
#include "foundation/Logger.h"
#include "foundation/Preferences.h"
#include "foundation/ServiceEnvironment.h"
#include "foundation/SharedConstants.h"
#include "online/ContentUpdaterSubsystem.h"
#include "online/SessionManager.h"
#include "processor/AudioPluginAudioProcessor.h"
#include "support/ContentBuilder.h"
#include "support/ContentService.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace
{
// Turns each listener callback into a string, so a test can compare the whole sequence of
// notifications in order.
struct Recorder : ContentUpdaterSubsystem::Listener
{
    std::vector<std::string> events;
    void newContentAvailable (const ContentUpdaterSubsystem::ContentUpdateInfo& info) override
    {
        events.push_back ("new kits=" + info.kitIds.joinIntoString (",").toStdString()
                          + " moods=" + info.moodIds.joinIntoString (",").toStdString());
    }
    void contentWasUpdated() override { events.push_back ("updated"); }
};

// Collects every error message from the processor's logger; tests expect it empty unless a failure
// is arranged.
struct LogRecorder : Logger::Listener
{
    std::vector<Logger::ErrorMessage> entries;
    void onErrorMessage (const Logger::ErrorMessage& m) override { entries.push_back (m); }
};

// Only id and version are set, which is all the comparison needs.
samplekit::SampleKitInfo kit (const char* id, int version)
{
    samplekit::SampleKitInfo info;
    info.id = id;
    info.version = version;
    return info;
}

moodkit::MoodKitInfo mood (const char* id, int version)
{
    moodkit::MoodKitInfo info;
    info.id = id;
    info.version = version;
    return info;
}
} // namespace

TEST (ContentUpdaterFindOutdated, ReportsOnlyInstalledItemsWithAGreaterVersion)
{
    const std::vector<samplekit::SampleKitInfo> kits { kit ("a", 1), kit ("b", 3), kit ("c", 2), kit ("a", 9) };
    const std::vector<moodkit::MoodKitInfo> moods { mood ("m", 2), mood ("n", 1) };

    // Against the installed list, b (4 > 3) and a (2 > 1) are newer, while c (2 = 2) is not, zz is
    // not installed, and malformed entries are skipped. The second b entry (version 0) adds
    // nothing. Moods: n (2 > 1) only. Results follow the reply's order.
    const auto document = juce::JSON::parse (R"({
        "kitsVersion": [
            {"id": "b", "version": 4}, {"id": "a", "version": 2}, {"id": "c", "version": 2},
            {"id": "zz", "version": 9}, {"version": 7}, {"id": "c"}, "text", 5, {"id": "b", "version": 0}
        ],
        "moodsVersion": [{"id": "m", "version": 1}, {"id": "n", "version": 2}],
        "other": true
    })");
    const auto info = ContentUpdaterSubsystem::findOutdated (document, kits, moods);
    // "a" compares with the first of its two installed entries (version 1).
    EXPECT_EQ (info.kitIds, juce::StringArray ({ "b", "a" }));
    EXPECT_EQ (info.moodIds, juce::StringArray ({ "n" }));

    // A kitsVersion that is not an array, or a reply that is not an object, finds nothing.
    for (const auto* text : { R"({"kitsVersion": {"id": "a", "version": 5}})", "{}", "[]", "null", R"({"kitsVersion": null})" })
    {
        const auto none = ContentUpdaterSubsystem::findOutdated (juce::JSON::parse (text), kits, moods);
        EXPECT_TRUE (none.kitIds.isEmpty()) << text;
        EXPECT_TRUE (none.moodIds.isEmpty()) << text;
    }
}

class ContentUpdater : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE (service.isRunning());
        // Each test starts logged out, so only its own login triggers a check.
        SessionManager::getInstance().logout();
        const auto content = service.getContentFolder();
        for (const auto* id : { "upd-kit", "upd-same" })
            content_builder::KitBuilder (id, id).write (content);
        content_builder::MoodBuilder ("upd-mood", "Upd").write (content);

        auto version = [] (int v)
        {
            auto* o = new juce::DynamicObject();
            o->setProperty ("version", v);
            return juce::var (o);
        };
        auto* kits = new juce::DynamicObject();
        kits->setProperty ("upd-kit", version (2));
        kits->setProperty ("upd-same", version (1));
        auto* moods = new juce::DynamicObject();
        moods->setProperty ("upd-mood", version (3));
        auto* root = new juce::DynamicObject();
        root->setProperty ("kits", juce::var (kits));
        root->setProperty ("moods", juce::var (moods));
        // The service then reports upd-kit at 2, upd-same at 1 and upd-mood at 3.
        service.writeOverrides (juce::var (root));

        // Installed at version 1.
        const auto downloads = testing_support::makeTempFolder ("downloads");
        for (const auto* id : { "upd-kit", "upd-same" })
            content_builder::KitBuilder (id, id).write (downloads);
        content_builder::MoodBuilder ("upd-mood", "Upd").write (downloads);
        // Points the processor at the version-1 copies as its installed content.
        Preferences::getInstance()->getUserSettings()->setValue (SettingsKeys::downloadLocation, downloads.getFullPathName());

        processor = std::make_unique<AudioPluginAudioProcessor>();
        testing_support::pumpMessages (200);
        processor->logger.addListener (&log);
        ContentUpdaterSubsystem::addListener (&recorder);
        // Clears any update info left pending by an earlier test; the "updated" this produces and
        // the requests so far are discarded.
        ContentUpdaterSubsystem::sendContentWasUpdated();
        testing_support::pumpMessages (50);
        recorder.events.clear();
        service.resetRequests();
    }

    void TearDown() override
    {
        // Listeners are detached before the processor is destroyed, so no callback reaches a
        // recorder during shutdown.
        ContentUpdaterSubsystem::removeListener (&recorder);
        processor->logger.removeListener (&log);
        SessionManager::getInstance().logout();
        processor.reset();
        testing_support::pumpMessages (50);
        // Points the settings back at the service, undoing URL changes a test made.
        service.pointSettingsHere();
    }

    size_t versionRequests() const { return service.getRequestsTo ("/sampleinstrument/api/v1/plugin/versions").size(); }

    testing_support::ContentService& service = testing_support::ContentService::shared();
    std::unique_ptr<AudioPluginAudioProcessor> processor;
    Recorder recorder;
    LogRecorder log;
};

TEST_F (ContentUpdater, ALoginAnnouncesNewerVersionsOfInstalledContentOnce)
{
    SessionManager::getInstance().login ("token-1");
    // A second login while the first check is still running must not send another request;
    // versionRequests below expects exactly one.
    SessionManager::getInstance().login ("token-1"); // while the first check runs: not doubled
    ASSERT_TRUE (testing_support::pumpUntil ([this] { return ! recorder.events.empty(); }, 10000));
    // Extra pumping gives any duplicate announcement time to arrive before the counts are checked.
    testing_support::pumpMessages (300);

    // upd-same is absent because its offered version equals the installed one.
    EXPECT_EQ (recorder.events, std::vector<std::string> { "new kits=upd-kit moods=upd-mood" });
    EXPECT_EQ (versionRequests(), 1u);
    ASSERT_TRUE (ContentUpdaterSubsystem::hasNewContent());
    EXPECT_EQ (ContentUpdaterSubsystem::getContentUpdateInfo()->kitIds, juce::StringArray ("upd-kit"));

    // Applied: cleared for every instance, and told again even when nothing is pending.
    ContentUpdaterSubsystem::sendContentWasUpdated();
    ContentUpdaterSubsystem::sendContentWasUpdated();
    testing_support::pumpMessages (100);
    EXPECT_FALSE (ContentUpdaterSubsystem::hasNewContent());
    EXPECT_EQ (recorder.events, (std::vector<std::string> { "new kits=upd-kit moods=upd-mood", "updated", "updated" }));
    EXPECT_TRUE (log.entries.empty());
}

TEST_F (ContentUpdater, AnEmptyReplyIsLoggedAndAnnouncesNothing)
{
    // The API base is pointed at an endpoint that answers with an empty body, and the environment
    // URLs are re-read so the change takes effect.
    Preferences::getInstance()->getUserSettings()->setValue (SettingsKeys::customUrlApi, service.getApiBaseUrl() + "/kits/empty-body");
    resetEnvironmentUrlsForTesting();

    SessionManager::getInstance().login ("token-2");
    ASSERT_TRUE (testing_support::pumpUntil ([this] { return ! log.entries.empty(); }, 10000));
    testing_support::pumpMessages (100);

    EXPECT_TRUE (recorder.events.empty());
    // Exactly one error, from the check itself, with no announcement and nothing pending.
    ASSERT_EQ (log.entries.size(), 1u);
    EXPECT_EQ (log.entries[0].context, "ContentUpdaterSubsystem::checkForUpdates");
    EXPECT_EQ (log.entries[0].message, "No content available");
    EXPECT_FALSE (ContentUpdaterSubsystem::hasNewContent());
}
