/*
 * Holds the host's position and the user's sync switch, custom tempo and custom key behind one
 * mutex, and tells the registered listeners about changes on the message thread. Sync, custom
 * tempo and key changes go through post, which queues one message-thread call per change. Host
 * tempo changes go through the async updater, so several changes before it runs arrive as one call
 * with the newest value. Both paths check the lifetime token, so nothing queued reaches the
 * listeners once destruction has begun.
 */
#include "processor/DawBridge.h"

#include <cmath>

namespace
{
// False for NaN, infinities, zero and negative tempos: 0.0 and -120.0 are rejected, while 0.5 is
// kept.
bool isUsableBpm (double bpm)
{
    return std::isfinite (bpm) && bpm > 0.0;
}
} // namespace

DawBridge::DawBridge()
{
    // Runs on the message thread when the updater fires. It reads the atomic instead of capturing
    // a value, so three tempo changes before it runs produce one call carrying the last of them.
    bpmAnnouncer.onUpdate = [this, token = lifetime.token()]
    {
        token.ifAlive ([this]
        {
            const auto bpm = announcedDawBpm.load();
            notifyListeners ([bpm] (Listener& l) { l.dawBpmChanged (bpm); });
        });
    };
}

DawBridge::~DawBridge()
{
    // Invalidated first, so calls already queued by post, and an updater callback, find the token
    // dead and skip the listeners.
    lifetime.invalidate();
    bpmAnnouncer.cancelPendingUpdate();
}

template <typename Notify>
void DawBridge::post (Notify notify)
{
    juce::MessageManager::callAsync ([this, token = lifetime.token(), notify]
    {
        token.ifAlive ([this, &notify] { notifyListeners (notify); });
    });
}

template <typename Notify>
void DawBridge::notifyListeners (Notify notify)
{
    // Newest first; a listener may unregister itself or others while being notified.
    for (int i = listeners.size(); --i >= 0;)
    {
        notify (*listeners.getUnchecked (i));
        // The clamp runs after each call. With three listeners, if the one at index 2 removes
        // itself and index 1, the size drops to 1 and i becomes 1, so the next step notifies index
        // 0. A listener added during the pass lands above i and is not reached.
        i = std::min (i, listeners.size());
    }
}

void DawBridge::setDawPositionInfo (const juce::AudioPlayHead::CurrentPositionInfo& info)
{
    const ScopedLock sl (lock);

    // The previous tempo is saved before the copy, so a rejected tempo still lets the rest of the
    // position update. For example, 128 followed by NaN leaves 128 and announces nothing.
    const auto previousBpm = positionInfo.bpm;
    positionInfo = info;

    if (! isUsableBpm (info.bpm))
    {
        positionInfo.bpm = previousBpm;
        return;
    }

    if (info.bpm != previousBpm)
    {
        announcedDawBpm.store (info.bpm);
        bpmAnnouncer.triggerAsyncUpdate();
    }
}

double DawBridge::getDawBpm() const
{
    const ScopedLock sl (lock);
    return positionInfo.bpm;
}

void DawBridge::setSyncEnabled (bool enabled)
{
    const ScopedLock sl (lock);
    if (enabled == syncEnabled)
        return;

    syncEnabled = enabled;
    post ([enabled] (Listener& l) { l.dawSyncEnablementChanged (enabled); });
}

bool DawBridge::isSyncEnabled() const
{
    const ScopedLock sl (lock);
    return syncEnabled;
}

void DawBridge::setCustomBpm (double bpm)
{
    const ScopedLock sl (lock);
    // A NaN never equals anything, so it counts as a change.
    if (bpm == customBpm)
        return;

    customBpm = bpm;
    post ([bpm] (Listener& l) { l.customBpmChanged (bpm); });
}

double DawBridge::getCustomBpm() const
{
    const ScopedLock sl (lock);
    return customBpm;
}

void DawBridge::setCustomKey (Key key)
{
    const ScopedLock sl (lock);
    customKey = key;
    post ([key] (Listener& l) { l.customKeyChanged (key); });
}

Key DawBridge::getCustomKey() const
{
    const ScopedLock sl (lock);
    return customKey;
}

DawBridge::ScopedLock DawBridge::getScopedLock() const
{
    return ScopedLock (lock);
}

void DawBridge::addListener (Listener* listener)
{
    if (listener != nullptr)
        listeners.addIfNotAlreadyThere (listener);
}

void DawBridge::removeListener (Listener* listener)
{
    listeners.removeFirstMatchingValue (listener);
}

juce::AudioPlayHead::CurrentPositionInfo DawBridge::toCurrentPositionInfo (const juce::AudioPlayHead::PositionInfo& position)
{
    juce::AudioPlayHead::CurrentPositionInfo info;

    // Each optional field is copied only when the host supplies it, while the three transport
    // flags are always copied.
    if (const auto sig = position.getTimeSignature())
    {
        info.timeSigNumerator = sig->numerator;
        info.timeSigDenominator = sig->denominator;
    }
    if (const auto loop = position.getLoopPoints())
    {
        info.ppqLoopStart = loop->ppqStart;
        info.ppqLoopEnd = loop->ppqEnd;
    }
    if (const auto frameRate = position.getFrameRate())
        info.frameRate = *frameRate;
    if (const auto seconds = position.getTimeInSeconds())
        info.timeInSeconds = *seconds;
    if (const auto lastBarStart = position.getPpqPositionOfLastBarStart())
        info.ppqPositionOfLastBarStart = *lastBarStart;
    if (const auto ppq = position.getPpqPosition())
        info.ppqPosition = *ppq;
    if (const auto origin = position.getEditOriginTime())
        info.editOriginTime = *origin;
    if (const auto bpm = position.getBpm())
        info.bpm = *bpm;
    if (const auto samples = position.getTimeInSamples())
        info.timeInSamples = *samples;

    info.isPlaying = position.getIsPlaying();
    info.isRecording = position.getIsRecording();
    info.isLooping = position.getIsLooping();
    return info;
}
