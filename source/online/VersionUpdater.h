#pragma once

#include "foundation/LifetimeGuard.h"

#include <juce_core/juce_core.h>
#include <mutex>
#include <optional>
#include <tuple>

// Looks for a newer published version of the plug-in: reads the version file at once and then
// every five minutes on its own thread, and announces a newer version on the message thread.
// One per open editor; its owner starts it and stops it (within a second) when it closes.
class VersionUpdater : public juce::Thread
{
public:
    struct Version
    {
        int major = 0;
        int minor = 0;
        int patch = 0;

        bool operator< (const Version& other) const
        {
            return std::tie (major, minor, patch) < std::tie (other.major, other.minor, other.patch);
        }
        bool operator== (const Version& other) const
        {
            return std::tie (major, minor, patch) == std::tie (other.major, other.minor, other.patch);
        }
    };

    struct VersionInfo
    {
        Version version;
        juce::String url;
        juce::String releaseNotesUrl;
        bool belowMinimum = false;
    };

    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void newVersionAvailable (const VersionInfo& info) = 0;
    };

    static constexpr int pollIntervalMs = 300000;
    static inline const juce::String builtInVersion { "1.19.10" };

    explicit VersionUpdater (const juce::String& versionFileUrl);
    ~VersionUpdater() override;

    void run() override;

    std::optional<VersionInfo> getVersionInfo() const;
    bool isNewVersionAvailable() const;

    void addListener (Listener* listener);
    void removeListener (Listener* listener);

    // "major.minor.patch"; anything but exactly three pieces gives 0.0.0.
    static Version parseVersion (const juce::String& text);

    // The newer version a version file announces for this platform, if any.
    static std::optional<VersionInfo> readVersionFile (const juce::String& text);

private:
    void poll();
    // Reads the whole file; gives up as soon as the thread is asked to exit.
    juce::String fetchText();
    void sendNewVersionAvailable (const VersionInfo& info);

    std::optional<VersionInfo> versionInfo;
    mutable std::mutex lock;
    const juce::String url;
    juce::Array<Listener*> listeners;
    core::LifetimeGuard lifetime;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VersionUpdater)
};
