/*
 * Tests the mood download tasks in the same way as the kit ones: the full task, the download task
 * given metadata text and the waiting task given an open transfer. The checks cover byte-exact
 * output, rescanning only when the options ask for it, and that any step's failure leaves the
 * previous pair in place. Before each test the fixture publishes a valid mood and a mood with
 * rejected metadata, and clears the request log. After each test it clears the writer's failure
 * hook.
 */
#include "content/MoodKitManager.h"
#include "foundation/Context.h"
#include "foundation/Executor.h"
#include "online/DownloadFileWriter.h"
#include "online/DownloadMoodDownloadTask.h"
#include "online/DownloadMoodDownloadTaskWaiting.h"
#include "online/DownloadMoodTask.h"
#include "support/ContentBuilder.h"
#include "support/ContentService.h"
#include "support/TaskRun.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

namespace
{
std::error_code code (TaskErrorCode c) { return make_error_code (c); }

juce::MemoryBlock bytesOf (const juce::File& f)
{
    juce::MemoryBlock block;
    f.loadFileAsData (block);
    return block;
}

class DownloadMoodTasks : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE (service.isRunning());
        content_builder::MoodBuilder good ("dl-mood", "Download Mood");
        good.write (service.getContentFolder());
        content_builder::MoodBuilder broken ("bad-mood", "Broken");
        // Metadata holding only an id is rejected as JsonValidationFailed.
        broken.metaText = R"({"id": "bad-mood"})";
        broken.write (service.getContentFolder());
        service.resetRequests();
    }

    // The hook is static, so it is cleared even when a test fails early.
    void TearDown() override { DownloadFileWriter::setWriteFailureHook (nullptr); }

    std::shared_ptr<DownloadMood::Options> options (const juce::String& moodId, bool rescan = true)
    {
        auto o = std::make_shared<DownloadMood::Options>();
        // Non-owning alias of the fixture's manager; the task never deletes it.
        o->manager = std::shared_ptr<moodkit::MoodKitManager> (std::shared_ptr<void>(), &manager);
        o->moodId = moodId;
        o->rescan = rescan;
        return o;
    }

    template <typename TaskType, typename... Args>
    async::ErrorResult run (Args&&... args)
    {
        return testing_support::runTaskToItsEnd<TaskType> (context, std::forward<Args> (args)...);
    }

    testing_support::ContentService& service = testing_support::ContentService::shared();
    async::Context context { 4, 5 };
    juce::File folder = testing_support::makeTempFolder ("moods");
    // Unlike the kit manager it takes no context, and writes its files into folder.
    moodkit::MoodKitManager manager { folder.getFullPathName() };
};
} // namespace

TEST_F (DownloadMoodTasks, WritesByteExactFilesAndRescansOnlyWhenAsked)
{
    const auto archive = bytesOf (service.getContentFolder().getChildFile ("dl-mood.mood"));
    auto meta = bytesOf (service.getContentFolder().getChildFile ("dl-mood.moodmeta"));
    // The written metadata file carries one extra trailing zero byte.
    meta.append ("", 1);

    const auto withoutRescan = run<DownloadMood::Task> (options ("dl-mood", false));
    ASSERT_FALSE (withoutRescan.code) << withoutRescan.code.message() << " " << withoutRescan.message;
    EXPECT_EQ (bytesOf (manager.getMoodFile ("dl-mood")), archive);
    EXPECT_EQ (bytesOf (manager.getMoodMetaFile ("dl-mood")), meta);
    // With rescan off the files are written, but the manager's scanned list stays empty.
    EXPECT_TRUE (manager.getScannedMoodKits().empty());

    const auto withRescan = run<DownloadMood::Task> (options ("dl-mood"));
    ASSERT_FALSE (withRescan.code);
    ASSERT_EQ (manager.getScannedMoodKits().size(), 1u);
    EXPECT_EQ (manager.getScannedMoodKits()[0].id, "dl-mood");
    // Only the mood and its metadata file remain, with no leftover temporaries.
    EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFiles, "*"), 2);
}

// Each failure below runs against the same old pair; the closing checks show that none of them
// changed it.
TEST_F (DownloadMoodTasks, FailuresOfEachStepLeaveThePreviousMood)
{
    const auto oldMood = manager.getMoodFile ("dl-mood");
    const auto oldMeta = manager.getMoodMetaFile ("dl-mood");
    oldMood.replaceWithText ("old mood");
    oldMeta.replaceWithText ("old meta");

    const auto invalid = run<DownloadMood::Task> (options ("bad-mood"));
    EXPECT_EQ (invalid.code, code (TaskErrorCode::JsonValidationFailed));
    EXPECT_FALSE (invalid.message.empty());
    // Validation fails before the download endpoint is asked for anything.
    EXPECT_TRUE (service.getRequestsTo ("/sampleinstrument/api/v1/moods/bad-mood/download").empty());

    const auto missing = run<DownloadMood::Task> (options ("status-404"));
    // Through the full task a 404 reports RequestFailed with the status text as its message.
    EXPECT_EQ (missing.code, code (TaskErrorCode::RequestFailed));
    EXPECT_EQ (missing.message, "Not found");

    http::Request request;
    request.url = juce::URL (service.url ("/_test/respond?size=200000&cut=100000&chunk=10000&delayMs=10"));
    auto transfer = http::downloadToTempFile (request, nullptr);
    ASSERT_FALSE (transfer.error);
    // An announced 200000-byte body cut at 100000 ends as DownloadFailed.
    const auto truncated = run<DownloadMood::DownloadTaskWaiting> (options ("dl-mood"), std::move (transfer), "{}");
    EXPECT_EQ (truncated.code, code (TaskErrorCode::DownloadFailed));

    const auto noLength = run<DownloadMood::DownloadTask> (options ("no-length"), "{}");
    EXPECT_EQ (noLength.code, code (TaskErrorCode::DownloadNoContentLength));
    EXPECT_EQ (noLength.message, "No content length");

    // Only the metadata write fails, after the mood archive has been written, yet the old archive
    // must stay.
    DownloadFileWriter::setWriteFailureHook ([] (const juce::File& target) { return target.hasFileExtension (".moodmeta"); });
    const auto writeFailed = run<DownloadMood::Task> (options ("dl-mood"));
    EXPECT_EQ (writeFailed.code, code (TaskErrorCode::DiskWriteFailed));

    EXPECT_EQ (oldMood.loadFileAsString(), "old mood");
    EXPECT_EQ (oldMeta.loadFileAsString(), "old meta");
    EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFiles, "*"), 2);
}

TEST_F (DownloadMoodTasks, AnUnsafeIdIsRefusedBeforeAnyRequest)
{
    // An id with a path part is refused before any request is made and without writing outside the
    // folder.
    const auto outcome = run<DownloadMood::Task> (options ("../escape"));
    EXPECT_EQ (outcome.code, code (TaskErrorCode::RequestFailed));
    EXPECT_TRUE (service.getRequests().empty());
    EXPECT_EQ (folder.getParentDirectory().getNumberOfChildFiles (juce::File::findFiles, "escape*"), 0);
}
