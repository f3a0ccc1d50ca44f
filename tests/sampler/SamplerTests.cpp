/*
 * Tests the sampler end to end by rendering MIDI through kits of synthetic WAV samples and
 * measuring the output. The checks cover following the host tempo and the Double and Half
 * modifiers, key and pitch shifts, retrigger level and attack, and choke groups and MIDI channel
 * releases. They also cover behaviour during a sample-rate change, the busy callbacks, conversion
 * of a 44.1 kHz sample, unusable tempos, and saving, loading and using the MIDI mapping. Finally
 * they check that a primed player is swapped in without allocating. Most tests use LoadedSampler,
 * which prepares at the context's rate, loads the kit and then waits until the sampler is ready,
 * in that order.
 */
#include "SamplerTestSignals.h"
#include "support/AllocationCounter.h"
#include "support/FakeTimeStretchEngine.h"

#include <gtest/gtest.h>
#include <chrono>
#include <thread>

using namespace sampler_test;
using sampler::Modifier;
using sampler::Sampler;

namespace
{
// Default mapping: sample 1 on note 48, sample 2 on 50; Double 61, Half 63, PitchUp 66,
// PitchDown 68, HalfDown 70, Reverse 51, Stutter16 58, TapeStop 49.
constexpr int sample1 = 48, sample2 = 50, doubleNote = 61, halfNote = 63, pitchUpNote = 66, pitchDownNote = 68;

const Key cMajor;
const Key gMajor (Key::Note::G, Key::Accidental::None, Key::Mode::Major);
const Key aMinor (Key::Note::A, Key::Accidental::None, Key::Mode::Minor);
const Key bMajor (Key::Note::B, Key::Accidental::None, Key::Mode::Major);

struct LoadedSampler
{
    Sampler sampler;
    sampler::SamplerContext c;

    // The context is stored before the body runs, so prepareToPlay and waitUntilReady both use the
    // same rate that the test later renders with.
    LoadedSampler (std::vector<samplekit::Sample> samples, sampler::SamplerContext ctx = context())
        : c (ctx)
    {
        sampler.prepareToPlay (c.sampleRate);
        sampler.loadKit (makeKit (std::move (samples)));
        EXPECT_TRUE (waitUntilReady (sampler, c));
    }
};
} // namespace

TEST (Sampler, PlaysAtTheHostTempoAndDoubleAndHalfChangeIt)
{
    // Bursts on every beat of a 100 BPM loop; the host runs at 140 BPM.
    struct Case
    {
        const char* name;
        std::vector<int> modifierNotes;
        // The expected onset spacing is given in host beats. Double halves the spacing, Half
        // doubles it, and with both held the case expects Half's result.
        double beatsPerHostBeat;  // onset spacing in host beats
    };
    const Case cases[] = {
        { "plain", {}, 1.0 },
        { "double", { doubleNote }, 0.5 },
        { "half", { halfNote }, 2.0 },
        { "double and half give half", { doubleNote, halfNote }, 2.0 },
    };
    for (auto& c : cases)
    {
        // Each case builds a new sampler, so no held modifier or playing note carries over from
        // the previous case.
        LoadedSampler s ({ makeSample (1, beatBursts (100.0, 16), 100.0) }, context (140.0));
        Renderer r { s.sampler, s.c };
        std::vector<std::pair<int, juce::MidiMessage>> events;
        // Modifier notes go ahead of the sample note at the same frame, so they are already held
        // when the note starts.
        for (auto note : c.modifierNotes)
            events.push_back ({ 0, on (note) });
        events.push_back ({ 0, on (sample1) });
        r.run ((int) (rate * 8), events);

        // One host beat at 140 BPM is 60 / 140 * 48000 ≈ 20571 frames. That gives about 10286
        // frames for double and about 41143 frames for half.
        const auto expected = 60.0 / 140.0 * rate * c.beatsPerHostBeat;
        const auto loudest = peak (r.left, (int) (0.3 * rate), (int) r.left.size());
        // The first 0.3 s is skipped. The threshold is 30% of the loudest later sample, and the
        // quiet gap is 30% of the expected spacing, so each burst's decay counts as one onset.
        const auto o = onsets (r.left, (int) (0.3 * rate), (int) r.left.size(), 0.3f * loudest, (int) (expected * 0.3));
        ASSERT_GE (o.size(), 4u) << c.name;
        EXPECT_NEAR (meanSpacing (o), expected, expected * 0.01) << c.name;
    }
}

TEST (Sampler, PlaysInTheTargetKey)
{
    struct Case
    {
        const char* name;
        Key sampleKey;
        Key target;
        std::vector<int> modifierNotes;
        double factor;
    };
    // G to C is 7 semitones down, so 440 Hz becomes about 293.7 Hz. B to C stays 11 down rather
    // than wrapping to 1 up, giving about 233.1 Hz. A minor to C major needs no shift. Pitch up
    // and pitch down are a full octave each way.
    const Case cases[] = {
        { "G major to C major: 7 down", gMajor, cMajor, {}, std::pow (2.0, -7.0 / 12.0) },
        { "A minor to C major: no shift", aMinor, cMajor, {}, 1.0 },
        { "B to C: 11 down, not folded", bMajor, cMajor, {}, std::pow (2.0, -11.0 / 12.0) },
        { "pitch up", cMajor, cMajor, { pitchUpNote }, 2.0 },
        { "pitch down", cMajor, cMajor, { pitchDownNote }, 0.5 },
    };
    for (auto& c : cases)
    {
        LoadedSampler s ({ makeSample (1, sine (440.0, 4.0), 120.0, c.sampleKey) }, context (120.0, c.target));
        Renderer r { s.sampler, s.c };
        std::vector<std::pair<int, juce::MidiMessage>> events;
        for (auto note : c.modifierNotes)
            events.push_back ({ 0, on (note) });
        events.push_back ({ 0, on (sample1) });
        r.run ((int) rate * 2, events);
        // Frequency is measured between 0.5 s and 1.8 s with a 1% tolerance.
        EXPECT_NEAR (frequency (r.left, (int) (0.5 * rate), (int) (1.8 * rate)), 440.0 * c.factor, 440.0 * c.factor * 0.01) << c.name;
    }
}

TEST (Sampler, RetriggersAreSmoothAndNoLouderThanTailPlusNote)
{
    LoadedSampler s ({ makeSample (1, sine (100.0, 4.0, rate, 0.5f), 120.0) });
    Renderer r { s.sampler, s.c };
    r.run ((int) rate, { { 0, on (sample1) } });
    const auto sustained = peak (r.left, (int) (0.5 * rate), (int) rate);
    // The largest step between neighbouring samples of a sine is 2π·f/rate times its peak. For a
    // 0.5 peak at 100 Hz that is about 0.0065.
    const auto own = 2.0f * juce::MathConstants<float>::pi * 100.0f / 48000.0f * sustained;

    // Rapid retriggers, faster than the tail, at odd positions inside blocks.
    std::vector<std::pair<int, juce::MidiMessage>> events;
    // Thirty note starts are spaced 1337 frames apart from frame 300. Since 1337 is not a multiple
    // of 512, each lands at a different offset within its block, and the last one, at frame 39073,
    // still falls inside the rendered second.
    for (int k = 0; k < 30; ++k)
        events.push_back ({ 300 + k * 1337, on (sample1) });
    const auto from = (int) r.left.size();
    r.run ((int) rate, events);

    // The old note's fading tail under the new note: never more than the two together.
    EXPECT_LE (peak (r.left, from, (int) r.left.size()), 2.0f * sustained * 1.05f);
    // Staying under twice a sine's own largest step means a retrigger adds no jump beyond two
    // overlapping sines.
    EXPECT_LT (largestStep (r.left, from, (int) r.left.size()), 2.0f * own);
}

TEST (Sampler, ARetriggeredNoteKeepsItsAttack)
{
    // A drum loop: a burst on every beat. Retriggered in a quiet stretch, the new note's
    // transient must sound as a fresh note's does.
    const auto energy = [] (const std::vector<float>& x, int from, int frames)
    {
        double sum = 0.0;
        for (int i = from; i < std::min (from + frames, (int) x.size()); ++i)
            sum += (double) x[(size_t) i] * (double) x[(size_t) i];
        return sum;
    };
    // The window is 1920 frames. At 120 BPM the bursts start every 24000 frames and last 960
    // frames, so the retrigger at frame 12077 falls in silence.
    const auto window = (int) (0.04 * rate);
    const auto retriggerAt = (int) (0.25 * rate) + 77;

    LoadedSampler s ({ makeSample (1, beatBursts (120.0, 8), 120.0) });
    Renderer r { s.sampler, s.c };
    r.run ((int) rate, { { 0, on (sample1) }, { retriggerAt, on (sample1) } });

    const auto fresh = energy (r.left, 0, window);
    ASSERT_GT (fresh, 0.0);
    // The energy over the retriggered note's first 40 ms must be within 10% of the energy over the
    // first note's first 40 ms.
    EXPECT_NEAR (energy (r.left, retriggerAt, window) / fresh, 1.0, 0.1);
}

TEST (Sampler, ChokeGroupsAndChannelsDecideWhatIsReleased)
{
    // Samples 1 and 2 share group 1, while sample 3 has no group. Note 52 drives the third pad,
    // pads[2].
    LoadedSampler s ({ makeSample (1, sine (200.0, 2.0), 120.0, {}, 1), makeSample (2, sine (300.0, 2.0), 120.0, {}, 1),
                       makeSample (3, sine (400.0, 2.0), 120.0) });
    Renderer r { s.sampler, s.c };
    r.run ((int) (0.5 * rate), { { 0, on (sample1) }, { 0, on (52, 2) } });
    // Sample 2 chokes sample 1 (same group); note 52 on channel 2 is not released from channel 3.
    r.run ((int) (0.5 * rate), { { 0, on (sample2) }, { 0, off (52, 3) } });

    sampler::PadState pads[16];
    s.sampler.copyPadStates (pads);
    EXPECT_FALSE (pads[0].active) << "choked";
    EXPECT_TRUE (pads[1].active);
    EXPECT_TRUE (pads[2].active) << "a note-off on another channel releases nothing";
    EXPECT_EQ (pads[2].midiChannel, 2);
    // The third sample is 2 s long, so its pad must report nearly that length.
    EXPECT_GT (pads[2].lengthSeconds, 1.9f);

    // All-notes-off on channel 2 releases the third pad, while pad 2, played on channel 1, keeps
    // sounding.
    r.run ((int) (0.5 * rate), { { 0, juce::MidiMessage::allNotesOff (2) } });
    s.sampler.copyPadStates (pads);
    EXPECT_FALSE (pads[2].active);
    EXPECT_TRUE (pads[1].active);
}

TEST (Sampler, WhileConvertingReleasesAndModifiersStillApply)
{
    LoadedSampler s ({ makeSample (1, sine (200.0, 2.0), 120.0) });
    Renderer r { s.sampler, s.c };
    r.run ((int) (0.3 * rate), { { 0, on (sample1) }, { 0, on (doubleNote) } });
    ASSERT_TRUE (s.sampler.getModifierMask().test (Modifier::Double));

    // The host changes rate: the sounds convert in the background, the block's note-off and
    // modifier release still count, a note start does not.
    auto other = context (120.0, {}, 44100.0);
    juce::AudioBuffer<float> block (2, blockSize);
    juce::MidiBuffer midi;
    midi.addEvent (off (sample1), 10);
    midi.addEvent (off (doubleNote), 20);
    midi.addEvent (on (sample2), 30);
    // A single block is processed directly so that isBusy can be checked right after the rate
    // change. The events fall at frames 10, 20 and 30 of that block.
    s.sampler.process (block, midi, 0, blockSize, other);
    EXPECT_TRUE (s.sampler.isBusy());
    EXPECT_FALSE (s.sampler.getModifierMask().test (Modifier::Double));

    ASSERT_TRUE (waitUntilReady (s.sampler, other));
    Renderer after { s.sampler, other };
    after.run ((int) (0.5 * 44100.0));
    // After 0.25 s, which is 11025 frames, the output must be below 1e-4. The note-off has taken
    // effect, and the dropped start of sample 2 never sounds.
    EXPECT_LT (peak (after.left, (int) (0.25 * 44100.0), (int) after.left.size()), 1.0e-4f) << "the released loop does not play on";
    sampler::PadState pads[16];
    s.sampler.copyPadStates (pads);
    EXPECT_FALSE (pads[0].active);
    EXPECT_FALSE (pads[1].active);
}

TEST (Sampler, BusyEdgesCallTheCallbacksOnce)
{
    Sampler s;
    int started = 0, finished = 0;
    s.onProcessingStarted = [&] { ++started; };
    s.onProcessingFinished = [&] { ++finished; };
    // Two samples convert together, yet the expected counts are one start and one finish.
    s.loadKit (makeKit ({ makeSample (1, sine (200.0, 1.0), 120.0), makeSample (2, sine (300.0, 1.0), 120.0) }));
    ASSERT_TRUE (waitUntilReady (s, context()));
    EXPECT_EQ (started, 1);
    EXPECT_EQ (finished, 1);

    // A new rate converts again; a sample the formats cannot read leaves its slot empty.
    s.prepareToPlay (96000.0);
    ASSERT_TRUE (waitUntilReady (s, context (120.0, {}, 96000.0)));
    EXPECT_EQ (started, 2);
    EXPECT_EQ (finished, 2);
    ASSERT_NE (s.getSound (1), nullptr);
    // A 1 s sample converted for 96 kHz must hold 96000 frames.
    EXPECT_EQ (s.getSound (1)->getProcessedData()->buffer.getNumSamples(), 96000);

    samplekit::Sample broken;
    broken.id = 3;
    // These 16 bytes of text are not a format any reader can parse.
    broken.audio.append ("not audio at all", 16);
    auto kit = makeKit ({ makeSample (1, sine (200.0, 1.0), 120.0) });
    kit.samples[3] = broken;
    s.loadKit (kit);
    // The unreadable sample's slot is checked right after loadKit without waiting for conversion.
    // The readable sample's slot must already be filled at that point.
    EXPECT_EQ (s.getSound (3), nullptr);
    EXPECT_NE (s.getSound (1), nullptr);
}

TEST (Sampler, ConvertsA44100HzSampleForA48kHzHost)
{
    Sampler s;
    s.loadKit (makeKit ({ makeSample (1, sine (200.0, 1.0, 44100.0), 120.0, {}, {}, -6.0f, 44100.0) }));
    ASSERT_TRUE (waitUntilReady (s, context()));
    auto* sound = s.getSound (1);
    ASSERT_NE (sound, nullptr);
    // The expected length is the source's 44100 frames divided by the rate ratio 44100/48000,
    // which is about 48000 frames.
    EXPECT_EQ (sound->getProcessedData()->buffer.getNumSamples(), (int) (44100.0f / (float) (44100.0 / 48000.0)));
    // A gain of -6 dB becomes the linear factor 10^(-6/20) = 10^-0.3, about 0.501.
    EXPECT_NEAR (sound->getOptions().gain, std::pow (10.0f, -0.3f), 1.0e-6f);
}

TEST (Sampler, BlocksWithoutAUsableTempoRenderNothing)
{
    LoadedSampler s ({ makeSample (1, sine (200.0, 1.0), 0.0) });
    // Zero, negative, NaN and infinite host tempos are each expected to produce exact silence.
    for (auto bpm : { 0.0, -1.0, std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity() })
    {
        Renderer r { s.sampler, context (bpm) };
        r.run (blockSize * 4, { { 0, on (sample1) } });
        EXPECT_EQ (peak (r.left, 0, (int) r.left.size()), 0.0f);
    }
    // A sample BPM of 0 counts as absent: the loop plays at its own speed.
    Renderer r { s.sampler, s.c };
    r.run ((int) rate, { { 0, on (sample1) } });
    // A 200 Hz sample played at its own speed must measure within 2 Hz of 200.
    EXPECT_NEAR (frequency (r.left, (int) (0.3 * rate), (int) rate), 200.0, 2.0);
}

TEST (SamplerMapping, StateRoundTripsAndABadEntryKeepsTheOldMapping)
{
    Sampler s;
    EXPECT_EQ (s.getMapping(), Sampler::getDefaultMapping());

    // A custom mapping restores and saves back identically.
    juce::XmlElement state ("State");
    auto* mapping = state.createNewChildElement ("Sampler")->createNewChildElement ("MidiMapping");
    // A null argument leaves that attribute out, so the bad cases below can omit one attribute
    // each.
    auto addEntry = [] (juce::XmlElement* m, const char* type, const char* index, const char* note)
    {
        auto* e = m->createNewChildElement ("Entry");
        if (type != nullptr) e->setAttribute ("Type", type);
        if (index != nullptr) e->setAttribute ("Index", index);
        if (note != nullptr) e->setAttribute ("MidiNote", note);
    };
    addEntry (mapping, "Sample", "3", "36");
    addEntry (mapping, "Modifier", "2", "37");
    // As the expected list shows, a Modifier entry's Index is stored as a mask value, so 2 gives
    // 0x2 and 1024 gives 0x400. Modifier entries carry -1 as their index, while Sample entries
    // carry their index and a zero mask.
    addEntry (mapping, "Modifier", "1024", "38");
    ASSERT_TRUE (s.loadState (state));
    const std::vector<sampler::MidiMappingEntry> expected = {
        { sampler::MidiMappingEntry::Sample, 3, 0, 36 },
        { sampler::MidiMappingEntry::Modifier, -1, 0x2, 37 },
        { sampler::MidiMappingEntry::Modifier, -1, 0x400, 38 },
    };
    EXPECT_EQ (s.getMapping(), expected);

    std::vector<std::unique_ptr<juce::XmlElement>> saved;
    // saveState adds one element. The test places it under a new State element before loading it
    // into a second sampler.
    s.saveState (saved);
    ASSERT_EQ (saved.size(), 1u);
    juce::XmlElement savedState ("State");
    savedState.addChildElement (saved[0].release());
    Sampler fresh;
    ASSERT_TRUE (fresh.loadState (savedState));
    EXPECT_EQ (fresh.getMapping(), expected);
    // The second saved entry writes its mask back as Index, so the value is "2".
    EXPECT_EQ (savedState.getChildByName ("Sampler")->getChildByName ("MidiMapping")->getChildElement (1)->getStringAttribute ("Index"), "2");

    // Each bad entry rejects the whole mapping; the custom one stays.
    struct Bad
    {
        const char* name;
        const char *type, *index, *note;
    };
    const Bad bad[] = {
        { "unknown type", "Bogus", "1", "40" },
        { "missing type", nullptr, "1", "40" },
        { "missing index", "Sample", nullptr, "40" },
        { "missing note", "Modifier", "2", nullptr },
    };
    // Each bad state has a valid first entry followed by one bad entry. The load fails as a whole,
    // and the mapping stays as before.
    for (auto& b : bad)
    {
        juce::XmlElement badState ("State");
        auto* m = badState.createNewChildElement ("Sampler")->createNewChildElement ("MidiMapping");
        addEntry (m, "Sample", "1", "60");
        addEntry (m, b.type, b.index, b.note);
        EXPECT_FALSE (s.loadState (badState)) << b.name;
        EXPECT_EQ (s.getMapping(), expected) << b.name;
    }

    // A state without a Sampler child, or without a MidiMapping inside it, also fails to load and
    // leaves the mapping unchanged.
    juce::XmlElement noSampler ("State");
    EXPECT_FALSE (s.loadState (noSampler));
    juce::XmlElement noMapping ("State");
    noMapping.createNewChildElement ("Sampler");
    EXPECT_FALSE (s.loadState (noMapping));
    EXPECT_EQ (s.getMapping(), expected);
}

TEST (SamplerMapping, RestoredMappingDrivesNotesAndModifiers)
{
    Sampler s (testing_support::FakeTimeStretchEngine::factory());
    juce::XmlElement state ("State");
    auto* mapping = state.createNewChildElement ("Sampler")->createNewChildElement ("MidiMapping");
    auto* e1 = mapping->createNewChildElement ("Entry");
    e1->setAttribute ("Type", "Sample"); e1->setAttribute ("Index", 1); e1->setAttribute ("MidiNote", 36);
    auto* e2 = mapping->createNewChildElement ("Entry");
    // Index 32 is mask 0x20, which the test expects to be the Double modifier.
    e2->setAttribute ("Type", "Modifier"); e2->setAttribute ("Index", 32); e2->setAttribute ("MidiNote", 37);
    auto* e3 = mapping->createNewChildElement ("Entry");
    e3->setAttribute ("Type", "Sample"); e3->setAttribute ("Index", 2); e3->setAttribute ("MidiNote", 36);
    ASSERT_TRUE (s.loadState (state));

    s.loadKit (makeKit ({ makeSample (1, sine (200.0, 1.0), 120.0), makeSample (2, sine (300.0, 1.0), 120.0) }));
    ASSERT_TRUE (waitUntilReady (s, context()));
    Renderer r { s, context() };
    // Note 36 starts pad 1 at frame 0, and note 37 holds Double from frame 100.
    r.run (blockSize * 4, { { 0, on (36) }, { 100, on (37) }, { 200, on (sample1) } });
    sampler::PadState pads[16];
    s.copyPadStates (pads);
    EXPECT_TRUE (pads[0].active);
    EXPECT_FALSE (pads[1].active) << "only the first entry for a note is used";
    EXPECT_TRUE (s.getModifierMask().test (Modifier::Double));
    r.run (blockSize, { { 0, off (37) } });
    EXPECT_FALSE (s.getModifierMask().test (Modifier::Double));
}

// Once the preparation thread has primed a sound, its note start swaps the primed player in:
// the start's engine work is done before the block, and the block allocates nothing.
TEST (Sampler, NoteStartsTakeAPlayerPrimedOffTheAudioThread)
{
    // The sample is at 100 BPM in G major while the host runs at 140 BPM in A minor, so playing it
    // needs both a tempo change and a pitch change.
    LoadedSampler s ({ makeSample (1, sine (220.0, 2.0), 100.0, gMajor) }, context (140.0, aMinor));
    juce::AudioBuffer<float> block (2, blockSize);
    juce::MidiBuffer midi;

    // The primer works beside the blocks; each retrigger either takes its player or falls back.
    bool swapped = false;
    const auto giveUpAt = std::chrono::steady_clock::now() + std::chrono::milliseconds (testing_support::waitLimit (2000));
    while (! swapped && std::chrono::steady_clock::now() < giveUpAt)
    {
        // The processor's address is taken before the block. A different address afterwards shows
        // that the block swapped in the primed player.
        auto* before = &s.sampler.getSound (1)->getProcessor();
        midi.clear();
        midi.addEvent (on (sample1), 0);
        block.clear();
        // The counter covers only this one process call.
        testing_support::AllocationCounter counter;
        s.sampler.process (block, midi, 0, blockSize, s.c);
        counter.stop();
        swapped = &s.sampler.getSound (1)->getProcessor() != before;
        if (swapped)
            EXPECT_EQ (counter.count(), 0u);
        else
            std::this_thread::sleep_for (std::chrono::milliseconds (5));
    }
    ASSERT_TRUE (swapped);

    // The swapped-in player plays on: the note sounds within its first blocks.
    float loudest = 0.0f;
    // Eight blocks are 4096 frames, about 85 ms. The sine's amplitude is 0.5, so a peak above 0.1
    // means the note is really sounding.
    for (int i = 0; i < 8; ++i)
    {
        midi.clear();
        block.clear();
        s.sampler.process (block, midi, 0, blockSize, s.c);
        loudest = std::max (loudest, block.getMagnitude (0, 0, blockSize));
    }
    EXPECT_GT (loudest, 0.1f);
}
