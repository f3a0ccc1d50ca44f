#include "online/ContentMoveLock.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
juce::File lockFile()
{
    return testing_support::makeTempFolder ("lock").getChildFile ("Content Move.lock");
}

// What another process may do while this one holds the lock: asked in a child of this process,
// which shares no lock with it. 1 when the child got it, 0 when not.
int askInAnotherProcess (const juce::File& file, bool (ContentMoveLock::*what)())
{
    const auto pid = ::fork();
    if (pid == 0)
    {
        ContentMoveLock lock (file);
        const auto got = (lock.*what)();
        ::_exit (got ? 1 : 0);
    }
    int status = 0;
    ::waitpid (pid, &status, 0);
    return WIFEXITED (status) ? WEXITSTATUS (status) : -1;
}
} // namespace

TEST (ContentMoveLock, AMoveAndWritersKeepEachOtherOutWithinAProcessAndAcrossProcesses)
{
    const auto file = lockFile();
    ContentMoveLock move (file), writer (file), otherWriter (file), otherMove (file);

    // Writers share the content.
    ASSERT_TRUE (writer.tryEnterShared());
    EXPECT_TRUE (otherWriter.tryEnterShared());
    EXPECT_EQ (askInAnotherProcess (file, &ContentMoveLock::tryEnterShared), 1);

    // A move takes its own lock at once, but the content only once the writers have gone; no
    // new writer begins meanwhile.
    ASSERT_TRUE (move.tryEnterMove());
    EXPECT_TRUE (writer.isMoveUnderwayElsewhere());
    EXPECT_FALSE (move.tryEnterExclusive());
    EXPECT_FALSE (ContentMoveLock (file).tryEnterShared());
    EXPECT_EQ (askInAnotherProcess (file, &ContentMoveLock::tryEnterShared), 0);
    writer.exit();
    EXPECT_FALSE (move.tryEnterExclusive()) << "one writer is still writing";
    otherWriter.exit();
    EXPECT_TRUE (move.tryEnterExclusive());

    // One move at a time, here and elsewhere.
    EXPECT_FALSE (otherMove.tryEnterMove());
    EXPECT_EQ (askInAnotherProcess (file, &ContentMoveLock::tryEnterMove), 0);
    EXPECT_FALSE (move.isMoveUnderwayElsewhere()) << "its own lock is not another's";

    // The move's end frees both.
    move.exit();
    EXPECT_FALSE (writer.isMoveUnderwayElsewhere());
    EXPECT_EQ (askInAnotherProcess (file, &ContentMoveLock::tryEnterMove), 1);
    EXPECT_TRUE (writer.tryEnterShared());
    writer.exit();
    EXPECT_TRUE (otherMove.tryEnterMove());
    EXPECT_TRUE (otherMove.tryEnterExclusive());
}

TEST (ContentMoveLock, AKilledHolderLetsGo)
{
    const auto file = lockFile();
    int ready[2];
    ASSERT_EQ (::pipe (ready), 0);
    const auto pid = ::fork();
    if (pid == 0)
    {
        ContentMoveLock lock (file);
        const char got = lock.tryEnterMove() && lock.tryEnterExclusive() ? 1 : 0;
        (void) ::write (ready[1], &got, 1);
        for (;;)
            ::pause();
    }
    char got = 0;
    ASSERT_EQ (::read (ready[0], &got, 1), 1);
    ASSERT_EQ (got, 1);

    ContentMoveLock here (file);
    EXPECT_FALSE (here.tryEnterMove());
    EXPECT_FALSE (here.tryEnterShared());

    ::kill (pid, SIGKILL);
    ::waitpid (pid, nullptr, 0);
    EXPECT_TRUE (here.tryEnterMove());
    EXPECT_TRUE (here.tryEnterExclusive());
    ::close (ready[0]);
    ::close (ready[1]);
}
