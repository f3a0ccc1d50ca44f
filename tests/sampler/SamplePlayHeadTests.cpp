/*
 * Exercises sampler::SamplePlayHead as a plain struct whose fields the tests set directly. At 120
 * BPM and 48 kHz, framesToBoundary is checked in each direction, with stutter and with chaos.
 * advance is then driven with a seeded Random to show that reverse stutter stays inside its
 * segment and that chaos jumps whole beats on a sixteenth grid. Negative, NaN and zero-length
 * advances must leave the position alone.
 */
#include "sampler/SamplePlayHead.h"

#include <gtest/gtest.h>
#include <cmath>

using sampler::SamplePlayHead;

namespace
{
// Builds a play head with only length, tempo and sample rate set; every other field keeps its
// default until a test overrides it.
SamplePlayHead head (int length, double bpm = 120.0, double sampleRate = 48000.0)
{
    SamplePlayHead h;
    h.length = length;
    h.bpm = bpm;
    h.sampleRate = sampleRate;
    return h;
}
} // namespace

TEST (SamplePlayHead, BoundaryCountsAreTheSameForwardAndBackward)
{
    struct Case
    {
        const char* name;
        float stutterDivision;
        bool chaos;
        int direction;
        float position;
        float counter;  // stutterPhase or chaosTimer
        int expected;
    };
    // 120 BPM at 48 kHz: a beat is 24000 frames, a sixteenth 6000.
    const Case cases[] = {
        { "plain forward", 0.0f, false, 0, 1000.0f, 0.0f, 96000 - 1000 },
        { "plain reverse", 0.0f, false, 1, 1000.0f, 0.0f, 1001 },
        { "stutter16 forward", 4.0f, false, 0, 5000.0f, 2500.0f, 6000 - 2500 },
        { "stutter16 reverse", 4.0f, false, 1, 5000.0f, 2500.0f, 6000 - 2500 },
        { "stutter8 reverse", 1.0f, false, 1, 5000.0f, 10.0f, 24000 - 10 },
        { "chaos forward", 0.0f, true, 0, 5000.0f, 1000.0f, 6000 - 1000 },
        { "chaos reverse", 0.0f, true, 1, 5000.0f, 1000.0f, 6000 - 1000 },
    };
    for (auto& c : cases)
    {
        auto h = head (96000);
        h.stutterDivision = c.stutterDivision;
        h.chaos = c.chaos;
        h.direction = c.direction;
        h.position = c.position;
        // Only the active mode's counter is set; the other stays at zero.
        h.stutterPhase = c.stutterDivision > 0.0f ? c.counter : 0.0f;
        h.chaosTimer = c.chaos ? c.counter : 0.0f;
        EXPECT_EQ (h.framesToBoundary(), c.expected) << c.name;
    }

    // An extreme tempo makes a segment shorter than a frame: the count never drops below 1.
    auto h = head (96000, 1.0e9);
    h.stutterDivision = 4.0f;
    EXPECT_EQ (h.framesToBoundary(), 1);
}

TEST (SamplePlayHead, ReverseStutterStaysInsideItsSegmentAndRepeats)
{
    auto h = head (96000);
    h.position = 30000.0f;
    h.direction = 1;
    // Reverse stutter from 30000 at a division of 4: the segment ends at the start position and
    // runs 6000 frames back.
    h.startStutter (4.0f);
    SamplePlayHead::Random random (1);

    const auto start = 30000.0f;
    const auto segment = 6000.0f;
    float previousPhase = 0.0f;
    int wraps = 0;
    for (int step = 0; step < 100; ++step)
    {
        // Read up to the boundary, as the processor does.
        const auto n = std::min (h.framesToBoundary(), 700);
        // The n frames read run down from position to position - (n - 1), and that lowest frame
        // must not drop below the segment's bottom.
        EXPECT_GE (h.position - (float) (n - 1), start - segment + 1.0f) << "a read would leave the segment";
        EXPECT_LE (h.position, start);
        h.advance ((float) n, random);
        // stutterPhase falling back means the segment restarted. With reads of at most 700 frames,
        // 100 steps must give more than five restarts.
        if (h.stutterPhase < previousPhase)
            ++wraps;
        previousPhase = h.stutterPhase;
    }
    EXPECT_GT (wraps, 5);
    EXPECT_LT (h.travelled, 0.0f);
}

TEST (SamplePlayHead, ChaosJumpsWholeBeatsOfTheSamplesOwnTempoEverySixteenth)
{
    // A sample of 120 BPM at 48 kHz checks every 6000 frames and jumps by 1 to 10 beats of 24000.
    const int length = 24000 * 64;
    auto h = head (length, 120.0);
    h.chaos = true;
    SamplePlayHead::Random random (7);

    float expected = 0.0f;
    int jumps = 0;
    // The expected position follows plain forward playback with wrap-around. Any mismatch is a
    // chaos jump, after which tracking resumes from the new position.
    for (int frame = 100; frame <= 6000 * 40; frame += 100)
    {
        h.advance (100.0f, random);
        expected = std::fmod (expected + 100.0f, (float) length);
        if (h.position != expected)
        {
            EXPECT_EQ (frame % 6000, 0) << "jump off the sixteenth grid at " << frame;
            // Adding the length before fmod keeps the jump positive when it wraps past the end.
            const auto jump = std::fmod (h.position - expected + (float) length, (float) length);
            const auto beats = jump / 24000.0f;
            EXPECT_FLOAT_EQ (beats, std::round (beats));
            EXPECT_GE (beats, 1.0f);
            EXPECT_LE (beats, 10.0f);
            expected = h.position;
            ++jumps;
        }
    }
    // One jump per sixteenth: 6000 * 40 frames at one per 6000 gives 40.
    EXPECT_EQ (jumps, 40);

    // Reverse chaos keeps the same grid.
    auto r = head (length, 120.0);
    r.chaos = true;
    r.direction = 1;
    r.position = 1000.0f;
    int reverseJumps = 0;
    // Each step lands exactly on a boundary. The timer falls back or reaches zero once per
    // sixteenth, so 60000 frames give 10.
    for (int frame = 0; frame < 6000 * 10; frame += r.framesToBoundary())
    {
        const auto before = r.chaosTimer;
        r.advance ((float) r.framesToBoundary(), random);
        if (r.chaosTimer < before || r.chaosTimer == 0.0f)
            ++reverseJumps;
    }
    EXPECT_EQ (reverseJumps, 10);
}

TEST (SamplePlayHead, RefusesNegativeAndNonFiniteAdvances)
{
    auto h = head (1000);
    h.position = 10.0f;
    SamplePlayHead::Random random (1);
    h.advance (-5.0f, random);
    // Both the negative and the NaN advance are refused before the position moves.
    h.advance (std::nanf (""), random);
    EXPECT_EQ (h.position, 10.0f);

    auto empty = head (0);
    // With length 0 there is nothing to move through, so the position stays at 0.
    empty.advance (10.0f, random);
    EXPECT_EQ (empty.position, 0.0f);
}
