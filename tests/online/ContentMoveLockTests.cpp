#include "online/ContentMoveLock.h"
#include "support/ImmutableFlag.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <functional>
#include <iostream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
using Attempt = ContentMoveLock::Attempt;

juce::File lockFile()
{
    return testing_support::makeTempFolder ("lock").getChildFile ("Content Move.lock");
}

// What another process may do while this one holds the lock: asked in a child of this process,
// which shares no lock with it. 1 when the child got it, 0 when not.
int askInAnotherProcess (const juce::File& file, Attempt (ContentMoveLock::*what)())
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

// What a lock object finds in a child process that runs as another user ("nobody"): the kind
// of a move's attempt, then of a writer's, then the problem. Empty when the child could not
// become that user.
juce::StringArray askAsAnotherUser (const juce::File& file)
{
    int pipe[2];
    if (::pipe (pipe) != 0)
        return {};
    const auto pid = ::fork();
    if (pid == 0)
    {
        ::close (pipe[0]);
        juce::String answer;
        if (::setgid (65534) == 0 && ::setuid (65534) == 0)
        {
            ContentMoveLock lock (file);
            const auto move = lock.tryEnterMove();
            const auto problem = lock.getProblem();
            const auto writer = lock.tryEnterShared();
            answer << (int) move.kind << "\n" << (int) writer.kind << "\n" << problem;
        }
        (void) ::write (pipe[1], answer.toRawUTF8(), answer.getNumBytesAsUTF8());
        ::_exit (0);
    }
    ::close (pipe[1]);
    juce::MemoryOutputStream text;
    char buffer[256];
    for (ssize_t got; (got = ::read (pipe[0], buffer, sizeof (buffer))) > 0;)
        text.write (buffer, (size_t) got);
    ::close (pipe[0]);
    ::waitpid (pid, nullptr, 0);
    return juce::StringArray::fromLines (text.toString());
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
    // new writer begins meanwhile. Each refusal is another holder, not a fault of the file.
    ASSERT_TRUE (move.tryEnterMove());
    EXPECT_EQ (writer.isMoveUnderwayElsewhere(), std::optional<bool> (true));
    EXPECT_EQ (move.tryEnterExclusive().kind, Attempt::busy);
    ContentMoveLock late (file);
    EXPECT_EQ (late.tryEnterShared().kind, Attempt::busy);
    EXPECT_TRUE (late.getProblem().isEmpty()) << late.getProblem();
    EXPECT_EQ (askInAnotherProcess (file, &ContentMoveLock::tryEnterShared), 0);
    writer.exit();
    EXPECT_FALSE (move.tryEnterExclusive()) << "one writer is still writing";
    otherWriter.exit();
    EXPECT_TRUE (move.tryEnterExclusive());

    // One move at a time, here and elsewhere.
    EXPECT_EQ (otherMove.tryEnterMove().kind, Attempt::busy);
    EXPECT_EQ (askInAnotherProcess (file, &ContentMoveLock::tryEnterMove), 0);
    EXPECT_EQ (move.isMoveUnderwayElsewhere(), std::optional<bool> (false)) << "its own lock is not another's";

    // The move's end frees both.
    move.exit();
    EXPECT_EQ (writer.isMoveUnderwayElsewhere(), std::optional<bool> (false));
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

// A lock file nobody holds but that cannot be opened or locked is a failure of its own, with
// the file and the system's reason, never "another holder"; once the fault is gone the same
// object takes the lock.
TEST (ContentMoveLock, ALockFileThatCannotBeUsedFailsWithTheSystemsReasonAndIsNoOtherHolder)
{
    struct Case
    {
        const char* name;
        // Puts the fault in place; answers why it could not, or empty.
        std::function<juce::String (const juce::File& file, std::unique_ptr<testing_support::ImmutableFlag>& flag)> arrange;
        int error;
    };
    const Case cases[] = {
        { "a folder in its place",
          [] (const juce::File& file, auto&) { return file.createDirectory() ? juce::String() : juce::String ("no folder"); },
          EISDIR },
        { "an immutable file",
          [] (const juce::File& file, auto& flag)
          {
              file.create();
              flag = std::make_unique<testing_support::ImmutableFlag> (file);
              return flag->isSet() ? juce::String() : "no immutable flag here: " + flag->whyNot();
          },
          EPERM },
        { "a folder nothing can be created in",
          [] (const juce::File& file, auto& flag)
          {
              flag = std::make_unique<testing_support::ImmutableFlag> (file.getParentDirectory());
              return flag->isSet() ? juce::String() : "no immutable flag here: " + flag->whyNot();
          },
          EPERM },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto file = lockFile();
        std::unique_ptr<testing_support::ImmutableFlag> flag;
        if (const auto skipped = c.arrange (file, flag); skipped.isNotEmpty())
        {
            std::cout << "[ note ] " << c.name << " left out: " << skipped << "\n";
            continue;
        }

        ContentMoveLock lock (file);
        const auto reason = juce::String (std::strerror (c.error));
        EXPECT_EQ (lock.tryEnterMove().kind, Attempt::failed);
        EXPECT_TRUE (lock.getProblem().contains (file.getFullPathName())) << lock.getProblem();
        EXPECT_TRUE (lock.getProblem().endsWith (": " + reason)) << lock.getProblem();
        EXPECT_EQ (lock.getReason(), reason);
        EXPECT_FALSE (lock.holdsMove());
        EXPECT_EQ (lock.tryEnterShared().kind, Attempt::failed);
        EXPECT_EQ (lock.getReason(), reason);
        EXPECT_EQ (lock.isMoveUnderwayElsewhere(), std::nullopt);
        EXPECT_EQ (askInAnotherProcess (file, &ContentMoveLock::tryEnterMove), 0);

        flag.reset();
        file.deleteRecursively();
        EXPECT_TRUE (lock.tryEnterMove());
        EXPECT_TRUE (lock.getProblem().isEmpty());
    }
}

// The lock file a run as root left behind, as another user meets it.
TEST (ContentMoveLock, AnotherUsersLockFileIsAFailureOfItsOwn)
{
    const auto file = lockFile();
    ASSERT_TRUE (file.create());
    ::chmod (file.getFullPathName().toRawUTF8(), 0644);
    // Only the folders on the way need to let that user through.
    std::vector<std::pair<juce::File, mode_t>> opened;
    for (auto folder = file.getParentDirectory(); folder != testing_support::scratchFolder().getParentDirectory();
         folder = folder.getParentDirectory())
    {
        struct stat info {};
        ::stat (folder.getFullPathName().toRawUTF8(), &info);
        opened.emplace_back (folder, info.st_mode & 07777);
        ::chmod (folder.getFullPathName().toRawUTF8(), (info.st_mode & 07777) | 0711);
    }

    const auto answer = askAsAnotherUser (file);
    for (const auto& [folder, mode] : opened)
        ::chmod (folder.getFullPathName().toRawUTF8(), mode);
    if (answer.isEmpty())
    {
        std::cout << "[ note ] no other user to run as on this machine: test left out\n";
        return;
    }

    ASSERT_EQ (answer.size(), 3) << answer.joinIntoString ("|");
    EXPECT_EQ (answer[0], juce::String ((int) Attempt::failed)) << answer[2];
    EXPECT_EQ (answer[1], juce::String ((int) Attempt::failed)) << answer[2];
    EXPECT_EQ (answer[2], "cannot open " + file.getFullPathName() + ": " + juce::String (std::strerror (EACCES)));
}
