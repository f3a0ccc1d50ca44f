/*
 * Tests the tempo-aware delay. X below 100 gives a free time up to a sixteenth note, and from 100
 * up it picks a synced note value. Y sets the mix and the feedback. setBpm rescales the time.
 * PreparedDelay sets the parameters and settles through the time glide, and firstEchoMs measures
 * an impulse response to check that the heard delay matches getTimeMs.
 */
#include "effects/XY_Delay.h"
#include "EffectTestHelpers.h"

#include <gtest/gtest.h>

using namespace effects_testing;

namespace
{
constexpr double rate = 48000.0;

struct PreparedDelay
{
    PreparedDelay (float x, float y, float bpm = 120.0f)
    {
        delay.setup (2, rate);
        delay.setBpm (bpm);
        delay.setX (x);
        delay.setY (y);
        settle (delay, 3.0, rate); // the 500 ms time glide
    }

    // Where the first echo of an impulse peaks, in ms.
    double firstEchoMs (double maxMs)
    {
        // The impulse run lasts maxMs plus 100 ms (4800 frames), so the first echo lies inside it.
        const auto out = run (delay, impulse ((int) (rate * maxMs / 1000.0) + 4800));
        size_t best = 0;
        // Starting at 10 skips the dry impulse, and the best == 0 test makes the first scanned
        // index the starting candidate; the index of the largest left sample is then turned into
        // milliseconds.
        for (size_t i = 10; i < out.left.size(); ++i)
            if (std::abs (out.left[i]) > std::abs (out.left[best]) || best == 0)
                best = i;
        return (double) best * 1000.0 / rate;
    }

    BorrinDSP::XY_Delay delay;
};
} // namespace

TEST (XY_Delay, SyncedEchoesLandOnTheNoteValuesAt120Bpm)
{
    // At 120 bpm a beat is 500 ms, so these run from a sixteenth (125 ms) through dotted values
    // (375, 750) to four beats (2000 ms).
    const struct { float x; double ms; } cases[] = {
        { 100.0f, 125.0 }, { 101.0f, 250.0 }, { 102.0f, 375.0 }, { 103.0f, 500.0 },
        { 104.0f, 750.0 }, { 105.0f, 1000.0 }, { 106.0f, 2000.0 },
    };
    for (const auto& c : cases)
    {
        PreparedDelay prepared (c.x, 50.0f);
        EXPECT_TRUE (prepared.delay.isSynced());
        EXPECT_FLOAT_EQ (prepared.delay.getTimeMs(), (float) c.ms) << c.x;
        // The search window is 1.5 times the expected time, so it holds only the first echo.
        EXPECT_NEAR (prepared.firstEchoMs (c.ms * 1.5), c.ms, 0.5) << c.x;
    }
}

TEST (XY_Delay, FreeTimeIsUpToASixteenthNote)
{
    PreparedDelay prepared (99.9f, 50.0f);
    EXPECT_FALSE (prepared.delay.isSynced());
    // X 99.9 is free and gives 99.9% of the 125 ms sixteenth, 124.875 ms; X 50 gives half of it,
    // 62.5 ms.
    EXPECT_NEAR (prepared.delay.getTimeMs(), 124.875f, 1e-3f);
    EXPECT_NEAR (prepared.firstEchoMs (200.0), 125.0, 0.5);

    PreparedDelay half (50.0f, 50.0f);
    EXPECT_FLOAT_EQ (half.delay.getTimeMs(), 62.5f);
}

TEST (XY_Delay, HalfTempoDoublesSyncedAndFreeTimes)
{
    for (const auto x : { 103.0f, 50.0f })
    {
        PreparedDelay prepared (x, 50.0f);
        const auto at120 = prepared.delay.getTimeMs();
        prepared.delay.setBpm (60.0f);
        // Halving the tempo doubles the free time as well as the synced one.
        EXPECT_FLOAT_EQ (prepared.delay.getTimeMs(), 2.0f * at120) << x;
        settle (prepared.delay, 3.0, rate);
        EXPECT_NEAR (prepared.firstEchoMs (4.0 * at120), 2.0 * at120, 0.5) << x;
    }

    PreparedDelay synced (103.0f, 50.0f, 90.0f);
    // A beat at 90 bpm is 60000 / 90 ≈ 666.667 ms.
    EXPECT_NEAR (synced.delay.getTimeMs(), 666.667f, 1e-2f);
}

TEST (XY_Delay, FullYGivesOnlyEchoesWithFeedback098)
{
    PreparedDelay prepared (103.0f, 100.0f);
    EXPECT_FLOAT_EQ (prepared.delay.getMix(), 1.0f);
    EXPECT_FLOAT_EQ (prepared.delay.getFeedback(), 0.98f);

    const auto out = run (prepared.delay, impulse ((int) (rate * 3.2)));
    EXPECT_EQ (out.left[0], 0.0f); // no dry signal

    // With a 500 ms delay echo n lies at n · 24000 frames; each is measured as the peak within ±50
    // ms, and each echo must be 0.98 times the one before.
    const auto echo = [&] (int n) { return peak (out.left, (size_t) (n * 24000 - 2400), (size_t) (n * 24000 + 2400)); };
    for (int n = 1; n < 6; ++n)
        EXPECT_NEAR (echo (n + 1) / echo (n), 0.98, 0.005) << n;
}

TEST (XY_Delay, TempoOfZeroOrNaNKeepsTheLastTime)
{
    PreparedDelay prepared (104.0f, 50.0f);
    // Zero, negative, NaN and infinite tempos are ignored, so the tempo stays 120 and the synced
    // time stays 750 ms.
    for (const auto bpm : { 0.0f, -10.0f, std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity() })
    {
        prepared.delay.setBpm (bpm);
        EXPECT_FLOAT_EQ (prepared.delay.getTimeMs(), 750.0f);
        EXPECT_FLOAT_EQ (prepared.delay.getBpm(), 120.0f);
    }
    const auto out = run (prepared.delay, impulse (48000));
    // Processing after the bad tempos stays finite and keeps the 750 ms echo.
    EXPECT_TRUE (allFinite (out.left));
    EXPECT_NEAR (prepared.firstEchoMs (1000.0), 750.0, 0.5);
}
