#pragma once

#include "foundation/WaitableEvent.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace async
{
// A named thread that ends cooperatively; always owned through std::shared_ptr.
//
// Threads are never cancelled. The running thread holds a reference to its own object, so a
// thread that does not stop within a time-out can be let go by its owner and finishes on its own
// without touching freed memory. Whoever releases the last reference joins the finished thread
// (or detaches it, when that is the thread itself).
class Thread : public std::enable_shared_from_this<Thread>
{
public:
    explicit Thread (std::string name);
    virtual ~Thread();

    Thread (const Thread&) = delete;
    Thread& operator= (const Thread&) = delete;

    // Starts the operating-system thread if it is not running. The object must be owned by a
    // std::shared_ptr. Returns whether it runs.
    bool startThread();

    // Asks the thread to finish and waits up to timeoutMs for it; false when it is still running.
    bool stopThread (int timeoutMs);

    void signalThreadShouldExit();
    void notify();

    bool threadShouldExit() const noexcept { return exitRequested.load(); }
    bool isThreadRunning() const noexcept { return running.load(); }
    const std::string& getThreadName() const noexcept { return name; }

protected:
    virtual void run() = 0;

    // Sleeps until notified or timeoutMs passed; returns whether it was notified.
    bool waitForNotification (int timeoutMs) { return wake.wait (timeoutMs); }

private:
    void body();
    void joinIfFinished();

    std::thread handle;
    std::recursive_mutex mutex;
    WaitableEvent wake;
    WaitableEvent startSignal;
    const std::string name;
    std::atomic<bool> running { false };
    std::atomic<bool> exitRequested { false };
};
} // namespace async
