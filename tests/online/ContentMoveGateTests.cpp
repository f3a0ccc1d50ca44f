/*
 * Tests how writers get past a ContentMoveGate that a move can close. enter takes a stop predicate
 * and returns an entry holding an optional pass and a problem text. close() and open() hold
 * writers back within this process, and isClear() reports that no writer still holds a pass. With
 * a lock file, a ContentMoveLock held by another object stands in for another process's move.
 * WriterHooks let the test count entry attempts and choose the folder a pass reports.
 */
#include "online/ContentMoveGate.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>
#include <atomic>
#include <cstring>
#include <stdexcept>
#include <thread>

TEST (ContentMoveGate, AWriterThatThrowsStillLetsAMoveBegin)
{
    ContentMoveGate gate;
    try
    {
        // The stop predicate never asks to stop, so this waits only for the gate.
        auto entry = gate.enter ([] { return false; });
        ASSERT_TRUE (entry.pass.has_value());
        // Closing while the pass is held asks for a move that cannot begin until the writer is
        // done.
        gate.close();
        EXPECT_FALSE (gate.isClear()) << "a writer is still at work";
        throw std::runtime_error ("install failed");
    }
    catch (const std::runtime_error&)
    {
    }
    // Unwinding out of the try block destroys the entry, which lets go of its pass, so the gate is
    // clear even though the writer threw.
    EXPECT_TRUE (gate.isClear());
}

TEST (ContentMoveGate, AWriterWaitsWhileClosedAndGoesOnWhenOpenedOrStopped)
{
    ContentMoveGate gate;
    gate.close();

    std::atomic<bool> entered { false };
    std::thread writer ([&]
    {
        const auto entry = gate.enter ([] { return false; });
        entered = entry.pass.has_value();
    });
    // Spin until the writer is counted as waiting, so the check that it has not entered tests a
    // blocked writer rather than one that has not started.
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
        // The stop predicate is polled while the writer waits; once it returns true, enter gives
        // back no pass and an empty problem.
        const auto entry = gate.enter ([&] { return stop.load(); });
        entered = entry.pass.has_value();
        EXPECT_TRUE (entry.problem.isEmpty()) << "stopped, not failed";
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
    // The folder is chosen at the moment of entry, so "/after" shows the writer entered only after
    // the other move had finished.
    hooks.entered = [&] { return juce::File (moved ? "/after" : "/before"); };
    gate.setWriterHooks (hooks);

    // Another process moves (its own lock object stands in for it: each object is one holder).
    ContentMoveLock otherProcess (file);
    // A separate lock object holding the move lock counts as a move elsewhere, so the gate reports
    // itself closed.
    ASSERT_TRUE (otherProcess.tryEnterMove());
    EXPECT_FALSE (gate.isOpen());

    std::atomic<bool> entered { false };
    juce::File folder;
    std::thread writer ([&]
    {
        const auto entry = gate.enter ([] { return false; }, 5);
        folder = entry.pass->getFolder();
        entered = true;
        // While it writes, the other process's next move waits for it.
        ContentMoveLock nextMove (file);
        // The writer's pass leaves the move lock free to take but blocks exclusive access.
        EXPECT_TRUE (nextMove.tryEnterMove());
        EXPECT_FALSE (nextMove.tryEnterExclusive());
    });
    // Three calls of beforeEntering show the writer kept retrying while the other move held the
    // lock.
    while (settleTries.load() < 3)
        std::this_thread::yield();
    EXPECT_FALSE (entered.load());

    moved = true;
    otherProcess.exit();
    writer.join();
    EXPECT_TRUE (entered.load());
    EXPECT_EQ (folder, juce::File ("/after"));
    EXPECT_TRUE (gate.isOpen());
    // The entry died with the writer thread, so the other holder can now take both locks.
    EXPECT_TRUE (otherProcess.tryEnterMove() && otherProcess.tryEnterExclusive()) << "the pass let go with the writing";
}

// A lock file that cannot be used keeps no writer waiting: it is no move of another process.
// The writer ends at once with the file and the system's reason, and writes again once the
// fault is gone.
TEST (ContentMoveGate, ALockFileThatCannotBeUsedEndsAWriterAtOnceWithTheReason)
{
    const auto file = testing_support::makeTempFolder ("lock").getChildFile ("Content Move.lock");
    // A folder at the lock file's path makes opening it fail with EISDIR.
    ASSERT_TRUE (file.createDirectory());
    ContentMoveGate gate (file);
    std::atomic<int> entered { 0 };
    ContentMoveGate::WriterHooks hooks;
    hooks.entered = [&] { ++entered; return juce::File ("/downloads"); };
    gate.setWriterHooks (hooks);

    EXPECT_TRUE (gate.isOpen()) << "a queued download is let through to learn why";
    int stopAsked = 0;
    // Counting stop requests shows whether enter waited: zero calls means it returned at once.
    const auto entry = gate.enter ([&] { return ++stopAsked > 100; }, 1);
    EXPECT_FALSE (entry.pass.has_value());
    EXPECT_EQ (entry.problem, "cannot open " + file.getFullPathName() + ": " + juce::String (std::strerror (EISDIR)));
    EXPECT_EQ (stopAsked, 0) << "it did not wait";
    EXPECT_EQ (entered.load(), 0);
    EXPECT_EQ (gate.getWaitingCount(), 0);

    // A move of this process is not held off by a writer that never began.
    gate.close();
    EXPECT_TRUE (gate.isClear());
    gate.open();

    // With the folder gone, the lock file can be created and the same gate lets writers through.
    ASSERT_TRUE (file.deleteRecursively());
    const auto again = gate.enter ([] { return false; });
    ASSERT_TRUE (again.pass.has_value()) << again.problem;
    EXPECT_EQ (again.pass->getFolder(), juce::File ("/downloads"));
}
