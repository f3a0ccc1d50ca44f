#include "sampler/RubberBandEngine.h"
#include "sampler/SampleProcessor.h"
#include "support/FakeTimeStretchEngine.h"
#include "SamplerTestSignals.h"

#include <gtest/gtest.h>

using sampler::Modifier;
using sampler::ModifierMask;
using sampler::SampleProcessor;
using testing_support::FakeTimeStretchEngine;

namespace
{
// A processor playing one buffer at 48 kHz; by default through the fake engine.
struct Player
{
    juce::AudioBuffer<float> data;
    SampleProcessor processor;
    std::vector<float> left, right;

    explicit Player (juce::AudioBuffer<float> d, std::optional<double> bpm = 120.0, std::optional<Key> key = {},
                     sampler::TimeStretchEngine::Factory factory = FakeTimeStretchEngine::factory())
        : data (std::move (d))
    {
        auto resources = SampleProcessor::makeResources (data.getNumChannels(), sampler_test::rate, factory);
        processor.swapResources (resources);
        processor.setSource (&data, bpm, key);
        processor.reset();
    }

    // Renders blocks with one mask each, appending the output.
    void run (const std::vector<ModifierMask>& masks, const sampler::SamplerContext& c = sampler_test::context())
    {
        for (auto mask : masks)
        {
            const auto k = processor.process (sampler_test::blockSize, mask, c);
            const auto& out = processor.getOutput();
            for (int i = 0; i < k; ++i)
            {
                left.push_back (out.getSample (0, i));
                right.push_back (out.getSample (out.getNumChannels() > 1 ? 1 : 0, i));
            }
        }
    }

    void run (int blocks, ModifierMask mask, const sampler::SamplerContext& c = sampler_test::context())
    {
        run (std::vector<ModifierMask> ((size_t) blocks, mask), c);
    }
};

// Left carries the read position as a fraction of the length, right a constant 1, so
// position = left / right survives every gain the processor applies.
juce::AudioBuffer<float> positionSignal (int length)
{
    juce::AudioBuffer<float> b (2, length);
    for (int i = 0; i < length; ++i)
    {
        b.setSample (0, i, (float) i / (float) length);
        b.setSample (1, i, 1.0f);
    }
    return b;
}

std::vector<float> positions (const Player& p, int from, float minimumGain = 0.5f)
{
    std::vector<float> result;
    for (size_t i = (size_t) from; i < p.left.size(); ++i)
        result.push_back (p.right[i] >= minimumGain ? p.left[i] / p.right[i] * (float) p.data.getNumSamples() : -1.0f);
    return result;
}

float maxDifferenceAtLag (const std::vector<float>& x, int from, int to, int lag)
{
    float m = 0.0f;
    for (int i = from; i < to && i + lag < (int) x.size(); ++i)
        m = std::max (m, std::abs (x[(size_t) i] - x[(size_t) (i + lag)]));
    return m;
}
} // namespace

TEST (SampleProcessor, LayerStackFollowsTheHeldModifiers)
{
    const auto S8 = ModifierMask (Modifier::Stutter8), S16 = ModifierMask (Modifier::Stutter16), R = ModifierMask (Modifier::Reverse);
    const auto D = ModifierMask (Modifier::Double), H = ModifierMask (Modifier::Half), PU = ModifierMask (Modifier::PitchUp);
    const auto PD = ModifierMask (Modifier::PitchDown), HD = ModifierMask (Modifier::HalfDown), TS = ModifierMask (Modifier::TapeStop);
    const auto C = ModifierMask (Modifier::Chaos), none = ModifierMask();

    struct Case
    {
        const char* name;
        std::vector<ModifierMask> blocks;
        size_t heads;
        int direction;
        float stutterDivision;
        bool speedChange, tapeStop, chaos;
        double stretch, pitch;
    };
    const Case cases[] = {
        { "two stutters pressed in one block: the first", { S8 | S16 }, 2, 0, 1.0f, false, false, false, 1.0, 1.0 },
        { "two stutters pressed in one block: the second a block later", { S8 | S16, S8 | S16 }, 3, 0, 4.0f, false, false, false, 1.0, 1.0 },
        { "releasing with only one head does nothing", { none, none }, 1, 0, 0.0f, false, false, false, 1.0, 1.0 },
        { "reverse pushes a reversed copy", { R }, 2, 1, 0.0f, false, false, false, 1.0, 1.0 },
        { "reverse then stutter", { R, R | S16 }, 3, 1, 4.0f, false, false, false, 1.0, 1.0 },
        { "reverse + stutter, reverse released", { R, R | S16, S16 }, 2, 0, 4.0f, false, false, false, 1.0, 1.0 },
        { "double and half give stretch 2", { D | H }, 2, 0, 0.0f, true, false, false, 2.0, 1.0 },
        { "pitch up with halfdown", { PU | HD }, 2, 0, 0.0f, true, false, false, 2.0, 2.0 },
        { "pitch up wins over pitch down, one layer", { PU, PU | PD }, 2, 0, 0.0f, true, false, false, 1.0, 2.0 },
        { "double released", { D, none }, 1, 0, 0.0f, false, false, false, 1.0, 1.0 },
        { "tape stop on and off", { TS, none }, 1, 0, 0.0f, false, false, false, 1.0, 1.0 },
        { "chaos layer", { C }, 2, 0, 0.0f, false, false, true, 1.0, 1.0 },
        { "everything at once", { R | S8 | TS | D | C }, 6, 1, 1.0f, true, true, true, 0.5, 1.0 },
        { "everything released in one block", { R | S8 | TS | D | C, none }, 1, 0, 0.0f, false, false, false, 1.0, 1.0 },
    };

    for (auto& c : cases)
    {
        Player p (positionSignal (96000));
        p.run (c.blocks);
        const auto& heads = p.processor.getPlayHeads();
        ASSERT_EQ (heads.size(), c.heads) << c.name;
        const auto& h = heads.back();
        EXPECT_EQ (h.direction, c.direction) << c.name;
        EXPECT_EQ (h.stutterDivision, c.stutterDivision) << c.name;
        EXPECT_EQ (h.speedChange, c.speedChange) << c.name;
        EXPECT_EQ (h.tapeStop, c.tapeStop) << c.name;
        EXPECT_EQ (h.chaos, c.chaos) << c.name;
        EXPECT_EQ (h.stretch, c.stretch) << c.name;
        EXPECT_EQ (h.pitch, c.pitch) << c.name;
        for (size_t i = 0; i + 1 < heads.size(); ++i)
            EXPECT_FALSE (heads[i].stutterDivision == 0.0f && heads[i].direction == 1 && c.direction == 0) << c.name;
    }
}

TEST (SampleProcessor, EngineGetsTempoRatioTimesLayerStretchAndKeyTimesLayerPitch)
{
    struct Case
    {
        double sampleBpm, hostBpm;
        std::optional<Key> sampleKey;
        Key target;
        ModifierMask mask;
        float stretch, pitch;
    };
    const Key cMajor, gMajor (Key::Note::G, Key::Accidental::None, Key::Mode::Major), aMinor (Key::Note::A, Key::Accidental::None, Key::Mode::Minor);
    const Case cases[] = {
        { 120.0, 120.0, std::nullopt, gMajor, {}, 1.0f, 1.0f },
        { 90.0, 120.0, gMajor, cMajor, {}, 0.75f, std::pow (2.0f, -7.0f / 12.0f) },
        { 120.0, 120.0, aMinor, cMajor, ModifierMask (Modifier::Double), 0.5f, 1.0f },
        { 120.0, 60.0, cMajor, cMajor, Modifier::PitchUp | Modifier::HalfDown, 4.0f, 2.0f },
    };
    for (auto& c : cases)
    {
        FakeTimeStretchEngine* engine = nullptr;
        auto factory = [&engine] (int channels, float, int, float) -> std::unique_ptr<sampler::TimeStretchEngine>
        {
            auto e = std::make_unique<FakeTimeStretchEngine> (channels, FakeTimeStretchEngine::Settings {});
            engine = e.get();
            return e;
        };
        Player p (sampler_test::sine (440.0, 1.0), c.sampleBpm, c.sampleKey, factory);
        p.run (1, c.mask, sampler_test::context (c.hostBpm, c.target));
        ASSERT_NE (engine, nullptr);
        EXPECT_FLOAT_EQ (engine->lastStretch, c.stretch);
        EXPECT_NEAR (engine->lastPitch, c.pitch, 1.0e-5f);
    }
}

TEST (SampleProcessor, FirstFiveMillisecondsOfANoteAreSilent)
{
    juce::AudioBuffer<float> dc (2, 48000);
    for (int ch = 0; ch < 2; ++ch)
        juce::FloatVectorOperations::fill (dc.getWritePointer (ch), 1.0f, dc.getNumSamples());

    // At the loop's tempo (direct reads) and at another (through the engine). Stretching, the
    // real engine's window smears the step back into the silence a little (about -40 dB).
    const sampler::TimeStretchEngine::Factory engines[] = { FakeTimeStretchEngine::factory(), &sampler::RubberBandEngine::createInstance };
    for (const auto& factory : engines)
        for (const auto hostBpm : { 120.0, 97.0 })
        {
            Player p (dc, 120.0, {}, factory);
            p.run (4, {}, sampler_test::context (hostBpm));
            ASSERT_GE (p.left.size(), 1024u);
            const auto smeared = hostBpm != 120.0 && factory.target_type() == engines[1].target_type();
            EXPECT_LT (sampler_test::peak (p.left, 0, 200), smeared ? 0.02f : 1.0e-3f) << hostBpm;
            EXPECT_GT (p.left[600], 0.8f) << hostBpm;
        }
}

TEST (SampleProcessor, EndsInBoundedTimeForTinySamplesAndStallingEngines)
{
    juce::AudioBuffer<float> tiny (2, 10);
    for (int i = 0; i < 10; ++i)
        for (int ch = 0; ch < 2; ++ch)
            tiny.setSample (ch, i, (float) i / 10.0f);

    FakeTimeStretchEngine::Settings stalling;
    stalling.framesNeeded = 0;
    const std::pair<const char*, sampler::TimeStretchEngine::Factory> engines[] = {
        { "fake", FakeTimeStretchEngine::factory() },
        { "asks for nothing", FakeTimeStretchEngine::factory (stalling) },
        { "rubber band", &sampler::RubberBandEngine::createInstance },
    };
    // Each block returns (the pull loop's safety stops; a stall would hit the test's time limit).
    for (auto& [name, factory] : engines)
    {
        Player p (tiny, 120.0, {}, factory);
        p.run (40, Modifier::Reverse | Modifier::Stutter16);
        p.run (40, {});
        EXPECT_EQ (p.left.size(), (size_t) (80 * sampler_test::blockSize)) << name << ": every block is rendered whole";
        EXPECT_GT (sampler_test::peak (p.left, 0, (int) p.left.size()), 0.1f) << name << ": repeated wrap still plays the sample";
    }
}

TEST (SampleProcessor, StutterRepeatsItsSegmentAndReverseStutterStaysInside)
{
    // 120 BPM at 48 kHz: Stutter16 repeats a sixteenth (6000 frames), Stutter8 a beat (24000).
    {
        Player p (positionSignal (96000));
        p.run (10, {});
        p.run (200, ModifierMask (Modifier::Stutter16));
        const auto from = 10 * 512 + 2 * 6000;
        EXPECT_LT (maxDifferenceAtLag (p.left, from, from + 30000, 6000), 1.0e-6f);
        EXPECT_GT (maxDifferenceAtLag (p.left, from, from + 30000, 7000), 0.01f);
        EXPECT_GT (maxDifferenceAtLag (p.left, from, from + 30000, 3000), 0.01f);
    }
    {
        Player p (positionSignal (96000));
        p.run (10, {});
        p.run (120, ModifierMask (Modifier::Stutter8));
        const auto from = 10 * 512 + 2 * 24000;
        EXPECT_LT (maxDifferenceAtLag (p.left, from, from + 10000, 24000), 1.0e-6f);
    }
    {
        Player p (positionSignal (96000));
        p.run (40, {});
        p.run (200, Modifier::Reverse | Modifier::Stutter16);
        const auto& heads = p.processor.getPlayHeads();
        ASSERT_EQ (heads.back().stutterDivision, 4.0f);
        const auto start = (float) (int) (heads.back().stutterStart * 96000.0f);
        // From two blocks after the switch on, every frame read lies inside the segment.
        const auto read = positions (p, 42 * 512);
        int checked = 0;
        for (auto position : read)
        {
            if (position < 0.0f)
                continue;
            EXPECT_GE (position, start - 6000.0f - 1.0f);
            EXPECT_LE (position, start + 1.0f);
            ++checked;
        }
        EXPECT_GT (checked, 50000);
    }
}

TEST (SampleProcessor, ChaosJumpsOnTheSamplesSixteenthGrid)
{
    const int length = 24000 * 40;
    Player p (positionSignal (length));
    p.run (400, ModifierMask (Modifier::Chaos));
    const auto read = positions (p, 2048, 0.99f);

    std::vector<int> jumpFrames;
    for (size_t i = 1; i < read.size(); ++i)
    {
        if (read[i] < 0.0f || read[i - 1] < 0.0f)
            continue;
        const auto step = std::fmod (read[i] - read[i - 1] + (float) length, (float) length);
        if (std::abs (step - 1.0f) > 0.5f)
        {
            const auto beats = (step - 1.0f) / 24000.0f;
            EXPECT_NEAR (beats, std::round (beats), 0.01f);
            EXPECT_GE (std::round (beats), 1.0f);
            EXPECT_LE (std::round (beats), 10.0f);
            jumpFrames.push_back ((int) i);
        }
    }
    ASSERT_GE (jumpFrames.size(), 20u);
    for (size_t i = 1; i < jumpFrames.size(); ++i)
        EXPECT_EQ (jumpFrames[i] - jumpFrames[i - 1], 6000);
}

TEST (SampleProcessor, LayerSwitchesDoNotClick)
{
    // A low sine's own largest step is the yardstick: a switch may not step more than twice that.
    const auto R = ModifierMask (Modifier::Reverse), S16 = ModifierMask (Modifier::Stutter16), S12 = ModifierMask (Modifier::Stutter12);
    // The fake engine's time stretch raises the pitch, so the speed layer is exercised with
    // PitchUp, which it leaves alone.
    const auto TS = ModifierMask (Modifier::TapeStop), C = ModifierMask (Modifier::Chaos), PU = ModifierMask (Modifier::PitchUp);
    std::vector<ModifierMask> pattern;
    for (auto mask : { ModifierMask(), R, ModifierMask(), S16, S16 | R, R, ModifierMask(), S12, ModifierMask(), TS, ModifierMask(), PU, PU | R, ModifierMask() })
        for (int i = 0; i < 23; ++i)
            pattern.push_back (mask);

    // The host at the loop's tempo (direct reads until PitchUp) and a hair faster (the engine throughout).
    const auto own = 0.5f * 2.0f * juce::MathConstants<float>::pi * 100.0f / 48000.0f;
    for (const auto hostBpm : { 120.0, 120.12 })
    {
        Player p (sampler_test::sine (100.0, 4.0, sampler_test::rate, 0.5f));
        p.run (pattern, sampler_test::context (hostBpm));
        for (size_t i = 1024; i < p.left.size(); ++i)
            if (std::abs (p.left[i] - p.left[i - 1]) > 2.0f * own)
            {
                ADD_FAILURE() << "step " << p.left[i] - p.left[i - 1] << " at frame " << i << " (block " << i / 512 << ", section " << i / 512 / 23 << ") at " << hostBpm;
                break;
            }
    }

    Player chaos (sampler_test::sine (100.0, 4.0, sampler_test::rate, 0.5f));
    chaos.run ({ ModifierMask(), ModifierMask(), C, C, ModifierMask(), ModifierMask() });
    EXPECT_LT (sampler_test::largestStep (chaos.left, 600, (int) chaos.left.size()), 2.0f * own);
}

TEST (SampleProcessor, StutterRepeatsDoNotClickAtAnyTempo)
{
    // Tempos whose segment ends one or a few frames after an engine request: a fade spread over
    // the last read would then be no fade at all. Each repeat must stay as smooth as the sine.
    const auto own = 0.5f * 2.0f * juce::MathConstants<float>::pi * 100.0f / 48000.0f;
    const sampler::TimeStretchEngine::Factory engines[] = { FakeTimeStretchEngine::factory(), &sampler::RubberBandEngine::createInstance };
    // The host at the loop's tempo (direct reads) and a hair faster (through the engine).
    for (const auto& engine : engines)
        for (const auto bpm : { 104.11, 112.33, 121.92, 127.40 })
            for (const auto hostScale : { 1.0, 1.001 })
            {
                Player p (sampler_test::sine (100.0, 4.0, sampler_test::rate, 0.5f), bpm, {}, engine);
                p.run (20, ModifierMask(), sampler_test::context (bpm * hostScale));
                p.run (180, ModifierMask (Modifier::Stutter16), sampler_test::context (bpm * hostScale));
                EXPECT_EQ (p.processor.isReadingDirectly(), hostScale == 1.0) << bpm;
                EXPECT_LT (sampler_test::largestStep (p.left, 20 * sampler_test::blockSize + 2000, (int) p.left.size()), 2.0f * own) << bpm << " x " << hostScale;
            }
}

TEST (SampleProcessor, TapeStopStartAndReleaseDoNotClick)
{
    // Pressed, held a moment or long enough to slow down a lot, then released: the slowed
    // playback hands back to the live one without a step larger than the sine's own.
    const auto own = 0.5f * 2.0f * juce::MathConstants<float>::pi * 100.0f / 48000.0f;
    const sampler::TimeStretchEngine::Factory engines[] = { FakeTimeStretchEngine::factory(), &sampler::RubberBandEngine::createInstance };
    for (const auto& engine : engines)
        for (const auto held : { 10, 40, 90 })
            for (const auto hostBpm : { 120.0, 120.12 })
            {
                const auto c = sampler_test::context (hostBpm);
                Player p (sampler_test::sine (100.0, 4.0, sampler_test::rate, 0.5f), 120.0, {}, engine);
                p.run (60, ModifierMask(), c);
                p.run (held, ModifierMask (Modifier::TapeStop), c);
                p.run (40, ModifierMask(), c);
                EXPECT_EQ (p.processor.isReadingDirectly(), hostBpm == 120.0) << held;
                EXPECT_LT (sampler_test::largestStep (p.left, 30 * sampler_test::blockSize, (int) p.left.size()), 2.0f * own) << held << " at " << hostBpm;
            }
}

// A player run through its start beforehand (as the sampler does off the audio thread) and
// then played gives exactly what a freshly reset player gives, held modifiers after the start
// included: note starts may take either without a difference anyone can hear.
TEST (SampleProcessor, APrimedStartSoundsExactlyLikeAFreshStart)
{
    const Key gMajor (Key::Note::G, Key::Accidental::None, Key::Mode::Major);
    struct Case
    {
        const char* name;
        sampler::TimeStretchEngine::Factory factory;
        double hostBpm;
    };
    const Case cases[] = {
        { "real engine, slower host", &sampler::RubberBandEngine::createInstance, 97.0 },
        { "real engine, faster host", &sampler::RubberBandEngine::createInstance, 140.0 },
        { "fake engine", FakeTimeStretchEngine::factory(), 140.0 },
    };

    auto signal = sampler_test::sine (220.0, 2.0);
    auto bursts = sampler_test::beatBursts (120.0, 4);
    for (int ch = 0; ch < 2; ++ch)
        signal.addFrom (ch, 0, bursts, ch, 0, std::min (signal.getNumSamples(), bursts.getNumSamples()));

    std::vector<ModifierMask> masks (12, ModifierMask {});
    for (size_t i = 12; i < 20; ++i)
        masks.push_back (Modifier::Double | Modifier::PitchUp);
    masks.resize (28, ModifierMask {});

    for (const auto& c : cases)
    {
        const auto ctx = sampler_test::context (c.hostBpm, Key (Key::Note::D, Key::Accidental::None, Key::Mode::Major));
        Player fresh (signal, 120.0, gMajor, c.factory);
        Player primed (signal, 120.0, gMajor, c.factory);
        ASSERT_TRUE (fresh.processor.hasEngine()) << c.name;

        primed.processor.prime (ctx);
        fresh.run (masks, ctx);
        primed.run (masks, ctx);

        ASSERT_EQ (fresh.left.size(), primed.left.size()) << c.name;
        ASSERT_GT (fresh.left.size(), (size_t) 20 * sampler_test::blockSize) << c.name;
        EXPECT_GT (sampler_test::peak (fresh.left, 0, (int) fresh.left.size()), 0.1f) << c.name;
        int differing = 0;
        for (size_t i = 0; i < fresh.left.size(); ++i)
            differing += (fresh.left[i] != primed.left[i] || fresh.right[i] != primed.right[i]) ? 1 : 0;
        EXPECT_EQ (differing, 0) << c.name;
    }
}

// A note whose time ratio and pitch scale are both exactly 1 plays its loop frame for frame,
// after the 5 ms source delay and the tape stop's lookahead, without the engine; modifiers
// that keep the factors keep it so, and anything that changes them hands over to the engine.
TEST (SampleProcessor, ANoteAtRatioOneReadsItsLoopDirectly)
{
    const Key cMajor, gMajor (Key::Note::G, Key::Accidental::None, Key::Mode::Major), aMinor (Key::Note::A, Key::Accidental::None, Key::Mode::Minor);
    const auto none = ModifierMask();
    struct Case
    {
        const char* name;
        std::optional<double> sampleBpm;
        std::optional<Key> sampleKey;
        double hostBpm;
        Key target;
        ModifierMask mask;
        bool direct;
    };
    const Case cases[] = {
        { "host at the loop's tempo, no key", 120.0, std::nullopt, 120.0, gMajor, none, true },
        { "no tempo of its own", std::nullopt, cMajor, 133.0, cMajor, none, true },
        { "the relative minor of the target", 120.0, aMinor, 120.0, cMajor, none, true },
        { "reverse, stutter, chaos and tape stop keep the factors", 120.0, std::nullopt, 120.0, cMajor,
          Modifier::Reverse | Modifier::Stutter16 | Modifier::Chaos | Modifier::TapeStop, true },
        { "another tempo", 120.0, std::nullopt, 140.0, cMajor, none, false },
        { "another key", 120.0, gMajor, 120.0, cMajor, none, false },
        { "double time", 120.0, std::nullopt, 120.0, cMajor, ModifierMask (Modifier::Double), false },
    };

    auto signal = sampler_test::sine (220.0, 1.0);
    auto bursts = sampler_test::beatBursts (120.0, 2);
    for (int ch = 0; ch < 2; ++ch)
        signal.addFrom (ch, 0, bursts, ch, 0, std::min (signal.getNumSamples(), bursts.getNumSamples()));
    const auto offset = (int) (SampleProcessor::switchDelaySeconds * sampler_test::rate) + SampleProcessor::tapeLookahead;

    for (const auto& c : cases)
    {
        Player p (signal, c.sampleBpm, c.sampleKey, &sampler::RubberBandEngine::createInstance);
        p.run (12, none, sampler_test::context (c.hostBpm, c.target));
        p.run (12, c.mask, sampler_test::context (c.hostBpm, c.target));
        EXPECT_EQ (p.processor.isReadingDirectly(), c.direct) << c.name;
        ASSERT_EQ (p.left.size(), (size_t) 24 * sampler_test::blockSize) << c.name;
        if (! c.direct)
            continue;

        // Frame for frame up to the modifiers.
        int differing = 0;
        for (int i = 0; i < 12 * sampler_test::blockSize; ++i)
        {
            const auto j = i - offset;
            const auto l = j < 0 ? 0.0f : signal.getSample (0, j % signal.getNumSamples());
            const auto r = j < 0 ? 0.0f : signal.getSample (1, j % signal.getNumSamples());
            differing += (p.left[(size_t) i] != l || p.right[(size_t) i] != r) ? 1 : 0;
        }
        EXPECT_EQ (differing, 0) << c.name;
    }

    // A primed player of a direct note is a fresh one.
    Player fresh (signal, 120.0, std::nullopt, &sampler::RubberBandEngine::createInstance);
    Player primed (signal, 120.0, std::nullopt, &sampler::RubberBandEngine::createInstance);
    primed.processor.prime (sampler_test::context (120.0));
    fresh.run (6, none);
    primed.run (6, none);
    EXPECT_EQ (fresh.left, primed.left);
    EXPECT_TRUE (primed.processor.isReadingDirectly());
}

// Leaving direct reading for the engine cross-fades at the same place in the stream: no
// step larger than the sine's own, whether a layer's dip covers the switch (double time) or
// nothing does (the host's tempo or the key changing), and the note plays on at its level.
TEST (SampleProcessor, TheHandOverFromDirectReadingToTheEngineDoesNotClick)
{
    const Key cMajor, gMajor (Key::Note::G, Key::Accidental::None, Key::Mode::Major);
    const auto own = 0.5f * 2.0f * juce::MathConstants<float>::pi * 100.0f / 48000.0f;
    struct Case
    {
        const char* name;
        sampler::SamplerContext after;
        ModifierMask mask;
    };
    const Case cases[] = {
        { "double time pressed", sampler_test::context (120.0, cMajor), ModifierMask (Modifier::Double) },
        { "host tempo changed", sampler_test::context (97.0, cMajor), ModifierMask() },
        { "target key changed (down a fifth)", sampler_test::context (120.0, gMajor), ModifierMask() },
    };
    const sampler::TimeStretchEngine::Factory engines[] = { &sampler::RubberBandEngine::createInstance, FakeTimeStretchEngine::factory() };
    for (const auto& engine : engines)
        for (const auto& c : cases)
        {
            // The sample is in C; the fake engine ignores the pitch, so only the tempo cases use it.
            if (engine.target_type() != engines[0].target_type() && c.after.key.getPitchClass() != 0)
                continue;
            Player p (sampler_test::sine (100.0, 4.0, sampler_test::rate, 0.5f), 120.0, cMajor, engine);
            p.run (20, ModifierMask(), sampler_test::context (120.0, cMajor));
            ASSERT_TRUE (p.processor.isReadingDirectly()) << c.name;
            p.run (40, c.mask, c.after);
            EXPECT_FALSE (p.processor.isReadingDirectly()) << c.name;
            EXPECT_LT (sampler_test::largestStep (p.left, 1024, (int) p.left.size()), 2.0f * own) << c.name;
            EXPECT_GT (sampler_test::peak (p.left, 30 * sampler_test::blockSize, (int) p.left.size()), 0.4f) << c.name;
        }
}

// A note that needs the engine from its first block starts through the engine alone: no
// unshifted frames fade out under its start, as they do at a hand-over.
TEST (SampleProcessor, ANoteThroughTheEngineFromItsStartHasNoHandOver)
{
    const Key cMajor, gMajor (Key::Note::G, Key::Accidental::None, Key::Mode::Major);
    Player p (sampler_test::sine (440.0, 1.0), 120.0, gMajor, &sampler::RubberBandEngine::createInstance);
    p.run (4, ModifierMask(), sampler_test::context (120.0, cMajor));
    EXPECT_FALSE (p.processor.isReadingDirectly());
    // Seven semitones down from 440 Hz, from the first frames after the silent start on.
    EXPECT_NEAR (sampler_test::frequency (p.left, 300, 800), 440.0 * std::pow (2.0, -7.0 / 12.0), 4.0);
}

// A second after the factors are back at 1 (a modifier released, the host's tempo or the key
// set back) a note leaves the engine for direct reads where the ear had got to in the loop:
// across the cross-fade no step larger than the sine's own, and from then on the loop's own
// frames one after another, as far on in the loop as the time spent at the other factors
// moved it.
TEST (SampleProcessor, TheReturnFromTheEngineToDirectReadingIsSmoothAndExact)
{
    const Key cMajor, gMajor (Key::Note::G, Key::Accidental::None, Key::Mode::Major);
    const auto own = 0.5f * 2.0f * juce::MathConstants<float>::pi * 100.0f / 48000.0f;
    constexpr int before = 20, during = 40, after = 130;
    const auto block = sampler_test::blockSize;
    const auto delay = (int) (SampleProcessor::switchDelaySeconds * sampler_test::rate);
    struct Case
    {
        const char* name;
        sampler::SamplerContext during;
        ModifierMask mask;
        double loopFramesPerFrame;  // how fast the loop moved on while away
        float pitch;                // the sine's frequency while away, over its own
    };
    const Case cases[] = {
        { "double time released", sampler_test::context (120.0, cMajor), ModifierMask (Modifier::Double), 1.0, 1.0f },
        { "double time with pitch up released", sampler_test::context (120.0, cMajor), Modifier::Double | Modifier::PitchUp, 1.0, 2.0f },
        { "host tempo set back", sampler_test::context (97.0, cMajor), ModifierMask(), 97.0 / 120.0, 1.0f },
        { "target key set back", sampler_test::context (120.0, gMajor), ModifierMask(), 1.0, std::pow (2.0f, 7.0f / 12.0f) },
    };
    const sampler::TimeStretchEngine::Factory engines[] = { &sampler::RubberBandEngine::createInstance, FakeTimeStretchEngine::factory() };
    const auto unity = sampler_test::context (120.0, cMajor);

    for (const auto& engine : engines)
        for (const auto& c : cases)
        {
            const auto fake = engine.target_type() != engines[0].target_type();
            if (fake && (c.during.key.getPitchClass() != 0 || c.mask.test (Modifier::PitchUp)))
                continue;
            const auto name = std::string (c.name) + (fake ? " (fake engine)" : "");

            Player sine (sampler_test::sine (100.0, 4.0, sampler_test::rate, 0.5f), 120.0, cMajor, engine);
            sine.run (before, ModifierMask(), unity);
            sine.run (during, c.mask, c.during);
            ASSERT_FALSE (sine.processor.isReadingDirectly()) << name;
            // Block by block, to see when the note returns (after a second at ratio 1).
            int returned = -1;
            for (int b = 0; b < after; ++b)
            {
                sine.run (1, ModifierMask(), unity);
                if (returned < 0 && sine.processor.isReadingDirectly())
                    returned = before + during + b;
            }
            ASSERT_GE (returned, before + during + (int) (SampleProcessor::returnHoldSeconds * sampler_test::rate) / block) << name;
            ASSERT_LT (returned, before + during + after - 10) << name;
            // From the block before the factors change back on, measured against the faster of the two sines.
            const auto yardstick = own * std::max (1.0f, c.pitch);
            EXPECT_LT (sampler_test::largestStep (sine.left, (before + during - 1) * block, (int) sine.left.size()), 2.0f * yardstick) << name;
            EXPECT_GT (sampler_test::peak (sine.left, (returned + 2) * block, (int) sine.left.size()), 0.45f) << name;

            Player ramp (positionSignal (96000), 120.0, cMajor, engine);
            ramp.run (before, ModifierMask(), unity);
            ramp.run (during, c.mask, c.during);
            ramp.run (after, ModifierMask(), unity);
            ASSERT_EQ (ramp.left.size(), (size_t) (before + during + after) * block) << name;

            // Two blocks after the return the cross-fade is long over: every frame is a frame of
            // the loop, exactly, and the next one after its predecessor.
            const auto from = (returned + 2) * block;
            const auto length = ramp.data.getNumSamples();
            int wrong = 0, previous = -1;
            for (size_t i = (size_t) from; i < ramp.left.size(); ++i)
            {
                const auto p = (int) std::lround (ramp.left[i] * (float) length) % length;
                wrong += (ramp.right[i] != 1.0f || ramp.left[i] != ramp.data.getSample (0, p)
                          || (previous >= 0 && p != (previous + 1) % length)) ? 1 : 0;
                previous = p;
            }
            EXPECT_EQ (wrong, 0) << name;

            // Where a note left alone would be, less what the other tempo held it back. The
            // ear may be off by the source delay at most (a double-time layer plays the frames
            // already in the delay at its own speed). The real engine plays what it holds of a
            // released double-time layer at the new speed, which holds the loop back by up to
            // half of that, so there the place is the engine's and only the frames are checked.
            if (! fake && c.mask != ModifierMask())
                continue;
            const auto untouched = from - delay - SampleProcessor::tapeLookahead;
            const auto expected = (double) untouched - (1.0 - c.loopFramesPerFrame) * (double) (during * block);
            const auto heard = (double) std::lround (ramp.left[(size_t) from] * (float) length);
            EXPECT_NEAR (heard, expected, (double) delay) << name;
        }
}
