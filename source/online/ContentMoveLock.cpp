#include "online/ContentMoveLock.h"

#include "foundation/SharedConstants.h"

namespace
{
// Byte ranges of the lock file.
constexpr int moveByte = 0;
constexpr int contentByte = 1;
} // namespace

ContentMoveLock::ContentMoveLock (juce::File lockFile) : file (std::move (lockFile)) {}

juce::File ContentMoveLock::getDefaultFile()
{
    return getUserApplicationSupportFolder().getChildFile ("Content Move.lock");
}

ContentMoveLock::Attempt ContentMoveLock::tryEnterMove()
{
    if (move)
        return { Attempt::taken };
    const auto attempt = file.lock (moveByte, true, false);
    move = (bool) attempt;
    return attempt;
}

ContentMoveLock::Attempt ContentMoveLock::tryEnterExclusive()
{
    if (! move)
        return { Attempt::busy };
    return file.lock (contentByte, true, false);
}

ContentMoveLock::Attempt ContentMoveLock::tryEnterShared()
{
    // A move that waits for the content holds the move lock: no new writer begins then, so
    // writers that keep coming cannot hold a move off for ever.
    if (move)
        return { Attempt::busy };
    const auto moving = file.isHeldElsewhere (moveByte, false);
    if (! moving.has_value())
        return { Attempt::failed };
    if (*moving)
        return { Attempt::busy };
    // A move that began between the two looks waits for this writer, which goes first.
    return file.lock (contentByte, false, false);
}

std::optional<bool> ContentMoveLock::isMoveUnderwayElsewhere()
{
    return file.isHeldElsewhere (moveByte, false);
}

void ContentMoveLock::exit()
{
    move = false;
    file.close();
}
