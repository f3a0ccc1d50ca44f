/*
 * Tests the enable cross-fade in the dsp::Effect base class, the onePoleCoefficient behind it, and
 * BorrinDSP::Smoother. DoublingEffect doubles both channels and counts its process calls, so a
 * single output sample shows how far the fade has gone (1 + u for an input of 1) and whether
 * process ran at all. step pushes one frame through processWithEnable and returns the left result.
 */
#include "effects/Effect.h"
#include "effects/Smoother.h"

#include <gtest/gtest.h>
#include <cmath>
#include <limits>

namespace
{
// Doubles its input and counts its calls.
class DoublingEffect : public dsp::Effect
{
public:
    // smoothingMs is the base class's fade time. A value of 0 makes enabling and disabling take
    // effect at once, as ZeroFadeTimeSwitchesAtOnce checks.
    explicit DoublingEffect (float fadeMs = 20.0f) { smoothingMs = fadeMs; }

    void prepare (int, double rate) override { preparedRate = rate; }
    void process (float& left, float& right) noexcept override
    {
        ++calls;
        left *= 2.0f;
        right *= 2.0f;
    }

    int calls = 0;
    double preparedRate = 0.0;
};

float step (dsp::Effect& effect, float input = 1.0f)
{
    auto left = input, right = input;
    effect.processWithEnable (left, right);
    return left;
}
} // namespace

TEST (Effect, FreshEffectFadesInOverAbout20msAndThenProcessesExactly)
{
    DoublingEffect effect;
    effect.setup (2, 48000.0);
    EXPECT_EQ (effect.preparedRate, 48000.0);
    EXPECT_EQ (effect.getSampleRate(), 48000.0f);

    // Cross-fade: input x (1 - u) + processed x u = 1 + u for an input of 1.
    const auto first = step (effect);
    EXPECT_GT (first, 1.0f);
    EXPECT_LT (first, 1.01f);

    // 960 frames is 20 ms at 48 kHz. A level of about 0.99 after that time means the fade reaches
    // 99% in its set time.
    for (int i = 1; i < 960; ++i) // 20 ms
        step (effect);
    EXPECT_NEAR (effect.getEnableLevel(), 0.99f, 0.002f);

    // The float recursion alone would stall a few ulps below 1 and keep mixing the input in.
    for (int i = 0; i < 48000; ++i)
        step (effect);
    // A second later the level must be exactly 1, so 0.3 comes out as exactly 0.6, with none of
    // the input mixed in.
    EXPECT_EQ (effect.getEnableLevel(), 1.0f);
    EXPECT_EQ (step (effect, 0.3f), 0.6f);
}

TEST (Effect, DisabledEffectIsCalledWhileFadingOutAndNeverOnceSettled)
{
    DoublingEffect effect;
    effect.setup (2, 44100.0);
    for (int i = 0; i < 44100; ++i)
        step (effect);
    ASSERT_EQ (effect.getEnableLevel(), 1.0f);

    effect.setEnabled (false);
    effect.calls = 0;
    // Just after disabling, the level has barely dropped, so process is still called, and the
    // output is still mostly the doubled signal.
    const auto fading = step (effect);
    EXPECT_EQ (effect.calls, 1);
    EXPECT_GT (fading, 1.9f); // still almost fully processed

    for (int i = 0; i < 44100; ++i)
        step (effect);
    EXPECT_EQ (effect.getEnableLevel(), 0.0f);

    effect.calls = 0;
    // Once the level is exactly 0, the frame passes through untouched and process is never called.
    EXPECT_EQ (step (effect, 0.25f), 0.25f);
    EXPECT_EQ (effect.calls, 0);

    // Switched on again it fades back in.
    effect.setEnabled (true);
    const auto back = step (effect);
    EXPECT_EQ (effect.calls, 1);
    EXPECT_GT (back, 1.0f);
    EXPECT_LT (back, 1.1f);
}

TEST (Effect, ZeroFadeTimeSwitchesAtOnce)
{
    DoublingEffect effect (0.0f);
    effect.setup (2, 44100.0);
    // With no fade, the very first frame is fully processed: 0.5 in, 1.0 out.
    EXPECT_EQ (step (effect, 0.5f), 1.0f);

    effect.setEnabled (false);
    EXPECT_EQ (step (effect, 0.5f), 0.5f);
}

TEST (Effect, OnePoleCoefficientFollowsTheTimeAndRate)
{
    // 20 ms at 44.1 kHz is 882 frames, and 1 - exp(-4.605/882) ≈ 0.0052075. Since 4.605 ≈ ln 100,
    // the remaining gap falls to 1% over the given time.
    EXPECT_NEAR (dsp::onePoleCoefficient (20.0f, 44100.0f), 0.0052075f, 1e-6f);
    // A zero time gives a coefficient of 1, meaning the value jumps straight to the target.
    EXPECT_EQ (dsp::onePoleCoefficient (0.0f, 44100.0f), 1.0f);
    EXPECT_NEAR (dsp::onePoleCoefficient (20.0f, 48000.0f), 1.0f - std::exp (-4.605f / 960.0f), 1e-7f);
}

TEST (Smoother, ReachesItsTargetExactlyAndStaysThere)
{
    for (const auto target : { 1.0f, 0.0f, -48.0f, 500.0f, 2000.0f })
    {
        BorrinDSP::Smoother smoother (500.0f, 0.25f);
        smoother.setup (48000.0f);

        auto value = 0.0f;
        // Ten seconds is twenty times the 500 ms time. The value must land exactly on each target,
        // including negative ones and large ones, not just come within a few ulps of it.
        for (int i = 0; i < 48000 * 10; ++i)
            value = smoother.next (target);

        EXPECT_EQ (value, target) << target;
    }
}

TEST (Smoother, ReachesAbout99PercentAfterItsTime)
{
    BorrinDSP::Smoother smoother (50.0f);
    smoother.setup (48000.0f);
    auto value = 0.0f;
    // 2400 frames is 50 ms at 48 kHz, so 99% of the step to 100 is about 99.
    for (int i = 0; i < 2400; ++i)
        value = smoother.next (100.0f);
    EXPECT_NEAR (value, 99.0f, 0.05f);
}

TEST (Smoother, ZeroTimeJumpsAndNonFiniteTargetsAreIgnored)
{
    BorrinDSP::Smoother instant (0.0f);
    instant.setup (44100.0f);
    EXPECT_EQ (instant.next (3.0f), 3.0f);
    // A NaN or infinite target leaves the last value (3) in place.
    EXPECT_EQ (instant.next (std::numeric_limits<float>::quiet_NaN()), 3.0f);
    EXPECT_EQ (instant.next (std::numeric_limits<float>::infinity()), 3.0f);
}
