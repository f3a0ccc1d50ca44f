/*
 * Runs KitArtwork::Manager against the local test content service. It checks when the manager asks
 * for a kit's artwork record, when it downloads the image, what it writes to the per-kit cache
 * file and what it passes to the callback. Each test gets a fresh kit id, a PNG on the service and
 * an empty override set. setArtworkRecord decides what the record says, and request pumps messages
 * until the callback arrives. PoolHold stalls the context's threads so that calls can be stacked
 * up behind a waiting request, and the service's request counts show how many record and image
 * requests were made.
 */
#include "content/KitArtworkManager.h"
#include "foundation/Context.h"
#include "foundation/Executor.h"
#include "foundation/Task.h"
#include "foundation/TaskPool.h"
#include "foundation/Http.h"
#include "foundation/Preferences.h"
#include "foundation/ServiceEnvironment.h"
#include "foundation/SharedConstants.h"
#include "online/SessionManager.h"
#include "support/ContentService.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

using testing_support::ContentService;

namespace
{
// Keeps every thread of a context busy until opened, so that a task queued meanwhile waits.
class PoolHold
{
public:
    // Queues one Holder per pool thread and waits until all have started. A task queued after that
    // finds no free thread until open is called.
    explicit PoolHold (async::Context& context)
    {
        for (size_t i = 0; i < context.getPool().getNumThreads(); ++i)
            executors.push_back (context.run (std::make_shared<Holder> (&context, state)));
        EXPECT_TRUE (testing_support::waitUntil ([this] { return state->entered == (int) executors.size(); }, 5000))
            << "the pool's threads were not all taken";
    }

    // Opening on destruction frees the threads even when a test fails before calling open.
    ~PoolHold() { open(); }

    void open() { state->open = true; }

private:
    // Shared with every Holder through shared_ptr, so the flags stay valid for a Holder still
    // spinning after PoolHold is gone.
    struct State
    {
        std::atomic<int> entered { 0 };
        std::atomic<bool> open { false };
    };

    class Holder : public async::Task<Holder, void>
    {
    public:
        // The completion callback ignores the result; the task only occupies a thread.
        Holder (async::Context* c, std::shared_ptr<State> s) : Task (c, "Test", "Hold", [] (const async::ErrorResult&) {}), state (std::move (s)) {}

        void run() override
        {
            ++state->entered;
            // Polls every millisecond instead of blocking, so open needs no notification. The
            // result is posted only after release, so the thread stays taken until then.
            while (! state->open)
                std::this_thread::sleep_for (std::chrono::milliseconds (1));
            postResult();
        }

    private:
        std::shared_ptr<State> state;
    };

    std::shared_ptr<State> state = std::make_shared<State>();
    // Holds the executors for as long as the hold lasts.
    std::vector<std::shared_ptr<async::Executor>> executors;
};

// Records what a getImage callback delivered. calls counts deliveries so that a second delivery
// would show.
struct Delivery
{
    int calls = 0;
    async::ErrorResult result;
    juce::Image image;
};

// A kit on the service with an artwork image, and the artwork record's overrides.
class KitArtworkManagerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE (service.isRunning());
        // The counter plus part of a UUID keeps ids distinct across tests, so no cache file or
        // remembered version from an earlier test matches.
        kitId = "art-" + juce::String (++counter).toStdString() + "-" + juce::Uuid().toString().substring (0, 8).toStdString();
        const auto folder = service.getContentFolder();
        folder.getChildFile (kitId + ".meta").replaceWithText ("{\"name\":\"Art\",\"version\":1,\"format\":1}");
        folder.getChildFile (kitId + ".kit").replaceWithText ("zip");
        png = testing_support::makePngBytes (6, 4, juce::Colours::green);
        // create makes the artwork folder and an empty file, which replaceWithData then fills.
        folder.getChildFile ("artwork").getChildFile (kitId + ".png").create();
        folder.getChildFile ("artwork").getChildFile (kitId + ".png").replaceWithData (png.getData(), png.getSize());
        // Clears records left by other tests, forgets earlier requests and logs out, so a token is
        // sent only in tests that log in themselves.
        service.writeOverrides ({});
        service.resetRequests();
        SessionManager::getInstance().logout();
    }

    void TearDown() override { service.writeOverrides ({}); }

    // Writes an override of the form kits, then kitId, then artworkVersion, artworkUrl and
    // artworkHost. An empty url or host is left out entirely, so an explicitly empty URL needs its
    // own code in the failure test.
    void setArtworkRecord (const juce::var& version, const juce::String& url = {}, const juce::String& host = {})
    {
        auto* entry = new juce::DynamicObject();
        entry->setProperty ("artworkVersion", version);
        if (url.isNotEmpty())
            entry->setProperty ("artworkUrl", url);
        if (host.isNotEmpty())
            entry->setProperty ("artworkHost", host);
        auto* kits = new juce::DynamicObject();
        kits->setProperty (juce::String (kitId), juce::var (entry));
        auto* root = new juce::DynamicObject();
        root->setProperty ("kits", juce::var (kits));
        service.writeOverrides (juce::var (root));
    }

    // The cache path comes from the manager, so the tests follow whatever naming it uses.
    juce::File cacheFile() const { return manager->getCacheFile (kitId); }

    void writeCache (int version)
    {
        ASSERT_FALSE (KitArtwork::writeArtworkFile (version, png.getData(), png.getSize(), cacheFile()));
    }

    // delivery lives on this stack frame. pumpUntil runs the message loop until the callback fires
    // or 20 seconds pass.
    Delivery request()
    {
        Delivery delivery;
        manager->getImage (kitId, [&delivery] (const async::ErrorResult& result, juce::Image image)
        {
            ++delivery.calls;
            delivery.result = result;
            delivery.image = image;
        });
        EXPECT_TRUE (testing_support::pumpUntil ([&] { return delivery.calls > 0; }, 20000));
        return delivery;
    }

    size_t imageRequests() const { return service.getRequestsTo ("/files/").size(); }
    size_t recordRequests() const { return service.getRequestsTo ("/sampleinstrument/api/v1/kits/" + juce::String (kitId) + "/artwork").size(); }

    static inline int counter = 0;
    ContentService& service = ContentService::shared();
    // Declared before manager, so the manager is destroyed first and never outlives the context
    // its tasks run on.
    async::Context context { 4, 5 };
    std::unique_ptr<KitArtwork::Manager> manager = std::make_unique<KitArtwork::Manager> (context);
    std::string kitId;
    juce::MemoryBlock png;
};
} // namespace

// Negative integers give 0, and large integers keep their low 32 bits read as signed: 0x100000005
// gives 5, and 0xffffffff gives -1 and so 0. Strings give their leading digits, or 0 when no digit
// comes first or the value overflows. Doubles, booleans and void give -1.
TEST (KitArtworkVersion, ParsesTheServiceVersion)
{
    const std::vector<std::pair<juce::var, int>> cases {
        { 4, 4 }, { 0, 0 }, { -3, 0 }, { (juce::int64) 0x100000005ll, 5 }, { (juce::int64) -1, 0 },
        { (juce::int64) 0xffffffffll, 0 }, { "12", 12 }, { "7abc", 7 }, { "abc", 0 }, { "", 0 }, { "-5", 0 },
        { " 5", 0 }, { "99999999999", 0 }, { 2.5, -1 }, { true, -1 }, { juce::var(), -1 } };
    for (const auto& [value, expected] : cases)
        EXPECT_EQ (KitArtwork::Manager::parseVersion (value), expected) << value.toString();
}

TEST_F (KitArtworkManagerTest, NoCacheDownloadsWritesAndDelivers)
{
    setArtworkRecord (3);
    SessionManager::getInstance().login ("artwork-token");
    // With no cache file yet, the kit is not up to date.
    EXPECT_FALSE (manager->isUpToDate (kitId));

    const auto delivery = request();
    EXPECT_FALSE (delivery.result.code);
    ASSERT_TRUE (delivery.image.isValid());
    EXPECT_EQ (delivery.image.getWidth(), 6);

    std::error_code error;
    // The download is cached under the version that the record named.
    EXPECT_EQ (KitArtwork::readArtworkVersion (cacheFile(), error), 3);
    EXPECT_TRUE (manager->isUpToDate (kitId));

    // The image lives on the API's own origin: it gets the token.
    const auto images = service.getRequestsTo ("/files/");
    ASSERT_EQ (images.size(), 1u);
    EXPECT_EQ (images[0].authorization, "Bearer artwork-token");
    EXPECT_EQ (service.getRequestsTo ("/sampleinstrument/api/v1/kits/")[0].authorization, "Bearer artwork-token");
}

TEST_F (KitArtworkManagerTest, ForeignImageHostNeverReceivesTheToken)
{
    // artworkHost names a host other than the API's origin. The image is still fetched, but
    // without an Authorization header.
    setArtworkRecord (1, {}, "localhost");
    SessionManager::getInstance().login ("artwork-token");

    const auto delivery = request();
    EXPECT_FALSE (delivery.result.code);
    EXPECT_TRUE (delivery.image.isValid());

    const auto images = service.getRequestsTo ("/files/");
    ASSERT_EQ (images.size(), 1u);
    EXPECT_FALSE (images[0].hasAuthorization);
}

TEST_F (KitArtworkManagerTest, CurrentCacheMakesNoImageRequest)
{
    writeCache (4);
    setArtworkRecord (4);

    // First request of the run: the service is asked once, the cache is confirmed.
    auto delivery = request();
    EXPECT_FALSE (delivery.result.code);
    // With a current cache the callback reports success with no image, and the caller reads the
    // cache itself, as loadCachedImage does below.
    EXPECT_FALSE (delivery.image.isValid());
    EXPECT_EQ (recordRequests(), 1u);
    EXPECT_EQ (imageRequests(), 0u);
    EXPECT_TRUE (manager->isUpToDate (kitId));

    // Known current: not even the service is asked.
    delivery = request();
    EXPECT_FALSE (delivery.result.code);
    EXPECT_FALSE (delivery.image.isValid());
    EXPECT_EQ (recordRequests(), 1u);
    EXPECT_EQ (imageRequests(), 0u);

    std::error_code error;
    EXPECT_TRUE (manager->loadCachedImage (kitId, error).isValid());
    EXPECT_FALSE (error);
}

TEST_F (KitArtworkManagerTest, StaleOrDifferentCacheIsDownloadedAgainAndRewritten)
{
    // An older cached version and a newer one both differ from the record, and either triggers a
    // download.
    for (const auto& [cached, named] : { std::pair<int, int> { 3, 4 }, { 5, 4 } })
    {
        SCOPED_TRACE (juce::String (cached) + " cached, " + juce::String (named) + " named");
        // A new manager each round remembers no version, so its first request goes through the
        // record fetch.
        manager = std::make_unique<KitArtwork::Manager> (context);
        writeCache (cached);
        setArtworkRecord (named);
        service.resetRequests();

        const auto delivery = request();
        EXPECT_FALSE (delivery.result.code);
        EXPECT_TRUE (delivery.image.isValid());
        EXPECT_EQ (imageRequests(), 1u);

        std::error_code error;
        EXPECT_EQ (KitArtwork::readArtworkVersion (cacheFile(), error), named);
        EXPECT_TRUE (manager->isUpToDate (kitId));
    }

    // With the expected version known, a newer service version downloads again (road of a known version).
    setArtworkRecord (9);
    // fetchArtworkInfo brings the remembered version up to 9, so the cache at 4 counts as stale
    // before any image request.
    manager->fetchArtworkInfo (kitId);
    EXPECT_FALSE (manager->isUpToDate (kitId));
    service.resetRequests();
    const auto delivery = request();
    EXPECT_TRUE (delivery.image.isValid());
    EXPECT_EQ (imageRequests(), 1u);
    std::error_code error;
    EXPECT_EQ (KitArtwork::readArtworkVersion (cacheFile(), error), 9);
}

TEST_F (KitArtworkManagerTest, ConcurrentRequestsMakeOneDownloadAndOneCallback)
{
    setArtworkRecord (2);

    // The first request waits in the queue until every call below is made.
    PoolHold hold (context);
    std::atomic<int> calls { 0 };
    std::vector<std::thread> threads;
    // The first getImage is queued behind the held threads, and the other calls arrive while it is
    // still pending.
    for (int i = 0; i < 4; ++i)
        threads.emplace_back ([&]
        {
            manager->getImage (kitId, [&calls] (const async::ErrorResult& result, juce::Image image)
            {
                EXPECT_FALSE (result.code);
                EXPECT_TRUE (image.isValid());
                ++calls;
            });
        });
    for (auto& t : threads)
        t.join();
    // Also from the message thread, while the first request is still under way.
    manager->getImage (kitId, [&calls] (const async::ErrorResult&, juce::Image) { ++calls; });
    // Only now can the queued request run.
    hold.open();

    EXPECT_TRUE (testing_support::pumpUntil ([&] { return calls.load() > 0; }, 20000));
    // Gives any further callbacks time to arrive. Only one comes, so the calls made while a
    // request was pending get no callback of their own.
    testing_support::pumpMessages (300);
    EXPECT_EQ (calls.load(), 1);
    EXPECT_EQ (imageRequests(), 1u);
    EXPECT_EQ (recordRequests(), 1u);

    // Once answered, a new request may start.
    const auto delivery = request();
    EXPECT_FALSE (delivery.result.code);
}

TEST_F (KitArtworkManagerTest, FailuresEndWithUnknownErrorAndWriteNothing)
{
    // Every case must end with UnknownError, no image and no cache file.
    const struct
    {
        const char* name;
        juce::var version;
        juce::String url;
    } cases[] {
        { "not an image", 1, "/_test/respond?body=hello&type=text/plain" },
        { "image request fails", 1, "/_test/status-404" },
        { "body cut short", 1, "/_test/short-body" },
        { "empty url", 1, "" },
        { "float version", 2.5, {} },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // A fresh manager and no cache file, so each case starts with nothing remembered.
        manager = std::make_unique<KitArtwork::Manager> (context);
        cacheFile().deleteFile();
        // setArtworkRecord leaves out an empty url, so this case writes the record by hand with an
        // empty artworkUrl.
        if (juce::String (c.name) == "empty url")
        {
            // The service record names an empty URL.
            auto* record = new juce::DynamicObject();
            record->setProperty ("artworkVersion", 1);
            record->setProperty ("artworkUrl", "");
            auto* kits = new juce::DynamicObject();
            kits->setProperty (juce::String (kitId), juce::var (record));
            auto* root = new juce::DynamicObject();
            root->setProperty ("kits", juce::var (kits));
            service.writeOverrides (juce::var (root));
        }
        else
        {
            setArtworkRecord (c.version, c.url);
        }

        const auto delivery = request();
        EXPECT_EQ (delivery.result.code, make_error_code (async::ErrorCode::UnknownError));
        EXPECT_FALSE (delivery.image.isValid());
        EXPECT_FALSE (cacheFile().exists());
    }

    // A service that cannot be reached at all.
    const auto api = getApiBaseUrl();
    // Points the API at a port where the service refuses connections;
    // resetEnvironmentUrlsForTesting makes the setting take effect.
    Preferences::getInstance()->getUserSettings()->setValue (SettingsKeys::customUrlApi,
                                                             "http://127.0.0.1:" + juce::String (service.getRefusedPort()));
    resetEnvironmentUrlsForTesting();
    manager = std::make_unique<KitArtwork::Manager> (context);
    const auto delivery = request();
    EXPECT_EQ (delivery.result.code, make_error_code (async::ErrorCode::UnknownError));
    // With no record to read, the blocking download reports InvalidImageVersion.
    EXPECT_EQ (manager->downloadArtwork (kitId), make_error_code (KitArtwork::ErrorCode::InvalidImageVersion));
    // Restores the service URL and checks it, so later tests reach the service again.
    service.pointSettingsHere();
    EXPECT_EQ (getApiBaseUrl(), api);
}

// With a cache file whose version is unknown to the service's last answer, a failed image
// download is an error too, not a "current" answer.
TEST_F (KitArtworkManagerTest, FailedDownloadOverAnOldCacheIsAnError)
{
    writeCache (1);
    // The record names version 2, but its URL answers with status 500.
    setArtworkRecord (2, "/_test/status-500");
    const auto delivery = request();
    EXPECT_EQ (delivery.result.code, make_error_code (async::ErrorCode::UnknownError));
    std::error_code error;
    // The old cache file keeps its version.
    EXPECT_EQ (KitArtwork::readArtworkVersion (cacheFile(), error), 1);
}

TEST_F (KitArtworkManagerTest, BlockingDownload)
{
    // Each case pairs an image URL with the error that downloadArtwork should return; a zero
    // error_code means success.
    const struct
    {
        const char* name;
        juce::String url;
        std::error_code expected;
    } cases[] {
        { "success", {}, std::error_code (0, std::system_category()) },
        { "not an image", "/_test/respond?body=hello&type=text/plain", make_error_code (KitArtwork::ErrorCode::InvalidImage) },
        { "cut short", "/_test/respond?size=200000&cut=100000&chunk=10000&delayMs=10", make_error_code (KitArtwork::ErrorCode::RequestFailed) },
        { "status 404", "/_test/status-404", http::make_error_code (http::ErrorCode::StatusFailed) },
        { "unsafe id", {}, make_error_code (KitArtwork::ErrorCode::InvalidImageVersion) },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        cacheFile().deleteFile();
        setArtworkRecord (6, c.url);
        // The unsafe case puts ../ in front of the id, and that id is refused before anything is
        // written.
        const auto id = juce::String (c.name) == "unsafe id" ? std::string ("../") + kitId : kitId;
        EXPECT_EQ (manager->downloadArtwork (id), c.expected);
        // A cache file exists exactly when the download succeeded.
        EXPECT_EQ (cacheFile().existsAsFile(), ! c.expected);
        // It delivers nothing, but the next load finds the current file.
        if (! c.expected)
            EXPECT_TRUE (manager->isUpToDate (kitId));
    }
}

TEST_F (KitArtworkManagerTest, DestroyingTheManagerWithARequestInFlight)
{
    // The service delays its answer to this URL by 300 ms, which keeps the request in flight.
    setArtworkRecord (2, "/files/artwork/" + juce::String (kitId) + ".png?delayMs=300");
    int calls = 0;
    manager->getImage (kitId, [&calls] (const async::ErrorResult&, juce::Image) { ++calls; });

    // No message runs before the manager is gone, so the answer cannot come before, however
    // quick the download. It is under way once the service has the image request.
    testing_support::waitUntil ([&] { return imageRequests() > 0; }, 5000);
    // waitUntil runs no messages, so the callback cannot have been delivered yet.
    EXPECT_EQ (imageRequests(), 1u);
    // Destroying the manager while the download is under way must drop the pending callback.
    manager.reset();
    // Runs messages for 800 ms, longer than the delay, so a late callback would show.
    testing_support::pumpMessages (800);
    EXPECT_EQ (calls, 0);
}

TEST_F (KitArtworkManagerTest, CacheFilesAreNamedByKitId)
{
    EXPECT_EQ (manager->getCacheFile ("abc").getFileName(), "abc.artwork");
    // The id's own extension is replaced, not kept.
    EXPECT_EQ (manager->getCacheFile ("abc.png").getFileName(), "abc.artwork");
    EXPECT_EQ (manager->getCacheFile ("abc").getParentDirectory().getFullPathName(), getArtworksDirectory());
    // An id that climbs out of the folder gets an empty File.
    EXPECT_EQ (manager->getCacheFile ("../abc"), juce::File());

    std::error_code error;
    EXPECT_FALSE (manager->loadCachedImage ("missing-kit", error).isValid());
    // A missing cache file is reported as Unknown.
    EXPECT_EQ (error, make_error_code (KitArtwork::ErrorCode::Unknown));
}
