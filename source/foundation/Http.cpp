/*
 * Builds each content-service request from the API base URL plus path pieces and hands it to the
 * shared get and download helpers. Unsafe ids are refused with an UnsafeId error before any
 * connection is made. makeRequest attaches the session token. downloadWithAuth attaches it only
 * when originOf reads the target URL and the API base as the same scheme, host and port.
 */
#include "foundation/Http.h"

#include "content/ContentId.h"
#include "foundation/ServiceEnvironment.h"
#include "foundation/SharedConstants.h"
#include "online/SessionManager.h"

namespace http
{
namespace
{
    Request makeRequest (bool withToken = true)
    {
        Request request;
        if (withToken)
            request.headers.set ("Authorization", "Bearer " + SessionManager::getInstance().getToken());
        return request;
    }

    Request makeApiRequest()
    {
        auto request = makeRequest();
        request.url = juce::URL (getApiBaseUrl());
        return request;
    }

    template <typename T>
    Response<T> refused()
    {
        Response<T> response;
        response.error = make_error_code (ErrorCode::UnsafeId);
        return response;
    }

    template <typename T>
    DownloadResult<T> refusedDownload()
    {
        DownloadResult<T> result;
        result.error = make_error_code (ErrorCode::UnsafeId);
        // The future is made ready with false at once, so a caller waiting on it as on a real
        // download returns immediately and sees a failure; download stays null.
        std::promise<bool> promise;
        result.finished = promise.get_future();
        promise.set_value (false);
        return result;
    }

    Response<juce::var> getApiJson (const juce::String& subPath)
    {
        return getJson (makeApiRequest(), subPath, "GET");
    }

    Response<juce::String> getApiText (const juce::String& subPath)
    {
        return getText (makeApiRequest(), subPath, "GET");
    }

    DownloadResult<juce::File> downloadFromApi (const juce::String& collection, const juce::String& id, ProgressCallback progress)
    {
        if (! isSafePathId (id))
            return refusedDownload<juce::File>();

        // Joined as plain text: a base ending in "/" gives a doubled "/" here.
        auto request = makeRequest();
        request.url = juce::URL (getApiBaseUrl() + collection + "/" + id + ServiceUrlPieces::download);
        return downloadToTempFile (request, std::move (progress));
    }

    int defaultPort (const juce::String& scheme)
    {
        // Used only when the authority gives no port: any scheme other than http and https yields
        // -1, which makes the origin invalid.
        return scheme.equalsIgnoreCase ("https") ? 443 : (scheme.equalsIgnoreCase ("http") ? 80 : -1);
    }

    struct Origin
    {
        juce::String scheme, host;
        int port = -1;
        bool valid = false;
    };

    // A strict reading of "scheme://host[:port]": anything unusual in the authority (user
    // info, back-slashes, a bad port) makes the origin invalid, so no token is sent there.
    Origin originOf (const juce::String& text)
    {
        Origin origin;
        const auto schemeEnd = text.indexOf ("://");
        if (schemeEnd <= 0)
            return origin;

        origin.scheme = text.substring (0, schemeEnd).toLowerCase();
        auto rest = text.substring (schemeEnd + 3);
        const auto end = rest.indexOfAnyOf ("/?#");
        const auto authority = end < 0 ? rest : rest.substring (0, end);
        if (authority.isEmpty() || authority.containsAnyOf ("@\\ %"))
            return origin;

        auto host = authority;
        juce::String portText;
        if (authority.startsWithChar ('['))
        {
            const auto close = authority.indexOfChar (']');
            if (close < 0)
                return origin;
            // A bracketed IPv6 host keeps its brackets, and only a colon may follow them:
            // "[::1]:8080" gives host "[::1]" and port 8080, while "[::1]x" is invalid.
            host = authority.substring (0, close + 1);
            const auto after = authority.substring (close + 1);
            if (after.isNotEmpty())
            {
                if (! after.startsWithChar (':'))
                    return origin;
                portText = after.substring (1);
            }
        }
        else if (authority.containsChar (':'))
        {
            // Without brackets the first colon splits host and port, so an unbracketed IPv6
            // address leaves port text containing colons, which the digit check rejects.
            host = authority.upToFirstOccurrenceOf (":", false, false);
            portText = authority.fromFirstOccurrenceOf (":", false, false);
        }

        if (portText.isNotEmpty())
        {
            // At most five digits keeps getIntValue in range; "99999" passes here and is then
            // rejected by the upper bound below, and "0" by the lower.
            if (! portText.containsOnly ("0123456789") || portText.length() > 5)
                return origin;
            origin.port = portText.getIntValue();
        }
        else
        {
            origin.port = defaultPort (origin.scheme);
        }

        origin.host = host.toLowerCase();
        origin.valid = origin.host.isNotEmpty() && origin.port > 0 && origin.port < 65536;
        return origin;
    }
} // namespace

bool isSafePathId (const juce::String& id)
{
    // Both checks must pass: the content id rule first, then the character set below.
    if (! content::ContentId::isSafe (id.toStdString()))
        return false;

    // Characters outside the unreserved set would start a query or fragment, escape, or
    // otherwise change which resource the path names.
    return id.containsOnly ("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789-._~");
}

bool isApiOrigin (const juce::String& url)
{
    const auto target = originOf (url);
    const auto api = originOf (getApiBaseUrl());
    // When the API base itself cannot be read as an origin, no URL matches and no token is sent.
    return target.valid && api.valid
        && target.scheme == api.scheme && target.host == api.host && target.port == api.port;
}

Response<juce::var> fetchKit (const juce::String& kitId)
{
    // Every fetch and download taking an id checks it first; fetchContentVersions takes none and
    // always sends.
    if (! isSafePathId (kitId))
        return refused<juce::var>();
    return getApiJson (ServiceUrlPieces::kits + "/" + kitId);
}

Response<juce::String> fetchKitMetadata (const juce::String& kitId)
{
    if (! isSafePathId (kitId))
        return refused<juce::String>();
    return getApiText (ServiceUrlPieces::kits + "/" + kitId + ServiceUrlPieces::plugin);
}

Response<juce::var> fetchMoodKits (const juce::String& moodId)
{
    if (! isSafePathId (moodId))
        return refused<juce::var>();
    return getApiJson (ServiceUrlPieces::moods + "/" + moodId + ServiceUrlPieces::kits);
}

Response<juce::String> fetchMoodMetadata (const juce::String& moodId)
{
    if (! isSafePathId (moodId))
        return refused<juce::String>();
    return getApiText (ServiceUrlPieces::moods + "/" + moodId + ServiceUrlPieces::plugin);
}

Response<juce::var> fetchContentVersions()
{
    return getApiJson (ServiceUrlPieces::plugin + ServiceUrlPieces::versions);
}

Response<juce::var> fetchKitArtwork (const juce::String& kitId)
{
    if (! isSafePathId (kitId))
        return refused<juce::var>();
    return getApiJson (ServiceUrlPieces::kits + "/" + kitId + ServiceUrlPieces::artwork);
}

DownloadResult<juce::File> downloadKit (const juce::String& kitId, ProgressCallback progress)
{
    // Shares downloadFromApi with downloadMood; only the collection piece differs.
    return downloadFromApi (ServiceUrlPieces::kits, kitId, std::move (progress));
}

DownloadResult<juce::File> downloadMood (const juce::String& moodId, ProgressCallback progress)
{
    return downloadFromApi (ServiceUrlPieces::moods, moodId, std::move (progress));
}

DownloadResult<juce::MemoryBlock> downloadWithAuth (const juce::String& url)
{
    // isApiOrigin decides only whether the Authorization header is present; the request goes to
    // the given URL either way.
    auto request = makeRequest (isApiOrigin (url));
    // Taken as it stands, so its query string is sent unchanged.
    request.url = juce::URL::createWithoutParsing (url);
    // No progress callback is passed, and downloadToMemory's size limit applies.
    return downloadToMemory (request, {});
}
} // namespace http
