#include "content/ContentId.h"

namespace content
{
bool ContentId::isSafe (const std::string& id)
{
    // A leading "." would make a hidden file (where a move keeps its unfinished copies), and
    // a leading "~" a path JUCE reads as a home folder rather than a name in the folder.
    if (id.empty() || id.front() == '.' || id.front() == '~')
        return false;

    for (const auto c : id)
    {
        const auto u = static_cast<unsigned char> (c);
        if (c == '/' || c == '\\' || u < 0x20 || u == 0x7f)
            return false;
    }
    return true;
}
} // namespace content
