/*
 * Implements LockFile on Linux with one file descriptor that open() makes on first use and keeps
 * until close(). lock and isHeldElsewhere use open-file-description byte locks built by byteRange,
 * and lockWhole uses flock on the same descriptor. Each public call first clears problem and
 * reason, and fail() fills both from errno. An interrupted call (EINTR) is retried, and the errors
 * that mean another holder conflicts become busy rather than failed.
 */
#include "foundation/LockFile.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
// Describes exactly one byte at offset start from the beginning of the file; e.g. byte 3 covers
// offset 3 alone.
struct flock byteRange (int start, short type)
{
    struct flock range {};
    range.l_type = type;
    range.l_whence = SEEK_SET;
    range.l_start = start;
    range.l_len = 1;
    range.l_pid = 0; // required for open-file-description locks
    return range;
}
} // namespace

LockFile::LockFile (juce::File lockFile) : file (std::move (lockFile)) {}

LockFile::~LockFile()
{
    close();
}

bool LockFile::fail (const juce::String& what, int error)
{
    reason = juce::String::fromUTF8 (std::strerror (error));
    problem = what + " " + file.getFullPathName() + ": " + reason;
    return false;
}

bool LockFile::open (bool readingWillDo)
{
    // An open descriptor is reused as it is; the file is opened once per object until close().
    if (fd >= 0)
        return true;

    // Creating the parent lets a first run make the lock file; if that fails, the open below
    // reports the error.
    file.getParentDirectory().createDirectory();
    const auto path = file.getFullPathName().toRawUTF8();
    // O_CLOEXEC keeps child processes from inheriting the descriptor, and with it the
    // description's locks; mode 0644 applies only when the file is created.
    auto opened = ::open (path, O_RDWR | O_CREAT | O_CLOEXEC | O_NOCTTY, 0644);
    // errno is saved at once because the fallback open would overwrite it.
    auto error = errno;
    // Only permission or read-only-filesystem errors lead to a read-only open, and only for a
    // caller that can lock through one.
    if (opened < 0 && readingWillDo && (error == EACCES || error == EPERM || error == EROFS))
    {
        opened = ::open (path, O_RDONLY | O_CLOEXEC | O_NOCTTY);
        // No file to read says less than why it could not be made.
        if (opened < 0 && errno != ENOENT)
            error = errno;
    }
    if (opened < 0)
        return fail ("cannot open", error);

    struct stat info {};
    if (::fstat (opened, &info) != 0)
    {
        const auto statError = errno;
        ::close (opened);
        return fail ("cannot open", statError);
    }
    // A directory or device at the path is refused with a reason of its own, since errno has none
    // to give.
    if (! S_ISREG (info.st_mode))
    {
        ::close (opened);
        reason = "not a regular file";
        problem = "cannot use " + file.getFullPathName() + ": " + reason;
        return false;
    }
    fd = opened;
    return true;
}

LockFile::Attempt LockFile::lock (int byte, bool exclusive, bool wait)
{
    // Cleared first so that a success leaves getProblem() empty.
    problem = reason = {};
    if (! open (false))
        return { Attempt::failed };

    auto range = byteRange (byte, exclusive ? F_WRLCK : F_RDLCK);
    for (;;)
    {
        // F_OFD_SETLKW blocks until the conflicting holder lets go; F_OFD_SETLK answers at once.
        if (::fcntl (fd, wait ? F_OFD_SETLKW : F_OFD_SETLK, &range) == 0)
            return { Attempt::taken };
        const auto error = errno;
        if (error == EINTR)
            continue;
        // The two answers that mean another holder has a conflicting lock.
        if (! wait && (error == EAGAIN || error == EACCES))
            return { Attempt::busy };
        fail ("cannot lock", error);
        return { Attempt::failed };
    }
}

std::optional<bool> LockFile::isHeldElsewhere (int byte, bool exclusive)
{
    problem = reason = {};
    if (! open (false))
        return std::nullopt;

    auto range = byteRange (byte, exclusive ? F_WRLCK : F_RDLCK);
    if (::fcntl (fd, F_OFD_GETLK, &range) != 0)
    {
        fail ("cannot lock", errno);
        return std::nullopt;
    }
    // F_OFD_GETLK rewrites range with a conflicting lock or sets l_type to F_UNLCK when none
    // conflicts; locks held through this object's own description are not reported.
    return range.l_type != F_UNLCK;
}

LockFile::Attempt LockFile::lockWhole (bool wait)
{
    problem = reason = {};
    if (! open (true))
        return { Attempt::failed };

    for (;;)
    {
        // LOCK_NB turns waiting into an immediate EWOULDBLOCK.
        if (::flock (fd, LOCK_EX | (wait ? 0 : LOCK_NB)) == 0)
            return { Attempt::taken };
        const auto error = errno;
        if (error == EINTR)
            continue;
        if (! wait && error == EWOULDBLOCK)
            return { Attempt::busy };
        fail ("cannot lock", error);
        return { Attempt::failed };
    }
}

void LockFile::close()
{
    if (fd < 0)
        return;
    // Closing the description lets go of every lock it holds.
    ::close (fd);
    // -1 marks the object closed, so a second close does nothing and the next lock opens the file
    // again.
    fd = -1;
}
