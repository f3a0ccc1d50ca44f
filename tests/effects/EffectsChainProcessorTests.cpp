/*
 * Tests the effect chain inside AudioPluginAudioProcessor: seven effects at keys 0 to 6, their
 * defaults, how parameters reach them, and the levels and limits of the output. ProcessorChain
 * prepares a processor at 48 kHz with 512-frame blocks, then offers processBlock, setParameter and
 * chain; chain runs frames through the effects directly in key order. PlayingProcessor instead
 * plays a kit sample through processBlock, so the sampler and the chain are measured together.
 * Parameters set through setValueNotifyingHost are read back from the effects only after a
 * processBlock, so tests run a block between setting and checking.
 */
#include "effects/Limiter.h"
#include "effects/MixEffect.h"
#include "effects/VolumeStereo.h"
#include "effects/XY_Delay.h"
#include "effects/XY_Filter.h"
#include "effects/XY_Lofi.h"
#include "effects/XY_Reverb.h"
#include "processor/AudioPluginAudioProcessor.h"
#include "support/AllocationCounter.h"
#include "EffectTestHelpers.h"
#include "sampler/SamplerTestSignals.h"

#include <gtest/gtest.h>

using namespace effects_testing;

namespace
{
constexpr double rate = 48000.0;
constexpr int blockSize = 512;

// A prepared processor whose first block has run; the chain is reached through its effects.
class ProcessorChain : public ::testing::Test
{
protected:
    // Sets the rate and block size as a host would, then prepares. The destructor's
    // releaseResources pairs with this prepareToPlay.
    ProcessorChain()
    {
        processor.setRateAndBufferSizeDetails (rate, blockSize);
        processor.prepareToPlay (rate, blockSize);
    }

    ~ProcessorChain() override { processor.releaseResources(); }

    void processBlock (int numFrames = blockSize)
    {
        juce::AudioBuffer<float> buffer (2, numFrames);
        juce::MidiBuffer midi;
        processor.processBlock (buffer, midi);
        // A copy of the output is kept so tests can inspect the last block after the call.
        lastBlock = buffer;
    }

    void setParameter (const juce::String& id, float value)
    {
        // Values are given in the parameter's own units and converted to 0..1. A missing id fails
        // through ASSERT_NE, which returns from this helper only, and the test carries on.
        auto* parameter = processor.getParameterManager().getParameter (id);
        ASSERT_NE (parameter, nullptr) << id;
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
    }

    template <typename EffectType>
    EffectType& effect (int key)
    {
        // dynamic_cast confirms the effect at this key has the type the test expects.
        auto* found = dynamic_cast<EffectType*> (processor.getEffect (key));
        EXPECT_NE (found, nullptr) << key;
        return *found;
    }

    // The frames through the processor's chain in key order, the way its block loop runs them.
    Stereo chain (const std::vector<float>& left, const std::vector<float>& right)
    {
        // Effect state (enable levels, smoothers, delay and reverb contents) carries over from
        // earlier blocks and remains afterwards. Every effect's dry signal is the frame's original
        // input, not the previous effect's output.
        Stereo out { left, right };
        for (size_t i = 0; i < left.size(); ++i)
            for (int key = 0; key < 7; ++key)
            {
                auto* e = processor.getEffect (key);
                e->setDry (left[i], right[i]);
                e->processWithEnable (out.left[i], out.right[i]);
            }
        return out;
    }

    AudioPluginAudioProcessor processor;
    juce::AudioBuffer<float> lastBlock;
};
} // namespace

TEST_F (ProcessorChain, BuildsTheSevenEffectsInOrderWithTheLimiterSettings)
{
    EXPECT_NE (dynamic_cast<BorrinDSP::XY_Filter*> (processor.getEffect (0)), nullptr);
    EXPECT_NE (dynamic_cast<BorrinDSP::XY_Lofi*> (processor.getEffect (1)), nullptr);
    EXPECT_NE (dynamic_cast<BorrinDSP::XY_Reverb*> (processor.getEffect (2)), nullptr);
    EXPECT_NE (dynamic_cast<BorrinDSP::XY_Delay*> (processor.getEffect (3)), nullptr);
    EXPECT_NE (dynamic_cast<BorrinDSP::MixEffect*> (processor.getEffect (4)), nullptr);
    EXPECT_NE (dynamic_cast<BorrinDSP::VolumeStereo*> (processor.getEffect (5)), nullptr);
    EXPECT_NE (dynamic_cast<BorrinDSP::Limiter*> (processor.getEffect (6)), nullptr);
    // Key 7 is past the chain and returns null.
    EXPECT_EQ (processor.getEffect (7), nullptr);

    auto& limiter = effect<BorrinDSP::Limiter> (6);
    EXPECT_EQ (limiter.getThresholdTarget(), 0.0f);
    EXPECT_EQ (limiter.getReleaseMs(), 250.0f);
    EXPECT_EQ (limiter.getKnee(), 0.0f);

    for (int key = 0; key < 7; ++key)
    {
        EXPECT_TRUE (processor.getEffect (key)->isEnabled());
        // Before any block, every enable level is 0, so the first block starts from silence and
        // fades the chain in.
        EXPECT_EQ (processor.getEffect (key)->getEnableLevel(), 0.0f);
        EXPECT_EQ (processor.getEffect (key)->getSampleRate(), 48000.0f);
    }
}

TEST_F (ProcessorChain, FirstBlockAppliesAllFifteenDefaultsAndFadesTheChainIn)
{
    // This first block is what applies the defaults checked below.
    processBlock();

    auto& filter = effect<BorrinDSP::XY_Filter> (0);
    EXPECT_EQ (filter.getTargetX(), 50.0f);
    EXPECT_EQ (filter.getTargetY(), 0.0f);
    auto& lofi = effect<BorrinDSP::XY_Lofi> (1);
    EXPECT_EQ (lofi.getWetTarget(), 0.0f);
    EXPECT_EQ (lofi.getDriveTarget(), 0.0f);
    auto& reverb = effect<BorrinDSP::XY_Reverb> (2);
    EXPECT_EQ (reverb.getDecayMs(), 2500.0f);
    EXPECT_EQ (reverb.getWetTarget(), 0.0f);
    auto& delay = effect<BorrinDSP::XY_Delay> (3);
    EXPECT_FALSE (delay.isSynced());
    EXPECT_FLOAT_EQ (delay.getTimeMs(), 62.5f);
    EXPECT_EQ (delay.getMix(), 0.0f);
    EXPECT_EQ (delay.getFeedback(), 0.0f);
    auto& mix = effect<BorrinDSP::MixEffect> (4);
    EXPECT_EQ (mix.getMixTarget(), 1.0f);
    EXPECT_TRUE (mix.isMixEnabled());
    EXPECT_EQ (effect<BorrinDSP::VolumeStereo> (5).getGainTarget(), 1.0f);

    for (int key = 0; key < 7; ++key)
    {
        EXPECT_TRUE (processor.getEffect (key)->isEnabled()) << key;
        EXPECT_GT (processor.getEffect (key)->getEnableLevel(), 0.3f) << key; // 512 of about 960 frames
    }

    // Twenty more blocks (10240 frames, over 200 ms) let every enable level reach exactly 1.
    for (int i = 0; i < 20; ++i)
        processBlock();
    for (int key = 0; key < 7; ++key)
        EXPECT_EQ (processor.getEffect (key)->getEnableLevel(), 1.0f) << key;

    // Silence in, silence out: the chain adds nothing of its own.
    EXPECT_EQ (lastBlock.getMagnitude (0, blockSize), 0.0f);
    // -96 dB is the level the processor reports for silence.
    EXPECT_EQ (processor.getOutputLevel(), -96.0f);
}

TEST_F (ProcessorChain, UnknownParameterIsNotHandled)
{
    // applyParameterChange returns whether the processor maps the id; FilterX is one it maps,
    // Resonance is not.
    EXPECT_FALSE (processor.applyParameterChange ("Resonance"));
    EXPECT_TRUE (processor.applyParameterChange ("FilterX"));
}

TEST_F (ProcessorChain, NoEffectsMixGivesExactlyTheChainInput)
{
    // The effects are set to audible values so that an exact match below proves FXMix 0 hides
    // them.
    setParameter ("FilterX", 10.0f);
    setParameter ("LofiX", 80.0f);
    setParameter ("LofiY", 80.0f);
    setParameter ("ReverbY", 100.0f);
    setParameter ("DelayY", 60.0f);
    setParameter ("FXMix", 0.0f);
    processBlock();

    const auto left = sine (440.0, rate, 48000, 0.5f);
    const auto right = sine (660.0, rate, 48000, 0.25f);
    // Left and right use different frequencies and levels, so a channel swap would show. Every
    // frame from 24000 (0.5 s) on must be identical.
    const auto out = chain (left, right);
    for (size_t i = 24000; i < left.size(); ++i)
    {
        ASSERT_EQ (out.left[i], left[i]) << i;
        ASSERT_EQ (out.right[i], right[i]) << i;
    }
}

TEST_F (ProcessorChain, MixPowerOffGlidesToTheInputWhileTheEffectsKeepRunning)
{
    setParameter ("FilterX", 0.0f); // would silence 1 kHz
    // Switching off FXMixPower turns off MixEffect's mix but not the effect itself.
    setParameter ("FXMixPower", 0.0f);
    processBlock();

    auto& mix = effect<BorrinDSP::MixEffect> (4);
    EXPECT_FALSE (mix.isMixEnabled());
    EXPECT_TRUE (mix.isEnabled());

    const auto input = sine (1000.0, rate, 24000, 0.5f);
    const auto out = chain (input, input);
    // After half a second the last sample equals the input exactly, while the filter still runs at
    // full level, so the effects keep processing behind the switched-off mix.
    EXPECT_EQ (out.left.back(), input.back());
    EXPECT_GT (effect<BorrinDSP::XY_Filter> (0).getEnableLevel(), 0.99f);
}

TEST_F (ProcessorChain, OutputLevelScalesTheChain)
{
    setParameter ("FXMix", 0.0f);
    setParameter ("Output", -48.0f);
    processBlock();
    // -48 dB is 10^(-48/20) ≈ 0.00398 as a linear gain. The chain's ratio is measured from frame
    // 12000 on, after the gain has settled.
    EXPECT_NEAR (effect<BorrinDSP::VolumeStereo> (5).getGainTarget(), 0.00398f, 1e-5f);

    const auto input = sine (1000.0, rate, 24000, 0.5f);
    const auto out = chain (input, input);
    EXPECT_NEAR (rms (out.left, 12000) / rms (input, 12000), 0.00398, 1e-5);
}

TEST_F (ProcessorChain, LimiterHoldsTheCeilingWithHotInputAt12dB)
{
    setParameter ("Output", 12.0f);
    setParameter ("ReverbY", 50.0f);
    setParameter ("DelayY", 50.0f);
    processBlock();
    for (int i = 0; i < 10; ++i)
        processBlock(); // the chain has faded in

    // Three seconds of full-scale noise on both channels, boosted 12 dB with reverb and delay
    // added. The peak must stay at or below 1, yet go above 0.99, so the limiter holds at the
    // ceiling rather than far below it.
    juce::Random random (23);
    std::vector<float> left, right;
    for (int i = 0; i < (int) rate * 3; ++i)
    {
        left.push_back (random.nextFloat() * 2.0f - 1.0f);
        right.push_back (random.nextFloat() * 2.0f - 1.0f);
    }
    const auto out = chain (left, right);
    EXPECT_LE (std::max (peak (out.left), peak (out.right)), 1.0f + 1e-6f);
    EXPECT_GT (peak (out.left), 0.99f);
}

TEST_F (ProcessorChain, DelayFollowsDelayXAndItsSwitch)
{
    setParameter ("DelayX", 103.0f);
    processBlock();
    auto& delay = effect<BorrinDSP::XY_Delay> (3);
    // By these expectations, DelayX 103 selects tempo sync: 500 ms at 120 bpm, which is a quarter
    // note (60/120 s).
    EXPECT_TRUE (delay.isSynced());
    EXPECT_FLOAT_EQ (delay.getTimeMs(), 500.0f);
    EXPECT_FLOAT_EQ (delay.getBpm(), 120.0f);

    setParameter ("DelayPower", 0.0f);
    setParameter ("FilterPower", 0.0f);
    // A hundred blocks is about 1.07 s. The delay and the filter fade fully out, while the lofi at
    // key 1 stays at 1, so each power switch reaches only its own effect.
    for (int i = 0; i < 100; ++i)
        processBlock();
    EXPECT_FALSE (delay.isEnabled());
    EXPECT_EQ (delay.getEnableLevel(), 0.0f);
    EXPECT_EQ (processor.getEffect (0)->getEnableLevel(), 0.0f);
    EXPECT_EQ (processor.getEffect (1)->getEnableLevel(), 1.0f);
}

TEST_F (ProcessorChain, BlocksLongerThanPreparedAndAtAnotherRateStayQuietAndSafe)
{
    // 4096 frames is eight times the prepared block. Then 8192 frames are run after the reported
    // rate changes to 96 kHz without a new prepareToPlay, and the output must still be silent.
    processBlock (4096);
    processor.setRateAndBufferSizeDetails (96000.0, blockSize);
    processBlock (8192);
    EXPECT_EQ (lastBlock.getMagnitude (0, 8192), 0.0f);
}

TEST (ProcessorChainUnprepared, ProcessBlockBeforePrepareIsSafe)
{
    AudioPluginAudioProcessor processor;
    juce::AudioBuffer<float> buffer (2, 256);
    juce::MidiBuffer midi;
    // processBlock is called with no prepareToPlay at all, and the 256-frame buffer must come back
    // silent.
    processor.processBlock (buffer, midi);
    EXPECT_EQ (buffer.getMagnitude (0, 256), 0.0f);
}

TEST_F (ProcessorChain, AudioThreadDoesNotAllocateInTheChainOrItsParameterPass)
{
    processBlock();
    // The four changes are set before counting but are applied inside the counted blocks, as the
    // final FilterX check confirms.
    setParameter ("FilterX", 80.0f);
    setParameter ("ReverbX", 90.0f);
    setParameter ("DelayX", 105.0f);
    setParameter ("Output", -6.0f);

    // The buffer and the MIDI buffer are created before the counter, so their allocations are not
    // counted.
    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    testing_support::AllocationCounter counter;
    for (int i = 0; i < 50; ++i)
        processor.processBlock (buffer, midi);
    counter.stop();
    EXPECT_EQ (counter.count(), 0u);
    EXPECT_EQ (effect<BorrinDSP::XY_Filter> (0).getTargetX(), 80.0f);
}

namespace
{
// A processor playing one kit sample through processBlock, so the chain sees a real signal.
struct PlayingProcessor
{
    AudioPluginAudioProcessor processor;
    std::vector<float> left, right;

    PlayingProcessor (const juce::AudioBuffer<float>& sample, std::optional<double> sampleBpm,
                      const std::vector<std::pair<const char*, float>>& parameters, juce::AudioPlayHead* host = nullptr)
    {
        // The play head is set before prepareToPlay, the parameters before the kit loads, and the
        // kit holds a single sample built with the optional tempo.
        processor.setPlayHead (host);
        processor.setRateAndBufferSizeDetails (rate, blockSize);
        processor.prepareToPlay (rate, blockSize);
        for (const auto& [id, value] : parameters)
        {
            auto* parameter = processor.getParameterManager().getParameter (id);
            parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
        }
        processor.getSampler().loadKit (sampler_test::makeKit ({ sampler_test::makeSample (1, sample, sampleBpm) }));
    }

    // Silent blocks until the sample is ready and the chain has settled, then the note.
    void play (double seconds)
    {
        juce::AudioBuffer<float> block (2, blockSize);
        juce::MidiBuffer none;
        // waitLimit(20000) caps the wait in milliseconds. At least 200 silent blocks (about 2.1 s
        // of audio) run, and more while the sampler is still busy, with 1 ms sleeps in between to
        // give it time.
        const auto giveUpAt = juce::Time::getMillisecondCounter() + (juce::uint32) testing_support::waitLimit (20000);
        for (int i = 0; i < 200 || processor.getSampler().isBusy(); ++i)
        {
            processor.processBlock (block, none);
            if (juce::Time::getMillisecondCounter() > giveUpAt)
                break;
            if (processor.getSampler().isBusy())
                juce::Thread::sleep (1);
        }
        EXPECT_FALSE (processor.getSampler().isBusy()) << "the sample was not ready in time";
        juce::MidiBuffer midi;
        // Note 48 at velocity 100 starts at frame 0 of the first recorded block. The MIDI buffer
        // is cleared afterwards, so the note starts only once.
        midi.addEvent (juce::MidiMessage::noteOn (1, 48, (juce::uint8) 100), 0);
        // Only whole blocks are recorded, so 1.5 s (72000 frames) becomes 141 blocks, or 72192
        // frames.
        for (int done = 0; done < (int) (seconds * rate); done += blockSize)
        {
            processor.processBlock (block, midi);
            midi.clear();
            left.insert (left.end(), block.getReadPointer (0), block.getReadPointer (0) + blockSize);
            right.insert (right.end(), block.getReadPointer (1), block.getReadPointer (1) + blockSize);
        }
    }

    // Left channel only; the recording must be longer than seconds, or the division is by zero.
    double rmsFrom (double seconds) const
    {
        double sum = 0.0;
        const auto from = (size_t) (seconds * rate);
        for (auto i = from; i < left.size(); ++i)
            sum += (double) left[i] * (double) left[i];
        return std::sqrt (sum / (double) (left.size() - from));
    }
};

// Reports a fixed tempo to the processor.
struct FixedTempoHost : juce::AudioPlayHead
{
    double bpm = 90.0;
    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        info.setBpm (bpm);
        info.setIsPlaying (true);
        return info;
    }
};
} // namespace

TEST (ProcessorChainWithSignal, MixOutputAndLimiterGiveTheirLevelsThroughProcessBlock)
{
    // The loop's own level, as it enters the chain: no effects mixed in.
    const auto tone = sampler_test::sine (220.0, 2.0, rate, 0.5f);
    // The reference is the loop's own level entering the chain, with FXMix 0 so no effect is
    // heard.
    PlayingProcessor dry (tone, 120.0, { { "FXMix", 0.0f } });
    dry.play (1.5);
    const auto reference = dry.rmsFrom (0.5);
    ASSERT_GT (reference, 0.2);

    struct Case
    {
        const char* name;
        std::vector<std::pair<const char*, float>> parameters;
        double ratio;
    };
    // -6 dB is a ratio of about 0.501 and -20 dB a ratio of 0.1. The two 1.0 cases pass the loop
    // unchanged, through FXMix 0 or through the mix switch. Each tolerance is 1% of its ratio.
    const Case cases[] = {
        { "output -6 dB", { { "FXMix", 0.0f }, { "Output", -6.0f } }, std::pow (10.0, -6.0 / 20.0) },
        { "output -20 dB", { { "FXMix", 0.0f }, { "Output", -20.0f } }, 0.1 },
        { "no effects mixed in, whatever they do", { { "FXMix", 0.0f }, { "LofiX", 80.0f }, { "LofiY", 80.0f }, { "FilterX", 10.0f }, { "DelayY", 60.0f } }, 1.0 },
        { "mix switched off", { { "FXMixPower", 0.0f }, { "LofiX", 80.0f }, { "LofiY", 80.0f }, { "ReverbY", 100.0f } }, 1.0 },
    };
    for (const auto& c : cases)
    {
        PlayingProcessor p (tone, 120.0, c.parameters);
        p.play (1.5);
        EXPECT_NEAR (p.rmsFrom (0.5) / reference, c.ratio, c.ratio * 0.01) << c.name;
    }

    // +12 dB drives the 0.5 sine to about 2: the limiter holds every sample at 1.
    PlayingProcessor hot (tone, 120.0, { { "FXMix", 0.0f }, { "Output", 12.0f } });
    hot.play (1.5);
    float loudest = 0.0f;
    for (size_t i = 0; i < hot.left.size(); ++i)
        loudest = std::max ({ loudest, std::abs (hot.left[i]), std::abs (hot.right[i]) });
    EXPECT_LE (loudest, 1.0f + 1e-6f);
    // Above 0.95, so the hot signal is held at the ceiling rather than pulled well below it.
    EXPECT_GT (loudest, 0.95f);
}

TEST (ProcessorChainWithSignal, TheDelayFollowsTheHostTempoNotTheCustomOne)
{
    // One short burst at the start of a long sample without a tempo; only echoes are heard
    // (DelayY 100), a quarter note apart.
    juce::AudioBuffer<float> burst (2, (int) rate * 4);
    burst.clear();
    // 480 frames is 10 ms, or ten periods of 1 kHz at 0.8, placed at the very start of a 4 s
    // sample.
    for (int i = 0; i < 480; ++i)
        for (int ch = 0; ch < 2; ++ch)
            burst.setSample (ch, i, 0.8f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * 1000.0 * i / rate));

    FixedTempoHost host;
    PlayingProcessor p (burst, std::nullopt, { { "DelayX", 103.0f }, { "DelayY", 100.0f }, { "ReverbY", 0.0f } }, &host);
    // The custom tempo of 140 with DAW sync off must not matter: a quarter note is 60/90·48000 =
    // 32000 frames at the host's 90 bpm, against about 20571 at 140.
    p.processor.getDawBridge().setCustomBpm (140.0);
    p.processor.getDawBridge().setSyncEnabled (false);
    p.play (3.0);

    // Onsets above 0.05, at least 0.2 s (9600 frames) apart, so each echo counts once. At least
    // three onsets are needed to average their spacing.
    const auto o = sampler_test::onsets (p.left, 0, (int) p.left.size(), 0.05f, (int) (0.2 * rate));
    ASSERT_GE (o.size(), 3u);
    const auto quarterAt90 = 60.0 / 90.0 * rate;
    EXPECT_NEAR (sampler_test::meanSpacing (o), quarterAt90, quarterAt90 * 0.01);
}
