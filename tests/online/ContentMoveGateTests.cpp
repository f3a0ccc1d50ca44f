#include "online/ContentMoveGate.h"
#include "support/TestEnvironment.h"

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

TEST (ContentMoveGate, AWriterWaitsForAnotherProcesssMoveAndWritesWhereTheSettingsNameThen)
{
    const auto file = testing_support::makeTempFolder ("lock").getChildFile ("Content Move.lock");
    ContentMoveGate gate (file);
    std::atomic<int> settleTries { 0 };
    std::atomic<bool> moved { false };
    ContentMoveGate::WriterHooks hooks;
    hooks.beforeEntering = [&] { ++settleTries; };
    hooks.entered = [&] { return juce::File (moved ? "/after" : "/before"); };
    gate.setWriterHooks (hooks);

    // Another process moves (its own lock object stands in for it: each object is one holder).
    ContentMoveLock otherProcess (file);
    ASSERT_TRUE (otherProcess.tryEnterMove());
    EXPECT_FALSE (gate.isOpen());

    std::atomic<bool> entered { false };
    juce::File folder;
    std::thread writer ([&]
    {
        const auto pass = gate.enter ([] { return false; }, 5);
        folder = pass->getFolder();
        entered = true;
        // While it writes, the other process's next move waits for it.
        ContentMoveLock nextMove (file);
        EXPECT_TRUE (nextMove.tryEnterMove());
        EXPECT_FALSE (nextMove.tryEnterExclusive());
    });
    while (settleTries.load() < 3)
        std::this_thread::yield();
    EXPECT_FALSE (entered.load());

    moved = true;
    otherProcess.exit();
    writer.join();
    EXPECT_TRUE (entered.load());
    EXPECT_EQ (folder, juce::File ("/after"));
    EXPECT_TRUE (gate.isOpen());
    EXPECT_TRUE (otherProcess.tryEnterMove() && otherProcess.tryEnterExclusive()) << "the pass let go with the writing";
}
