#include "foundation/JsonText.h"

#include <gtest/gtest.h>

TEST (JsonText, TextFromOutsideIsUtf8OnlyWhenStrictlySoAndLatin1Otherwise)
{
    juce::String text;
    EXPECT_TRUE (JsonText::textFromUtf8 ("\xEF\xBB\xBF{\"a\":\"\xC3\xBC\"}", 14, text));
    EXPECT_EQ (text, juce::String::fromUTF8 ("{\"a\":\"\xC3\xBC\"}"));

    // An overlong form: every byte becomes one character, so the text's copies stay in bounds.
    EXPECT_FALSE (JsonText::textFromUtf8 ("{\"a\":\"\xC1\x9C\"}", 10, text));
    EXPECT_EQ (text.length(), 10);
    EXPECT_EQ (text.substring (6, 8), juce::String::charToString (0xC1) + juce::String::charToString (0x9C));
}
