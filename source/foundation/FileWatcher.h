#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <vector>

namespace core
{
struct FileWatcherEvent
{
    juce::String path;
    int type = 0; // 0 removed, 1 added, 2 modified
};

// Polls one folder once a second for content files (directly inside it, files only) and reports
// each scan's changes to the callback, on the watcher's own thread.
class FileWatcher
{
public:
    using Callback = std::function<void (const std::vector<FileWatcherEvent>&)>;

    enum EventType
    {
        removed = 0,
        added = 1,
        modified = 2
    };

    // With an empty callback the watcher does nothing.
    FileWatcher (Callback callback, juce::String directory);

    // Stops polling and joins the thread; returns promptly (at most one scan in progress).
    ~FileWatcher();

    FileWatcher (const FileWatcher&) = delete;
    FileWatcher& operator= (const FileWatcher&) = delete;

    juce::String getDirectory() const;

    // Watches another folder from now on, taking what it holds now as known. Any thread;
    // a callback for the previous folder may still be under way.
    void setDirectory (const juce::String& newDirectory);

    // Last modification time in milliseconds since 1970, from stat; 0 when it cannot be read.
    static juce::int64 getModificationTimeMs (const juce::String& path);

private:
    struct StringHash
    {
        std::size_t operator() (const juce::String& s) const noexcept { return (std::size_t) s.hash(); }
    };

    void watchLoop();
    std::vector<FileWatcherEvent> scan();
    static juce::Array<juce::File> listContentFiles (const juce::String& folder);
    void takeStock();

    // Guards the folder and what is known of it: the watcher's thread and setDirectory.
    mutable std::mutex stateMutex;
    juce::String directory;
    std::atomic<bool> running { false };
    Callback callback;
    std::unordered_map<juce::String, juce::int64, StringHash> knownFiles;
    std::thread thread;

    // Lets the destructor cut the one-second sleep short.
    std::mutex sleepMutex;
    std::condition_variable sleepCondition;
};
} // namespace core
