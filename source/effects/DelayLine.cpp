/*
 * A single-channel delay that lowpasses and then highpasses its input, writes it into a circular
 * buffer with feedback, and reads back a fractionally interpolated output. setup sizes the buffer
 * from the rate and resets the write position; setDelayMs then only moves the read position
 * relative to it.
 */
#include "effects/DelayLine.h"

#include <algorithm>
#include <cmath>

namespace BorrinDSP
{
DelayLine::DelayLine (float seconds, float maximumMs, float lowpassHz, float highpassHz) noexcept
    : maxDelayMs (maximumMs),
      bufferSeconds (seconds),
      lowpass (3, lowpassHz, 0.5f),
      highpass (4, highpassHz, 0.5f)
{
}

void DelayLine::setup (float newSampleRate)
{
    if (newSampleRate > 0.0f && std::isfinite (newSampleRate))
        sampleRate = newSampleRate;

    length = std::max (1, (int) (sampleRate * bufferSeconds));
    buffer.assign ((size_t) length, 0.0f);
    writeIndex = 0;
    applyDelay();

    lowpass.setSampleRate (sampleRate);
    highpass.setSampleRate (sampleRate);
    lowpass.reset();
    highpass.reset();
}

void DelayLine::setDelayMs (float newDelayMs) noexcept
{
    if (! std::isfinite (newDelayMs))
        return;

    delayMs = std::max (0.0f, newDelayMs);
    applyDelay();
}

void DelayLine::setFeedback (float newFeedback) noexcept
{
    if (std::isfinite (newFeedback))
        feedback = newFeedback;
}

void DelayLine::applyDelay() noexcept
{
    if (length <= 0)
        return;

    // Never further back than the buffer holds, whatever the rate and the clamp.
    auto frames = std::min (delayMs, maxDelayMs) * 0.001f * sampleRate;
    // Example: 0.1 ms at 44.1 kHz is about 4.41 frames, so readIndex sits 4 behind writeIndex,
    // wrapped, and fraction is about 0.41.
    frames = std::clamp (frames, 0.0f, (float) (length - 1));

    const auto whole = (int) frames;
    readIndex = writeIndex - whole;
    if (readIndex < 0)
        readIndex += length;
    fraction = frames - (float) whole;
}

float DelayLine::process (float x) noexcept
{
    const auto filtered = highpass.processLeft (lowpass.processLeft (x));

    if (length <= 0)
        return 0.0f;

    // Blends the sample whole frames back with the one a frame older, weighting the older one by
    // fraction. With zero whole delay the read slot is not yet written, so the raw input stands
    // in.
    const auto previous = buffer[(size_t) (readIndex == 0 ? length - 1 : readIndex - 1)];
    const auto current = readIndex == writeIndex ? x : buffer[(size_t) readIndex];
    const auto delayed = fraction * previous + (1.0f - fraction) * current;

    // Only fresh input passes the filters; the recirculated part is the delayed output scaled by
    // feedback.
    buffer[(size_t) writeIndex] = feedback * delayed + filtered;

    // Both indices advance together, so their distance, and with it the delay, stays fixed between
    // setDelayMs calls.
    if (++writeIndex >= length)
        writeIndex = 0;
    if (++readIndex >= length)
        readIndex = 0;

    return delayed;
}
} // namespace BorrinDSP
