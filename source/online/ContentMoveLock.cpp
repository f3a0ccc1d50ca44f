#include "online/ContentMoveLock.h"

#include "foundation/SharedConstants.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace
{
// Byte ranges of the lock file. Open-file-description locks: they belong to the descriptor, not
// to the process, so two objects of one process keep each other out as two processes do, and
// closing one descriptor never drops another's lock.
constexpr int moveByte = 0;
constexpr int contentByte = 1;

struct flock byteRange (int start, short type)
{
    struct flock range {};
    range.l_type = type;
    range.l_whence = SEEK_SET;
    range.l_start = start;
    range.l_len = 1;
    range.l_pid = 0;
    return range;
}
} // namespace

ContentMoveLock::ContentMoveLock (juce::File lockFile) : file (std::move (lockFile)) {}

ContentMoveLock::~ContentMoveLock()
{
    exit();
}

juce::File ContentMoveLock::getDefaultFile()
{
    return getUserApplicationSupportFolder().getChildFile ("Content Move.lock");
}

bool ContentMoveLock::open()
{
    if (fd >= 0)
        return true;
    file.getParentDirectory().createDirectory();
    fd = ::open (file.getFullPathName().toRawUTF8(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    return fd >= 0;
}

bool ContentMoveLock::setLock (int start, short type)
{
    if (! open())
        return false;
    auto range = byteRange (start, type);
    while (::fcntl (fd, F_OFD_SETLK, &range) != 0)
        if (errno != EINTR)
            return false;
    return true;
}

bool ContentMoveLock::isLockedElsewhere (int start, short type)
{
    if (! open())
        return false;
    auto range = byteRange (start, type);
    if (::fcntl (fd, F_OFD_GETLK, &range) != 0)
        return false;
    return range.l_type != F_UNLCK;
}

bool ContentMoveLock::tryEnterMove()
{
    if (move)
        return true;
    move = setLock (moveByte, F_WRLCK);
    return move;
}

bool ContentMoveLock::tryEnterExclusive()
{
    return move && setLock (contentByte, F_WRLCK);
}

bool ContentMoveLock::tryEnterShared()
{
    // A move that waits for the content holds the move lock: no new writer begins then, so
    // writers that keep coming cannot hold a move off for ever.
    if (move || isLockedElsewhere (moveByte, F_RDLCK))
        return false;
    if (! setLock (contentByte, F_RDLCK))
        return false;
    // A move that began between the two looks waits for this writer, which goes first.
    return true;
}

bool ContentMoveLock::isMoveUnderwayElsewhere()
{
    return isLockedElsewhere (moveByte, F_RDLCK);
}

void ContentMoveLock::exit()
{
    move = false;
    if (fd < 0)
        return;
    // Closing the descriptor lets go of every lock it holds.
    ::close (fd);
    fd = -1;
}
