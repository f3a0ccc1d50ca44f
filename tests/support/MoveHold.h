#pragma once

#include <atomic>
#include <memory>

namespace testing_support
{
// Holds every content move of the process before one of its units (by index), on the move's
// own thread, until released; a move made slow at a chosen point. Removes its hook when gone.
class MoveHold
{
public:
    explicit MoveHold (int unit);
    ~MoveHold();

    // Whether a move is waiting here now, or has waited.
    bool isHolding() const { return state->held.load(); }
    void release() { state->released.store (true); }
    // Lets the move go once it has been cancelled (an instance closing), so it stops before
    // the unit it waits at, however long the close takes to cancel it.
    void releaseOnceCancelled() { state->releaseOnCancel.store (true); }
    // Waits (pumping messages) until a move is held; false after the timeout.
    bool waitUntilHolding (int timeoutMilliseconds = 10000) const;

private:
    struct State
    {
        std::atomic<bool> held { false }, released { false }, releaseOnCancel { false };
    };
    std::shared_ptr<State> state = std::make_shared<State>();
};
} // namespace testing_support
