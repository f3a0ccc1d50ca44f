/*
 * Polls a JSON version file over HTTP on its own thread, at once on start and then every
 * pollIntervalMs. When the entry for this platform names a version newer than builtInVersion, it
 * stores that entry under a mutex for readers on any thread. It then announces the entry to
 * listeners on the message thread. The download runs through libcurl's multi interface in 50 ms
 * slices, so a stop request ends it quickly. Announcements carry a lifetime token, so any that are
 * still queued are dropped once the object is destroyed.
 */
#include "online/VersionUpdater.h"

#include "foundation/Context.h"
#include "foundation/JsonText.h"
#include "foundation/SharedConstants.h"

#include <curl/curl.h>
#include <cstdlib>
#include <string>

namespace
{
// appendBody stops accepting data past this size.
constexpr size_t maxVersionFileBytes = 1024 * 1024;
constexpr int connectTimeoutMs = 10000;
constexpr int pollSliceMs = 50;

size_t appendBody (char* data, size_t size, size_t count, void* userData)
{
    auto& body = *static_cast<std::string*> (userData);
    const auto bytes = size * count;
    // Returning fewer bytes than offered makes libcurl abort with a write error, so the fetch ends
    // incomplete and yields no text.
    if (body.size() + bytes > maxVersionFileBytes)
        return 0; // far larger than any version file: give up
    body.append (data, bytes);
    return bytes;
}
} // namespace

VersionUpdater::VersionUpdater (const juce::String& versionFileUrl)
    : juce::Thread ("Version Updater"), url (versionFileUrl)
{
}

VersionUpdater::~VersionUpdater()
{
    // Announcements still queued must not reach this object or its listeners.
    lifetime.invalidate();
    // The token is invalidated before the thread is stopped; stopThread waits up to 1000 ms for
    // run() to return.
    stopThread (1000);
}

void VersionUpdater::run()
{
    while (! threadShouldExit())
    {
        poll();

        // Waits in short slices, so a stop request ends the wait at once.
        for (int waited = 0; waited < pollIntervalMs && ! threadShouldExit(); waited += pollSliceMs)
            wait (pollSliceMs);
    }
}

void VersionUpdater::poll()
{
    const auto text = fetchText();
    // Empty text covers both a failed fetch and an empty body; a stop request discards whatever
    // arrived.
    if (text.isEmpty() || threadShouldExit())
        return;

    if (auto info = readVersionFile (text))
    {
        const std::lock_guard<std::mutex> guard (lock);
        versionInfo = *info;
        // Sent on every poll that finds a newer version, so listeners may hear of the same version
        // more than once.
        sendNewVersionAvailable (*info);
    }
}

juce::String VersionUpdater::fetchText()
{
    // libcurl's multi interface, polled in short slices: unlike a blocking stream read it can be
    // left at any moment, so stopping never has to kill the thread inside the HTTP stack.
    std::string body;
    auto* easy = curl_easy_init();
    auto* multi = curl_multi_init();
    // Both handles are needed; if only one was made, it is freed before giving up.
    if (easy == nullptr || multi == nullptr)
    {
        if (easy != nullptr)
            curl_easy_cleanup (easy);
        if (multi != nullptr)
            curl_multi_cleanup (multi);
        return {};
    }

    curl_easy_setopt (easy, CURLOPT_URL, url.toRawUTF8());
    curl_easy_setopt (easy, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt (easy, CURLOPT_MAXREDIRS, 5L);
    curl_easy_setopt (easy, CURLOPT_NOSIGNAL, 1L);
    // Only connecting is time-limited; the transfer itself is ended by a stop request or by the
    // size cap.
    curl_easy_setopt (easy, CURLOPT_CONNECTTIMEOUT_MS, (long) connectTimeoutMs);
    curl_easy_setopt (easy, CURLOPT_WRITEFUNCTION, appendBody);
    curl_easy_setopt (easy, CURLOPT_WRITEDATA, &body);
    curl_multi_add_handle (multi, easy);

    bool complete = false;
    for (;;)
    {
        int running = 0;
        if (curl_multi_perform (multi, &running) != CURLM_OK)
            break;
        if (running == 0)
        {
            int queued = 0;
            // With a single easy handle, the first message is its outcome; success needs both DONE
            // and CURLE_OK.
            if (auto* message = curl_multi_info_read (multi, &queued))
                complete = message->msg == CURLMSG_DONE && message->data.result == CURLE_OK;
            break;
        }
        if (threadShouldExit())
            break;
        // Blocks at most 50 ms for socket activity, so the stop check runs at least that often.
        curl_multi_wait (multi, nullptr, 0, pollSliceMs, nullptr);
    }

    // The easy handle is detached from the multi handle before either is cleaned up.
    curl_multi_remove_handle (multi, easy);
    curl_easy_cleanup (easy);
    curl_multi_cleanup (multi);
    juce::String text;
    // Only a complete body is decoded; a partial one is dropped.
    if (complete)
        JsonText::textFromUtf8 (body.data(), body.size(), text);
    return text;
}

// Needs exactly three dot-separated pieces, otherwise a default Version. atoi reads each piece, so
// "1.10.2" gives 1, 10, 2, while "1.2" gives the default.
VersionUpdater::Version VersionUpdater::parseVersion (const juce::String& text)
{
    juce::StringArray pieces;
    pieces.addTokens (text, ".", "");
    if (pieces.size() != 3)
        return {};
    return { std::atoi (pieces[0].toRawUTF8()), std::atoi (pieces[1].toRawUTF8()), std::atoi (pieces[2].toRawUTF8()) };
}

std::optional<VersionUpdater::VersionInfo> VersionUpdater::readVersionFile (const juce::String& text)
{
    const auto document = JsonText::parse (text);
    auto* root = document.getDynamicObject();
    if (root == nullptr || ! root->hasProperty (PageConstants::platformKey))
        return std::nullopt;

    auto* platform = root->getProperty (PageConstants::platformKey).getDynamicObject();
    if (platform == nullptr || ! platform->hasProperty ("version") || ! platform->hasProperty ("url"))
        return std::nullopt;

    const auto builtIn = parseVersion (builtInVersion);
    VersionInfo info;
    info.version = parseVersion (platform->getProperty ("version").toString());
    // Only a strictly newer version is kept; an equal or older one leaves nothing to announce.
    if (! (builtIn < info.version))
        return std::nullopt;

    info.url = platform->getProperty ("url").toString();
    if (info.url.isEmpty())
        return std::nullopt;

    if (platform->hasProperty ("minimumSupportedVersion"))
        info.belowMinimum = builtIn < parseVersion (platform->getProperty ("minimumSupportedVersion").toString());

    if (platform->hasProperty ("releaseNotesUrl"))
        info.releaseNotesUrl = platform->getProperty ("releaseNotesUrl").toString();
    return info;
}

std::optional<VersionUpdater::VersionInfo> VersionUpdater::getVersionInfo() const
{
    const std::lock_guard<std::mutex> guard (lock);
    return versionInfo;
}

bool VersionUpdater::isNewVersionAvailable() const
{
    const std::lock_guard<std::mutex> guard (lock);
    return versionInfo.has_value();
}

void VersionUpdater::addListener (Listener* listener)
{
    if (listener != nullptr)
        listeners.addIfNotAlreadyThere (listener);
}

void VersionUpdater::removeListener (Listener* listener)
{
    listeners.removeFirstMatchingValue (listener);
}

void VersionUpdater::sendNewVersionAvailable (const VersionInfo& info)
{
    // The info is captured by value and the token with it, so the call runs safely after poll()
    // has returned; if the object has since been destroyed, the token is dead and nothing is
    // called.
    async::Context::callAsync ([this, token = lifetime.token(), info]
    {
        token.ifAlive ([&]
        {
            // Newest first; the index is clamped after each call so a listener that unregisters
            // while being told never causes a read past the end.
            for (int i = listeners.size(); --i >= 0;)
            {
                listeners.getUnchecked (i)->newVersionAvailable (info);
                i = std::min (i, listeners.size());
            }
        });
    });
}
