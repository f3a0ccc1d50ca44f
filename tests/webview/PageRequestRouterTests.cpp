/*
 * Table-driven checks of PageRequestRouter::route, which sorts each URL into a request, an unknown
 * address under the plugin scheme, an external address, or a refusal. For requests, the tests also
 * check which route was chosen and the percent-decoded remainder left after it. A second test
 * checks the size limit at its exact boundary, using the shared base prefix.
 */
#include "webview/PageRequestRouter.h"

#include <gtest/gtest.h>

namespace
{
using Kind = PageRequestRouter::Kind;
using Route = PageRequestRouter::Route;

// One URL with the decision expected for it. The route and remainder are only compared when the
// kind is a request.
struct Case
{
    const char* url;
    Kind kind;
    // For non-request cases this holds a placeholder that the loop never compares.
    Route route;
    const char* remainder;
};

// Prefix every route sits under; the size test builds its URLs on it.
const juce::String base = "plugin://api/v1/tessivane/";
} // namespace

TEST (PageRequestRouter, EachUrlReachesOneRouteWithItsDecodedRemainder)
{
    // Among these: '+' decodes to a space, a malformed escape such as %zz stays as written, an
    // encoded "../" arrives decoded, the scheme is case-sensitive, route names are too, and
    // invalid UTF-8 or an embedded NUL is refused.
    const Case cases[] = {
        { "plugin://api/v1/tessivane/authenticate/tok-en", Kind::request, Route::authenticate, "tok-en" },
        { "plugin://api/v1/tessivane/authenticate/", Kind::request, Route::authenticate, "" },
        { "plugin://api/v1/tessivane/logout/whatever", Kind::request, Route::logout, "whatever" },
        { "plugin://api/v1/tessivane/browse/kits?x=1", Kind::request, Route::browse, "kits?x=1" },
        { "plugin://api/v1/tessivane/theme/%7B%22colorPrimary%22%3A1%7D", Kind::request, Route::theme, "{\"colorPrimary\":1}" },
        { "plugin://api/v1/tessivane/kit/demo/play/k1", Kind::request, Route::kitDemoPlay, "k1" },
        { "plugin://api/v1/tessivane/kit/demo/stop/k1", Kind::request, Route::kitDemoStop, "k1" },
        { "plugin://api/v1/tessivane/kit/download/k1", Kind::request, Route::kitDownload, "k1" },
        { "plugin://api/v1/tessivane/kit/load/a%20b", Kind::request, Route::kitLoad, "a b" },
        { "plugin://api/v1/tessivane/kit/load/a+b", Kind::request, Route::kitLoad, "a b" },
        { "plugin://api/v1/tessivane/kit/load/%C3%BC", Kind::request, Route::kitLoad, "\xc3\xbc" },
        { "plugin://api/v1/tessivane/kit/load/%2E%2E%2Fx", Kind::request, Route::kitLoad, "../x" },
        { "plugin://api/v1/tessivane/kit/load/%zz", Kind::request, Route::kitLoad, "%zz" },
        { "plugin://api/v1/tessivane/kits", Kind::request, Route::kits, "" },
        { "plugin://api/v1/tessivane/kits/anything", Kind::request, Route::kits, "/anything" },
        { "plugin://api/v1/tessivane/mood/download/m1", Kind::request, Route::moodDownload, "m1" },
        // The longer route wins, whatever follows it.
        { "plugin://api/v1/tessivane/mood/download/stop/m1", Kind::request, Route::moodDownloadStop, "m1" },
        { "plugin://api/v1/tessivane/mood/download/stop/", Kind::request, Route::moodDownloadStop, "" },
        { "plugin://api/v1/tessivane/mood/download/sto", Kind::request, Route::moodDownload, "sto" },
        // Encoded route characters are routed after decoding.
        { "plugin://api%2Fv1/tessivane/kits", Kind::request, Route::kits, "" },
        { "plugin://api/v1/tessivane/kit", Kind::unknown, Route::authenticate, "" },
        { "plugin://api/v1/tessivane/KITS", Kind::unknown, Route::authenticate, "" },
        { "plugin://", Kind::unknown, Route::authenticate, "" },
        { "PLUGIN://api/v1/tessivane/kits", Kind::external, Route::authenticate, "" },
        { "https://example.org/plugin://api/v1/tessivane/kits", Kind::external, Route::authenticate, "" },
        { "plugin:/", Kind::external, Route::authenticate, "" },
        { "", Kind::external, Route::authenticate, "" },
        // Bytes that are no UTF-8 text, and a NUL that would cut the id short.
        { "plugin://api/v1/tessivane/kit/load/%FF", Kind::refused, Route::authenticate, "" },
        { "plugin://api/v1/tessivane/kit/load/%C3", Kind::refused, Route::authenticate, "" },
        { "plugin://api/v1/tessivane/kit/load/a%00b", Kind::refused, Route::authenticate, "" },
        // Forms JUCE's own UTF-8 check passes (overlong, surrogate, past U+10FFFF): a text
        // holding them overruns its copies.
        { "plugin://api/v1/tessivane/kit/load/%C1%9C", Kind::refused, Route::authenticate, "" },
        { "plugin://api/v1/tessivane/kit/load/%E0%80%AF", Kind::refused, Route::authenticate, "" },
        { "plugin://api/v1/tessivane/kit/load/%ED%A0%80", Kind::refused, Route::authenticate, "" },
        { "plugin://api/v1/tessivane/kit/load/%F4%90%80%80", Kind::refused, Route::authenticate, "" },
        { "plugin://api/v1/tessivane/kit/load/%F0%9F%98%80", Kind::request, Route::kitLoad, "\xf0\x9f\x98\x80" },
    };

    for (const auto& c : cases)
    {
        // Labels any failure with the URL that caused it, since every case runs in one test.
        SCOPED_TRACE (c.url);
        // fromUTF8 turns the byte literals, such as the four-byte emoji, into text, so that
        // expected and actual remainders compare as the same characters.
        const auto decision = PageRequestRouter::route (juce::String::fromUTF8 (c.url));
        EXPECT_EQ (decision.kind, c.kind);
        // Other kinds leave route and remainder meaningless, so only requests have them compared.
        if (c.kind == Kind::request)
        {
            EXPECT_EQ (decision.route, c.route);
            EXPECT_EQ (decision.remainder, juce::String::fromUTF8 (c.remainder));
        }
        // A refusal must always explain itself; its exact wording is left free.
        if (c.kind == Kind::refused)
            EXPECT_TRUE (decision.reason.isNotEmpty());
    }
}

TEST (PageRequestRouter, RequestsUpTo64KiBAreRoutedLargerOnesRefused)
{
    const auto prefix = base + "theme/";
    // The prefix is 32 ASCII characters (26 for the base plus 6 for "theme/"), so padding with
    // maxRequestBytes − 32 letters gives a URL exactly maxRequestBytes bytes long.
    const auto fits = prefix + juce::String::repeatedString ("a", PageRequestRouter::maxRequestBytes - prefix.length());
    EXPECT_EQ (PageRequestRouter::route (fits).kind, Kind::request);
    // One byte past the limit flips the result from request to refused.
    EXPECT_EQ (PageRequestRouter::route (fits + "a").kind, Kind::refused);
}
