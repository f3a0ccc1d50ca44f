#pragma once

#include "content/SampleKitInfo.h"
#include "content/SampleKitListener.h"
#include "foundation/LifetimeGuard.h"
#include "online/Subsystem.h"

#include <juce_core/juce_core.h>
#include <juce_events/juce_events.h>
#include <functional>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

namespace async
{
class Executor;
struct ErrorResult;
} // namespace async

class AudioPluginAudioProcessor;

// Turns the page's download requests into chains of background tasks: a set's mood is
// downloaded first when it is missing, and every step is announced to the listeners.
// Everything here runs on the message thread; the work runs on the processor's task context.
class KitDownloadSubsystem : public Subsystem,
                             public samplekit::Listener
{
public:
    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void kitDownloadStarted (const juce::String& kitId) = 0;
        virtual void kitDownloadProgress (const juce::String& kitId, long long current, long long total) = 0;
        virtual void kitDownloadStopped (const juce::String& kitId) = 0;
        virtual void kitDownloadCompleted (const juce::String& kitId) = 0;
        virtual void kitDownloadFailed (const juce::String& kitId, const juce::String& errorMessage) = 0;
        virtual void kitStatesPackaged (juce::Array<juce::var> states) = 0;
        virtual void moodDownloadStarted (const juce::String& moodId) = 0;
        virtual void moodDownloadStopped (const juce::String& moodId) = 0;
        virtual void moodDownloadCompleted (const juce::String& moodId) = 0;
        virtual void moodDownloadFailed (const juce::String& moodId, const juce::String& errorMessage) = 0;
    };

    using AlertFunction = std::function<void (const juce::String& title, const juce::String& message, const juce::String& buttonText)>;

    explicit KitDownloadSubsystem (AudioPluginAudioProcessor& processor);
    ~KitDownloadSubsystem() override;

    void downloadKit (const juce::String& kitId);
    void downloadAllKits (const juce::String& moodId);
    void cancelDownloadAllKits (const juce::String& moodId);
    void sendKitStates (std::optional<std::vector<samplekit::SampleKitInfo>> kits);

    void addListener (Listener* listener);
    void removeListener (Listener* listener);

    // The alert shown when a mood's set list cannot be fetched; the editor's modal alert by default.
    void setAlertFunction (AlertFunction function);

    void sampleKitsScanned (const std::vector<samplekit::SampleKitInfo>& kits) override;

private:
    using ExecutorPtr = std::shared_ptr<async::Executor>;
    using ExecutorMap = std::unordered_map<juce::String, ExecutorPtr>;

    struct MoodDownload
    {
        ExecutorPtr executor;
        juce::StringArray queue;
    };

    // Filled with the executor right after its task was started; a completion compares it
    // with the map entry so that it removes only its own work, never a newer request's.
    using ExecutorCell = std::shared_ptr<std::weak_ptr<async::Executor>>;

    void downloadMood (const juce::String& moodId, const juce::StringArray& kitIds);
    void downloadKitInternal (const juce::String& kitId);

    static bool holds (const ExecutorPtr& entry, const ExecutorCell& own);
    static void removeOwn (ExecutorMap& map, const juce::String& id, const ExecutorCell& own);

    void onKitMoodIdFetched (const juce::String& kitId, const ExecutorCell& own, const async::ErrorResult& result, juce::String&& moodId);
    void onMoodKitsFetched (const juce::String& moodId, const ExecutorCell& own, const async::ErrorResult& result, juce::StringArray&& kitIds);
    void onStopRequestKitsFetched (const juce::String& moodId, const ExecutorCell& own, const async::ErrorResult& result, juce::StringArray&& kitIds);
    void onMoodDownloaded (const juce::String& moodId, const ExecutorCell& own, const async::ErrorResult& result);
    void onKitDownloaded (const juce::String& kitId, const ExecutorCell& own, const async::ErrorResult& result);

    void sendKitDownloadStarted (const juce::String& kitId);
    void sendKitDownloadProgress (const juce::String& kitId, long long current, long long total);
    void sendKitDownloadStopped (const juce::String& kitId);
    void sendKitDownloadCompleted (const juce::String& kitId);
    void sendKitDownloadFailed (const juce::String& kitId, const juce::String& errorMessage);
    void sendKitStatesPackaged (const juce::Array<juce::var>& states);
    void sendMoodDownloadStarted (const juce::String& moodId);
    void sendMoodDownloadStopped (const juce::String& moodId);
    void sendMoodDownloadCompleted (const juce::String& moodId);
    void sendMoodDownloadFailed (const juce::String& moodId, const juce::String& errorMessage);

    // Posts one notification; it walks the listeners newest first when delivered, and is
    // dropped when the subsystem is gone by then.
    void post (std::function<void (Listener&)> notification);
    static void postTo (core::LifetimeGuard::Token token, KitDownloadSubsystem* self,
                        std::function<void (Listener&)> notification);

    // Wraps a completion so that it is dropped once the subsystem is gone.
    template <typename Fn>
    auto guarded (Fn&& fn);

    ExecutorMap kitDownloads;
    ExecutorMap kitMoodIdFetches;
    ExecutorMap moodKitFetches;
    std::unordered_map<juce::String, MoodDownload> moodDownloads;
    AudioPluginAudioProcessor& processor;
    juce::Array<Listener*> listeners;
    AlertFunction showAlert;
    core::LifetimeGuard lifetime;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KitDownloadSubsystem)
};
