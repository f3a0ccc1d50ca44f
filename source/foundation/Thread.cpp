/*
 * Wraps a std::thread whose body waits for a start signal, runs the subclass's run(), and clears
 * `running` as its last touch of the object. startThread and stopThread share a recursive mutex;
 * stopping is cooperative, setting exitRequested and waking the thread, then polling `running`
 * until a deadline before joining.
 */
#include "foundation/Thread.h"

#include <juce_core/juce_core.h>

#include <chrono>
#include <cxxabi.h>

namespace async
{
Thread::Thread (std::string threadName) : name (std::move (threadName)) {}

Thread::~Thread()
{
    // Only reached once the body has returned: the running thread holds a reference to this object.
    if (handle.joinable())
    {
        // A thread cannot join itself, which happens when the thread's own reference was the last.
        if (handle.get_id() == std::this_thread::get_id())
            handle.detach();
        else
            handle.join();
    }
}

bool Thread::startThread()
{
    std::lock_guard<std::recursive_mutex> lock (mutex);
    if (running.load())
        return true;

    // A previous run that ended on its own still needs its join.
    if (handle.joinable() && handle.get_id() != std::this_thread::get_id())
        handle.join();

    running = true;
    exitRequested = false;

    try
    {
        // The lambda's shared reference keeps this object alive for as long as the thread runs.
        handle = std::thread ([self = shared_from_this()] { self->body(); });
    }
    catch (...)
    {
        running = false;
        return false;
    }

    // body waits for this, so the thread cannot finish and drop its reference, running the
    // destructor on `handle`, before `handle` is assigned.
    startSignal.signal();
    return true;
}

void Thread::body()
{
    if (! name.empty())
        juce::Thread::setCurrentThreadName (name);

    startSignal.wait (-1);

    if (! exitRequested.load())
    {
        try
        {
            run();
        }
        catch (abi::__forced_unwind&)
        {
            // Flags are cleared before the unwind continues so stopThread sees the thread as
            // ended.
            exitRequested = true;
            running = false;
            throw;
        }
        catch (...)
        {
        }
    }

    exitRequested = true;
    running = false; // the last touch of this object by the thread
}

bool Thread::stopThread (int timeoutMs)
{
    std::lock_guard<std::recursive_mutex> lock (mutex);

    if (running.load())
    {
        signalThreadShouldExit();

        // A non-positive timeout only signals.
        if (timeoutMs <= 0)
            return false;

        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds (timeoutMs);
        while (running.load())
        {
            if (std::chrono::steady_clock::now() >= deadline)
                return false;
            std::this_thread::yield();
            std::this_thread::sleep_for (std::chrono::milliseconds (2));
        }
    }

    // Only reached once `running` is false; the join waits out the body's last statements.
    joinIfFinished();
    return true;
}

void Thread::joinIfFinished()
{
    if (handle.joinable() && handle.get_id() != std::this_thread::get_id())
        handle.join();
}

void Thread::signalThreadShouldExit()
{
    exitRequested = true;
    wake.signal();
}

void Thread::notify() { wake.signal(); }
} // namespace async
