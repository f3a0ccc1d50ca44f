/*
 * Checks that the effects and the block helpers used on the audio thread do no heap allocation
 * once set up. testing_support::AllocationCounter counts allocations from its construction until
 * stop. The first test proves it notices new, and also malloc where countsMalloc says it can. The
 * second test sets everything up first, then counts through two seconds of frames with parameters
 * changing throughout, and expects zero.
 */
#include "effects/Limiter.h"
#include "effects/MixEffect.h"
#include "effects/RingBuffer.h"
#include "effects/SwitchFade.h"
#include "effects/TapeStop.h"
#include "effects/VolumeStereo.h"
#include "effects/XY_Delay.h"
#include "effects/XY_Filter.h"
#include "effects/XY_Lofi.h"
#include "effects/XY_Reverb.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>
#include <memory>

TEST (EffectsAllocation, TheCounterSeesAllocationsOnThisThread)
{
    testing_support::AllocationCounter counter;
    auto vector = std::make_unique<std::vector<float>> (100);
    // make_unique of a 100-float vector makes at least two allocations: one for the vector object
    // and one for its storage.
    EXPECT_GE (counter.count(), 2u);

    // The AudioBuffer's storage is only expected to count when the counter can see malloc.
    if (testing_support::AllocationCounter::countsMalloc())
    {
        counter.reset();
        juce::AudioBuffer<float> buffer (2, 64);
        EXPECT_GE (counter.count(), 1u);
    }
}

// Everything the audio thread calls, with parameter changes in between, at a rate and
// block length other than prepared.
TEST (EffectsAllocation, ProcessingAndSettersNeverAllocate)
{
    std::vector<std::unique_ptr<dsp::Effect>> effects;
    effects.push_back (std::make_unique<BorrinDSP::XY_Filter>());
    effects.push_back (std::make_unique<BorrinDSP::XY_Lofi>());
    effects.push_back (std::make_unique<BorrinDSP::XY_Reverb>());
    effects.push_back (std::make_unique<BorrinDSP::XY_Delay>());
    effects.push_back (std::make_unique<BorrinDSP::MixEffect>());
    effects.push_back (std::make_unique<BorrinDSP::VolumeStereo>());
    effects.push_back (std::make_unique<BorrinDSP::Limiter>());
    // Setup happens before the counter exists, so the buffers it allocates are not counted.
    for (auto& effect : effects)
        effect->setup (2, 48000.0);

    // The static_casts hold because the indices follow the push_back order above.
    auto& filter = static_cast<BorrinDSP::XY_Filter&> (*effects[0]);
    auto& lofi = static_cast<BorrinDSP::XY_Lofi&> (*effects[1]);
    auto& reverb = static_cast<BorrinDSP::XY_Reverb&> (*effects[2]);
    auto& delay = static_cast<BorrinDSP::XY_Delay&> (*effects[3]);
    auto& mix = static_cast<BorrinDSP::MixEffect&> (*effects[4]);
    auto& volume = static_cast<BorrinDSP::VolumeStereo&> (*effects[5]);

    dsp::RingBuffer ring;
    ring.setSize (2, 1024);
    dsp::SwitchFade fade;
    dsp::TapeStop tapeStop (3.0f);
    tapeStop.setSize (2, 48000.0);
    tapeStop.reset();
    juce::AudioBuffer<float> block (2, 256);
    block.clear();

    juce::Random random (19);
    testing_support::AllocationCounter counter;

    // Every 512 frames, one random v in [0, 100) drives every setter. The delay's X goes up to
    // 106, the output gain spans -48 to +12 dB, and each effect is enabled only when v is above
    // 10, so the effects fade in and out during the count.
    for (int frame = 0; frame < 48000 * 2; ++frame)
    {
        if (frame % 512 == 0)
        {
            const auto v = random.nextFloat() * 100.0f;
            filter.setX (v), filter.setY (v);
            lofi.setX (v), lofi.setY (v);
            reverb.setX (v), reverb.setY (v);
            delay.setX (v * 1.06f), delay.setY (v), delay.setBpm (60.0f + v);
            mix.setMix (v), mix.setMixEnabled (v > 50.0f);
            volume.setGainDb (v * 0.6f - 48.0f);
            for (auto& effect : effects)
                effect->setEnabled (v > 10.0f);

            // The ring buffer, SwitchFade and TapeStop run on the 256-frame block at the same
            // moments the parameters change.
            ring.push (block, 0, 256);
            ring.pop (block, 0, 128);
            fade.start (200);
            fade.apply (block);
            tapeStop.write (block);
            tapeStop.read (block);
        }

        auto l = random.nextFloat() * 2.0f - 1.0f;
        auto r = random.nextFloat() * 2.0f - 1.0f;
        const auto dryL = l, dryR = r;
        for (auto& effect : effects)
        {
            // Each effect gets the frame's original input as its dry signal, while l and r carry
            // the previous effect's output.
            effect->setDry (dryL, dryR);
            effect->processWithEnable (l, r);
        }
    }

    // The counter is stopped before the expectation so that gtest's own allocations are not
    // counted.
    counter.stop();
    EXPECT_EQ (counter.count(), 0u);
}
