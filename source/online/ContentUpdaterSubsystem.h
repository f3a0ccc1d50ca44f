#pragma once

#include "content/MoodKitInfo.h"
#include "content/SampleKitInfo.h"
#include "foundation/LifetimeGuard.h"
#include "online/SessionManager.h"
#include "online/Subsystem.h"

#include <juce_core/juce_core.h>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace async
{
class Executor;
struct ErrorResult;
} // namespace async

class AudioPluginAudioProcessor;

// Notices installed sets and moods that the service has newer versions of, after every login
// (and at start with a stored login), and keeps that update pending for the whole process
// until an update run has applied it.
class ContentUpdaterSubsystem : public Subsystem,
                                public SessionManager::Listener
{
public:
    struct ContentUpdateInfo
    {
        juce::StringArray kitIds;
        juce::StringArray moodIds;
    };

    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void newContentAvailable (const ContentUpdateInfo& info) = 0;
        virtual void contentWasUpdated() = 0;
    };

    explicit ContentUpdaterSubsystem (AudioPluginAudioProcessor& processor);
    ~ContentUpdaterSubsystem() override;

    void loggedIn() override;
    void checkForUpdates();

    // Process-wide: any instance serves.
    static std::optional<ContentUpdateInfo> getContentUpdateInfo();
    static bool hasNewContent();
    static void sendNewContentAvailable (const ContentUpdateInfo& info);
    static void sendContentWasUpdated();
    static void addListener (Listener* listener);
    static void removeListener (Listener* listener);

    // The installed items of the service's version document that it has newer versions of,
    // in the document's order; malformed parts are skipped.
    static ContentUpdateInfo findOutdated (const juce::var& document,
                                           const std::vector<samplekit::SampleKitInfo>& kits,
                                           const std::vector<moodkit::MoodKitInfo>& moods);

private:
    void onVersionsFetched (const async::ErrorResult& error, juce::var&& document);

    AudioPluginAudioProcessor& processor;
    std::shared_ptr<async::Executor> checkExecutor;
    core::LifetimeGuard lifetime;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ContentUpdaterSubsystem)
};
