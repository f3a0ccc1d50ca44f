/*
 * Checks ContentId::isSafe against a table of strings and the verdict each one should get, so that
 * only a single plain file-name component passes.
 */
#include "content/ContentId.h"

#include <gtest/gtest.h>

TEST (ContentId, OnlyPlainFileNameComponentsPass)
{
    // Empty text, a leading dot or tilde, any slash or backslash, and control characters (NUL,
    // newline, tab, DEL) all fail; a tilde or trailing dot inside a name, as in "a~b.", still
    // passes.
    const std::pair<std::string, bool> cases[] = {
        { "7d3f2a10-4c6b-4e21-9a55-0b1c2d3e4f01", true },
        { "kit a", true },
        { "kit.v2", true },
        { "", false },
        { ".", false },
        { "..", false },
        { "../../x", false },
        { "a/b", false },
        { "/etc/passwd", false },
        { "a\\b", false },
        { "..\\x", false },
        { ".hidden", false },
        { "...", false },
        { "~root", false },
        { "~", false },
        { "a~b.", true },
        { std::string ("a\0b", 3), false },
        { "line\nbreak", false },
        { "tab\t", false },
        { "del\x7f", false },
    };
    // The id is streamed into the failure message to show which row failed.
    for (const auto& [id, safe] : cases)
        EXPECT_EQ (content::ContentId::isSafe (id), safe) << id;
}
