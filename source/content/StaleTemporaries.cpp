/*
 * Deletes hidden .partial files directly in one folder, without descending, once they are older
 * than the stale age, counting only deletions that succeed.
 */
#include "content/StaleTemporaries.h"

namespace content
{
bool StaleTemporaries::isTemporaryName (const juce::String& fileName)
{
    // A length over 9 requires at least one character between the leading dot and ".partial".
    return fileName.startsWithChar ('.') && fileName.endsWith (".partial") && fileName.length() > 9;
}

int StaleTemporaries::removeFrom (const juce::File& folder, juce::Time now)
{
    if (! folder.isDirectory())
        return 0;

    const auto oldest = now - juce::RelativeTime::minutes (staleAfterMinutes);
    int removed = 0;
    for (const auto& entry : juce::RangedDirectoryIterator (folder, false, "*.partial", juce::File::findFiles))
    {
        const auto file = entry.getFile();
        if (isTemporaryName (file.getFileName()) && ! file.isSymbolicLink() && file.getLastModificationTime() < oldest
            && file.deleteFile())
            ++removed;
    }
    return removed;
}
} // namespace content
