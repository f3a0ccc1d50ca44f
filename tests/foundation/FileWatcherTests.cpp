#include "foundation/FileWatcher.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <condition_variable>
#include <deque>
#include <fcntl.h>
#include <mutex>
#include <set>
#include <sys/stat.h>
#include <vector>

using namespace std::chrono_literals;
using core::FileWatcher;
using core::FileWatcherEvent;

namespace
{
// Collects the watcher's reports, which arrive on the watcher's thread.
class Reports
{
public:
    FileWatcher::Callback callback()
    {
        return [this] (const std::vector<FileWatcherEvent>& events)
        {
            {
                std::lock_guard<std::mutex> lock (mutex);
                batches.push_back (events);
                lastReport = std::chrono::steady_clock::now();
            }
            condition.notify_all();
        };
    }

    // Events of the reports that arrive until `count` events were seen or the wait's limit passed.
    std::vector<FileWatcherEvent> take (size_t count)
    {
        std::vector<FileWatcherEvent> events;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds (testing_support::waitLimit (4000));
        std::unique_lock<std::mutex> lock (mutex);
        while (events.size() < count)
        {
            if (batches.empty() && ! condition.wait_until (lock, deadline, [this] { return ! batches.empty(); }))
                break;
            for (auto& e : batches.front())
                events.push_back (e);
            batches.pop_front();
        }
        return events;
    }

    // When the callback last received a report.
    std::chrono::steady_clock::time_point lastReportTime()
    {
        std::lock_guard<std::mutex> lock (mutex);
        return lastReport;
    }

private:
    std::mutex mutex;
    std::condition_variable condition;
    std::deque<std::vector<FileWatcherEvent>> batches;
    std::chrono::steady_clock::time_point lastReport;
};

std::vector<std::pair<juce::String, int>> describe (const std::vector<FileWatcherEvent>& events)
{
    std::vector<std::pair<juce::String, int>> out;
    for (const auto& e : events)
        out.emplace_back (juce::File (e.path).getFileName(), e.type);
    std::sort (out.begin(), out.end());
    return out;
}

void setModificationTimeMs (const juce::File& file, juce::int64 ms)
{
    struct timespec times[2];
    times[0].tv_sec = times[1].tv_sec = (time_t) (ms / 1000);
    times[0].tv_nsec = times[1].tv_nsec = (long) (ms % 1000) * 1000000L;
    ASSERT_EQ (utimensat (AT_FDCWD, file.getFullPathName().toRawUTF8(), times, 0), 0);
}

// Writes a file elsewhere, then moves it in, so a scan never sees it half made.
void placeFile (const juce::File& folder, const juce::String& name, const juce::String& text, juce::int64 timeMs = 0)
{
    auto staging = testing_support::makeTempFolder ("staging").getChildFile (name);
    ASSERT_TRUE (staging.replaceWithText (text));
    if (timeMs != 0)
        setModificationTimeMs (staging, timeMs);
    // rename() replaces an existing file atomically; File::moveFileTo deletes it first.
    ASSERT_EQ (std::rename (staging.getFullPathName().toRawUTF8(), folder.getChildFile (name).getFullPathName().toRawUTF8()), 0);
}
} // namespace

TEST (FileWatcher, ReportsContentFilesAddedModifiedAndRemoved)
{
    auto folder = testing_support::makeTempFolder ("watched");
    placeFile (folder, "old.kit", "old");
    folder.getChildFile ("sub").createDirectory();

    Reports reports;
    FileWatcher watcher (reports.callback(), folder.getFullPathName());

    // A set's two files arrive together; other kinds, sub-folders and folders named like content
    // never report. The first snapshot reported nothing for "old.kit".
    placeFile (folder, "notes.txt", "x");
    placeFile (folder, "cover.artwork", "x");
    placeFile (folder.getChildFile ("sub"), "nested.kit", "x");
    folder.getChildFile ("folder.mood").createDirectory();
    placeFile (folder, "a.kit", "archive");
    placeFile (folder, "a.meta", "metadata");
    EXPECT_EQ (describe (reports.take (2)), (std::vector<std::pair<juce::String, int>> { { "a.kit", 1 }, { "a.meta", 1 } }));

    // A new timestamp, down to the millisecond, is a modification; the same timestamp is not.
    const auto base = FileWatcher::getModificationTimeMs (folder.getChildFile ("a.kit").getFullPathName());
    placeFile (folder, "a.kit", "rewritten", base + 7);
    EXPECT_EQ (describe (reports.take (1)), (std::vector<std::pair<juce::String, int>> { { "a.kit", 2 } }));

    placeFile (folder, "a.kit", "same time", base + 7);
    placeFile (folder, "b.mood", "marker");
    placeFile (folder, "b.moodmeta", "marker");
    EXPECT_EQ (describe (reports.take (2)), (std::vector<std::pair<juce::String, int>> { { "b.mood", 1 }, { "b.moodmeta", 1 } }));

    // Removal, and a file replaced by a folder of the same name.
    ASSERT_TRUE (folder.getChildFile ("a.meta").deleteFile());
    ASSERT_TRUE (folder.getChildFile ("b.mood").deleteFile());
    ASSERT_TRUE (folder.getChildFile ("b.mood").createDirectory());
    EXPECT_EQ (describe (reports.take (2)), (std::vector<std::pair<juce::String, int>> { { "a.meta", 0 }, { "b.mood", 0 } }));

    // The folder deleted: every known file removed once; recreated: new files are added.
    ASSERT_TRUE (folder.deleteRecursively());
    EXPECT_EQ (describe (reports.take (3)), (std::vector<std::pair<juce::String, int>> {
                                                { "a.kit", 0 }, { "b.moodmeta", 0 }, { "old.kit", 0 } }));
    ASSERT_TRUE (folder.createDirectory());
    placeFile (folder, "c.kit", "again");
    EXPECT_EQ (describe (reports.take (1)), (std::vector<std::pair<juce::String, int>> { { "c.kit", 1 } }));

    // Nothing else was reported along the way, nor in the scan that finds one more file: the
    // reports come in order, so anything stray would arrive before or beside it.
    placeFile (folder, "last.kit", "end");
    EXPECT_EQ (describe (reports.take (1)), (std::vector<std::pair<juce::String, int>> { { "last.kit", 1 } }));
}

TEST (FileWatcher, EventsCarryFullPathsAndTimesHaveMilliseconds)
{
    auto folder = testing_support::makeTempFolder ("paths");
    Reports reports;
    FileWatcher watcher (reports.callback(), folder.getFullPathName());

    placeFile (folder, "x.kit", "x", 1700000000123);
    const auto events = reports.take (1);
    ASSERT_EQ (events.size(), 1u);
    EXPECT_EQ (events[0].path, folder.getChildFile ("x.kit").getFullPathName());
    EXPECT_EQ (FileWatcher::getModificationTimeMs (events[0].path), 1700000000123);
    EXPECT_EQ (FileWatcher::getModificationTimeMs (folder.getChildFile ("missing.kit").getFullPathName()), 0);
}

TEST (FileWatcher, DestructionIsPromptAndAnEmptyCallbackDoesNothing)
{
    auto folder = testing_support::makeTempFolder ("prompt");
    Reports reports;
    auto watcher = std::make_unique<FileWatcher> (reports.callback(), folder.getFullPathName());

    // Once a report is in, the thread sleeps out the scan interval, a second, unless woken.
    placeFile (folder, "x.kit", "x");
    ASSERT_EQ (reports.take (1).size(), 1u);
    watcher.reset();
    EXPECT_LT (std::chrono::steady_clock::now() - reports.lastReportTime(), 1000ms) << "the destructor sat out the scan interval";

    // With an empty callback there is no thread at all. Thread ids rather than a count: a thread
    // just joined may still be listed for a moment.
    const auto threadIds = []
    {
        std::set<juce::String> ids;
        for (const auto& entry : juce::RangedDirectoryIterator (juce::File ("/proc/self/task"), false, "*", juce::File::findDirectories))
            ids.insert (entry.getFile().getFileName());
        return ids;
    };
    const auto newThreads = [&] (const std::set<juce::String>& before)
    {
        size_t count = 0;
        for (const auto& id : threadIds())
            count += before.count (id) == 0 ? 1 : 0;
        return count;
    };
    const auto before = threadIds();
    {
        FileWatcher idle ({}, folder.getFullPathName());
        EXPECT_EQ (newThreads (before), 0u);
    }
    {
        FileWatcher busy (reports.callback(), folder.getFullPathName());
        EXPECT_EQ (newThreads (before), 1u);
    }
}
