/*
 * Routes SIGTERM, SIGINT and SIGHUP to the message thread through a self-pipe: the handler writes
 * a byte, the Linux event loop's fd callback drains the pipe and calls the stored quit once. The
 * pipe ends, callback and flag are process-wide.
 */
#include "foundation/QuitSignalWatch.h"

#include <juce_events/juce_events.h>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>
#include <utility>

namespace
{
constexpr int watchedSignals[] = { SIGTERM, SIGINT, SIGHUP };

int pipeEnds[2] = { -1, -1 };
std::function<void()> quit; // message thread only
bool quitAsked = false;

// Async-signal-safe: one byte into a pipe that never blocks.
void onSignal (int signal)
{
    // Restored afterwards so the interrupted code still sees its own errno.
    const auto savedErrno = errno;
    const auto byte = (unsigned char) signal;
    [[maybe_unused]] const auto written = ::write (pipeEnds[1], &byte, 1);
    errno = savedErrno;
}

void readSignals (int fd)
{
    unsigned char bytes[32];
    bool signalled = false;
    // Drains until the non-blocking pipe is empty, retrying on EINTR, so a burst of signals makes
    // one wake-up.
    for (ssize_t n; (n = ::read (fd, bytes, sizeof (bytes))) > 0 || (n < 0 && errno == EINTR);)
        signalled = signalled || n > 0;

    if (signalled && quit != nullptr && ! std::exchange (quitAsked, true))
        quit();
}
} // namespace

bool QuitSignalWatch::install (std::function<void()> onQuit)
{
    JUCE_ASSERT_MESSAGE_THREAD
    quit = std::move (onQuit);
    // A repeat call keeps the pipe and handlers.
    if (pipeEnds[0] >= 0)
        return true;

    if (::pipe2 (pipeEnds, O_CLOEXEC | O_NONBLOCK) != 0)
    {
        // Reset so a later call tries again.
        pipeEnds[0] = pipeEnds[1] = -1;
        return false;
    }
    juce::LinuxEventLoop::registerFdCallback (pipeEnds[0], readSignals);

    struct sigaction action = {};
    action.sa_handler = onSignal;
    sigemptyset (&action.sa_mask);
    action.sa_flags = SA_RESTART;
    bool all = true;
    for (const auto signal : watchedSignals)
    {
        // One the process was started to ignore (nohup's SIGHUP) stays ignored.
        struct sigaction current = {};
        if (::sigaction (signal, nullptr, &current) == 0 && current.sa_handler == SIG_IGN)
            continue;
        // `all` comes last so every signal is still tried after a failure.
        all = ::sigaction (signal, &action, nullptr) == 0 && all;
    }
    return all;
}
