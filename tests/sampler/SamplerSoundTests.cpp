#include "sampler/RubberBandEngine.h"
#include "sampler/SamplerSound.h"
#include "SamplerTestSignals.h"

#include <gtest/gtest.h>
#include <cmath>

using namespace sampler_test;

namespace
{
const Key gMajor (Key::Note::G, Key::Accidental::None, Key::Mode::Major);
const Key dMajor (Key::Note::D, Key::Accidental::None, Key::Mode::Major);

// A sine with a burst on every beat: the tail and the new note both carry a transient.
juce::AudioBuffer<float> loop()
{
    auto signal = sine (220.0, 2.0);
    auto bursts = beatBursts (120.0, 4);
    for (int ch = 0; ch < 2; ++ch)
        signal.addFrom (ch, 0, bursts, ch, 0, std::min (signal.getNumSamples(), bursts.getNumSamples()));
    return signal;
}

// One sound through the real engine, converted for the test rate, rendered block by block
// as the sampler's voices render it.
struct Voice
{
    sampler::SamplerSound sound;
    std::vector<float> left, right;

    explicit Voice (const juce::AudioBuffer<float>& audio)
        : sound (1, audio, rate, options(), &sampler::RubberBandEngine::createInstance)
    {
        // The conversion runs in a job of its own; prepare installs it once it is done.
        sound.startConversion (rate);
        EXPECT_TRUE (testing_support::waitUntil ([this] { return ! sound.prepare (context()); }, 10000)) << "the conversion did not finish";
    }

    static sampler::SamplerSound::Options options()
    {
        sampler::SamplerSound::Options o;
        o.bpm = 120.0;
        o.key = gMajor;
        return o;
    }

    void start (const sampler::SamplerContext& c)
    {
        sound.getPadState().active = true;
        sound.startNote (c, {});
    }

    void run (int blocks, const sampler::SamplerContext& c)
    {
        juce::AudioBuffer<float> block (2, blockSize);
        for (int b = 0; b < blocks; ++b)
        {
            block.clear();
            sound.prepare (c);
            sound.render (block, 0, blockSize, c, {}, false);
            left.insert (left.end(), block.getReadPointer (0), block.getReadPointer (0) + blockSize);
            right.insert (right.end(), block.getReadPointer (1), block.getReadPointer (1) + blockSize);
        }
    }
};

float largestDifference (const Voice& a, int fromA, const Voice& b, int fromB, int frames)
{
    float m = 0.0f;
    for (int i = 0; i < frames; ++i)
        m = std::max ({ m, std::abs (a.left[(size_t) (fromA + i)] - b.left[(size_t) (fromB + i)]),
                        std::abs (a.right[(size_t) (fromA + i)] - b.right[(size_t) (fromB + i)]) });
    return m;
}

// Blocks from a note's start until its retrigger tail has played out.
int tailBlocks()
{
    return (int) std::ceil (rate * sampler::SamplerSound::tailMs * 0.001 / blockSize);
}
} // namespace

// A retrigger that takes a primed player plays the old note's tail block by block from the
// replaced player, under the new note's frames made before the press: once the tail has
// played out, the new note is sample for sample the note a freshly made player starts on the
// spot, for a tail released first too, and the tail joins the notes without a click.
TEST (SamplerSound, ARetriggerThroughAPrimedPlayerSoundsLikeANoteStartedOnTheSpot)
{
    struct Case
    {
        const char* name;
        double hostBpm;
        bool releaseFirst;
    };
    const Case cases[] = {
        { "faster host", 140.0, false },
        { "slower host, released before the restart", 97.0, true },
    };

    const auto audio = loop();
    constexpr int played = 20, after = 12;
    for (const auto& c : cases)
    {
        const auto ctx = context (c.hostBpm, dMajor);
        Voice primed (audio), fresh (audio);
        primed.start (ctx);
        primed.run (played, ctx);
        primed.sound.primeNoteStart (ctx);
        if (c.releaseFirst)
            primed.sound.release();
        primed.start (ctx);
        primed.run (after, ctx);

        fresh.start (ctx);
        fresh.run (after, ctx);

        const auto from = tailBlocks() * blockSize;
        const auto frames = (after - tailBlocks()) * blockSize;
        EXPECT_GT (peak (fresh.left, from, from + frames), 0.1f) << c.name;
        EXPECT_EQ (largestDifference (primed, played * blockSize + from, fresh, from, frames), 0.0f) << c.name;

        // The tail fades from where the old note was: no step larger than the loop's own.
        const auto own = largestStep (primed.left, 0, played * blockSize);
        EXPECT_LT (largestStep (primed.left, played * blockSize - 1, played * blockSize + from), 1.5f * own) << c.name;
    }
}

// A player primed for other factors is never played: a note started after the tempo or key
// changed plays exactly what the same note gives without any primed player.
TEST (SamplerSound, ANoteStartedAfterAFactorChangeNeverPlaysAStalePrimedPlayer)
{
    const auto audio = loop();
    const auto primedFor = context (140.0, dMajor);
    const sampler::SamplerContext changes[] = { context (97.0, dMajor), context (140.0, gMajor) };
    constexpr int played = 8, after = 8;

    for (const auto& changed : changes)
    {
        Voice withPrimed (audio), without (audio);
        for (auto* v : { &withPrimed, &without })
        {
            v->start (primedFor);
            v->run (played, primedFor);
        }
        withPrimed.sound.primeNoteStart (primedFor);
        for (auto* v : { &withPrimed, &without })
        {
            v->start (changed);
            v->run (after, changed);
        }
        EXPECT_GT (peak (without.left, played * blockSize, (played + after) * blockSize), 0.1f);
        EXPECT_EQ (largestDifference (withPrimed, 0, without, 0, (played + after) * blockSize), 0.0f) << changed.bpm;
    }
}
