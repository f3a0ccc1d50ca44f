#pragma once

#include <functional>

// The Standalone instrument ends on SIGTERM, SIGINT and SIGHUP as it does when its window is
// closed: a session's end, a service manager or a terminal asks it to stop, and what the user
// loaded must be saved and its helper let go, not lost with the default action's instant end.
// The handler only writes to a pipe; the message thread reads it and calls onQuit once, however
// many signals follow (systemd, for one, sends SIGHUP right after SIGTERM).
class QuitSignalWatch
{
public:
    // Takes the three signals for the whole process, from now on; a later call only changes
    // onQuit. Call on the message thread. False when the pipe or a handler cannot be set up
    // (the signals then keep their default action).
    static bool install (std::function<void()> onQuit);

    QuitSignalWatch() = delete;
};
