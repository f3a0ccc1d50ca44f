#include "online/ContentMoveLock.h"

#include "foundation/SharedConstants.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

ContentMoveLock::ContentMoveLock (juce::File lockFile) : file (std::move (lockFile)) {}

ContentMoveLock::~ContentMoveLock()
{
    exit();
}

juce::File ContentMoveLock::getDefaultFile()
{
    return getUserApplicationSupportFolder().getChildFile ("Content Move.lock");
}

bool ContentMoveLock::tryEnter()
{
    if (fd >= 0)
        return true;
    file.getParentDirectory().createDirectory();
    const auto opened = ::open (file.getFullPathName().toRawUTF8(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (opened < 0)
        return false;
    if (::flock (opened, LOCK_EX | LOCK_NB) != 0)
    {
        ::close (opened);
        return false;
    }
    fd = opened;
    return true;
}

void ContentMoveLock::exit()
{
    if (fd < 0)
        return;
    ::flock (fd, LOCK_UN);
    ::close (fd);
    fd = -1;
}
