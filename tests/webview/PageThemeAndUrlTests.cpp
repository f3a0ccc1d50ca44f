/*
 * Table-driven checks of how PageTheme::fromJson turns JSON text into six colours, and of how
 * PageUrl tags page addresses and sorts load failures. Each theme case pairs its input with the
 * six ARGB values read back through coloursOf. A slot whose key is missing or unreadable keeps its
 * default. Malformed or deeply nested input must leave every default in place.
 */
#include "webview/PageTheme.h"
#include "webview/PageUrl.h"

#include <gtest/gtest.h>

namespace
{
std::array<juce::uint32, 6> coloursOf (const moodkit::MoodKit& theme)
{
    // An empty optional reads as juce::Colour(), which is transparent black. The slot order here
    // must match each expected array: primary, alt, accent, accentAlt, keys, knobs.
    return { theme.colorPrimary.getARGB(), theme.colorAlt.value_or (juce::Colour()).getARGB(),
             theme.colorAccent.getARGB(), theme.colorAccentAlt.value_or (juce::Colour()).getARGB(),
             theme.colorKeys.getARGB(), theme.colorKnobs.getARGB() };
}

// These are the defaults per slot, as the cases show: primary, alt and knobs take dark, and the
// other three take light.
constexpr juce::uint32 dark = 0xFF10151E, light = 0xFFE1E4EA;
} // namespace

TEST (PageTheme, EachKeyReplacesItsDefaultAsAarrggbbText)
{
    // Six hex digits leave alpha at zero, so "102030" gives 0x00102030. Text that is not hex gives
    // 0. Non-object or empty input keeps all defaults.
    const std::pair<const char*, std::array<juce::uint32, 6>> cases[] = {
        { R"({"colorPrimary": "FF102030"})", { 0xFF102030, dark, light, light, light, dark } },
        { R"({"colorPrimary": "#FF102030"})", { 0xFF102030, dark, light, light, light, dark } },
        { R"({"colorKeys": "102030"})", { dark, dark, light, light, 0x00102030, dark } },
        { R"({"colorKnobs": "xyz!"})", { dark, dark, light, light, light, 0x00000000 } },
        // A number is read from its decimal text as hex digits.
        { R"({"colorAlt": 10})", { dark, 0x00000010, light, light, light, dark } },
        { R"({"colorPrimary":"AA000001","colorAlt":"AA000002","colorAccent":"AA000003","colorAccentAlt":"AA000004","colorKeys":"AA000005","colorKnobs":"AA000006"})",
          { 0xAA000001, 0xAA000002, 0xAA000003, 0xAA000004, 0xAA000005, 0xAA000006 } },
        // Only the low 32 bits count.
        { R"({"colorAccent": "12FF102030"})", { dark, dark, 0xFF102030, light, light, dark } },
        { "not json", { dark, dark, light, light, light, dark } },
        { R"(["FF102030"])", { dark, dark, light, light, light, dark } },
        { "", { dark, dark, light, light, light, dark } },
    };

    for (const auto& [json, expected] : cases)
    {
        SCOPED_TRACE (json);
        const auto theme = PageTheme::fromJson (json);
        // Both optional slots must be filled even when the input names neither of them.
        EXPECT_TRUE (theme.colorAlt.has_value() && theme.colorAccentAlt.has_value());
        EXPECT_EQ (coloursOf (theme), expected);
    }
}

TEST (PageTheme, HostileTextKeepsTheDefaultsInsteadOfCrashing)
{
    const auto defaults = coloursOf (PageTheme::defaults());
    // Tens of thousands of unclosed brackets probe the parser's nesting depth, and the result must
    // still equal the defaults exactly.
    const juce::String cases[] = {
        "{\"colorPrimary\":" + juce::String::repeatedString ("[", 60000),
        "[" + juce::String::repeatedString ("{\"a\":[", 20000),
    };
    for (const auto& json : cases)
        EXPECT_EQ (coloursOf (PageTheme::fromJson (json)), defaults);

    // A number too long for any integer is only a bad colour; the rest of the theme holds.
    const auto theme = PageTheme::fromJson (R"({"colorPrimary": 99999999999999999999999999, "colorAlt": "FF102030"})");
    EXPECT_EQ (theme.colorAlt, juce::Colour (0xFF102030));
}

TEST (PageUrl, TheExecutionContextIsAddedOnceAndNeverReplaced)
{
    // An existing context parameter is kept as it is, even when empty, and only its trailing '='
    // is dropped. Otherwise the parameter is appended after '?' or '&'.
    const std::pair<const char*, const char*> cases[] = {
        { "http://127.0.0.1:5/kits", "http://127.0.0.1:5/kits?orvel-execution-context=daw-plugin" },
        { "https://h.invalid/p?a=1&b=x%20y", "https://h.invalid/p?a=1&b=x%20y&orvel-execution-context=daw-plugin" },
        { "https://h.invalid/p?orvel-execution-context=web", "https://h.invalid/p?orvel-execution-context=web" },
        { "https://h.invalid/p?a=1&orvel-execution-context=", "https://h.invalid/p?a=1&orvel-execution-context" },
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ (PageUrl::withExecutionContext (in), juce::String (out)) << in;
}

TEST (PageUrl, OnlyCancelledAndPolicyChangeLoadsCountAsFinished)
{
    using F = PageUrl::LoadFailure;
    // Only NetworkError with 302 and PolicyError with 102 count as finished. The same codes under
    // the other domain, and any other domain, mean offline.
    const std::tuple<const char*, int, F> cases[] = {
        { "WebKitNetworkError", 302, F::countsAsFinished },
        { "WebKitPolicyError", 102, F::countsAsFinished },
        { "WebKitNetworkError", 399, F::offline },
        { "WebKitNetworkError", 102, F::offline },
        { "WebKitPolicyError", 302, F::offline },
        { "soup-http-error-quark", 302, F::offline },
        { "g-io-error-quark", 0, F::offline },
        { "TessivaneHelper", 1, F::offline },
    };
    for (const auto& [domain, code, expected] : cases)
        EXPECT_EQ (PageUrl::classifyFailure (domain, code), expected) << domain << " " << code;
}
