#pragma once

#include "online/ContentMoveLock.h"

#include <juce_core/juce_core.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

// Keeps downloads and updates from writing into the content folder while the content moves
// to a new one: a download that finishes during a move installs once the move has ended, into
// the folder the settings name by then. One per process, shared by every instance, its
// downloads and the move. Made with a lock file, it also keeps the writers of other processes
// and their moves apart from this process's (ContentMoveLock).
class ContentMoveGate
{
public:
    // Within this process only.
    ContentMoveGate() = default;
    // Within this process and with every other process that uses the same lock file.
    explicit ContentMoveGate (juce::File lockFile);

    // The right to write into the content folder; held for as long as the writing lasts and
    // given back when it goes, whatever ends the writing (an exception too).
    class Pass
    {
    public:
        Pass (Pass&& other) noexcept
            : gate (std::exchange (other.gate, nullptr)), shared (std::move (other.shared)), folder (std::move (other.folder))
        {
        }
        Pass& operator= (Pass&&) = delete;
        Pass (const Pass&) = delete;
        ~Pass();

        // The folder to write into, as the settings named it when the pass was given; an empty
        // File when the gate was told of no folder (the library's own folder then).
        const juce::File& getFolder() const noexcept { return folder; }

    private:
        friend class ContentMoveGate;
        Pass (ContentMoveGate& g, std::unique_ptr<ContentMoveLock> lock, juce::File where)
            : gate (&g), shared (std::move (lock)), folder (std::move (where))
        {
        }
        ContentMoveGate* gate;
        std::unique_ptr<ContentMoveLock> shared;
        juce::File folder;
    };

    // What the process's mover does for a writer, on the writer's thread: before it asks for
    // the lock (settle a move another process left unfinished), and once it holds it (read the
    // download location from the settings file, let every library follow it, and answer it).
    struct WriterHooks
    {
        std::function<void()> beforeEntering;
        std::function<juce::File()> entered;
    };
    void setWriterHooks (WriterHooks hooks);

    // A move of this process begins or ends.
    void close();
    void open();

    // Answers without waiting: no move of this process runs, and none of another process, or
    // the lock file cannot be used (a writer then learns why from enter(), without waiting).
    bool isOpen() const;
    // Closed, and no writer of this process is writing: the move may begin.
    bool isClear() const;
    // How many writers wait in enter() now.
    int getWaitingCount() const;

    // What enter() ends with: a pass, or none, because `stop` answered true (`problem` empty)
    // or because the lock file cannot be used (`problem` names it and the system's reason).
    struct Entry
    {
        std::optional<Pass> pass;
        juce::String problem;
    };

    // A download's writing step: waits while a move runs, here or in another process, in steps
    // of at most `pollMs`, until it may write (a pass: the caller writes while holding it) or
    // `stop` answers true. A lock file that cannot be used ends it at once: waiting would
    // never end.
    template <typename Stop>
    Entry enter (Stop&& stop, int pollMs = 50)
    {
        std::unique_lock<std::mutex> lock (mutex);
        ++waiting;
        for (;;)
        {
            while (closed)
            {
                if (stop())
                {
                    --waiting;
                    return {};
                }
                changed.wait_for (lock, std::chrono::milliseconds (pollMs));
            }

            // Counted as a writer from here on, so a move of this process waits for this one.
            ++writers;
            const auto hooks = writerHooks;
            lock.unlock();
            auto shared = enterAcrossProcesses (hooks);
            if (shared.attempt)
            {
                const auto folder = hooks.entered ? hooks.entered() : juce::File();
                lock.lock();
                --waiting;
                lock.unlock();
                return { Pass (*this, std::move (shared.lock), folder), {} };
            }

            lock.lock();
            --writers;
            if (shared.attempt.kind == LockFile::Attempt::failed)
            {
                --waiting;
                return { std::nullopt, shared.lock->getProblem() };
            }
            if (stop())
            {
                --waiting;
                return {};
            }
            changed.wait_for (lock, std::chrono::milliseconds (pollMs));
        }
    }

private:
    // The shared content lock: taken (an empty pointer without a lock file), busy while
    // another process moves, or failed (the lock says why).
    struct Shared
    {
        LockFile::Attempt attempt;
        std::unique_ptr<ContentMoveLock> lock;
    };
    Shared enterAcrossProcesses (const WriterHooks& hooks);
    void leave();

    const juce::File lockFile {};
    mutable std::mutex mutex;
    std::condition_variable changed;
    bool closed = false;
    int writers = 0;
    int waiting = 0;
    WriterHooks writerHooks;
    // Asks whether another process moves, for isOpen().
    mutable std::unique_ptr<ContentMoveLock> probe;
    mutable std::mutex probeMutex;
};
