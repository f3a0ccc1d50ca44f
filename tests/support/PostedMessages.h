#pragma once

#include "support/TestEnvironment.h"

#include <juce_events/juce_events.h>

#include <atomic>
#include <memory>

namespace testing_support
{
// Runs the message loop until everything posted to it before this call has run: the queue is
// first in, first out, so a marker posted now runs after all of it. A test that checks what
// the posted messages did, or that they did nothing, then needs no guess of how long they take.
// False when the marker had not run by the wait's limit (waitLimit of the time-out).
inline bool pumpUntilPostedMessagesRan (int timeoutMilliseconds = 20000)
{
    auto ran = std::make_shared<std::atomic<bool>> (false);
    if (! juce::MessageManager::callAsync ([ran] { *ran = true; }))
        return false;
    return pumpUntil ([&ran] { return ran->load(); }, timeoutMilliseconds);
}
} // namespace testing_support
