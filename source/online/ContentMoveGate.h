#pragma once

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

// Keeps downloads and updates from writing into the content folder while the content moves
// to a new one: a download that finishes during a move installs once the move has ended, into
// the folder the libraries point at by then. One per process, shared by every instance, its
// downloads and the move.
class ContentMoveGate
{
public:
    // The right to write into the content folder; held for as long as the writing lasts and
    // given back when it goes, whatever ends the writing (an exception too).
    class Pass
    {
    public:
        Pass (Pass&& other) noexcept : gate (std::exchange (other.gate, nullptr)) {}
        Pass& operator= (Pass&&) = delete;
        Pass (const Pass&) = delete;
        ~Pass();

    private:
        friend class ContentMoveGate;
        explicit Pass (ContentMoveGate& g) : gate (&g) {}
        ContentMoveGate* gate;
    };

    // A move begins or ends.
    void close();
    void open();

    // Answers without waiting.
    bool isOpen() const;
    // Closed, and no download is writing: the move may begin.
    bool isClear() const;
    // How many writers wait in enter() now.
    int getWaitingCount() const;

    // A download's writing step: waits while the gate is closed, in steps of at most `pollMs`,
    // until it opens (a pass: the caller writes while holding it) or `stop` answers true (none).
    template <typename Stop>
    std::optional<Pass> enter (Stop&& stop, int pollMs = 50)
    {
        std::unique_lock<std::mutex> lock (mutex);
        ++waiting;
        while (closed)
        {
            if (stop())
            {
                --waiting;
                return std::nullopt;
            }
            changed.wait_for (lock, std::chrono::milliseconds (pollMs));
        }
        --waiting;
        ++writers;
        return Pass (*this);
    }

private:
    void leave();

    mutable std::mutex mutex;
    std::condition_variable changed;
    bool closed = false;
    int writers = 0;
    int waiting = 0;
};
