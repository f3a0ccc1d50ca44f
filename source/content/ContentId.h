#pragma once

#include <string>

namespace content
{
// Kit and mood ids become file names in the download and artwork folders. Ids arrive from
// the page, from service replies and from metadata files, so each is checked before it
// names a file: only a single, ordinary file-name component may pass, one that is not hidden.
// The names of a set's and a mood's files follow the same rule (ContentMoveRecord).
class ContentId
{
public:
    static bool isSafe (const std::string& id);
};
} // namespace content
