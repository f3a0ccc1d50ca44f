/*
 * Plays back a recording with a tape-stop slowdown. setSize sizes the recording, and write fills
 * it from the start until full. read renders it through an 8-tap Lanczos interpolator, with the
 * read step and the level both following 1 - (elapsed/total)². The step is held at 0.1 or more.
 * reset rewinds both positions and elapsed time and clears the recording.
 */
#include "effects/TapeStop.h"

#include <algorithm>
#include <cmath>

namespace dsp
{
namespace
{
constexpr float pi = 3.1415927f;

float sinc (float y) noexcept
{
    if (y == 0.0f)
        return 1.0f;

    return std::sin (pi * y) / (pi * y);
}

// Four-lobe Lanczos kernel.
float lanczos (float x) noexcept
{
    return std::abs (x) < 4.0f ? sinc (x) * sinc (x / 4.0f) : 0.0f;
}
} // namespace

TapeStop::TapeStop (float duration) : durationSeconds (duration) {}

void TapeStop::setSize (int numChannels, double newSampleRate)
{
    numChannels = std::max (0, numChannels);
    // E.g. 1 s at 48000 Hz gives 32000 frames. Two thirds is the integral of 1 - w² over the stop.
    const auto length = std::max (0, (int) (durationSeconds * 0.6666666f * (float) newSampleRate));

    // Reallocates only when the size changed.
    if (length != buffer.getNumSamples() || numChannels != buffer.getNumChannels())
        buffer.setSize (numChannels, length, false, true, false);

    sampleRate = newSampleRate;
}

void TapeStop::reset() noexcept
{
    rate = 0.0f;
    writePosition = 0;
    readPosition = 0.0f;
    elapsed = 0.0f;
    buffer.clear();
}

int TapeStop::write (const juce::AudioBuffer<float>& block) noexcept
{
    const auto length = buffer.getNumSamples();

    if (block.getNumChannels() != buffer.getNumChannels() || writePosition >= length)
        return 0;

    const auto numFrames = std::min (length - writePosition, block.getNumSamples());
    if (numFrames <= 0)
        return 0;

    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
    {
        if (block.hasBeenCleared())
            buffer.clear (ch, writePosition, numFrames);
        else
            buffer.copyFrom (ch, writePosition, block, ch, 0, numFrames);
    }

    writePosition += numFrames;
    return numFrames;
}

int TapeStop::read (juce::AudioBuffer<float>& block) noexcept
{
    juce::ScopedNoDenormals noDenormals;

    // Renders at most the frames recorded beyond the integer read position. The rest of the block
    // stays silent.
    const auto numFrames = std::max (0, std::min (writePosition - (int) readPosition, block.getNumSamples()));
    block.clear();

    const auto bufferLength = buffer.getNumSamples();
    // total is the stop's length in frames, capped by the buffer length, so w runs from 0 to 1.
    const auto total = (float) std::min ((double) bufferLength, sampleRate * (double) durationSeconds);

    if (! (total > 0.0f) || numFrames <= 0)
        return numFrames;

    const auto outChannels = std::min (block.getNumChannels(), buffer.getNumChannels());

    for (int i = 0; i < numFrames; ++i)
    {
        const auto w = elapsed / total;
        const auto gain = 1.0f - w * w;
        // E.g. halfway, w = 0.5 gives gain 0.75, and the read advances 0.75 frames. Near the end
        // the step stays at 0.1 while the gain falls to 0.
        rate = std::max (gain, 0.1f);

        // After the stop, the remaining frames stay silent but the full count is still returned.
        if (! (elapsed < total))
            break;

        if (outChannels > 0 && bufferLength > 0)
        {
            // Taps run from floor - 3 to floor + 4, covering the kernel's window of |x| < 4.
            const auto k0 = (int) std::floor (readPosition) - 3;

            for (int ch = 0; ch < outChannels; ++ch)
            {
                const auto* recorded = buffer.getReadPointer (ch);
                auto sum = 0.0f;

                for (int k = k0; k < k0 + 8; ++k)
                {
                    // The double modulo wraps negative taps into the buffer, e.g. -2 with length
                    // 100 gives 98.
                    const auto index = ((k % bufferLength) + bufferLength) % bufferLength;
                    sum += lanczos (readPosition - (float) k) * recorded[index];
                }

                block.setSample (ch, i, sum * gain);
            }
        }

        readPosition += rate;
        elapsed += 1.0f;
    }

    return numFrames;
}
} // namespace dsp
