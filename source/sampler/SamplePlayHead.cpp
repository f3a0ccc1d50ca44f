/*
 * Moves one play cursor through the sample data, in frames, with stutter loops, reverse play and
 * random chaos jumps layered on the plain advance. advance and moveBack both wrap the position
 * into 0..length and add the signed distance to travelled. framesToBoundary tells the caller how
 * far it can read before the next stutter, chaos or sample boundary.
 */
#include "sampler/SamplePlayHead.h"

#include <algorithm>
#include <cmath>

namespace sampler
{
// Frames per beat divided by the division: at 48000 Hz and 120 bpm, division 4 gives 48000 * 60 /
// 480 = 6000 frames, and division 1 gives a whole beat of 24000.
float SamplePlayHead::stutterSegment() const noexcept
{
    if (! (bpm > 0.0) || ! (sampleRate > 0.0) || ! (stutterDivision > 0.0f))
        return 1.0f;
    // An extreme tempo can make a segment shorter than one frame; it never goes below one.
    return std::max (1.0f, (float) (int) (sampleRate * 60.0 / (bpm * stutterDivision)));
}

int SamplePlayHead::chaosPeriod() const noexcept
{
    if (! (bpm > 0.0) || ! (sampleRate > 0.0))
        return 1;
    return std::max (1, (int) (60.0 * sampleRate / ((double) chaosDivision * bpm)));
}

// A negative, NaN or infinite step, an empty sample, or a cursor at or past the end leaves the
// cursor as it is.
void SamplePlayHead::advance (float c, Random& random) noexcept
{
    if (length < 1 || ! (c >= 0.0f) || ! std::isfinite (c) || position >= (float) length)
        return;

    const auto len = (float) length;

    if (stutterDivision > 0.0f)
    {
        const auto segment = stutterSegment();
        const auto start = stutterStart > 0.0f ? (float) (int) (stutterStart * len) : 0.0f;
        stutterPhase = std::fmod (stutterPhase + c, segment);

        if (direction == 0)
        {
            position = std::fmod (stutterPhase + start, len);
            travelled += c;
        }
        else
        {
            // Backwards, the cursor runs down from the segment start, wrapping once past frame 0
            // to the end.
            position = start - stutterPhase;
            if (position < 0.0f)
                position += len;
            travelled -= c;
        }
    }
    else if (direction == 0)
    {
        position = std::fmod (position + c, len);
        travelled += c;
    }
    else
    {
        position -= c;
        if (position < 0.0f)
            position += len;
        travelled -= c;
    }

    // Guard against float rounding landing exactly on the length.
    if (position >= len || position < 0.0f)
        position = 0.0f;

    if (chaos)
    {
        chaosTimer += c;
        if (chaosTimer >= (float) chaosPeriod())
        {
            // A jump is one to ten chaos beats ahead, even when reversed. At 48000 Hz, 120 bpm and
            // chaosJumpDivision 1 a beat is 24000 frames, and the fmod folds the jump back into
            // the sample.
            const auto beat = (bpm > 0.0 && sampleRate > 0.0) ? (int) (60.0 * sampleRate / (bpm * (double) chaosJumpDivision)) : 0;
            const auto jump = (float) beat * (float) (random() % 10 + 1);
            position = std::fmod (position + jump, len);
            travelled += jump;
            chaosTimer = 0.0f;
        }
    }
}

int SamplePlayHead::framesToBoundary() const noexcept
{
    // Stutter and chaos counters rise in either direction, so the distance to the next
    // boundary is the same forward and backward.
    int frames = 0;
    if (stutterDivision > 0.0f)
        frames = (int) stutterSegment() - (int) stutterPhase;
    else if (chaos)
        frames = chaosPeriod() - (int) chaosTimer;
    else if (direction == 0)
        frames = length - (int) position;
    else
        frames = (int) position + 1;

    return std::max (1, frames);
}

void SamplePlayHead::moveBack (float c) noexcept
{
    if (length < 1 || ! std::isfinite (c))
        return;

    const auto len = (float) length;
    const auto moved = direction == 0 ? -c : c;
    position = std::fmod (position + moved, len);
    if (position < 0.0f)
        position += len;
    if (position >= len)
        position = 0.0f;
    travelled += moved;
}

void SamplePlayHead::startStutter (float division) noexcept
{
    if (! (position < (float) length))
        return;
    stutterPhase = 0.0f;
    stutterDivision = division;
    stutterStart = length < 1 ? 0.0f : position / (float) length;
}
} // namespace sampler
