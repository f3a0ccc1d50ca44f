#pragma once

#include "foundation/LifetimeGuard.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_events/juce_events.h>
#include <array>
#include <cstdint>
#include <memory>

// Plays one decoded kit demo once from its start. The audio thread pulls it through the
// processor's resampler; the message thread loads, starts and stops it. Listeners hear
// about state changes and position moves later, on the message thread.
class Transport : public juce::AudioSource,
                  private juce::AsyncUpdater,
                  private juce::Timer
{
public:
    enum class State
    {
        Playing,
        Stopped
    };

    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void transportStateChanged (const juce::String& id, State oldState, State newState) = 0;
        virtual void transportSeek (const juce::String& id, int position, int length)
        {
            juce::ignoreUnused (id, position, length);
        }
    };

    Transport();
    ~Transport() override;

    void prepareToPlay (int samplesPerBlockExpected, double sampleRate) override;
    void releaseResources() override;
    void getNextAudioBlock (const juce::AudioSourceChannelInfo& info) override;

    // Takes ownership of the demo audio and rewinds; the state does not change, so a playing
    // Transport goes on with the new audio from its start. A missing buffer or one without
    // channels is refused (returns false) and leaves everything as it was.
    bool setSource (const juce::String& id, std::unique_ptr<juce::AudioBuffer<float>> newBuffer, double newSampleRate);
    void play();
    void stop();

    bool hasSource() const;
    double getSampleRate() const;
    juce::String getId() const;
    State getState() const;
    int getPosition() const;

    // Held by the processor around the whole pull through its resampler.
    const juce::CriticalSection& getLock() const { return lock; }

    void addListener (Listener* listener);
    void removeListener (Listener* listener);

private:
    // Notifications travel without the audio thread allocating, posting or calling a listener:
    // state changes through a preallocated queue, position moves through one slot that keeps
    // only the latest (every block moves the position, so a stalled message thread would
    // otherwise fill the queue and lose the final stop). The message thread delivers them in
    // posting order, at once for what it queued itself and on a short timer while a demo plays.
    struct Event
    {
        juce::String id;
        State oldState = State::Stopped;
        State newState = State::Stopped;
        std::uint64_t sequence = 0;
    };

    struct Seek
    {
        // Changed only by setSource on the message thread, so the audio thread never
        // releases a string.
        juce::String id;
        int position = 0;
        int length = 0;
        std::uint64_t sequence = 0;
        bool pending = false;
    };

    static constexpr int eventCapacity = 256;

    static constexpr int drainIntervalMs = 10;

    void handleAsyncUpdate() override;
    void timerCallback() override;
    void drainEvents();

    // Both called with the lock held.
    void sendStateChanged (State oldState, State newState);
    void sendTransportSeek (int newPosition, int length);
    void push (Event&& event);
    bool takeSeekBefore (std::uint64_t sequence, Seek& out);

    void setPosition (int newPosition);
    int lengthLocked() const;
    void stopLocked();

    juce::Array<Listener*> listeners;
    std::unique_ptr<juce::AudioBuffer<float>> buffer;
    juce::String id;
    State state = State::Stopped;
    int position = 0;
    double sampleRate = 44100.0;
    juce::CriticalSection lock;

    core::LifetimeGuard lifetime;
    juce::AbstractFifo eventFifo { eventCapacity };
    std::array<Event, eventCapacity> events;
    Seek latestSeek;               // guarded by the lock
    std::uint64_t nextSequence = 0; // guarded by the lock

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Transport)
};
