/*
 * Fetches a set's demo when the page asks, loads the decoded audio into the processor's Transport
 * and reports states per set: "buffering", "playing", "stopped", "buffering-cancelled" and
 * "failed". pendingKitId names the set whose fetch is under way, and fetchExecutor keeps that
 * fetch alive. Each completion carries a cell holding its own executor, so onDemoFetched can tell
 * the current fetch from one that has been overtaken. Transport changes to Playing and Stopped
 * become states, and every state goes out later on the message thread behind the lifetime token.
 */
#include "online/KitDemoSubsystem.h"

#include "foundation/Executor.h"
#include "foundation/Task.h"
#include "online/FetchKitDemoTask.h"
#include "processor/AudioPluginAudioProcessor.h"

KitDemoSubsystem::KitDemoSubsystem (AudioPluginAudioProcessor& p) : processor (p)
{
    processor.getTransport().addListener (this);
}

KitDemoSubsystem::~KitDemoSubsystem()
{
    // Invalidated first, so that completions and states still queued do nothing. Resetting the
    // executor then drops the running fetch.
    lifetime.invalidate();
    processor.getTransport().removeListener (this);
    fetchExecutor.reset();
    pendingKitId.reset();
}

void KitDemoSubsystem::addListener (Listener* listener)
{
    if (listener != nullptr)
        listeners.addIfNotAlreadyThere (listener);
}

void KitDemoSubsystem::removeListener (Listener* listener)
{
    listeners.removeFirstMatchingValue (listener);
}

void KitDemoSubsystem::playKitDemo (const juce::String& kitId)
{
    auto& transport = processor.getTransport();

    // Pressing play again while this set's demo is on its way changes nothing.
    if (pendingKitId == kitId)
        return;

    // Replays the set that is already loaded without a fetch. While another set's fetch is
    // pending, pressing play for the loaded set does nothing.
    if (kitId == transport.getId())
    {
        if (! pendingKitId.has_value())
            transport.play();
        return;
    }

    if (transport.hasSource())
        transport.stop();

    // The cell is filled only after runFirst returns the executor. It is shared so that the
    // completion sees the value written afterwards.
    auto own = std::make_shared<std::weak_ptr<async::Executor>>();
    auto task = std::make_shared<FetchKitDemo::Task> (
        &processor.taskContext, kitId,
        async::whileAlive (lifetime, [this, kitId, own] (const async::ErrorResult& error, FetchKitDemo::Result&& result)
                           { onDemoFetched (kitId, own, error, std::move (result)); }));

    auto executor = processor.taskContext.runFirst (task);
    *own = executor;
    fetchExecutor = std::move (executor); // dropping the previous one cancels its fetch

    pendingKitId = kitId;
    sendKitDemoStateChanged (kitId, "buffering");
}

void KitDemoSubsystem::stopKitDemo (const juce::String& kitId)
{
    auto& transport = processor.getTransport();
    // A set that is not loaded has no playback to stop, so it is reported as stopped at once. The
    // loaded set is stopped through the transport instead.
    if (kitId != transport.getId())
        handleDemoStopped (kitId);
    else
        transport.stop();
}

void KitDemoSubsystem::stopTransport()
{
    auto& transport = processor.getTransport();
    if (transport.hasSource())
        transport.stop();
}

void KitDemoSubsystem::transportStateChanged (const juce::String& id, Transport::State, Transport::State newState)
{
    // States other than Stopped and Playing are ignored.
    if (newState == Transport::State::Stopped)
    {
        handleDemoStopped (id);
    }
    else if (newState == Transport::State::Playing)
    {
        // Once playback begins, no set is pending any more.
        pendingKitId.reset();
        sendKitDemoStateChanged (id, "playing");
    }
}

void KitDemoSubsystem::handleDemoStopped (const juce::String& id)
{
    // Only the pending set has a fetch to cancel. "stopped" is sent for any id, even one that
    // never played.
    if (pendingKitId == id)
    {
        if (fetchExecutor != nullptr)
        {
            pendingKitId.reset();
            sendKitDemoStateChanged (id, "buffering-cancelled");
        }
        fetchExecutor.reset();
    }
    sendKitDemoStateChanged (id, "stopped");
}

void KitDemoSubsystem::onDemoFetched (const juce::String& kitId, const ExecutorCell& own,
                                      const async::ErrorResult& error, FetchKitDemo::Result&& result)
{
    // A result that a newer request has overtaken counts as cancelled, so it neither replaces
    // the newer demo nor takes its "playing". It touches nothing: the set may be pending again
    // with a newer fetch of its own, which must go on.
    const auto current = fetchExecutor != nullptr && ! own->owner_before (fetchExecutor) && ! fetchExecutor.owner_before (*own);
    if (! current)
    {
        // When the set is pending again with a newer fetch, a "stopped" would contradict its
        // "buffering", so none is sent.
        if (pendingKitId != kitId)
            sendKitDemoStateChanged (kitId, "stopped");
        return;
    }

    // A cancelled current fetch is handled like a stop: pending is cleared, then
    // "buffering-cancelled" and "stopped" are sent.
    if (async::isCancelled (error.code))
    {
        handleDemoStopped (kitId);
        return;
    }

    if (error.code)
    {
        processor.logger.logError ("KitDemoSubsystem::playKitDemo", error);
        pendingKitId.reset();
        sendKitDemoStateChanged (kitId, "failed");
        return;
    }

    auto& transport = processor.getTransport();
    // On success pendingKitId stays set until the transport reports Playing. If the transport
    // refuses the audio, the set is reported as failed.
    if (transport.setSource (kitId, std::move (result.buffer), result.sampleRate))
    {
        transport.play();
        return;
    }

    pendingKitId.reset();
    sendKitDemoStateChanged (kitId, "failed");
}

void KitDemoSubsystem::sendKitDemoStateChanged (const juce::String& kitId, const juce::String& state)
{
    // kitId and state are copied into the call, so they outlive this frame. The token check drops
    // the call if this object has died before it runs.
    async::Context::callAsync ([this, token = lifetime.token(), kitId, state]
    {
        token.ifAlive ([&]
        {
            for (int i = listeners.size(); --i >= 0;)
            {
                listeners.getUnchecked (i)->kitDemoStateChanged (kitId, state);
                i = std::min (i, listeners.size());
            }
        });
    });
}
