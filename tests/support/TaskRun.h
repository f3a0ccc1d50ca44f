#pragma once

#include "foundation/Context.h"
#include "foundation/Executor.h"
#include "foundation/Task.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>
#include <memory>
#include <utility>

namespace testing_support
{
// Runs one task whose callback takes only an error to its end, pumping the message loop, and
// checks that the callback came exactly once, also after the executor has let go of the task.
template <typename TaskType, typename... Args>
async::ErrorResult runTaskToItsEnd (async::Context& context, Args&&... args)
{
    bool done = false;
    int calls = 0;
    async::ErrorResult outcome;
    auto task = std::make_shared<TaskType> (&context, std::forward<Args> (args)..., [&] (const async::ErrorResult& e)
    {
        outcome = e;
        done = true;
        ++calls;
    });
    auto executor = context.run (task);
    task.reset();
    EXPECT_TRUE (pumpUntil ([&] { return done; }, 20000));
    pumpMessages (50);
    EXPECT_EQ (calls, 1);
    return outcome;
}
} // namespace testing_support
