#include "online/ContentMoveGate.h"

#include <gtest/gtest.h>
#include <atomic>
#include <stdexcept>
#include <thread>

TEST (ContentMoveGate, AWriterThatThrowsStillLetsAMoveBegin)
{
    ContentMoveGate gate;
    try
    {
        auto pass = gate.enter ([] { return false; });
        ASSERT_TRUE (pass.has_value());
        gate.close();
        EXPECT_FALSE (gate.isClear()) << "a writer is still at work";
        throw std::runtime_error ("install failed");
    }
    catch (const std::runtime_error&)
    {
    }
    EXPECT_TRUE (gate.isClear());
}

TEST (ContentMoveGate, AWriterWaitsWhileClosedAndGoesOnWhenOpenedOrStopped)
{
    ContentMoveGate gate;
    gate.close();

    std::atomic<bool> entered { false };
    std::thread writer ([&]
    {
        const auto pass = gate.enter ([] { return false; });
        entered = pass.has_value();
    });
    while (gate.getWaitingCount() == 0)
        std::this_thread::yield();
    EXPECT_FALSE (entered.load());
    gate.open();
    writer.join();
    EXPECT_TRUE (entered.load());
    EXPECT_EQ (gate.getWaitingCount(), 0);

    gate.close();
    std::atomic<bool> stop { false };
    std::thread stopped ([&]
    {
        const auto pass = gate.enter ([&] { return stop.load(); });
        entered = pass.has_value();
    });
    while (gate.getWaitingCount() == 0)
        std::this_thread::yield();
    stop = true;
    stopped.join();
    EXPECT_FALSE (entered.load());
    EXPECT_TRUE (gate.isClear());
}
