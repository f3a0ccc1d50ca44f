/*
 * Declares the Lofi pad and its flutter unit. A unit is a delay line whose length follows its own
 * LFO, scaled by a smoothed amount and capped at a clamp. Six units sit in a fixed table: process
 * runs the first three on the left channel and the last three on the right. The getters expose the
 * values that setX and setY derive.
 */
#pragma once

#include "effects/BiquadFilter.h"
#include "effects/DelayLine.h"
#include "effects/Effect.h"
#include "effects/Lfo.h"
#include "effects/Saturator.h"
#include "effects/Smoother.h"

#include <array>

namespace BorrinDSP
{
// The "Lofi" pad: X adds tape flutter (three modulated delays per channel mixed over the
// dry signal), Y drives a level-following saturation.
class XY_Lofi : public dsp::Effect
{
public:
    XY_Lofi();

    void setX (float value) noexcept;
    void setY (float value) noexcept;

    float getWetTarget() const noexcept { return wetTarget; }
    float getDriveTarget() const noexcept { return driveTarget; }
    float getReleaseMs() const noexcept { return releaseMs; }
    float getFlutterAmount (int unit) const noexcept { return flutter[(size_t) unit].amount; }

    void prepare (int numChannels, double sampleRate) override;
    void process (float& left, float& right) noexcept override;

private:
    struct FlutterUnit
    {
        // The clamp is handed to the delay line as well as kept for capping the computed delay.
        FlutterUnit (float lfoHz, float depth, float clampMs, float bufferSeconds) noexcept
            : lfo (lfoHz), depthMs (depth), delayClampMs (clampMs), line (bufferSeconds, clampMs)
        {
        }

        float process (float x) noexcept;

        float amount = 0.0f;
        Smoother amountSmoother { 50.0f };
        Lfo lfo;
        float depthMs;
        float delayClampMs;
        DelayLine line;
    };

    float followerCoefficient (float timeMs) const noexcept;

    Saturator<float, 42, 30, 1> saturator;
    float driveTarget = 0.0f;
    Smoother driveSmoother { 20.0f };
    float attackMs = 0.0f;
    // Stays 10 until setY first runs, which sets it between 0.05 and 0.25.
    float releaseMs = 10.0f;
    float attackCoefficient = 1.0f;
    float releaseCoefficient = 1.0f;
    // Starts at unity, so the follower only changes the signal once it moves.
    float followerGain = 1.0f;
    float followerLogTarget = -1.0023935f;
    BiquadFilter detectorFilter { 2, 180.0f, 0.5f, -6.0f };
    // Each buffer length is the clamp plus 1 ms: a 13 ms clamp needs 0.014 s.
    std::array<FlutterUnit, 6> flutter { {
        { 3.1f, 7.0f, 13.0f, 0.014f },
        { 0.99f, 11.0f, 21.0f, 0.022f },
        { 0.37f, 19.0f, 37.0f, 0.038f },
        { 2.9f, 9.0f, 17.0f, 0.018f },
        { 0.91f, 13.0f, 25.0f, 0.026f },
        { 0.33f, 17.0f, 33.0f, 0.034f },
    } };
    float wetTarget = 0.0f;
    Smoother wetSmoother { 20.0f };
};
} // namespace BorrinDSP
