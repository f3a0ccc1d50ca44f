/*
 * Installs a hook that the move task runs before each unit. At the chosen index, the hook sets
 * held and sleeps in 1 ms steps until it is released or, if asked, cancelled. The lambda holds its
 * own shared copy of the state.
 */
#include "support/MoveHold.h"

#include "online/MoveKitsTask.h"
#include "support/TestEnvironment.h"

namespace testing_support
{
MoveHold::MoveHold (int unit)
{
    MoveKits::Task::setBeforeUnitHookForTesting ([s = state, unit] (int current, const std::atomic<bool>& cancelled)
    {
        if (current != unit)
            return;
        s->held = true;
        while (! s->released && ! (s->releaseOnCancel && cancelled))
            juce::Thread::sleep (1);
    });
}

MoveHold::~MoveHold()
{
    // Releases first, so a move parked in the loop leaves it before the hook is removed.
    release();
    MoveKits::Task::setBeforeUnitHookForTesting ({});
}

bool MoveHold::waitUntilHolding (int timeoutMilliseconds) const
{
    return pumpUntil ([this] { return isHolding(); }, timeoutMilliseconds);
}
} // namespace testing_support
