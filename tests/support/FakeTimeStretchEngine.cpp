/*
 * Fake engine: input frames are resampled to the nearest lower frame and appended to a pending
 * buffer, and pullOutput hands them out first in, first out. processFirstBlock marks the engine
 * primed, which drops the pre-roll to 0, and puts `latency` silent frames in front. After that it
 * works like pushInput followed by pullOutput. phase carries the fractional read position from one
 * append to the next, so the stretch runs on across block boundaries. The pitch is stored but
 * never applied.
 */
#include "support/FakeTimeStretchEngine.h"

#include <algorithm>

namespace testing_support
{
FakeTimeStretchEngine::FakeTimeStretchEngine (int channels, Settings s)
    : numChannels (channels), settings (s), pending (channels, 1 << 17)
{
}

sampler::TimeStretchEngine::Factory FakeTimeStretchEngine::factory()
{
    return factory (Settings {});
}

sampler::TimeStretchEngine::Factory FakeTimeStretchEngine::factory (Settings settings)
{
    return [settings] (int numChannels, float, int, float) -> std::unique_ptr<sampler::TimeStretchEngine>
    {
        return std::make_unique<FakeTimeStretchEngine> (numChannels, settings);
    };
}

void FakeTimeStretchEngine::resetInstance()
{
    primed = false;
    // Clears the count and position without zeroing the buffer, and keeps lastStretch and
    // lastPitch.
    phase = 0.0;
    pendingFrames = 0;
}

void FakeTimeStretchEngine::setStretchAndPitch (float stretch, float& pitch, bool)
{
    // The lower limit of 0.01 caps the step in append at 100 and keeps a zero or negative stretch
    // from producing a division by zero or a negative step.
    lastStretch = std::max (stretch, 0.01f);
    lastPitch = pitch;
}

void FakeTimeStretchEngine::append (const float* const* input, int numFrames)
{
    // Output frame j of the stream reads input frame floor(j / stretch).
    const auto step = 1.0 / (double) lastStretch;
    // Example: stretch 2 gives a step of 0.5, so 4 input frames give 8 output frames reading
    // 0,0,1,1,2,2,3,3, with phase ending at 4.0. Stretch 0.5 gives a step of 2, so output reads
    // frames 0 and 2.
    while (phase < (double) numFrames && pendingFrames < pending.getNumSamples())
    {
        const auto index = (int) phase;
        for (int ch = 0; ch < numChannels; ++ch)
            pending.setSample (ch, pendingFrames, input[ch][index]);
        ++pendingFrames;
        phase += step;
    }
    // Makes phase relative to the start of the next block, so a fractional remainder carries over.
    phase -= (double) numFrames;
}

int FakeTimeStretchEngine::processFirstBlock (const float* const* input, int numFrames, float* const* output, int maxOutputFrames)
{
    primed = true;
    for (int i = 0; i < settings.latency && pendingFrames < pending.getNumSamples(); ++i, ++pendingFrames)
        for (int ch = 0; ch < numChannels; ++ch)
            pending.setSample (ch, pendingFrames, 0.0f);
    append (input, numFrames);
    return pullOutput (output, maxOutputFrames);
}

int FakeTimeStretchEngine::pushInput (const float* const* input, int numFrames)
{
    append (input, numFrames);
    // Frames come out only through pullOutput.
    return 0;
}

int FakeTimeStretchEngine::pullOutput (float* const* output, int maxOutputFrames)
{
    const auto count = std::min (pendingFrames, maxOutputFrames);
    for (int ch = 0; ch < numChannels; ++ch)
    {
        std::copy (pending.getReadPointer (ch), pending.getReadPointer (ch) + count, output[ch]);
        // Shifts the unread frames to the front, so the pending buffer always starts at index 0.
        std::copy (pending.getReadPointer (ch) + count, pending.getReadPointer (ch) + pendingFrames, pending.getWritePointer (ch));
    }
    pendingFrames -= count;
    return count;
}
} // namespace testing_support
