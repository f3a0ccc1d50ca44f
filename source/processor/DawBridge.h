#pragma once

#include "foundation/LifetimeGuard.h"
#include "foundation/RecursivePriorityMutex.h"
#include "sampler/Key.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_events/juce_events.h>
#include <atomic>
#include <functional>
#include <mutex>

// Where the host's transport meets the user's tempo and key choices. The audio thread
// stores the host position here every block and reads back the host tempo and the target
// key; the editor sets the sync switch, custom BPM and custom key. Every change is
// announced to the listeners on the message thread.
class DawBridge
{
public:
    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void dawBpmChanged (double /*newBpm*/) {}
        virtual void dawSyncEnablementChanged (bool /*enabled*/) {}
        virtual void customKeyChanged (Key /*newKey*/) {}
        virtual void customBpmChanged (double /*newBpm*/) {}
    };

    using ScopedLock = std::unique_lock<core::RecursivePriorityMutex>;

    DawBridge();
    ~DawBridge();

    // Audio thread. A BPM that is not a finite number above zero is not taken: the last good
    // one stays, so one bad block cannot poison the sampler's stretch or the delay's time.
    void setDawPositionInfo (const juce::AudioPlayHead::CurrentPositionInfo& info);
    double getDawBpm() const;

    void setSyncEnabled (bool enabled);
    bool isSyncEnabled() const;

    void setCustomBpm (double bpm);
    double getCustomBpm() const;

    // Announced also when the key is unchanged.
    void setCustomKey (Key key);
    Key getCustomKey() const;

    // Held by the processor around the position update and the reads of one block.
    ScopedLock getScopedLock() const;

    // Message thread only.
    void addListener (Listener* listener);
    void removeListener (Listener* listener);

    // The host's position in the record this class keeps: fields the host leaves out keep
    // their defaults (120 BPM, 4/4, zeros).
    static juce::AudioPlayHead::CurrentPositionInfo toCurrentPositionInfo (const juce::AudioPlayHead::PositionInfo& position);

private:
    // Lets the audio thread announce a tempo change without allocating: it only stores the
    // value and triggers the updater; changes that come faster than the message thread
    // runs reach the listeners as one call with the newest tempo.
    class BpmAnnouncer : public juce::AsyncUpdater
    {
    public:
        std::function<void()> onUpdate;
        void handleAsyncUpdate() override { onUpdate(); }
    };

    template <typename Notify>
    void post (Notify notify);

    template <typename Notify>
    void notifyListeners (Notify notify);

    juce::Array<Listener*> listeners;
    juce::AudioPlayHead::CurrentPositionInfo positionInfo;
    bool syncEnabled = false;
    mutable core::RecursivePriorityMutex lock;
    double customBpm = 120.0;
    Key customKey;

    core::LifetimeGuard lifetime;
    std::atomic<double> announcedDawBpm { 120.0 };
    BpmAnnouncer bpmAnnouncer;

    JUCE_DECLARE_NON_COPYABLE (DawBridge)
};
