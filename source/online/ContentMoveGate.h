#pragma once

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>

// Keeps downloads from writing into the content folder while the content moves to a new one:
// a download that finishes during a move installs once the move has ended, into the folder
// the libraries point at by then. Shared by the instance, its downloads and its move.
class ContentMoveGate
{
public:
    // Message thread: a move begins or ends.
    void close();
    void open();

    // Answers without waiting.
    bool isOpen() const;
    // Closed, and no download is writing: the move may begin.
    bool isClear() const;

    // A download's writing step: waits while the gate is closed, in steps of at most
    // `pollMs`, until it opens (true: the caller writes, then calls leave) or `stop` answers
    // true (false).
    template <typename Stop>
    bool enter (Stop&& stop, int pollMs = 50)
    {
        std::unique_lock<std::mutex> lock (mutex);
        while (closed)
        {
            if (stop())
                return false;
            changed.wait_for (lock, std::chrono::milliseconds (pollMs));
        }
        ++writers;
        return true;
    }
    void leave();

private:
    mutable std::mutex mutex;
    std::condition_variable changed;
    bool closed = false;
    int writers = 0;
};
