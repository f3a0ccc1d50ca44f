#include "content/ContentId.h"

namespace content
{
bool ContentId::isSafe (const std::string& id)
{
    if (id.empty() || id == "." || id == "..")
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
