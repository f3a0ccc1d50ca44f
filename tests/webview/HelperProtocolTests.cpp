/*
 * Tests the helper's line protocol and its restart rule: encode and decode must round-trip each
 * message as one ASCII line, decode refuses malformed input with a reason, the line splitter joins
 * pieces cut anywhere and skips lines over its limit, and the restart rule allows one failure,
 * then refuses a second within its window.
 */
#include "webview/HelperProtocol.h"
#include "webview/HelperRestartRule.h"

#include <gtest/gtest.h>
#include <cstring>

TEST (HelperProtocol, MessagesSurviveTheRoundTripAsOneLine)
{
    HelperProtocol::Message script;
    script.type = "script";
    // A quote, a newline and multi-byte UTF-8: all must come out escaped, as the checks below
    // require.
    script.text = "a\"b\nc\xe2\x80\xa8\xc3\xbc";
    HelperProtocol::Message failed;
    failed.type = "load-failed";
    failed.url = "http://x/";
    failed.domain = "WebKitNetworkError";
    failed.code = 302;
    HelperProtocol::Message ready;
    ready.type = "ready";
    ready.plug = 0x4a00003;

    for (const auto& message : { script, failed, ready })
    {
        const auto line = HelperProtocol::encode (message);
        ASSERT_EQ (line.back(), '\n');
        EXPECT_EQ (line.find ('\n'), line.size() - 1);
        for (auto c : line)
            EXPECT_LT ((unsigned char) c, 0x80);
        std::string error;
        // The trailing newline is cut off before decoding, since the splitter hands lines over
        // without it.
        const auto decoded = HelperProtocol::decode (line.substr (0, line.size() - 1), error);
        ASSERT_TRUE (decoded.has_value()) << error;
        EXPECT_EQ (*decoded, message);
    }
}

TEST (HelperProtocol, MalformedLinesAreRefusedWithAReason)
{
    for (const auto* line : { "", "{", "[]", "3", R"({"url":"x"})", R"({"type":""})", R"({"type":5})",
                              R"({"type":"request","url":5})", R"({"type":"load-failed","code":"302"})",
                              R"({"type":"ready","plug":-1})", R"({"type":"ready","plug":1.5})" })
    {
        std::string error;
        EXPECT_FALSE (HelperProtocol::decode (line, error).has_value()) << line;
        EXPECT_FALSE (error.empty()) << line;
    }
}

TEST (HelperProtocol, TheSplitterSkipsOversizedLinesAsTheyStream)
{
    std::vector<std::string> lines;
    int oversized = 0;
    // Limit 8: "12345678" is exactly 8 bytes and passes, while "123456789" (split over two reads)
    // and "first-too-long-still" (over three) each call the oversized callback once.
    HelperProtocol::LineSplitter splitter ([&] (const std::string& l) { lines.push_back (l); }, [&] { ++oversized; }, 8);

    // Pieces that cut lines anywhere, an oversized line spread over three reads, an empty line.
    for (const auto* piece : { "ab", "c\nfirst-", "too-long", "-still", "\n\n12345678\n1234", "56789\nlast\n" })
        splitter.feed (piece, std::strlen (piece));

    EXPECT_EQ (lines, (std::vector<std::string> { "abc", "", "12345678", "last" }));
    EXPECT_EQ (oversized, 2);
}

TEST (HelperRestartRule, OneRestartThenAFailureWithinAMinute)
{
    HelperRestartRule rule;
    EXPECT_TRUE (rule.failed (1000));
    // A second failure inside the window is refused; three windows later a failure is allowed
    // again.
    EXPECT_FALSE (rule.failed (1000 + HelperRestartRule::windowMs - 1));
    EXPECT_TRUE (rule.failed (1000 + 3 * HelperRestartRule::windowMs));
    rule.reset();
    EXPECT_TRUE (rule.failed (1000 + 3 * HelperRestartRule::windowMs + 1));
}
