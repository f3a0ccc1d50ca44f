#include "webview/PageRequestRouter.h"

#include "foundation/Utf8Text.h"

const juce::String& PageRequestRouter::scheme()
{
    static const juce::String text { "plugin://" };
    return text;
}

const juce::StringArray& PageRequestRouter::routes()
{
    // This order is the Route enum's and the handler array's, since route() turns the matched
    // index into a Route with static_cast.
    static const juce::StringArray table {
        "api/v1/tessivane/authenticate/",
        "api/v1/tessivane/logout/",
        "api/v1/tessivane/browse/",
        "api/v1/tessivane/theme/",
        "api/v1/tessivane/kit/demo/play/",
        "api/v1/tessivane/kit/demo/stop/",
        "api/v1/tessivane/kit/download/",
        "api/v1/tessivane/kit/load/",
        "api/v1/tessivane/kits",
        "api/v1/tessivane/mood/download/",
        "api/v1/tessivane/mood/download/stop/",
    };
    return table;
}

juce::String PageRequestRouter::decode (const juce::String& text, bool& ok)
{
    const auto utf8 = text.toStdString();
    std::string bytes;
    bytes.reserve (utf8.size());

    for (size_t i = 0; i < utf8.size(); ++i)
    {
        const char c = utf8[i];
        if (c == '+')
        {
            bytes.push_back (' ');
            continue;
        }
        // "%41" becomes byte 0x41 and "a+b" becomes "a b"; a malformed escape such as "%G1", or a
        // "%4" at the very end, is kept literally.
        if (c == '%' && i + 2 < utf8.size())
        {
            const int high = juce::CharacterFunctions::getHexDigitValue ((juce::juce_wchar) (unsigned char) utf8[i + 1]);
            const int low = juce::CharacterFunctions::getHexDigitValue ((juce::juce_wchar) (unsigned char) utf8[i + 2]);
            if (high >= 0 && low >= 0)
            {
                // A multibyte escape such as "%C3%A9" yields two separate bytes; whether they form
                // valid UTF-8 is checked only once all bytes are joined.
                bytes.push_back (static_cast<char> ((high << 4) | low));
                i += 2;
                continue;
            }
        }
        bytes.push_back (c);
    }

    // A decoded NUL would cut the text short without notice: refused with the invalid bytes.
    juce::String decoded;
    ok = Utf8Text::toString (bytes.data(), bytes.size(), decoded);
    return decoded;
}

PageRequestRouter::Decision PageRequestRouter::route (const juce::String& url)
{
    Decision decision;

    // Case-sensitive, as the page writes it: "PLUGIN://" is an ordinary URL.
    if (! url.startsWith (scheme()))
    {
        decision.kind = Kind::external;
        return decision;
    }

    // Measured in UTF-8 bytes of the whole URL, scheme included, before any decoding.
    if (url.getNumBytesAsUTF8() > (size_t) maxRequestBytes)
    {
        decision.kind = Kind::refused;
        decision.reason = "Request larger than " + juce::String (maxRequestBytes) + " bytes";
        return decision;
    }

    bool ok = false;
    const auto request = decode (url.substring (scheme().length()), ok);
    if (! ok)
    {
        decision.kind = Kind::refused;
        decision.reason = "Request is not valid UTF-8";
        return decision;
    }

    int best = -1;
    // The longest prefix wins: "api/v1/tessivane/mood/download/stop/x" matches both mood routes
    // and picks the stop route with remainder "x".
    for (int i = 0; i < routes().size(); ++i)
        if (request.startsWith (routes()[i]) && (best < 0 || routes()[i].length() > routes()[best].length()))
            best = i;

    if (best < 0)
    {
        decision.kind = Kind::unknown;
        return decision;
    }

    decision.kind = Kind::request;
    decision.route = static_cast<Route> (best);
    // The remainder may be empty, e.g. for a bare logout route, and for "kits", which has no
    // trailing slash, it is whatever follows.
    decision.remainder = request.substring (routes()[best].length());
    return decision;
}
