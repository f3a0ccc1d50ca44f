#include "StubHelper.h"
#include "support/TestEnvironment.h"
#include "webview/HelperProcess.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <unistd.h>

#include <functional>

namespace
{
struct Received
{
    std::vector<std::string> types;
    juce::StringArray problems;
    int exits = 0;

    HelperProcess::Callbacks callbacks()
    {
        HelperProcess::Callbacks c;
        c.onMessage = [this] (const HelperProtocol::Message& m) { types.push_back (m.type + (m.url.empty() ? "" : " " + m.url)); };
        c.onBadLine = [this] (const juce::String& p) { problems.add (p); };
        c.onExit = [this] { ++exits; };
        return c;
    }
};

// Waits, with the message thread kept busy (nothing pumps it), until the reader thread's backlog
// has grown as far as asked; false once the wait's limit has passed. A busy machine fills it slowly.
bool backlogReaches (const std::function<bool()>& reached)
{
    return testing_support::waitUntil (reached, 20000);
}

HelperProtocol::Message load (const std::string& url)
{
    HelperProtocol::Message m;
    m.type = "load";
    m.url = url;
    return m;
}
} // namespace

TEST (HelperProcess, SpeaksJsonLinesBothWaysAndLeavesNoProcessBehind)
{
    // A descriptor the host leaves open without close-on-exec must not reach the helper.
    const int leaked = ::open ("/dev/null", O_RDONLY);
    ASSERT_GE (leaked, 3);

    StubHelper stub ("page");
    Received received;
    int pid = -1;
    {
        HelperProcess process (stub.executable, { "--data-dir", "/tmp/x" }, received.callbacks());
        process.send (load ("http://a/1")); // queued before the start
        juce::String error;
        ASSERT_TRUE (process.start (error)) << error;
        pid = process.getProcessId();
        process.send (load ("http://a/2"));

        ASSERT_TRUE (testing_support::pumpUntil ([&] { return received.types.size() >= 5; }, 10000));
        EXPECT_EQ (received.types, (std::vector<std::string> { "ready", "load-started http://a/1", "load-finished http://a/1",
                                                                "load-started http://a/2", "load-finished http://a/2" }));
    }
    ::close (leaked);

    EXPECT_TRUE (testing_support::pumpUntil ([&] { return processIsGone (pid); }, 20000));
    testing_support::pumpMessages (50);
    EXPECT_EQ (received.exits, 0); // nobody is told about a helper that was closed on purpose

    const auto lines = stub.lines();
    EXPECT_TRUE (lines.contains ("fds 0 1 2 3")) << lines.joinIntoString ("\n"); // 3: the listing itself
    EXPECT_TRUE (lines[0].startsWith ("start --data-dir /tmp/x"));
    EXPECT_TRUE (lines.contains ("env GDK_BACKEND=x11 LD_PRELOAD=-"));
    EXPECT_TRUE (lines.contains ("end")); // it left by itself, on the end of its input
}

TEST (HelperProcess, OversizedAndMalformedLinesAreReportedAndTheNextLineStillArrives)
{
    StubHelper stub ("flood");
    Received received;
    HelperProcess process (stub.executable, {}, received.callbacks());
    juce::String error;
    ASSERT_TRUE (process.start (error)) << error;

    ASSERT_TRUE (testing_support::pumpUntil ([&] { return received.types.size() >= 2; }, 10000));
    EXPECT_EQ (received.types, (std::vector<std::string> { "ready", "request plugin://api/v1/tessivane/kits" }));
    ASSERT_EQ (received.problems.size(), 2);
    EXPECT_TRUE (received.problems[0].contains ("longer than"));
    EXPECT_TRUE (received.problems[1].contains ("Malformed"));
}

TEST (HelperProcess, AHelperThatEndsIsReportedOnceAndOneThatLingersIsKilled)
{
    {
        StubHelper stub ("die");
        Received received;
        HelperProcess process (stub.executable, {}, received.callbacks());
        process.send (load ("http://a/"));
        juce::String error;
        ASSERT_TRUE (process.start (error)) << error;
        ASSERT_TRUE (testing_support::pumpUntil ([&] { return received.exits > 0; }, 10000));
        testing_support::pumpMessages (50);
        EXPECT_EQ (received.exits, 1);
    }

    StubHelper hanging ("hang");
    Received received;
    int pid = -1;
    {
        HelperProcess process (hanging.executable, {}, received.callbacks());
        juce::String error;
        ASSERT_TRUE (process.start (error)) << error;
        pid = process.getProcessId();
        ASSERT_TRUE (testing_support::pumpUntil ([&] { return hanging.countStarts() == 1; }, 10000));
    } // returns at once: the helper is reaped in the background
    EXPECT_FALSE (processIsGone (pid));
    EXPECT_TRUE (testing_support::pumpUntil ([&] { return processIsGone (pid); }, HelperProcess::exitGraceMs + 3000));
}

TEST (HelperProcess, LinesSentJustBeforeTheCloseStillArriveButAHelperThatDoesNotReadIsNotWaitedFor)
{
    HelperProtocol::Message clear;
    clear.type = "clear-data";

    StubHelper stub ("page");
    int pid = -1;
    {
        Received received;
        HelperProcess process (stub.executable, {}, received.callbacks());
        juce::String error;
        ASSERT_TRUE (process.start (error)) << error;
        pid = process.getProcessId();
        ASSERT_TRUE (testing_support::pumpUntil ([&] { return ! received.types.empty(); }, 10000)); // ready
        for (int i = 0; i < 20; ++i)
            process.send (clear);
    } // closed at once, as an editor closing right after a logout
    ASSERT_TRUE (testing_support::pumpUntil ([&] { return processIsGone (pid); }, HelperProcess::exitGraceMs + 5000));
    EXPECT_EQ (stub.linesOfType ("clear-data").size(), 20) << stub.lines().joinIntoString ("\n");
    EXPECT_TRUE (stub.lines().contains ("end"));

    // More than a pipe holds, to a helper that never reads: the close still returns at once.
    StubHelper hanging ("hang");
    {
        Received received;
        HelperProcess process (hanging.executable, {}, received.callbacks());
        juce::String error;
        ASSERT_TRUE (process.start (error)) << error;
        pid = process.getProcessId();
        HelperProtocol::Message big;
        big.type = "load";
        big.url = "http://a/" + std::string (4096, 'x');
        for (int i = 0; i < 100; ++i)
            process.send (big);
        ASSERT_TRUE (testing_support::pumpUntil ([&] { return hanging.countStarts() == 1; }, 10000));
    }
    EXPECT_TRUE (testing_support::pumpUntil ([&] { return processIsGone (pid); }, HelperProcess::exitGraceMs + 5000));
}

TEST (HelperProcess, AMissingHelperIsAnErrorNotACrash)
{
    Received received;
    HelperProcess process (juce::File ("/nonexistent/TessivaneWebHelper"), {}, received.callbacks());
    process.send (load ("http://a/"));
    juce::String error;
    EXPECT_FALSE (process.start (error));
    EXPECT_TRUE (error.contains ("/nonexistent/TessivaneWebHelper"));
}

TEST (HelperProcess, TheEnvironmentLosesLoaderOverridesAndAsksForX11)
{
    const char* host[] = { "HOME=/h", "LD_PRELOAD=/evil.so", "LD_LIBRARY_PATH=/x", "GDK_BACKEND=wayland", "LD_PRELOADX=keep", "DISPLAY=:9", nullptr };
    EXPECT_EQ (HelperProcess::helperEnvironment (host),
               (std::vector<std::string> { "HOME=/h", "LD_PRELOADX=keep", "DISPLAY=:9", "GDK_BACKEND=x11" }));
}

// A helper that floods: what waits for the message thread stays bounded (the helper blocks on
// its full pipe instead), nothing is lost or reordered, and a request repeated back to back
// within one turn runs once. Its end comes after its last message.
TEST (HelperProcess, AFloodWaitsInTheHelperAndArrivesWholeAndInOrder)
{
    StubHelper stub ("burst");
    Received received;
    HelperProcess process (stub.executable, {}, received.callbacks());
    juce::String error;
    ASSERT_TRUE (process.start (error)) << error;

    // The message thread is busy elsewhere: the reader fills its share and waits.
    ASSERT_TRUE (backlogReaches ([&] { return process.getLargestBacklog() >= HelperProcess::maxPendingMessages; })) << process.getLargestBacklog();
    EXPECT_EQ (process.getLargestBacklog(), HelperProcess::maxPendingMessages);

    ASSERT_TRUE (testing_support::pumpUntil ([&] { return received.exits == 1; }, 60000));
    EXPECT_LE (process.getLargestBacklog(), HelperProcess::maxPendingMessages);
    ASSERT_GE (received.types.size(), 5003u);
    EXPECT_EQ (received.types.front(), "ready");
    for (size_t i = 0; i < 5000; ++i)
        ASSERT_EQ (received.types[i + 1], "request plugin://api/v1/tessivane/kit/demo/stop/k" + std::to_string (i));
    EXPECT_EQ (received.types.back(), "done");
    const auto repeats = received.types.size() - 5002;
    EXPECT_GE (repeats, 3000u / HelperProcess::messagesPerTurn);
    EXPECT_LT (repeats, 3000u) << repeats; // how many share a turn is the message thread's pace
}

// The longest request lines the helper may send arrive whole; a longer line is skipped as it
// streams; what waits for a busy message thread stays within a few MiB, not lines times count.
TEST (HelperProcess, LongLinesArriveWholeAndTheirBacklogStaysWithinItsBytes)
{
    StubHelper stub ("wide");
    std::vector<std::string> urls;
    juce::StringArray problems;
    bool done = false;
    HelperProcess::Callbacks callbacks;
    callbacks.onMessage = [&] (const HelperProtocol::Message& m)
    {
        if (m.type == "request")
            urls.push_back (m.url);
        done = done || m.type == "done";
    };
    callbacks.onBadLine = [&] (const juce::String& p) { problems.add (p); };
    HelperProcess process (stub.executable, {}, callbacks);
    juce::String error;
    ASSERT_TRUE (process.start (error)) << error;

    // The message thread is busy: the reader holds lines up to its bytes and waits.
    ASSERT_TRUE (backlogReaches ([&] { return process.getLargestBacklogBytes() >= HelperProcess::maxPendingBytes; })) << process.getLargestBacklogBytes();
    const auto waiting = process.getLargestBacklogBytes();
    EXPECT_LE (waiting, HelperProcess::maxPendingBytes + HelperProtocol::maxHelperLineBytes);

    ASSERT_TRUE (testing_support::pumpUntil ([&] { return done; }, 30000));
    ASSERT_EQ (urls.size(), 60u);
    for (const auto& url : urls)
        EXPECT_EQ (url.size(), HelperProtocol::maxRequestUrlBytes);
    EXPECT_EQ (urls[59].substr (0, 42), "plugin://api/v1/tessivane/kit/demo/stop/59");
    ASSERT_EQ (problems.size(), 1);
    EXPECT_TRUE (problems[0].contains ("longer than")) << problems[0];
    EXPECT_LE (process.getLargestBacklogBytes(), HelperProcess::maxPendingBytes + HelperProtocol::maxHelperLineBytes);
}

// What a message's callback posts (a page load resets the page's colours by a posted call) runs
// before the helper's next message, even when that one was already waiting.
TEST (HelperProcess, WhatAMessagePostsRunsBeforeTheNextMessage)
{
    StubHelper stub ("burst");
    std::vector<std::string> seen;
    HelperProcess::Callbacks callbacks;
    callbacks.onMessage = [&] (const HelperProtocol::Message& m)
    {
        seen.push_back (m.type);
        if (m.type == "ready")
            juce::MessageManager::callAsync ([&] { seen.push_back ("posted"); });
    };
    HelperProcess process (stub.executable, {}, callbacks);
    juce::String error;
    ASSERT_TRUE (process.start (error)) << error;
    ASSERT_TRUE (backlogReaches ([&] { return process.getLargestBacklog() >= 2; })); // the requests wait behind "ready"

    ASSERT_TRUE (testing_support::pumpUntil ([&] { return seen.size() >= 3; }, 10000));
    EXPECT_EQ (seen[0], "ready");
    EXPECT_EQ (seen[1], "posted");
    EXPECT_EQ (seen[2], "request");
    testing_support::pumpUntil ([&] { return ! seen.empty() && seen.back() == "done"; }, 60000);
}
