#pragma once

#include <juce_core/juce_core.h>

#include <optional>

// Locks on a lock file, held through an open file description of this object's own (Linux OFD
// byte locks, or flock for the whole file). They belong to the object, not to the process: two
// objects exclude each other as two processes do, also when they live in separately loaded
// copies of this code in one process (a host that loads two plug-in formats), and closing one
// never drops another's lock. The system lets go of them when the process ends, however it ends.
// Byte locks and the whole-file lock are of two kinds, which need not exclude each other: use
// one kind for a file.
//
// A lock another holder has is told apart from a lock file that cannot be used at all (a
// directory in its place, a file this user may not write, a folder nothing can be created in):
// the system's answer is read, not guessed.
class LockFile
{
public:
    explicit LockFile (juce::File lockFile);
    ~LockFile();

    LockFile (const LockFile&) = delete;
    LockFile& operator= (const LockFile&) = delete;

    // What one attempt found. True only when the lock is held.
    struct Attempt
    {
        enum Kind
        {
            taken,
            busy,  // another holder has it
            failed // the file cannot be opened or locked; getProblem() says why
        };
        Kind kind = failed;
        explicit operator bool() const noexcept { return kind == taken; }
    };

    // Locks one byte of the file, shared or exclusive; with `wait`, waits while another holder
    // has it (never busy then). A byte this object holds already changes to the kind asked for.
    Attempt lock (int byte, bool exclusive, bool wait);

    // Whether another holder has the byte in a way that conflicts with a lock of that kind;
    // nothing when the file cannot be used.
    std::optional<bool> isHeldElsewhere (int byte, bool exclusive);

    // The whole file, exclusive; with `wait`, waits while another holder has it. A lock file
    // this user may only read (one a run as root left behind) serves as well.
    Attempt lockWhole (bool wait);

    // Lets go of every lock this object holds.
    void close();

    // Why the last attempt failed: the lock file's path and the system's reason; empty after
    // one that did not fail.
    const juce::String& getProblem() const noexcept { return problem; }
    // The system's reason alone.
    const juce::String& getReason() const noexcept { return reason; }

private:
    bool open (bool readingWillDo);
    bool fail (const juce::String& what, int error);

    const juce::File file;
    int fd = -1;
    juce::String problem, reason;
};
