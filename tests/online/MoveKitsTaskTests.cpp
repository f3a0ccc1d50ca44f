#include "foundation/Context.h"
#include "foundation/Executor.h"
#include "online/MoveKitsTask.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>
#include <unistd.h>
#include <vector>

namespace
{
class MoveKitsTask : public ::testing::Test
{
protected:
    struct Outcome
    {
        bool done = false;
        async::ErrorResult error;
    };

    Outcome move (const juce::File& destination, const juce::StringArray& files)
    {
        auto options = std::make_shared<MoveKits::Options>();
        options->destination = destination;
        options->files = files;
        options->onProgress = [this] (int current, int total) { progress.emplace_back (current, total); };

        Outcome outcome;
        auto task = std::make_shared<MoveKits::Task> (context, options, [&outcome] (const async::ErrorResult& e)
        {
            outcome.error = e;
            outcome.done = true;
        });
        auto executor = context.run (task);
        task.reset();
        EXPECT_TRUE (testing_support::pumpUntil ([&] { return outcome.done; }, 10000));
        testing_support::pumpMessages (50);
        return outcome;
    }

    juce::File file (const juce::File& folder, const char* name, const char* text)
    {
        auto f = folder.getChildFile (name);
        f.replaceWithText (text);
        return f;
    }

    async::Context context { 2, 5 };
    juce::File from = testing_support::makeTempFolder ("from");
    juce::File to = testing_support::makeTempFolder ("to");
    std::vector<std::pair<int, int>> progress;
};
} // namespace

TEST_F (MoveKitsTask, AnEmptyListSucceedsAtOnce)
{
    const auto outcome = move (to, {});
    EXPECT_FALSE (outcome.error.code);
    EXPECT_TRUE (progress.empty());
}

TEST_F (MoveKitsTask, MovesWhatItCanAndNamesWhatItCouldNot)
{
    const auto a = file (from, "a.kit", "A");
    const auto c = file (from, "c.meta", "C");
    const auto missing = from.getChildFile ("b.kit");
    const auto folderNotFile = from.getChildFile ("d.mood");
    folderNotFile.createDirectory();
    file (to, "c.meta", "old C"); // replaced by the moved one

    const auto outcome = move (to, { a.getFullPathName(), missing.getFullPathName(), c.getFullPathName(),
                                     folderNotFile.getFullPathName() });

    EXPECT_EQ (outcome.error.code, make_error_code (TaskErrorCode::CopyFileFailed));
    EXPECT_EQ (outcome.error.message, "b.kit,d.mood");
    EXPECT_EQ (progress, (std::vector<std::pair<int, int>> { { 1, 4 }, { 2, 4 }, { 3, 4 }, { 4, 4 } }));
    EXPECT_EQ (to.getChildFile ("a.kit").loadFileAsString(), "A");
    EXPECT_EQ (to.getChildFile ("c.meta").loadFileAsString(), "C");
    EXPECT_FALSE (a.exists());
    EXPECT_FALSE (c.exists());
    EXPECT_TRUE (folderNotFile.isDirectory());
    // Nothing half-copied is left behind.
    EXPECT_EQ (to.getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*"), 2);
}

TEST_F (MoveKitsTask, MovingIntoTheFolderItAlreadyLiesInLosesNothing)
{
    const auto a = file (from, "a.kit", "A");
    const auto b = file (from, "b.meta", "B");
    const juce::StringArray files { a.getFullPathName(), b.getFullPathName() };

    const auto direct = move (from, files);
    EXPECT_FALSE (direct.error.code) << direct.error.message;
    EXPECT_EQ (a.loadFileAsString(), "A");
    EXPECT_EQ (b.loadFileAsString(), "B");

    const auto link = to.getChildFile ("link");
    ASSERT_EQ (symlink (from.getFullPathName().toRawUTF8(), link.getFullPathName().toRawUTF8()), 0);
    const auto throughLink = move (link, files);
    EXPECT_FALSE (throughLink.error.code) << throughLink.error.message;
    EXPECT_EQ (a.loadFileAsString(), "A");
    EXPECT_EQ (b.loadFileAsString(), "B");
    EXPECT_EQ (from.getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*"), 2);
}
