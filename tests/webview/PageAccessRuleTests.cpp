/*
 * Checks the pure decisions of PageAccessRule through case tables. It covers how a URL reduces to
 * an origin, which pair of main document and asking frame may reach the plugin, and which
 * documents count as foreign. It also covers whether main-frame navigations, new windows and
 * sub-frame loads are allowed, refused or sent to the system browser. Each row runs in a loop with
 * its input streamed into the assertion message, so a failing row names itself. A rule with no
 * origin, or with a non-web origin, is expected to refuse everything.
 */
#include "webview/PageAccessRule.h"

#include <gtest/gtest.h>

TEST (PageAccessRule, OriginsAreSchemeHostAndPortAsABrowserComparesThem)
{
    // Each pair is an input URL and its expected origin; an empty expectation means the URL yields
    // no origin. The rows show several rules. Scheme and host are lowercased. The default port is
    // dropped even with leading zeros (80 for http, 443 for https), so 80 stays on https.
    // Credentials, path, query and fragment go. A backslash ends the authority, so what follows it
    // is never read as the host. Ports above 65535 or with letters, an empty host, a missing "//"
    // and schemes other than http and https give no origin.
    const std::pair<const char*, const char*> cases[] = {
        { "http://127.0.0.1:8123/kits?x=1", "http://127.0.0.1:8123" },
        { "HTTP://Library.Example:8123", "http://library.example:8123" },
        { "https://a.example:443/", "https://a.example" },
        { "http://a.example:80#x", "http://a.example" },
        { "http://a.example:0080/", "http://a.example" },
        { "https://a.example:80/", "https://a.example:80" },
        { "http://user:pw@a.example:9/x", "http://a.example:9" },
        { "http://[::1]:8123/", "http://[::1]:8123" },
        { "http://a.example\\@b.example/", "http://a.example" },
        { "http://a.example:99999/", "" },
        { "http://a.example:8x/", "" },
        { "http://:80/", "" },
        { "http:a.example", "" },
        { "ftp://a.example/", "" },
        { "plugin://api/v1/tessivane/kits", "" },
        { "data:text/html,<p>", "" },
        { "", "" },
    };
    for (const auto& [url, origin] : cases)
        EXPECT_EQ (PageAccessRule::originOf (url), origin) << url;
}

TEST (PageAccessRule, OnlyTheLibraryOnItsOwnMainFrameReachesThePlugin)
{
    const PageAccessRule rule ("http://127.0.0.1:8123");
    const std::string library = "http://127.0.0.1:8123/kits";
    const std::string foreign = "http://127.0.0.1:9000/page";

    struct Case
    {
        std::string mainDocument, asker;
        bool reaches;
    };
    const Case cases[] = {
        { library, "http://127.0.0.1:8123", true },
        { library, "http://127.0.0.1:8123/other", true },
        { library, foreign, false },       // a foreign frame inside the library page
        { foreign, library, false },       // the library page inside a foreign frame
        { foreign, foreign, false },       // a foreign page in the main frame
        { library, "", false },            // an asker that does not say who it is
        { library, "null", false },        // an opaque origin (sandboxed frame, data: page)
        { "", library, false },            // nothing shown yet
        { "http://localhost:8123/", "http://localhost:8123", false },
    };
    for (const auto& c : cases)
        EXPECT_EQ (rule.mayReachPlugin (c.mainDocument, c.asker), c.reaches) << c.mainDocument << " <- " << c.asker;

    // A different scheme on the same host and port is foreign, a blob is judged by the origin it
    // wraps, and data: and javascript: documents are foreign outright.
    for (const auto* url : { "http://127.0.0.1:9000/", "https://127.0.0.1:8123/", "data:text/html,x", "blob:http://127.0.0.1:9000/1", "javascript:1" })
        EXPECT_TRUE (rule.isForeignDocument (url)) << url;
    // about:blank and about:srcdoc are not foreign, and neither is a blob wrapping the rule's own
    // origin.
    for (const auto* url : { "http://127.0.0.1:8123/frame", "about:blank", "about:srcdoc", "blob:http://127.0.0.1:8123/1" })
        EXPECT_FALSE (rule.isForeignDocument (url)) << url;

    // Without an origin, or with one from a non-web scheme, even a matching library pair is
    // refused.
    const PageAccessRule noOrigin;
    EXPECT_FALSE (noOrigin.mayReachPlugin (library, library));
    EXPECT_FALSE (PageAccessRule ("plugin://x").mayReachPlugin (library, library));
}

TEST (PageAccessRule, TheMainFrameStaysOnTheLibraryAndClickedPagesOpenInTheBrowser)
{
    using N = PageAccessRule::Navigation;
    // The trailing slash is expected to vanish when the origin is taken, since the allowed rows
    // have none.
    const PageAccessRule rule ("http://127.0.0.1:8123/");
    struct Case
    {
        const char* url;
        bool gesture;
        N mainFrame, newWindow;
    };
    // Each row gives the decision for a top-level navigation and for a new window. Library URLs
    // load in place in the main frame, but never open a new window; with a gesture, that window
    // goes to the browser instead. Other web pages, including another port on the same host, go to
    // the browser only with a gesture and are otherwise refused. Non-web schemes are refused in
    // both cases whatever the gesture.
    const Case cases[] = {
        { "http://127.0.0.1:8123/moods", false, N::allow, N::refuse },
        { "http://127.0.0.1:8123/moods", true, N::allow, N::openInBrowser },
        { "https://example.org/", true, N::openInBrowser, N::openInBrowser },
        { "https://example.org/", false, N::refuse, N::refuse },
        { "http://127.0.0.1:8124/", false, N::refuse, N::refuse },
        { "about:blank", true, N::refuse, N::refuse },
        { "data:text/html,x", true, N::refuse, N::refuse },
        { "blob:http://127.0.0.1:8123/1", true, N::refuse, N::refuse },
        { "file:///etc/passwd", true, N::refuse, N::refuse },
        { "javascript:alert(1)", true, N::refuse, N::refuse },
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ (rule.mainFrameNavigation (c.url, c.gesture), c.mainFrame) << c.url << " " << c.gesture;
        EXPECT_EQ (rule.newWindow (c.url, c.gesture), c.newWindow) << c.url << " " << c.gesture;
    }
    EXPECT_EQ (PageAccessRule().mainFrameNavigation ("http://127.0.0.1:8123/", false), N::refuse);

    // Sub-frames may load web pages on other hosts and about:, data: and blob: documents. The
    // second list shows file:, ftp:, javascript:, the plugin scheme and an empty URL all refused.
    for (const auto* url : { "https://cdn.example/x", "about:blank", "about:srcdoc", "data:image/png;base64,AA", "blob:http://a/1" })
        EXPECT_TRUE (PageAccessRule::isAllowedInSubFrame (url)) << url;
    for (const auto* url : { "file:///etc/passwd", "ftp://a/", "javascript:1", "plugin://api/v1/tessivane/kits", "" })
        EXPECT_FALSE (PageAccessRule::isAllowedInSubFrame (url)) << url;
}
