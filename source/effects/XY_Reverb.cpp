/*
 * Builds two eight-line feedback delay networks, one per channel, run one stereo sample at a time.
 * Each line is read, then passed through a short modulated delay and a lowpass and highpass
 * filter. The result is fed back through an 8-point Hadamard mix, with odd lines taken from the
 * other channel. X sets a decay time from which every line's feedback gain is derived. Allocating
 * resets the read positions, so prepare calls updateLines after it.
 */
#include "effects/XY_Reverb.h"

#include <algorithm>
#include <cmath>

namespace BorrinDSP
{
namespace
{
constexpr float leftBaseMs[XY_Reverb::numLines] = { 29.7f, 37.1f, 41.1f, 43.7f, 49.1f, 53.3f, 61.1f, 67.7f };
constexpr float rightBaseMs[XY_Reverb::numLines] = { 31.7f, 33.9f, 39.1f, 47.7f, 51.9f, 51.1f, 57.1f, 69.3f };
// An 8-point Hadamard multiplies a vector's length by √8, so dividing by this keeps the mix from
// adding energy.
constexpr float hadamardScale = 2.828427f;

// In place, Sylvester order: row i, column j is (-1)^(common one bits of i and j).
void hadamard8 (float* v) noexcept
{
    // Three butterfly stages (half = 1, 2, 4), each adding and subtracting the pairs that lie half
    // apart.
    for (int half = 1; half < 8; half *= 2)
        for (int start = 0; start < 8; start += 2 * half)
            for (int i = start; i < start + half; ++i)
            {
                const auto a = v[i];
                const auto b = v[i + half];
                v[i] = a + b;
                v[i + half] = a - b;
            }
}
} // namespace

void XY_Reverb::MainLine::allocate (int frames)
{
    // The length is at least one frame. This also clears the history, so the read position must be
    // set again afterwards.
    length = std::max (1, frames);
    buffer.assign ((size_t) length, 0.0f);
    writeIndex = 0;
    readIndex = 0;
    fraction = 0.0f;
}

void XY_Reverb::MainLine::setDelayFrames (float frames) noexcept
{
    if (length <= 0)
        return;

    // Example: with length 48000, writeIndex 10 and frames 1425.6, whole is 1425, readIndex wraps
    // to 46585, and fraction is 0.6.
    frames = std::clamp (frames, 0.0f, (float) (length - 1));
    const auto whole = (int) frames;
    readIndex = writeIndex - whole;
    if (readIndex < 0)
        readIndex += length;
    fraction = frames - (float) whole;
}

float XY_Reverb::MainLine::read (float input) const noexcept
{
    if (length <= 0)
        return 0.0f;

    // The slot before readIndex is one sample older, so fraction weights the older sample and the
    // delay is whole + fraction. With whole = 0, the current input stands in for the slot not yet
    // written.
    const auto previous = buffer[(size_t) (readIndex == 0 ? length - 1 : readIndex - 1)];
    const auto current = readIndex == writeIndex ? input : buffer[(size_t) readIndex];
    return fraction * previous + (1.0f - fraction) * current;
}

void XY_Reverb::MainLine::write (float value) noexcept
{
    if (length <= 0)
        return;

    buffer[(size_t) writeIndex] = value;
    if (++writeIndex >= length)
        writeIndex = 0;
    // Both indices advance together, which keeps the delay fixed between calls to setDelayFrames.
    if (++readIndex >= length)
        readIndex = 0;
}

XY_Reverb::XY_Reverb()
{
    for (int i = 0; i < numLines; ++i)
    {
        leftLines[(size_t) i].baseMs = leftBaseMs[i];
        rightLines[(size_t) i].baseMs = rightBaseMs[i];
    }

    updateLines();
}

float XY_Reverb::getLineGain (int channel, int line) const noexcept
{
    // Channel 0 is left; any other value is right.
    const auto& lines = channel == 0 ? leftLines : rightLines;
    return lines[(size_t) line].gain;
}

void XY_Reverb::setX (float value) noexcept
{
    const auto amount = value / 100.0f;
    // The value is squared: X = 50 gives 2500 ms, X = 100 gives 10000 ms, and X = 0 gives 0.
    decayMs = amount * amount * 10.0f * 1000.0f;
    updateLines();
}

void XY_Reverb::updateLines() noexcept
{
    for (auto* lines : { &leftLines, &rightLines })
        for (auto& line : *lines)
        {
            const auto delayMs = line.baseMs * sizeFactor;
            // Delays above 999 ms are capped, matching the buffer length chosen in prepare.
            line.setDelayFrames (std::min (delayMs, 999.0f) * 0.001f * sampleRate);
            // The gain per pass makes a signal fall by 60 dB after decayMs. A 29.7 ms line with a
            // 2500 ms decay gets 0.001^0.01188 ≈ 0.921, and a decay of 0 turns the feedback off.
            line.gain = decayMs > 0.0f ? std::pow (0.001f, delayMs / decayMs) : 0.0f;
        }
}

void XY_Reverb::prepare (int, double rate)
{
    const auto newRate = (float) rate;

    // One second, and never shorter than the longest read position.
    const auto frames = std::max ((int) newRate, (int) std::ceil (999.0f * 0.001f * newRate) + 2);
    for (auto* lines : { &leftLines, &rightLines })
        for (auto& line : *lines)
            line.allocate (frames);

    for (auto& pair : pairs)
    {
        pair.lfo.setup (newRate);
        pair.amountSmoother.setup (newRate);
        pair.modulationLeft.setup (newRate);
        pair.modulationRight.setup (newRate);

        for (auto* filter : { &pair.lowpassLeft, &pair.highpassLeft, &pair.lowpassRight, &pair.highpassRight })
        {
            filter->setup (newRate);
            filter->reset();
        }
    }

    wetSmoother.setup (newRate);
    // Must follow allocate, which set every read position to zero.
    updateLines();
}

void XY_Reverb::process (float& left, float& right) noexcept
{
    float outLeft[numLines];
    float outRight[numLines];

    for (size_t k = 0; k < (size_t) numLines; ++k)
    {
        // Lines are read before they are written, so a zero-frame delay returns this sample's
        // input.
        auto l = leftLines[k].read (left);
        auto r = rightLines[k].read (right);

        auto& pair = pairs[k];
        const auto v = pair.lfo.next();
        const auto a = pair.amountSmoother.next (modulationAmount);
        // With the default amount of 0.035, the extra delay stays under 0.245 ms.
        const auto modulationMs = std::min ((v + 1.0f) * 0.5f * 7.0f * a, 13.0f);
        pair.modulationLeft.setDelayMs (modulationMs);
        pair.modulationRight.setDelayMs (modulationMs);

        l = pair.highpassLeft.process (pair.lowpassLeft.process (pair.modulationLeft.process (l)));
        r = pair.highpassRight.process (pair.lowpassRight.process (pair.modulationRight.process (r)));
        outLeft[k] = l;
        outRight[k] = r;
    }

    // The channels cross in the feedback: even lines from their own side, odd ones from the other.
    float feedbackLeft[numLines];
    float feedbackRight[numLines];
    for (int k = 0; k < numLines; ++k)
    {
        const auto even = (k % 2) == 0;
        feedbackLeft[k] = even ? outLeft[k] : outRight[k];
        feedbackRight[k] = even ? outRight[k] : outLeft[k];
    }

    hadamard8 (feedbackLeft);
    hadamard8 (feedbackRight);

    auto sumLeft = 0.0f;
    auto sumRight = 0.0f;
    for (size_t k = 0; k < (size_t) numLines; ++k)
    {
        // Every line gets the dry input plus its mixed, normalised and decayed feedback.
        leftLines[k].write (feedbackLeft[k] / hadamardScale * leftLines[k].gain + left);
        rightLines[k].write (feedbackRight[k] / hadamardScale * rightLines[k].gain + right);
        sumLeft += outLeft[k];
        sumRight += outRight[k];
    }

    const auto wet = wetSmoother.next (wetTarget);
    // The outputs are taken before the feedback mix and scaled by 0.1875: eight lines at 0.1 with
    // wet 1 add 0.15.
    left += sumLeft * 0.25f * 0.75f * wet;
    right += sumRight * 0.25f * 0.75f * wet;
}
} // namespace BorrinDSP
