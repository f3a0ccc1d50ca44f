#pragma once

#include "foundation/LockFile.h"

#include <juce_core/juce_core.h>

#include <optional>

// Who may work on the downloaded content, across every process of the user (the stand-alone
// application beside one or more hosts) and within one. Two locks live in one file:
//
// - the move lock: held by the one move, or the one settling of an interrupted move, for its
//   whole length; while it is held no writer begins;
// - the content lock: shared by every writer (a download or an update putting files into the
//   download folder) while it writes, and exclusive to the move once every writer has finished.
//
// Each object holds its own locks: two objects conflict as two processes do, also within one
// process (LockFile). The system lets go of them when the process ends, however it ends.
class ContentMoveLock
{
public:
    using Attempt = LockFile::Attempt;

    explicit ContentMoveLock (juce::File lockFile);

    ContentMoveLock (const ContentMoveLock&) = delete;
    ContentMoveLock& operator= (const ContentMoveLock&) = delete;

    // None of these waits. Busy when another object holds what is asked for; failed when the
    // lock file cannot be used, which getProblem() then names with the system's reason.
    // The move lock.
    Attempt tryEnterMove();
    // The content lock, exclusive; for the holder of the move lock, once writers have gone.
    Attempt tryEnterExclusive();
    // The content lock, shared; busy while a move holds or waits for the content.
    Attempt tryEnterShared();

    // Lets go of whatever this object holds.
    void exit();

    bool holdsMove() const noexcept { return move; }

    // Whether any object other than this one holds the move lock now; nothing when the lock
    // file cannot be used.
    std::optional<bool> isMoveUnderwayElsewhere();

    // Why the last attempt failed (the lock file and the system's reason), or empty.
    const juce::String& getProblem() const noexcept { return file.getProblem(); }
    const juce::String& getReason() const noexcept { return file.getReason(); }

    // "Content Move.lock" in the per-user application folder.
    static juce::File getDefaultFile();

private:
    LockFile file;
    bool move = false;
};
