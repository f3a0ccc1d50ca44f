#pragma once

#include <juce_core/juce_core.h>

// Who may work on the downloaded content, across every process of the user (the stand-alone
// application beside one or more hosts) and within one. Two locks live in one file:
//
// - the move lock: held by the one move, or the one settling of an interrupted move, for its
//   whole length; while it is held no writer begins;
// - the content lock: shared by every writer (a download or an update putting files into the
//   download folder) while it writes, and exclusive to the move once every writer has finished.
//
// Each object holds its own locks: two objects conflict as two processes do, also within one
// process. The system lets go of them when the process ends, however it ends.
class ContentMoveLock
{
public:
    explicit ContentMoveLock (juce::File lockFile);
    ~ContentMoveLock();

    ContentMoveLock (const ContentMoveLock&) = delete;
    ContentMoveLock& operator= (const ContentMoveLock&) = delete;

    // None of these waits. False when another object holds what is asked for, or the file
    // cannot be opened.
    // The move lock.
    bool tryEnterMove();
    // The content lock, exclusive; for the holder of the move lock, once writers have gone.
    bool tryEnterExclusive();
    // The content lock, shared; refused while a move holds or waits for the content.
    bool tryEnterShared();

    // Lets go of whatever this object holds.
    void exit();

    bool holdsMove() const noexcept { return move; }

    // Whether any object other than this one holds the move lock now.
    bool isMoveUnderwayElsewhere();

    // "Content Move.lock" in the per-user application folder.
    static juce::File getDefaultFile();

private:
    bool open();
    bool setLock (int start, short type);
    bool isLockedElsewhere (int start, short type);

    const juce::File file;
    int fd = -1;
    bool move = false;
};
