/*
 * Tests the kit download path against a local content service. It covers the full task, which
 * validates the metadata, transfers the archive and writes the archive and metadata pair into the
 * manager's folder, and the download and waiting sub-tasks driven directly with metadata text. It
 * also covers the progress throttle and the file writer's space arithmetic, pair writing and
 * clean-up of stale temporaries. Before each test the fixture publishes one valid and one
 * malformed kit and clears the service's request log. After each test it resets the writer's
 * static hooks. Checks read the returned error, the recorded requests, the target folder and the
 * system temporary folder.
 */
#include "content/SampleKitManager.h"
#include "foundation/Context.h"
#include "foundation/Executor.h"
#include "online/DownloadFileWriter.h"
#include "online/DownloadKitDownloadTask.h"
#include "online/DownloadKitDownloadTaskWaiting.h"
#include "online/DownloadKitTask.h"
#include "support/ContentBuilder.h"
#include "support/ContentService.h"
#include "support/TaskRun.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>
#include <limits>
#include <vector>

namespace
{
// Wraps a TaskErrorCode as a std::error_code so EXPECT_EQ can compare it with an outcome's code.
std::error_code code (TaskErrorCode c) { return make_error_code (c); }

// Loads the whole file so written output can be compared byte for byte with the service's copy.
juce::MemoryBlock bytesOf (const juce::File& f)
{
    juce::MemoryBlock block;
    f.loadFileAsData (block);
    return block;
}

// Expected bytes of a written metadata file: the UTF-8 text followed by one zero byte, so "{}"
// becomes 3 bytes, the size checked for a written pair further down.
juce::MemoryBlock withNul (const juce::String& text)
{
    juce::MemoryBlock block (text.toRawUTF8(), text.getNumBytesAsUTF8());
    block.append ("", 1);
    return block;
}

// Temporary download files left in the system temporary folder.
int countTransferFiles()
{
    // Looks only at the top level of the temporary folder, matching files named like temp_*.temp.
    return juce::File::getSpecialLocation (juce::File::tempDirectory)
        .getNumberOfChildFiles (juce::File::findFiles, "temp_*.temp");
}

// A transfer's file goes with its task object, which the pool may drop just after the
// completion was posted.
bool noTransferFilesLeft()
{
    // Uses pumpUntil's default timeout, so a file that is still present when it runs out makes the
    // check fail.
    return testing_support::pumpUntil ([] { return countTransferFiles() == 0; });
}

class DownloadKitTasks : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Stops the test at once when the shared service is down, because every request below
        // would fail for an unrelated reason.
        ASSERT_TRUE (service.isRunning());
        content_builder::KitBuilder good ("dl-kit", "Download Kit");
        good.write (service.getContentFolder());
        content_builder::KitBuilder broken ("bad-meta", "Broken");
        // The name is a number instead of a string, which the full task reports as
        // JsonValidationFailed before any download request.
        broken.metaText = R"({"id": "bad-meta", "name": 5})";
        broken.write (service.getContentFolder());
        // Clears the log after publishing, so getRequestsTo counts only requests made by the test
        // itself.
        service.resetRequests();
    }

    void TearDown() override
    {
        // Both hooks are static on the writer, so a hook left installed would affect later tests.
        DownloadFileWriter::setFreeBytesProbe (nullptr);
        DownloadFileWriter::setWriteFailureHook (nullptr);
    }

    std::shared_ptr<DownloadKit::Options> options (const juce::String& kitId)
    {
        auto o = std::make_shared<DownloadKit::Options>();
        // Aliasing constructor with an empty owner: the pointer reaches the fixture's manager
        // without owning it, so the fixture must outlive every task it starts.
        o->manager = std::shared_ptr<samplekit::SampleKitManager> (std::shared_ptr<void>(), &manager);
        o->kitId = kitId;
        // The callback appends under progressMutex, because the cancel test reads progress while
        // the transfer is still running.
        o->onProgress = [this] (long long current, long long total)
        {
            const std::lock_guard<std::mutex> lock (progressMutex);
            progress.emplace_back (current, total);
        };
        // Rescan is on, so the first test can expect exactly one scan notification.
        o->rescan = true;
        return o;
    }

    template <typename TaskType, typename... Args>
    async::ErrorResult run (Args&&... args)
    {
        return testing_support::runTaskToItsEnd<TaskType> (context, std::forward<Args> (args)...);
    }

    testing_support::ContentService& service = testing_support::ContentService::shared();
    async::Context context { 4, 5 };
    // Tests count this folder's files against small exact numbers, so it must start empty for each
    // test.
    juce::File folder = testing_support::makeTempFolder ("kits");
    samplekit::SampleKitManager manager { context, folder.getFullPathName() };
    std::mutex progressMutex;
    // Each entry is one (current, total) progress report in arrival order.
    std::vector<std::pair<long long, long long>> progress;
};
} // namespace

TEST_F (DownloadKitTasks, WritesByteExactFilesRescansAndRequestsTheArtwork)
{
    const auto archive = bytesOf (service.getContentFolder().getChildFile ("dl-kit.kit"));
    const auto metaText = service.getContentFolder().getChildFile ("dl-kit.meta").loadFileAsString();

    // Counts sampleKitsScanned calls to show that the rescan requested in the options happens
    // once.
    struct ScanCounter : samplekit::Listener
    {
        int scans = 0;
        void sampleKitsScanned (const std::vector<samplekit::SampleKitInfo>&) override { ++scans; }
    } counter;
    manager.addListener (&counter);

    const auto outcome = run<DownloadKit::Task> (options ("dl-kit"));
    // Pumps messages before the listener is removed, so a scan notification posted after the task
    // ended is still counted.
    testing_support::pumpMessages (100);
    manager.removeListener (&counter);
    ASSERT_FALSE (outcome.code) << outcome.code.message() << " " << outcome.message;
    EXPECT_EQ (counter.scans, 1);

    EXPECT_EQ (bytesOf (manager.getKitFile ("dl-kit")), archive);
    // The metadata file holds the service's text plus one trailing zero byte, not a plain copy.
    EXPECT_EQ (bytesOf (manager.getMetaFile ("dl-kit")), withNul (metaText));
    EXPECT_EQ (manager.getScannedKits().size(), 1u);
    // A successful install requests the kit's artwork exactly once.
    EXPECT_EQ (service.getRequestsTo ("/sampleinstrument/api/v1/kits/dl-kit/artwork").size(), 1u);
    EXPECT_TRUE (noTransferFilesLeft());
    // Nothing but the pair remains in the folder.
    EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories | juce::File::ignoreHiddenFiles, "*"), 2);
    // Dot-prefixed files are where the writer stages its partial copies, so none may remain after
    // success.
    EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFiles, ".*"), 0);
    ASSERT_FALSE (progress.empty());
    EXPECT_EQ (progress.front().first, 0);
    // The first report is 0 of the archive's full byte size, so totals carry the archive length
    // rather than a step count.
    EXPECT_EQ (progress.front().second, (long long) archive.getSize());
}

TEST_F (DownloadKitTasks, InvalidMetadataFailsBeforeTheArchiveIsAskedFor)
{
    const auto outcome = run<DownloadKit::Task> (options ("bad-meta"));
    EXPECT_EQ (outcome.code, code (TaskErrorCode::JsonValidationFailed));
    EXPECT_FALSE (outcome.message.empty());
    // No request reached the download endpoint, so validation runs before the archive is
    // requested.
    EXPECT_TRUE (service.getRequestsTo ("/sampleinstrument/api/v1/kits/bad-meta/download").empty());
    EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFiles, "*"), 0);
}

TEST_F (DownloadKitTasks, EachTransferFailureHasItsCodeAndLeavesNothing)
{
    struct Case
    {
        const char* kitId;
        std::error_code error;
        const char* message;
    };
    // The service answers these ids with those replies; both server errors map to
    // DownloadRequestFailed and carry the status text as the message.
    const Case cases[] = {
        { "status-404", code (TaskErrorCode::DownloadRequestFailed), "Not found" },
        { "status-500", code (TaskErrorCode::DownloadRequestFailed), "Internal server error" },
        { "no-length", code (TaskErrorCode::DownloadNoContentLength), "No content length" },
    };
    for (const auto& c : cases)
    {
        // DownloadTask receives metadata text directly, so only the transfer step is exercised
        // here.
        const auto outcome = run<DownloadKit::DownloadTask> (options (c.kitId), R"({"id": "x"})");
        EXPECT_EQ (outcome.code, c.error) << c.kitId << ": " << outcome.code.message();
        EXPECT_EQ (outcome.message, c.message) << c.kitId;
        EXPECT_TRUE (noTransferFilesLeft()) << c.kitId;
    }
    EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFiles, "*"), 0);
}

TEST_F (DownloadKitTasks, ATransferEndingShortOfItsLengthWritesNothing)
{
    // Opens fine, then the connection closes after half of the announced bytes.
    http::Request request;
    request.url = juce::URL (service.url ("/_test/respond?size=200000&cut=100000&chunk=10000&delayMs=10"));
    // The transfer is opened outside the task and then handed to DownloadTaskWaiting, which only
    // waits for it to finish.
    auto transfer = http::downloadToTempFile (request, nullptr);
    ASSERT_FALSE (transfer.error) << transfer.error.message();

    const auto outcome = run<DownloadKit::DownloadTaskWaiting> (options ("dl-kit"), std::move (transfer), R"({"id": "dl-kit"})");
    // A body cut at 100000 of 200000 announced bytes is DownloadFailed with an empty message, and
    // nothing reaches the target folder.
    EXPECT_EQ (outcome.code, code (TaskErrorCode::DownloadFailed));
    EXPECT_EQ (outcome.message, "");
    EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFiles, "*"), 0);
    EXPECT_TRUE (noTransferFilesLeft());
}

TEST_F (DownloadKitTasks, TooLittleFreeSpaceIsRefusedAndTheTransferFileDeleted)
{
    const auto archiveSize = (std::uint64_t) service.getContentFolder().getChildFile ("dl-kit.kit").getSize();
    const juce::String metadata = R"({"id": "dl-kit"})";
    // The writer needs five times the archive plus metadata bytes; the 16-byte metadata here gives
    // (archive size + 16) × 5.
    const auto needed = (archiveSize + (std::uint64_t) metadata.getNumBytesAsUTF8()) * 5;

    // One byte short of the need is refused, and the transfer's temporary file is removed.
    DownloadFileWriter::setFreeBytesProbe ([needed] (const juce::File&) { return needed - 1; });
    const auto refused = run<DownloadKit::DownloadTask> (options ("dl-kit"), metadata);
    EXPECT_EQ (refused.code, code (TaskErrorCode::NotEnoughSpace));
    EXPECT_EQ (refused.message, "");
    EXPECT_TRUE (noTransferFilesLeft());
    EXPECT_FALSE (manager.getKitFile ("dl-kit").exists());

    // Exactly the needed amount is accepted, so the check lets free space equal to the requirement
    // pass.
    DownloadFileWriter::setFreeBytesProbe ([needed] (const juce::File&) { return needed; });
    const auto accepted = run<DownloadKit::DownloadTask> (options ("dl-kit"), metadata);
    EXPECT_FALSE (accepted.code) << accepted.code.message();
    EXPECT_TRUE (manager.getKitFile ("dl-kit").existsAsFile());
}

TEST_F (DownloadKitTasks, AFailedWriteKeepsThePreviousSet)
{
    const auto oldKit = manager.getKitFile ("dl-kit");
    const auto oldMeta = manager.getMetaFile ("dl-kit");
    oldKit.replaceWithText ("old archive");
    oldMeta.replaceWithText ("old meta");

    // Each pass makes one half of the pair fail to write, so a failure on either file must leave
    // both old files untouched.
    for (const auto* failing : { ".kit", ".meta" })
    {
        DownloadFileWriter::setWriteFailureHook ([failing] (const juce::File& target) { return target.hasFileExtension (failing); });
        const auto outcome = run<DownloadKit::Task> (options ("dl-kit"));
        EXPECT_EQ (outcome.code, code (TaskErrorCode::DiskWriteFailed)) << failing;
        EXPECT_EQ (oldKit.loadFileAsString(), "old archive") << failing;
        EXPECT_EQ (oldMeta.loadFileAsString(), "old meta") << failing;
        EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFiles, "*"), 2) << failing; // no temporaries left
        EXPECT_TRUE (noTransferFilesLeft());
    }

    // With the hook cleared, a normal run replaces the old archive with the service's bytes.
    DownloadFileWriter::setWriteFailureHook (nullptr);
    EXPECT_FALSE (run<DownloadKit::Task> (options ("dl-kit")).code);
    EXPECT_EQ (bytesOf (oldKit), bytesOf (service.getContentFolder().getChildFile ("dl-kit.kit")));
}

TEST_F (DownloadKitTasks, CancellingDuringTheTransferReportsOnceAndKeepsThePreviousFiles)
{
    const auto oldKit = manager.getKitFile ("stall-body");
    oldKit.replaceWithText ("old archive");

    // Set from the callback; calls shows that a cancelled run reports exactly once.
    bool done = false;
    int calls = 0;
    async::ErrorResult outcome;
    auto task = std::make_shared<DownloadKit::DownloadTask> (&context, options ("stall-body"), R"({"id": "x"})",
                                                             [&] (const async::ErrorResult& e) { outcome = e; done = true; ++calls; });
    auto executor = context.run (task);
    // The test keeps no task reference, so the later executor.reset() is what stops the download.
    task.reset();

    // Wait until bytes are moving, then drop the download.
    ASSERT_TRUE (testing_support::pumpUntil ([&]
    {
        const std::lock_guard<std::mutex> lock (progressMutex);
        return ! progress.empty();
    }, 10000));
    // Lets the transfer run a little further, so the cancel lands while the body is moving and not
    // at its very start.
    testing_support::pumpMessages (100);
    executor.reset();

    ASSERT_TRUE (testing_support::pumpUntil ([&] { return done; }, 10000));
    // Pumping on after done gives a second report time to arrive, so the count of one means none
    // came.
    testing_support::pumpMessages (100);
    EXPECT_EQ (calls, 1);
    EXPECT_TRUE (async::isCancelled (outcome.code));
    // The cancelled download leaves the file that was already in place unchanged.
    EXPECT_EQ (oldKit.loadFileAsString(), "old archive");
    EXPECT_TRUE (noTransferFilesLeft());
}

TEST (DownloadKitProgressThrottle, PassesAboutOneEventPerStep)
{
    struct Case
    {
        int steps;
        std::vector<long long> expected;
    };
    // 32768-byte reads of a 1,000,000-byte archive report 0, 32768, 65536, ...
    const Case cases[] = {
        { 10, { 0, 131072, 229376, 327680, 425984, 524288, 622592, 720896, 819200, 917504 } },
        { 1, { 0 } },
        { 0, { 0 } },  // counts as one step instead of dividing by zero
        { -4, { 0 } },
    };
    for (const auto& c : cases)
    {
        std::vector<long long> passed;
        DownloadKit::DownloadTask::ProgressThrottle throttle ([&] (long long current, long long) { passed.push_back (current); }, c.steps);
        // Reads stop below the total, at 30 × 32,768 = 983,040.
        for (unsigned long current = 0; current < 1000000; current += 32768)
            throttle (current, 1000000);
        EXPECT_EQ (passed, c.expected) << c.steps;
    }

    // A jump far past several steps passes once.
    std::vector<long long> passed;
    DownloadKit::DownloadTask::ProgressThrottle throttle ([&] (long long current, long long) { passed.push_back (current); }, 10);
    throttle (0, 1000);
    throttle (950, 1000);
    throttle (960, 1000);
    // The jump to 950 passes, and 960, only 10 further on, passes as well.
    EXPECT_EQ (passed, (std::vector<long long> { 0, 950, 960 }));
}

TEST (DownloadFileWriter, RequiredSpaceSaturatesInsteadOfOverflowing)
{
    constexpr auto max = std::numeric_limits<std::uint64_t>::max();
    // (100,000,000 + 2,000) × 5 = 500,010,000.
    EXPECT_EQ (DownloadFileWriter::requiredSpace (100000000, 2000), 500010000u);
    // (max / 5 + 1) × 5 would be max + 5, so the result is clamped at max instead of wrapping.
    EXPECT_EQ (DownloadFileWriter::requiredSpace (max / 5, 1), max);
    EXPECT_EQ (DownloadFileWriter::requiredSpace (max, 10), max);
    EXPECT_EQ (DownloadFileWriter::requiredSpace (0, 0), 0u);
}

TEST (DownloadFileWriter, AFailingMetadataRenameNeverLeavesANewArchiveBesideAnOldMetadata)
{
    // The metadata target is a folder that is not empty, so its rename fails after the
    // archive's has been done.
    for (const bool hadArchive : { true, false })
    {
        const auto folder = testing_support::makeTempFolder ("pair");
        // A sibling of the folder, so the downloaded file is never counted among the folder's
        // files.
        const auto downloaded = folder.getSiblingFile (folder.getFileName() + "-download");
        downloaded.replaceWithText ("new archive");
        const auto archive = folder.getChildFile ("k.kit");
        const auto meta = folder.getChildFile ("k.meta");
        if (hadArchive)
            archive.replaceWithText ("old archive");
        // A file inside makes meta a folder that is not empty, so it cannot be replaced.
        meta.getChildFile ("blocker").create();

        EXPECT_FALSE (DownloadFileWriter::writePair (downloaded, archive, "{}", meta)) << hadArchive;
        if (hadArchive)
            EXPECT_EQ (archive.loadFileAsString(), "old archive");
        else
            EXPECT_FALSE (archive.exists());
        // Only files are counted, so the meta folder itself is not included; only the old archive
        // may remain.
        EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFiles, "*"), hadArchive ? 1 : 0) << "no temporaries left";

        // With the obstacle gone the pair is written whole.
        meta.deleteRecursively();
        EXPECT_TRUE (DownloadFileWriter::writePair (downloaded, archive, "{}", meta));
        EXPECT_EQ (archive.loadFileAsString(), "new archive");
        // Three bytes: "{}" plus the trailing zero byte.
        EXPECT_EQ (meta.getSize(), 3);
        EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFiles, "*"), 2);
        // The downloaded file survives writePair here, so the test removes it before the next
        // pass.
        downloaded.deleteFile();
    }
}

TEST (DownloadFileWriter, TemporariesAbandonedByACrashGoWhenTheFolderIsWritten)
{
    const auto folder = testing_support::makeTempFolder ("stale");
    // Two hours old counts as stale for the writer's clean-up; files with fresh times are kept.
    const auto old = juce::Time::getCurrentTime() - juce::RelativeTime::hours (2);
    const auto make = [&] (const char* name, bool stale)
    {
        auto f = folder.getChildFile (name);
        f.replaceWithText ("x");
        if (stale)
            f.setLastModificationTime (old);
        return f;
    };
    // Stale files named like the writer's own partials, a dot, the target file name, a suffix and
    // .partial, are removed when a pair is next written to the folder.
    const auto abandoned = make (".k.kit-1a2b.partial", true);
    const auto abandonedMeta = make (".k.meta-77.partial", true);
    const auto running = make (".other.kit-9f.partial", false); // another install, right now
    // Stale, but its name lacks the writer's pattern, so it is kept.
    const auto notOurs = make ("notes.partial", true);

    const auto downloaded = folder.getSiblingFile (folder.getFileName() + "-download");
    downloaded.replaceWithText ("archive");
    EXPECT_TRUE (DownloadFileWriter::writePair (downloaded, folder.getChildFile ("k.kit"), "{}", folder.getChildFile ("k.meta")));
    downloaded.deleteFile();

    EXPECT_FALSE (abandoned.exists());
    EXPECT_FALSE (abandonedMeta.exists());
    EXPECT_TRUE (running.exists());
    EXPECT_TRUE (notOurs.exists());
}
