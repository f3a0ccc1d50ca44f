#pragma once

#include <random>

namespace sampler
{
// One play cursor of the sample processor: a modifier layer. Layers are pushed as copies of
// the newest one, so this stays a plain record.
struct SamplePlayHead
{
    using Random = std::minstd_rand;

    float chaosDivision = 4.0f;      // chaos checks every 1/chaosDivision beat
    float chaosJumpDivision = 1.0f;  // chaos jumps are whole 1/chaosJumpDivision beats
    float position = 0.0f;           // frame in the sample data
    bool ended = false;              // reserved
    int length = 0;                  // frames of the sample data
    double bpm = 0.0;                // the sample's own tempo, else the host's
    double sampleRate = 0.0;
    float stutterPhase = 0.0f;       // frames played inside the stutter segment
    float stutterDivision = 0.0f;    // 0 = no stutter; 1, 3 or 4
    float stutterStart = 0.0f;       // segment start as a fraction of length
    bool tapeStop = false;
    bool speedChange = false;
    double stretch = 1.0;
    double pitch = 1.0;
    bool chaos = false;
    float chaosTimer = 0.0f;         // frames since the last chaos jump
    int direction = 0;               // 0 forward, 1 reverse
    float travelled = 0.0f;          // signed frames since the pad state was last reported

    bool isReversed() const noexcept { return direction == 1; }

    // Moves the cursor by c frames of sample data; random draws the chaos jumps.
    void advance (float c, Random& random) noexcept;

    // Frames until the next segment, chaos or sample boundary; at least 1.
    int framesToBoundary() const noexcept;

    void startStutter (float division) noexcept;

    // Moves the cursor back by c frames against its direction (forward for a negative c),
    // wrapping at the ends; the stutter and chaos counters are left alone.
    void moveBack (float c) noexcept;

    // Frames of one stutter segment (at least 1) and of one chaos step (at least 1).
    float stutterSegment() const noexcept;
    int chaosPeriod() const noexcept;
};
} // namespace sampler
