#pragma once

#include <string>

// Who in the page may reach the plug-in, and where the page's main frame may go. Plain C++
// (no JUCE), as the helper program decides with it and the plug-in's tests check it.
//
// Only the library's own origin (scheme, host and port of the web base URL) reaches the plug-in:
// the main frame's current document must be on it, and so must the document that asks (the
// main frame's document, as the page extension in the main frame's own context reports it for
// a fetch, a new window or a link). A helper given no origin forwards nothing. The main frame stays on the library origin; a page elsewhere that the user
// clicked opens in the user's browser, one without a click is refused.
class PageAccessRule
{
public:
    // "scheme://host[:port]" of an http or https URL, lower case, the scheme's default port left
    // out; empty for any other URL or text.
    static std::string originOf (const std::string& url);

    // Case-sensitive, as the page writes it.
    static bool isPluginRequest (const std::string& url);
    static bool isWebPage (const std::string& url);

    // An origin or URL; kept as its origin (empty when it is none).
    explicit PageAccessRule (const std::string& libraryOriginOrUrl = {});

    const std::string& getLibraryOrigin() const noexcept { return library; }

    // mainDocumentUrl: the URL of the document the main frame shows (empty before the first);
    // askerOrigin: the origin or URL of the document that asks.
    bool mayReachPlugin (const std::string& mainDocumentUrl, const std::string& askerOrigin) const;

    // Whether a frame loading this URL holds a document of another origin than the library's, as
    // far as its address tells (about: documents take their parent's origin, blob: ones their
    // maker's). A sandboxed frame's document is another origin whatever its address: the page
    // extension reads each document's real origin and reports it.
    bool isForeignDocument (const std::string& url) const;

    enum class Navigation
    {
        allow,         // load it where it was asked
        openInBrowser, // the user's browser opens it; the page stays
        refuse
    };

    // A navigation of the main frame, or a new window the page opens (which this view never
    // opens itself): within the library origin it loads (a new window in the browser), a web
    // page elsewhere opens in the browser when the user clicked, anything else is refused.
    Navigation mainFrameNavigation (const std::string& url, bool userGesture) const;
    Navigation newWindow (const std::string& url, bool userGesture) const;

    // Sub-frames load what the page embeds, as long as it is a page a browser shows.
    static bool isAllowedInSubFrame (const std::string& url);

private:
    std::string library;
};
