/*
 * Keeps a snapshot mapping each content file directly inside one folder to its modification time.
 * Its own thread rescans once a second and turns the differences into removed, added and modified
 * events for the callback. scan and setDirectory share the folder and snapshot under stateMutex,
 * so a folder change waits for a scan in progress. The callback runs outside that lock, and
 * sleepMutex with its condition lets the destructor wake the sleeping loop.
 */
#include "foundation/FileWatcher.h"

#include "foundation/SharedConstants.h"

#include <chrono>
#include <sys/stat.h>

namespace core
{
namespace
{
    constexpr auto scanInterval = std::chrono::milliseconds (1000);
}

FileWatcher::FileWatcher (Callback cb, juce::String dir)
    : directory (std::move (dir)), callback (std::move (cb))
{
    // Set before the thread starts so the loop's first check passes; with no callback no thread is
    // started, and the destructor has nothing to join.
    running = true;
    if (! callback)
        return;

    takeStock();
    thread = std::thread ([this] { watchLoop(); });
}

FileWatcher::~FileWatcher()
{
    {
        // Cleared under sleepMutex so the loop cannot test its predicate, miss the change and then
        // sleep the full interval.
        std::lock_guard<std::mutex> lock (sleepMutex);
        running = false;
    }
    sleepCondition.notify_all();

    if (thread.joinable())
        thread.join();
}

juce::int64 FileWatcher::getModificationTimeMs (const juce::String& path)
{
    struct stat info {};
    if (path.isEmpty() || ::stat (path.toRawUTF8(), &info) != 0)
        return 0;
    // Seconds and nanoseconds combined: tv_sec 12 and tv_nsec 345678901 give 12345 ms.
    return static_cast<juce::int64> (info.st_mtim.tv_sec) * 1000 + static_cast<juce::int64> (info.st_mtim.tv_nsec) / 1000000;
}

juce::String FileWatcher::getDirectory() const
{
    const std::lock_guard<std::mutex> lock (stateMutex);
    return directory;
}

void FileWatcher::setDirectory (const juce::String& newDirectory)
{
    const std::lock_guard<std::mutex> lock (stateMutex);
    if (newDirectory == directory)
        return;
    directory = newDirectory;
    // Entries of the old folder stop being tracked, and the new folder's current files are taken
    // as known, so they produce no added events.
    knownFiles.clear();
    takeStock();
}

void FileWatcher::takeStock()
{
    for (const auto& file : listContentFiles (directory))
        knownFiles[file.getFullPathName()] = getModificationTimeMs (file.getFullPathName());
}

juce::Array<juce::File> FileWatcher::listContentFiles (const juce::String& directory)
{
    juce::Array<juce::File> files;
    if (directory.isEmpty())
        return files;

    const juce::File folder (directory);
    if (! folder.isDirectory())
        return files;

    for (const auto& entry : juce::RangedDirectoryIterator (folder, false, juce::String (ContentFileNames::contentWildcards),
                                                            juce::File::findFiles))
        files.add (entry.getFile());
    return files;
}

std::vector<FileWatcherEvent> FileWatcher::scan()
{
    const std::lock_guard<std::mutex> lock (stateMutex);
    std::vector<FileWatcherEvent> events;

    for (auto it = knownFiles.begin(); it != knownFiles.end();)
    {
        const auto& path = it->first;
        // A file replaced within one interval still exists here, so it shows only as modified, and
        // only if its time differs.
        if (path.isEmpty() || ! juce::File (path).exists() || juce::File (path).isDirectory())
        {
            events.push_back ({ path, removed });
            it = knownFiles.erase (it);
        }
        else
        {
            ++it;
        }
    }

    for (const auto& file : listContentFiles (directory))
    {
        const auto path = file.getFullPathName();
        const auto time = getModificationTimeMs (path);
        const auto known = knownFiles.find (path);

        if (known == knownFiles.end())
        {
            knownFiles.emplace (path, time);
            events.push_back ({ path, added });
        }
        else if (known->second != time)
        {
            known->second = time;
            events.push_back ({ path, modified });
        }
    }

    return events;
}

void FileWatcher::watchLoop()
{
    while (running.load())
    {
        const auto events = scan();
        // Checked again so no callback starts once the destructor has begun stopping.
        if (! events.empty() && running.load())
            callback (events);

        std::unique_lock<std::mutex> lock (sleepMutex);
        sleepCondition.wait_for (lock, scanInterval, [this] { return ! running.load(); });
    }
}
} // namespace core
