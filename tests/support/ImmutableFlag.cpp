/*
 * Sets or clears the immutable attribute through the Linux flag ioctls: it reads the current
 * flags, changes only that bit and writes them back. The constructor records whether setting it
 * worked, the destructor clears it only then, and any failure stores the errno text in reason.
 */
#include "support/ImmutableFlag.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace testing_support
{
ImmutableFlag::ImmutableFlag (juce::File fileOrFolder) : file (std::move (fileOrFolder))
{
    set = apply (true);
}

ImmutableFlag::~ImmutableFlag()
{
    if (set)
        apply (false);
}

bool ImmutableFlag::apply (bool immutable)
{
    // A read-only open works for folders as well as files; the flag ioctls are made on this
    // descriptor.
    const auto fd = ::open (file.getFullPathName().toRawUTF8(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
    {
        reason = std::strerror (errno);
        return false;
    }
    int flags = 0;
    auto ok = ::ioctl (fd, FS_IOC_GETFLAGS, &flags) == 0;
    if (ok)
    {
        flags = immutable ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
        ok = ::ioctl (fd, FS_IOC_SETFLAGS, &flags) == 0;
    }
    if (! ok)
        reason = std::strerror (errno);
    ::close (fd);
    return ok;
}
} // namespace testing_support
