/*
 * Declares the demo player using forward declarations only, so including it brings in no task or
 * processor headers. Each fetch's completion gets an ExecutorCell, a shared cell filled with a
 * weak reference to that fetch's executor once it runs. Comparing that cell with fetchExecutor is
 * how a completion learns whether it is still current.
 */
#pragma once

#include "foundation/LifetimeGuard.h"
#include "online/Subsystem.h"
#include "online/Transport.h"

#include <juce_core/juce_core.h>
#include <memory>
#include <optional>

namespace async
{
class Executor;
struct ErrorResult;
} // namespace async

namespace FetchKitDemo
{
struct Result;
}

class AudioPluginAudioProcessor;

// Plays a set's demo on the page's request: fetches it, loads it into the processor's
// Transport and reports each step per set as a state string. Message thread only.
class KitDemoSubsystem : public Subsystem,
                         public Transport::Listener
{
public:
    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void kitDemoStateChanged (const juce::String& kitId, const juce::String& state) = 0;
    };

    explicit KitDemoSubsystem (AudioPluginAudioProcessor& processor);
    ~KitDemoSubsystem() override;

    void playKitDemo (const juce::String& kitId);
    // Reports any set that is not loaded as stopped, and cancels its fetch if it is the pending
    // one.
    void stopKitDemo (const juce::String& kitId);
    void stopTransport();

    void addListener (Listener* listener);
    void removeListener (Listener* listener);

    void transportStateChanged (const juce::String& id, Transport::State oldState, Transport::State newState) override;

private:
    using ExecutorCell = std::shared_ptr<std::weak_ptr<async::Executor>>;

    void handleDemoStopped (const juce::String& id);
    void onDemoFetched (const juce::String& kitId, const ExecutorCell& own, const async::ErrorResult& error, FetchKitDemo::Result&& result);
    void sendKitDemoStateChanged (const juce::String& kitId, const juce::String& state);

    // Set in playKitDemo. Cleared on Playing, on failure and when a fetch is cancelled by a stop.
    std::optional<juce::String> pendingKitId;
    // The only owner of the running fetch, so replacing or resetting it drops that fetch.
    std::shared_ptr<async::Executor> fetchExecutor;
    AudioPluginAudioProcessor& processor;
    juce::Array<Listener*> listeners;
    core::LifetimeGuard lifetime;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KitDemoSubsystem)
};
