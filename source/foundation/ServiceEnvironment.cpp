#include "foundation/ServiceEnvironment.h"

#include "foundation/Preferences.h"
#include "foundation/SharedConstants.h"

#include <mutex>

namespace
{
std::mutex urlsMutex;
bool urlsReady = false;
EnvironmentUrls cachedUrls;

// Bounds the probe: without it curl waits up to 300 s to connect, and the internet check
// runs the probe on the message thread, which it must not hold up for long. Curl counts
// whole seconds; the same bound also ends a connection that stalls before its headers.
constexpr int reachabilityTimeoutMs = 3000;

EnvironmentUrls readSettingsAndCompute()
{
    juce::String env, customUrl, customUrlApi;

    if (auto* settings = Preferences::getInstance()->getUserSettings())
    {
        env = settings->getValue (SettingsKeys::env, SettingsKeys::envDefault);
        customUrl = settings->getValue (SettingsKeys::customUrl, SettingsKeys::customUrlDefault);
        customUrlApi = settings->getValue (SettingsKeys::customUrlApi, SettingsKeys::customUrlApiDefault);
    }

    return computeEnvironmentUrls (env, customUrl, customUrlApi);
}

EnvironmentUrls currentUrls()
{
    std::lock_guard<std::mutex> lock (urlsMutex);
    if (! urlsReady)
    {
        cachedUrls = readSettingsAndCompute();
        urlsReady = true;
    }
    return cachedUrls;
}
} // namespace

EnvironmentUrls computeEnvironmentUrls (const juce::String& env, const juce::String& customUrl,
                                        const juce::String& customUrlApi)
{
    // Exact comparison: "Dev" is production.
    juce::String knownEnv;
    for (const auto& name : EnvironmentNames)
        if (env == name)
            knownEnv = name;

    const auto suffix = knownEnv.isEmpty() ? juce::String() : "-" + knownEnv;

    EnvironmentUrls urls;
    urls.webBaseUrl = customUrl.isNotEmpty()
                          ? customUrl
                          : ServiceUrlPieces::webHostPrefix + suffix + ServiceUrlPieces::serviceDomain;
    urls.apiBaseUrl = customUrlApi.isNotEmpty()
                          ? customUrlApi
                          : ServiceUrlPieces::apiHostPrefix + suffix + ServiceUrlPieces::serviceDomain
                                + ServiceUrlPieces::apiPath;
    urls.artworksDirectory = getUserApplicationSupportFolder()
                                 .getChildFile ("Resources")
                                 .getChildFile ("Artworks")
                                 .getFullPathName();
    return urls;
}

void initEnvironmentUrls()
{
    std::lock_guard<std::mutex> lock (urlsMutex);
    cachedUrls = readSettingsAndCompute();
    urlsReady = true;
}

void resetEnvironmentUrlsForTesting()
{
    std::lock_guard<std::mutex> lock (urlsMutex);
    urlsReady = false;
    cachedUrls = {};
}

juce::String getWebBaseUrl() { return currentUrls().webBaseUrl; }
juce::String getApiBaseUrl() { return currentUrls().apiBaseUrl; }
juce::String getArtworksDirectory() { return currentUrls().artworksDirectory; }

bool isWebBaseReachable()
{
    const juce::URL url (getWebBaseUrl());
    const auto options = juce::URL::InputStreamOptions (juce::URL::ParameterHandling::inAddress)
                             .withConnectionTimeoutMs (reachabilityTimeoutMs)
                             .withNumRedirectsToFollow (5);

    // Any status counts; only a failed connection (or redirect) does not. The stream is closed unread.
    return url.createInputStream (options) != nullptr;
}
