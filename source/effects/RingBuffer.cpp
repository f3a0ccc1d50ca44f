/*
 * A circular multichannel queue over a juce::AudioBuffer. push writes from writeIndex in wrapping
 * pieces, pop copies from readIndex, and getNumReady is the wrapped distance between them. Both
 * indexes stay in [0, capacity). Until setSize gives a positive capacity, push, pop and skip do
 * nothing.
 */
#include "effects/RingBuffer.h"

#include <algorithm>

namespace dsp
{
void RingBuffer::setSize (int newNumChannels, int newCapacity)
{
    numChannels = std::max (0, newNumChannels);
    capacity = std::max (0, newCapacity);
    // The flags are: keep existing content false, clear extra space true, avoid reallocating
    // false.
    buffer.setSize (numChannels, capacity, false, true, false);
    buffer.clear();
    writeIndex = 0;
    readIndex = 0;
}

int RingBuffer::push (const juce::AudioBuffer<float>& source, int sourceStart, int numFrames) noexcept
{
    if (source.getNumChannels() != numChannels || capacity <= 0 || numFrames <= 0)
        return 0;

    // Only the newest capacity frames can survive anyway; also keeps the source range in bounds.
    numFrames = std::min (numFrames, source.getNumSamples() - sourceStart);
    // Rejects a start at or past the end, and a negative start.
    if (numFrames <= 0 || sourceStart < 0)
        return 0;

    // E.g. capacity 100 and 250 frames: 150 are skipped and writeIndex moves from 0 to 50. The
    // last 100 frames then fill 50..99 and 0..49, ending where writing all 250 would.
    const auto skipped = std::max (0, numFrames - capacity);
    auto remaining = numFrames - skipped;
    auto from = sourceStart + skipped;
    writeIndex = (int) (((long long) writeIndex + skipped) % capacity);

    while (remaining > 0)
    {
        const auto piece = std::min (remaining, capacity - writeIndex);

        for (int ch = 0; ch < numChannels; ++ch)
        {
            // A cleared source is written as silence instead of being copied.
            if (source.hasBeenCleared())
                buffer.clear (ch, writeIndex, piece);
            else
                buffer.copyFrom (ch, writeIndex, source, ch, from, piece);
        }

        writeIndex = (writeIndex + piece) % capacity;
        from += piece;
        remaining -= piece;
    }

    // The count includes any skipped frames.
    return numFrames;
}

int RingBuffer::getNumReady() const noexcept
{
    const auto difference = writeIndex - readIndex;
    // E.g. write 10 and read 90 with capacity 100 gives 20 ready frames.
    return difference >= 0 ? difference : difference + capacity;
}

void RingBuffer::pop (juce::AudioBuffer<float>& destination, int destStart, int numFrames) noexcept
{
    if (capacity <= 0 || numFrames <= 0 || destStart < 0)
        return;

    const auto channels = std::min (numChannels, destination.getNumChannels());
    // Copying is limited to the destination's space, and only the shared channels are copied.
    const auto writable = std::max (0, std::min (numFrames, destination.getNumSamples() - destStart));
    auto remaining = numFrames;
    auto to = destStart;

    while (remaining > 0)
    {
        const auto piece = std::min (remaining, capacity - readIndex);
        const auto copyable = std::max (0, std::min (piece, destStart + writable - to));

        if (copyable > 0)
            for (int ch = 0; ch < channels; ++ch)
                destination.copyFrom (ch, to, buffer, ch, readIndex, copyable);

        // The read index advances by the whole piece even when nothing was copied, so frames past
        // the destination's end are consumed.
        readIndex = (readIndex + piece) % capacity;
        to += piece;
        remaining -= piece;
    }
}

void RingBuffer::skip (int numFrames) noexcept
{
    if (capacity <= 0 || numFrames <= 0)
        return;

    // The 64-bit sum keeps a large skip from overflowing int.
    readIndex = (int) (((long long) readIndex + numFrames) % capacity);
}

void RingBuffer::clear() noexcept
{
    writeIndex = 0;
    readIndex = 0;
    buffer.clear();
}
} // namespace dsp
