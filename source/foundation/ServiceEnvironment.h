#pragma once

#include <juce_core/juce_core.h>

// The service environment (production, "dev", "demo" or "partner") and the base URLs it gives,
// chosen once per process from the settings "env", "customUrl" and "customUrlApi".
// Every function may be called on any thread; the first use computes the values exactly once
// and a thread asking meanwhile waits for them.

// Base of every web page address, without a trailing "/".
juce::String getWebBaseUrl();

// Base of every content API request, without a trailing "/".
juce::String getApiBaseUrl();

// Full path of the folder of the artwork cache files.
juce::String getArtworksDirectory();

// Reads the three settings and replaces the cached values.
void initEnvironmentUrls();

// Whether the web page service answers at all (any HTTP status counts). Blocks for one
// connection attempt.
bool isWebBaseReachable();

struct EnvironmentUrls
{
    juce::String webBaseUrl;
    juce::String apiBaseUrl;
    juce::String artworksDirectory;

    bool operator== (const EnvironmentUrls& other) const
    {
        return webBaseUrl == other.webBaseUrl && apiBaseUrl == other.apiBaseUrl
            && artworksDirectory == other.artworksDirectory;
    }
};

// The values for the given settings, without touching the cache.
EnvironmentUrls computeEnvironmentUrls (const juce::String& env, const juce::String& customUrl,
                                        const juce::String& customUrlApi);

// Forgets the cached values so the next use computes them again. For tests only: the
// values are otherwise fixed for the life of the process.
void resetEnvironmentUrlsForTesting();
