/*
 * Exercises the HTTP download helpers against a shared local content service. A download opens
 * synchronously and returns a result holding an error, a status code, a download task and a
 * `finished` future. Refusals come back with no task and a future that is already false. Accepted
 * downloads run on their own thread, report progress through an optional callback and end with the
 * future true or false. `takeFinishedValue` waits on that future and records 1 or 0 in
 * `finishedValue`. The tests cover Content-Length parsing, refusals and the memory cap, progress
 * order, temporary file lifetime, cancellation, a failing final flush, concurrency, and endpoint
 * URLs with the rule for which requests carry the bearer token.
 */
#include "foundation/Http.h"
#include "online/SessionManager.h"
#include "support/ContentService.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <mutex>
#include <utility>
#include <vector>

using testing_support::ContentService;

namespace
{
// Sets only the URL; every other request field keeps its default.
http::Request requestTo (const juce::String& url)
{
    http::Request request;
    request.url = juce::URL (url);
    return request;
}

// The bytes the service's /_test/respond?size=n sends.
juce::MemoryBlock expectedBody (size_t size)
{
    // Must mirror the service's generator: byte i is (i * 7 + 3) & 0xff, e.g. i = 0 gives 3 and i
    // = 37 gives 262 & 255 = 6.
    juce::MemoryBlock block (size);
    for (size_t i = 0; i < size; ++i)
        block[i] = (char) ((i * 7 + 3) & 0xff);
    return block;
}

// The callback runs on the download thread, so each call is appended under the mutex, and readers
// lock it before inspecting `calls`.
struct ProgressLog
{
    std::mutex mutex;
    std::vector<std::pair<unsigned long, unsigned long>> calls;

    http::ProgressCallback callback()
    {
        return [this] (unsigned long received, unsigned long total)
        {
            std::lock_guard<std::mutex> lock (mutex);
            calls.emplace_back (received, total);
        };
    }
};
} // namespace

TEST (HttpDownload, ContentLengthParser)
{
    // Leading zeros are skipped and parsing stops at the first non-digit, so "123abc" gives 123;
    // the largest 64-bit value is still accepted.
    const std::vector<std::pair<juce::String, std::uint64_t>> accepted {
        { "1024", 1024 }, { "00123", 123 }, { "123abc", 123 }, { "7 ", 7 }, { "1", 1 },
        { "18446744073709551615", 18446744073709551615ull } };
    for (const auto& [text, expected] : accepted)
    {
        std::uint64_t value = 0;
        EXPECT_TRUE (http::parseContentLength (text, value)) << text;
        EXPECT_EQ (value, expected) << text;
    }

    // A zero length, a leading space or sign, hex, and any value past 2^64 - 1 are rejected. On
    // each refusal the output value must stay at 42, untouched.
    for (auto text : { "", "0", "00", " 123", "-5", "+5", "abc", "0x10", "18446744073709551616", "99999999999999999999" })
    {
        std::uint64_t value = 42;
        EXPECT_FALSE (http::parseContentLength (text, value)) << text;
        EXPECT_EQ (value, 42u) << text;
    }
}

// Opening refusals: nothing is transferred, and the future is already false.
TEST (HttpDownload, OpeningFailures)
{
    auto& service = ContentService::shared();
    ASSERT_TRUE (service.isRunning());

    // Status 0 marks the cases where no final HTTP response was reached: the refused port and the
    // redirect chain that runs too long.
    const struct
    {
        const char* name;
        juce::String url;
        http::ErrorCode error;
        int status;
    } cases[] {
        { "refused port", "http://127.0.0.1:" + juce::String (service.getRefusedPort()) + "/a", http::ErrorCode::ConnectionFailed, 0 },
        { "404", service.url ("/_test/status-404"), http::ErrorCode::StatusFailed, 404 },
        { "500", service.url ("/_test/status-500"), http::ErrorCode::StatusFailed, 500 },
        { "no content length", service.url ("/_test/no-length"), http::ErrorCode::NoContentLength, 200 },
        { "content length as the first header", service.url ("/_test/length-first"), http::ErrorCode::NoContentLength, 200 },
        { "content length 0", service.url ("/_test/empty-body"), http::ErrorCode::NoContentLength, 200 },
        { "content length 00", service.url ("/_test/respond?size=0&length=00"), http::ErrorCode::NoContentLength, 200 },
        { "too many redirects", service.url ("/_test/redirect-6"), http::ErrorCode::ConnectionFailed, 0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // An empty progress callback is allowed.
        auto file = http::downloadToTempFile (requestTo (c.url), {});
        EXPECT_EQ (file.error, http::make_error_code (c.error));
        EXPECT_EQ (file.statusCode, c.status);
        EXPECT_EQ (file.download, nullptr);
        // Stays -1 because nothing has taken the future's value, unlike the 1 or 0 that
        // `takeFinishedValue` records in later tests.
        EXPECT_EQ (file.finishedValue, -1);
        ASSERT_TRUE (file.finished.valid());
        // A zero-length wait must find the future ready, so the refusal has already resolved it
        // before the call returned.
        ASSERT_EQ (file.finished.wait_for (std::chrono::seconds (0)), std::future_status::ready);
        EXPECT_FALSE (file.finished.get());

        auto memory = http::downloadToMemory (requestTo (c.url), {});
        EXPECT_EQ (memory.error, http::make_error_code (c.error));
        EXPECT_EQ (memory.download, nullptr);
    }

    // No temporary file is left behind by a refusal.
    EXPECT_EQ (juce::File::getSpecialLocation (juce::File::tempDirectory).findChildFiles (juce::File::findFiles, false, "temp_*.temp").size(), 0);
}

TEST (HttpDownload, MemoryDownloadsAboveTheCapAreRefusedBeforeAllocating)
{
    auto& service = ContentService::shared();
    ASSERT_TRUE (service.isRunning());

    // One byte over the cap. The service sends only 10 bytes and stalls after 5, so a prompt
    // result shows the refusal came from the header alone.
    const auto announced = juce::String ((juce::int64) http::maxMemoryDownloadBytes + 1);
    auto result = http::downloadToMemory (requestTo (service.url ("/_test/respond?size=10&stallAfter=5&length=" + announced)), {});
    EXPECT_EQ (result.error, http::make_error_code (http::ErrorCode::NoContentLength));
    EXPECT_EQ (result.statusCode, 200);
    EXPECT_EQ (result.download, nullptr);
    // Safe to call without waiting, since a refusal leaves the future already resolved.
    EXPECT_FALSE (result.finished.get());
}

// 70000 bytes in reads of 32768, 32768 and 4464: progress before each read, never (n, n).
TEST (HttpDownload, TempFileDownloadReportsProgressBeforeEveryRead)
{
    auto& service = ContentService::shared();
    ASSERT_TRUE (service.isRunning());

    ProgressLog log;
    auto result = http::downloadToTempFile (requestTo (service.url ("/_test/respond?size=70000")), log.callback());
    ASSERT_FALSE (result.error);
    EXPECT_EQ (result.statusCode, 200);
    ASSERT_NE (result.download, nullptr);
    // Waits up to the scaled limit, returns the future's value and stores it as `finishedValue`.
    ASSERT_TRUE (http::takeFinishedValue (result, testing_support::waitLimit (10000)));
    EXPECT_EQ (result.finishedValue, 1);

    // Casts to the concrete task type to reach `hasFailed` and the byte counters.
    auto* task = dynamic_cast<http::TempFileDownloadTask*> (result.download.get());
    ASSERT_NE (task, nullptr);
    EXPECT_FALSE (task->hasFailed());

    // Each report gives the bytes received so far before the next read: 0, 32768, then 65536. The
    // last 4464 bytes are read after the final report, so (70000, 70000) never appears.
    const std::vector<std::pair<unsigned long, unsigned long>> expected { { 0, 70000 }, { 32768, 70000 }, { 65536, 70000 } };
    {
        std::lock_guard<std::mutex> lock (log.mutex);
        EXPECT_EQ (log.calls, expected);
    }

    const auto file = result.download->getResult();
    EXPECT_TRUE (file.getFileName().startsWith ("temp_"));
    EXPECT_EQ (file.getFileExtension(), ".temp");
    EXPECT_EQ (file.getParentDirectory(), juce::File::getSpecialLocation (juce::File::tempDirectory));
    juce::MemoryBlock written;
    ASSERT_TRUE (file.loadFileAsData (written));
    EXPECT_EQ (written, expectedBody (70000));

    // Dropping the result destroys the task, which is expected to delete its temporary file.
    result = {};
    EXPECT_FALSE (file.exists());
}

TEST (HttpDownload, MemoryDownloadOfAcceptedLengthForms)
{
    auto& service = ContentService::shared();
    ASSERT_TRUE (service.isRunning());

    // A length with leading zeros, a plain length, and a body streamed in 1000-byte chunks with a
    // 1 ms delay between them.
    for (const auto& [query, size] : { std::pair<juce::String, size_t> { "size=123&length=00123", 123 },
                                       { "size=1024", 1024 }, { "size=100000&chunk=1000&delayMs=1", 100000 } })
    {
        SCOPED_TRACE (query);
        ProgressLog log;
        auto result = http::downloadToMemory (requestTo (service.url ("/_test/respond?" + query)), log.callback());
        ASSERT_FALSE (result.error);
        ASSERT_TRUE (http::takeFinishedValue (result, testing_support::waitLimit (10000)));
        EXPECT_EQ (result.download->getResult(), expectedBody (size));
        std::lock_guard<std::mutex> lock (log.mutex);
        ASSERT_FALSE (log.calls.empty());
        EXPECT_EQ (log.calls.front(), std::make_pair (0ul, (unsigned long) size));
        // Since progress comes before each read, the last report is always short of the full size.
        EXPECT_LT (log.calls.back().first, (unsigned long) size);
    }
}

TEST (HttpDownload, BodyCutShortFailsAndTheTempFileIsDeleted)
{
    auto& service = ContentService::shared();
    ASSERT_TRUE (service.isRunning());

    // The body streams, so the cut comes after the opening checks.
    auto result = http::downloadToTempFile (requestTo (service.url ("/_test/respond?size=200000&cut=100000&chunk=10000&delayMs=10")), {});
    ASSERT_FALSE (result.error);
    // The service stops at 100000 of 200000 bytes, so the future gives false and 0 is recorded.
    EXPECT_FALSE (http::takeFinishedValue (result, testing_support::waitLimit (10000)));
    EXPECT_EQ (result.finishedValue, 0);

    auto* task = dynamic_cast<http::TempFileDownloadTask*> (result.download.get());
    ASSERT_NE (task, nullptr);
    EXPECT_TRUE (task->hasFailed());
    EXPECT_LT (task->getBytesReceived(), task->getContentLength());

    const auto file = result.download->getResult();
    // A failed download keeps its file until the task is destroyed on the next line.
    EXPECT_TRUE (file.existsAsFile());
    result.download.reset();
    EXPECT_FALSE (file.exists());
}

TEST (HttpDownload, DestroyingARunningDownloadStopsItAndDeletesItsFile)
{
    auto& service = ContentService::shared();
    ASSERT_TRUE (service.isRunning());

    auto result = http::downloadToTempFile (requestTo (service.url ("/_test/stall-body")), {});
    ASSERT_FALSE (result.error);
    auto* task = dynamic_cast<http::TempFileDownloadTask*> (result.download.get());
    ASSERT_NE (task, nullptr);
    testing_support::pumpMessages (300); // the transfer is now blocked in a read
    EXPECT_EQ (result.finished.wait_for (std::chrono::milliseconds (0)), std::future_status::timeout);

    const auto file = result.download->getResult();
    // The future is taken out first so it can still be checked once the task is gone.
    auto future = std::move (result.finished);
    result.download.reset(); // waits for the thread, which the cancel frees from its blocked read
    // Ready straight after the reset, so the destructor waited for the transfer thread to end.
    ASSERT_EQ (future.wait_for (std::chrono::seconds (0)), std::future_status::ready);
    EXPECT_FALSE (future.get());
    EXPECT_FALSE (file.exists());

    // cancel() alone ends the transfer as failed too.
    auto memory = http::downloadToMemory (requestTo (service.url ("/_test/stall-body")), {});
    ASSERT_FALSE (memory.error);
    // Cancels without destroying the task; the result must still end as failed.
    memory.download->cancel();
    EXPECT_FALSE (http::takeFinishedValue (memory, testing_support::waitLimit (10000)));
    EXPECT_TRUE (dynamic_cast<http::MemoryDownloadTask&> (*memory.download).hasFailed());
}

// A full disk shows only when the last buffered bytes are flushed: that must fail the download.
TEST (HttpDownload, FailingFinalFlushReportsFailure)
{
    auto& service = ContentService::shared();
    ASSERT_TRUE (service.isRunning());

    // Every write to /dev/full fails for lack of space. The test relies on a buffer of
    // `downloadChunkBytes` holding all 1000 bytes until the final flush.
    const juce::File full ("/dev/full");
    ASSERT_TRUE (full.exists());

    std::promise<bool> promise;
    std::unique_ptr<juce::WebInputStream> stream;
    std::uint64_t length = 0;
    // Opens the stream and reads the length without starting a task, and ties `promise` to
    // `opened.finished`. The task is then built by hand so its output can be /dev/full.
    auto opened = http::openDownloadStream<juce::File> (requestTo (service.url ("/_test/respond?size=1000")), {}, promise, stream, length);
    ASSERT_FALSE (opened.error);
    ASSERT_EQ (length, 1000u);

    auto output = std::make_unique<juce::FileOutputStream> (full, http::downloadChunkBytes);
    ASSERT_FALSE (output->failedToOpen());
    http::FileDownloadTask task (std::move (promise), std::move (stream), length, std::move (output), full, {});

    ASSERT_EQ (opened.finished.wait_for (std::chrono::milliseconds (testing_support::waitLimit (10000))), std::future_status::ready);
    EXPECT_FALSE (opened.finished.get());
    EXPECT_TRUE (task.hasFailed());
    // Every byte arrived, yet the download failed on the flush.
    EXPECT_EQ (task.getBytesReceived(), 1000u);
}

TEST (HttpDownload, ConcurrentDownloadsGetTheirOwnFiles)
{
    auto& service = ContentService::shared();
    ASSERT_TRUE (service.isRunning());

    std::vector<http::DownloadResult<juce::File>> results;
    for (int i = 0; i < 4; ++i)
        results.push_back (http::downloadToTempFile (requestTo (service.url ("/_test/respond?size=5000")), {}));

    juce::StringArray names;
    for (auto& result : results)
    {
        ASSERT_FALSE (result.error);
        EXPECT_TRUE (http::takeFinishedValue (result, testing_support::waitLimit (10000)));
        names.addIfNotAlreadyThere (result.download->getResult().getFullPathName());
    }
    // Four distinct full paths show that each concurrent download got its own temporary file.
    EXPECT_EQ (names.size(), 4);
}

// Kit and mood downloads join the URL as plain text under the API base, with the bearer header;
// a whole-URL download carries the token only to the API's own origin.
TEST (HttpDownload, EndpointDownloadsAndTheTokenRule)
{
    auto& service = ContentService::shared();
    ASSERT_TRUE (service.isRunning());
    const auto folder = service.getContentFolder();
    folder.getChildFile ("dl-kit.meta").replaceWithText ("{\"name\":\"D\",\"version\":1,\"format\":1}");
    folder.getChildFile ("dl-kit.kit").replaceWithData ("0123456789", 10);
    folder.getChildFile ("dl-mood.moodmeta").replaceWithText ("{\"title\":\"M\",\"version\":1}");
    folder.getChildFile ("dl-mood.mood").replaceWithData ("abcdef", 6);
    const auto png = testing_support::makePngBytes (4, 4, juce::Colours::red);
    folder.getChildFile ("dl-kit.png").replaceWithData (png.getData(), png.getSize());

    // Logs in so the helpers have a token, then clears the service's request log so indices 0 to 3
    // are exactly these four downloads.
    SessionManager::getInstance().login ("secret-token");
    service.resetRequests();

    auto kit = http::downloadKit ("dl-kit", {});
    ASSERT_FALSE (kit.error);
    ASSERT_TRUE (http::takeFinishedValue (kit, testing_support::waitLimit (10000)));
    EXPECT_EQ (kit.download->getResult().loadFileAsString(), "0123456789");

    auto mood = http::downloadMood ("dl-mood", {});
    ASSERT_FALSE (mood.error);
    ASSERT_TRUE (http::takeFinishedValue (mood, testing_support::waitLimit (10000)));
    EXPECT_EQ (mood.download->getResult().getSize(), 6);

    // Same origin as the API, so the token is sent; the query is expected to reach the service
    // unchanged.
    auto own = http::downloadWithAuth (service.url ("/files/dl-kit.png?v=1&x=%20"));
    ASSERT_FALSE (own.error);
    ASSERT_TRUE (http::takeFinishedValue (own, testing_support::waitLimit (10000)));
    EXPECT_EQ (own.download->getResult(), png);

    // The same port under the host name localhost is expected to count as a foreign origin, so no
    // Authorization header is sent.
    auto foreign = http::downloadWithAuth ("http://localhost:" + juce::String (service.getPort()) + "/files/dl-kit.png");
    ASSERT_FALSE (foreign.error);
    ASSERT_TRUE (http::takeFinishedValue (foreign, testing_support::waitLimit (10000)));
    // Logs out so the token does not carry over into other tests that share the session.
    SessionManager::getInstance().logout();

    const auto requests = service.getRequests();
    ASSERT_EQ (requests.size(), 4u);
    EXPECT_EQ (requests[0].path, "/sampleinstrument/api/v1/kits/dl-kit/download");
    EXPECT_EQ (requests[1].path, "/sampleinstrument/api/v1/moods/dl-mood/download");
    EXPECT_EQ (requests[2].path, "/files/dl-kit.png?v=1&x=%20");
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ (requests[(size_t) i].authorization, "Bearer secret-token") << i;
    EXPECT_FALSE (requests[3].hasAuthorization);
}
