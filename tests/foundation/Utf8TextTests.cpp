/*
 * Checks Utf8Text::isValid and Utf8Text::toString against a table of named byte sequences, each
 * marked valid or invalid. toString must return the same verdict as isValid. On success its text
 * must convert back to the same bytes; on failure it must leave the text empty.
 */
#include "foundation/Utf8Text.h"

#include <gtest/gtest.h>

#include <string>

TEST (Utf8Text, AcceptsExactlyTheFormsOfRfc3629)
{
    struct Case
    {
        const char* name;
        std::string bytes;
        bool valid;
    };
    const Case cases[] = {
        { "empty", "", true },
        { "ASCII", "plain text", true },
        { "two bytes, lowest and highest", "\xC2\x80\xDF\xBF", true },
        { "three bytes, lowest and highest", "\xE0\xA0\x80\xEF\xBF\xBF", true },
        { "just below the surrogates", "\xED\x9F\xBF", true },
        { "four bytes, lowest and U+10FFFF", "\xF0\x90\x80\x80\xF4\x8F\xBF\xBF", true },
        { "overlong two bytes", "\xC1\x9C", false },
        { "overlong three bytes", "\xE0\x80\xAF", false },
        { "overlong four bytes", "\xF0\x8F\xBF\xBF", false },
        { "surrogate", "\xED\xA0\x80", false },
        { "past U+10FFFF", "\xF4\x90\x80\x80", false },
        { "lead byte F5", "\xF5\x80\x80\x80", false },
        { "stray continuation", "a\x80", false },
        { "truncated at the end", "ab\xE2\x82", false },
        { "continuation missing in the middle", "\xE2\x82z", false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // SCOPED_TRACE labels any failure with the case name.
        EXPECT_EQ (Utf8Text::isValid (c.bytes.data(), c.bytes.size()), c.valid);

        juce::String text;
        EXPECT_EQ (Utf8Text::toString (c.bytes.data(), c.bytes.size(), text), c.valid);
        if (c.valid)
            EXPECT_EQ (text.toStdString(), c.bytes);
        else
            EXPECT_TRUE (text.isEmpty());
    }

    // Starts non-empty, to show that a failed conversion clears earlier content.
    juce::String text = "left over";
    // The explicit length of 3 includes the zero byte, which toString rejects.
    EXPECT_FALSE (Utf8Text::toString ("a\0b", 3, text));
    EXPECT_TRUE (text.isEmpty());
}
