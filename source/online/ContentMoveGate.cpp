/*
 * Carries out the gate's state changes: close and open flip the closed flag under the mutex, and
 * open also wakes writers waiting in enter(). Writers count the passes handed out, and leave,
 * called from a Pass's destructor, takes one back. isOpen also asks a probe lock, made on first
 * use, whether another process is moving, and enterAcrossProcesses takes the lock file's shared
 * side for one writer.
 */
#include "online/ContentMoveGate.h"

ContentMoveGate::ContentMoveGate (juce::File file) : lockFile (std::move (file)) {}

// The cross-process lock is released before the writer count drops, and a moved-from Pass has no
// gate, so it gives nothing back.
ContentMoveGate::Pass::~Pass()
{
    // The folder is written; a move may have it now.
    shared.reset();
    if (gate != nullptr)
        gate->leave();
}

void ContentMoveGate::setWriterHooks (WriterHooks hooks)
{
    const std::lock_guard<std::mutex> lock (mutex);
    writerHooks = std::move (hooks);
}

void ContentMoveGate::close()
{
    const std::lock_guard<std::mutex> lock (mutex);
    closed = true;
}

void ContentMoveGate::open()
{
    {
        const std::lock_guard<std::mutex> lock (mutex);
        closed = false;
    }
    changed.notify_all();
}

bool ContentMoveGate::isOpen() const
{
    {
        const std::lock_guard<std::mutex> lock (mutex);
        if (closed)
            return false;
    }
    if (lockFile == juce::File())
        return true;

    const std::lock_guard<std::mutex> lock (probeMutex);
    if (probe == nullptr)
        probe = std::make_unique<ContentMoveLock> (lockFile);
    // An answer the probe cannot give counts as no move, so the writer reaches enter() and learns
    // the problem there.
    return ! probe->isMoveUnderwayElsewhere().value_or (false);
}

bool ContentMoveGate::isClear() const
{
    const std::lock_guard<std::mutex> lock (mutex);
    return closed && writers == 0;
}

int ContentMoveGate::getWaitingCount() const
{
    const std::lock_guard<std::mutex> lock (mutex);
    return waiting;
}

ContentMoveGate::Shared ContentMoveGate::enterAcrossProcesses (const WriterHooks& hooks)
{
    // Without a lock file the attempt counts as taken, with no lock held, so the Pass carries a
    // null lock.
    if (lockFile == juce::File())
        return { { LockFile::Attempt::taken }, nullptr };

    if (hooks.beforeEntering)
        hooks.beforeEntering();

    auto shared = std::make_unique<ContentMoveLock> (lockFile);
    const auto attempt = shared->tryEnterShared();
    return { attempt, std::move (shared) };
}

void ContentMoveGate::leave()
{
    const std::lock_guard<std::mutex> lock (mutex);
    --writers;
}
