/*
 * Reduces URLs to a lower-case http(s) origin and compares them with the library origin fixed at
 * construction. That comparison decides plug-in access, main-frame and new-window navigation, and
 * which documents count as foreign. Every check goes through originOf, so different spellings of
 * one address compare equal. Those spellings include case, a default or zero-padded port and user
 * info. Text that is not an http or https URL yields an empty origin, which never matches a
 * non-empty library.
 */
#include "webview/PageAccessRule.h"

#include <cctype>

namespace
{
std::string lower (std::string text)
{
    for (auto& c : text)
        c = (char) std::tolower ((unsigned char) c);
    return text;
}

// Empty unless a non-empty run of letters, digits, '+', '-' or '.' comes before the first colon;
// the scheme is returned in lower case, so "HTTPS:" and "https:" agree.
std::string schemeOf (const std::string& url)
{
    const auto colon = url.find (':');
    if (colon == std::string::npos || colon == 0)
        return {};
    for (std::size_t i = 0; i < colon; ++i)
    {
        const auto c = (unsigned char) url[i];
        if (! (std::isalnum (c) || c == '+' || c == '-' || c == '.'))
            return {};
    }
    return lower (url.substr (0, colon));
}
} // namespace

std::string PageAccessRule::originOf (const std::string& url)
{
    const auto scheme = schemeOf (url);
    if (scheme != "http" && scheme != "https")
        return {};

    const auto start = scheme.size() + 1;
    if (url.compare (start, 2, "//") != 0)
        return {};

    const auto authorityStart = start + 2;
    // A backslash ends the authority just as '/', '?' or '#' do; with none of them the authority
    // runs to the end of the URL.
    const auto authorityEnd = std::min (url.find_first_of ("/?#\\", authorityStart), url.size());
    auto authority = url.substr (authorityStart, authorityEnd - authorityStart);
    if (const auto at = authority.rfind ('@'); at != std::string::npos)
        authority = authority.substr (at + 1);

    std::string host = authority;
    std::string port;
    // A colon counts as the port separator only after any ']', so a bracketed IPv6 host such as
    // "[::1]" keeps its colons.
    const auto closing = authority.rfind (']');
    const auto colon = authority.rfind (':');
    if (colon != std::string::npos && (closing == std::string::npos || colon > closing))
    {
        host = authority.substr (0, colon);
        port = authority.substr (colon + 1);
    }

    if (host.empty())
        return {};
    for (const auto c : host)
        if (std::iscntrl ((unsigned char) c) || c == ' ' || c == '%' || c == '<' || c == '>' || c == '"')
            return {};
    for (const auto c : port)
        if (! std::isdigit ((unsigned char) c))
            return {};

    // Leading zeros and the default port name the same origin as the browser sees it.
    while (port.size() > 1 && port[0] == '0')
        port.erase (0, 1);
    // Only at most five digits reach stoi, so the conversion fits an int; "host:" leaves an empty
    // port, the same origin as no port.
    if (port.size() > 5 || (! port.empty() && std::stoi (port) > 65535))
        return {};
    if ((scheme == "http" && port == "80") || (scheme == "https" && port == "443"))
        port.clear();

    return scheme + "://" + lower (host) + (port.empty() ? "" : ":" + port);
}

bool PageAccessRule::isPluginRequest (const std::string& url)
{
    return url.rfind ("plugin://", 0) == 0;
}

bool PageAccessRule::isWebPage (const std::string& url)
{
    return ! originOf (url).empty();
}

PageAccessRule::PageAccessRule (const std::string& libraryOriginOrUrl)
    : library (originOf (libraryOriginOrUrl))
{
}

bool PageAccessRule::mayReachPlugin (const std::string& mainDocumentUrl, const std::string& askerOrigin) const
{
    // Both must reduce to the library origin; an empty library fails even though two empty origins
    // would compare equal to it.
    return ! library.empty() && originOf (mainDocumentUrl) == library && originOf (askerOrigin) == library;
}

bool PageAccessRule::isForeignDocument (const std::string& url) const
{
    const auto scheme = schemeOf (url);
    if (scheme == "about")
        return false;
    const auto inner = scheme == "blob" ? url.substr (5) : url;
    return library.empty() || originOf (inner) != library;
}

PageAccessRule::Navigation PageAccessRule::mainFrameNavigation (const std::string& url, bool userGesture) const
{
    if (! library.empty() && originOf (url) == library)
        return Navigation::allow;
    return userGesture && isWebPage (url) ? Navigation::openInBrowser : Navigation::refuse;
}

// Unlike mainFrameNavigation this never allows: even a library-origin URL only opens in the
// browser, and only after a click.
PageAccessRule::Navigation PageAccessRule::newWindow (const std::string& url, bool userGesture) const
{
    return userGesture && isWebPage (url) ? Navigation::openInBrowser : Navigation::refuse;
}

bool PageAccessRule::isAllowedInSubFrame (const std::string& url)
{
    const auto scheme = schemeOf (url);
    // Any http(s) URL loads, and so do about:, data: and blob: ones; other schemes such as plugin:
    // are refused.
    return isWebPage (url) || scheme == "about" || scheme == "data" || scheme == "blob";
}
