#include "online/Transport.h"

#include <algorithm>
#include <limits>

Transport::Transport() = default;

Transport::~Transport()
{
    // A drain still queued on the message thread must not reach a destroyed Transport, and
    // one running right now (the host may destroy us on its own thread) finishes first.
    lifetime.invalidate();
    stopTimer();
    cancelPendingUpdate();
}

void Transport::prepareToPlay (int, double) {}

void Transport::releaseResources() {}

bool Transport::setSource (const juce::String& newId, std::unique_ptr<juce::AudioBuffer<float>> newBuffer, double newSampleRate)
{
    if (newBuffer == nullptr || newBuffer->getNumChannels() < 1)
        return false;

    std::unique_ptr<juce::AudioBuffer<float>> replaced;
    {
        const juce::ScopedLock sl (lock);
        replaced = std::exchange (buffer, std::move (newBuffer));
        sampleRate = newSampleRate;
        setPosition (0);
        id = newId;
        latestSeek.id = newId;
    }
    // The old demo is freed outside the lock, so the audio thread never waits for it.
    replaced.reset();
    return true;
}

void Transport::play()
{
    {
        const juce::ScopedLock sl (lock);
        if (state == State::Playing)
            return;

        const auto old = state;
        state = State::Playing;
        sendStateChanged (old, State::Playing);
    }
    // While playing, the audio thread queues position moves and the end of the demo.
    startTimer (drainIntervalMs);
}

void Transport::stop()
{
    const juce::ScopedLock sl (lock);
    stopLocked();
}

void Transport::stopLocked()
{
    if (state == State::Stopped)
        return;

    const auto old = state;
    state = State::Stopped;
    sendStateChanged (old, State::Stopped);
    setPosition (0);
}

bool Transport::hasSource() const
{
    const juce::ScopedLock sl (lock);
    return buffer != nullptr;
}

double Transport::getSampleRate() const
{
    const juce::ScopedLock sl (lock);
    return sampleRate;
}

juce::String Transport::getId() const
{
    const juce::ScopedLock sl (lock);
    return id;
}

Transport::State Transport::getState() const
{
    const juce::ScopedLock sl (lock);
    return state;
}

int Transport::getPosition() const
{
    const juce::ScopedLock sl (lock);
    return position;
}

int Transport::lengthLocked() const
{
    return buffer != nullptr ? buffer->getNumSamples() : 0;
}

void Transport::setPosition (int newPosition)
{
    const auto length = lengthLocked();
    newPosition = juce::jlimit (0, length, newPosition);
    if (newPosition == position)
        return;

    position = newPosition;
    sendTransportSeek (newPosition, length);
}

void Transport::getNextAudioBlock (const juce::AudioSourceChannelInfo& info)
{
    if (info.buffer == nullptr)
        return;

    const juce::ScopedLock sl (lock);
    auto& dest = *info.buffer;

    if (state != State::Playing)
    {
        dest.clear(); // does nothing when the buffer is already flagged clear
        return;
    }

    if (buffer == nullptr)
    {
        stopLocked();
        // Whatever the caller left in the region would otherwise be mixed into the output.
        info.clearActiveBufferRegion();
        return;
    }

    const auto length = buffer->getNumSamples();
    const auto sourceChannels = buffer->getNumChannels();
    auto remaining = info.numSamples;
    auto destStart = info.startSample;

    while (remaining > 0)
    {
        const auto n = std::min (length - position, remaining);
        if (n > 0)
        {
            for (int c = 0; c < dest.getNumChannels(); ++c)
            {
                if (buffer->hasBeenCleared())
                {
                    if (! dest.hasBeenCleared())
                        dest.clear (c, destStart, n);
                }
                else
                {
                    dest.copyFrom (c, destStart, *buffer, c % sourceChannels, position, n);
                }
            }
            setPosition (position + n);
        }

        if (position >= length)
        {
            stopLocked();
            // The demo ended inside this block: the rest of the region is silence.
            const auto rest = remaining - std::max (n, 0);
            if (rest > 0 && ! dest.hasBeenCleared())
                for (int c = 0; c < dest.getNumChannels(); ++c)
                    dest.clear (c, destStart + std::max (n, 0), rest);
            return;
        }

        remaining -= n;
        destStart += n;
    }
}

void Transport::addListener (Listener* listener)
{
    if (listener != nullptr)
        listeners.addIfNotAlreadyThere (listener);
}

void Transport::removeListener (Listener* listener)
{
    listeners.removeFirstMatchingValue (listener);
}

void Transport::sendStateChanged (State oldState, State newState)
{
    Event e;
    e.id = id;
    e.oldState = oldState;
    e.newState = newState;
    e.sequence = ++nextSequence;
    push (std::move (e));
}

void Transport::sendTransportSeek (int newPosition, int length)
{
    // Replaces a move the message thread has not delivered yet; the id is already current.
    latestSeek.position = newPosition;
    latestSeek.length = length;
    latestSeek.sequence = ++nextSequence;
    latestSeek.pending = true;

    if (juce::MessageManager::existsAndIsCurrentThread())
        triggerAsyncUpdate();
}

void Transport::push (Event&& event)
{
    // Producers are serialised by the lock; the message thread is the only consumer. Only
    // play and stop queue here, one stop per play from the audio thread, so the queue cannot
    // fill while the message thread is merely slow.
    const auto scope = eventFifo.write (1);
    if (scope.blockSize1 > 0)
        events[(size_t) scope.startIndex1] = std::move (event);
    else if (scope.blockSize2 > 0)
        events[(size_t) scope.startIndex2] = std::move (event);
    else
        return;

    // The audio thread leaves its events to the timer; posting could allocate or wait.
    if (juce::MessageManager::existsAndIsCurrentThread())
        triggerAsyncUpdate();
}

void Transport::handleAsyncUpdate()
{
    lifetime.token().ifAlive ([this] { drainEvents(); });
}

void Transport::timerCallback()
{
    lifetime.token().ifAlive ([this] { drainEvents(); });

    // Stopped and drained: nothing more can come from the audio thread until the next play.
    const juce::ScopedLock sl (lock);
    if (state == State::Stopped && eventFifo.getNumReady() == 0 && ! latestSeek.pending)
        stopTimer();
}

bool Transport::takeSeekBefore (std::uint64_t sequence, Seek& out)
{
    const juce::ScopedLock sl (lock);
    // With the queue drained, a change queued meanwhile must still go before a later move.
    if (sequence == std::numeric_limits<std::uint64_t>::max() && eventFifo.getNumReady() > 0)
        return false;
    if (! latestSeek.pending || latestSeek.sequence > sequence)
        return false;
    out = latestSeek;
    latestSeek.pending = false;
    return true;
}

void Transport::drainEvents()
{
    const auto notify = [this] (auto&& call)
    {
        for (int i = listeners.size(); --i >= 0;)
        {
            call (*listeners.getUnchecked (i));
            i = std::min (i, listeners.size());
        }
    };
    const auto deliverSeekBefore = [&] (std::uint64_t sequence)
    {
        Seek seek;
        if (takeSeekBefore (sequence, seek))
            notify ([&] (Listener& l) { l.transportSeek (seek.id, seek.position, seek.length); });
    };

    for (;;)
    {
        Event event;
        {
            const auto scope = eventFifo.read (1);
            if (scope.blockSize1 + scope.blockSize2 == 0)
            {
                deliverSeekBefore (std::numeric_limits<std::uint64_t>::max());
                if (eventFifo.getNumReady() == 0)
                    return;
                continue;
            }
            auto& slot = events[(size_t) (scope.blockSize1 > 0 ? scope.startIndex1 : scope.startIndex2)];
            // Moving out leaves the slot's id empty, so the audio thread never frees a string.
            event = std::move (slot);
            slot.id = juce::String();
        }

        // A move posted before this change goes first.
        deliverSeekBefore (event.sequence);
        notify ([&] (Listener& l) { l.transportStateChanged (event.id, event.oldState, event.newState); });
    }
}
