#pragma once

#include "webview/HelperProtocol.h"

#include <juce_core/juce_core.h>

// Reads what the library page opens in a new window (or navigates to, or fetches): a plugin://
// request for one of the eleven routes, a web page for the user's browser, or nothing at all.
class PageRequestRouter
{
public:
    enum class Route
    {
        authenticate,
        logout,
        browse,
        theme,
        kitDemoPlay,
        kitDemoStop,
        kitDownload,
        kitLoad,
        kits,
        moodDownload,
        moodDownloadStop
    };

    enum class Kind
    {
        request,  // a plugin:// request for a known route
        external, // not a plugin:// URL: the browser opener decides
        unknown,  // a plugin:// request for no route: dropped without a trace
        refused   // a plugin:// request too large or not UTF-8 once decoded
    };

    struct Decision
    {
        Kind kind = Kind::unknown;
        Route route = Route::authenticate;
        juce::String remainder; // the decoded request behind the route
        juce::String reason;    // why a request was refused
    };

    static const juce::String& scheme();

    // The route texts, in table order (index = Route).
    static const juce::StringArray& routes();

    // Requests longer than this (in UTF-8 bytes, as the page sent them) are refused.
    static constexpr int maxRequestBytes = (int) HelperProtocol::maxRequestUrlBytes;

    static Decision route (const juce::String& url);

    // "+" becomes a space, then every "%" with two hex digits becomes that byte. Empty when the
    // bytes are not valid UTF-8 (ok is then false).
    static juce::String decode (const juce::String& text, bool& ok);
};
