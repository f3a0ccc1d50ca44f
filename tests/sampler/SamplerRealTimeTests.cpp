#include "SamplerTestSignals.h"
#include "processor/AudioPluginAudioProcessor.h"
#include "support/AllocationCounter.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>
#include <functional>

using namespace sampler_test;

namespace
{
// Four loops at other tempos and keys, so every voice stretches and shifts.
samplekit::SampleKit shiftedKit()
{
    const Key keys[] = { Key (Key::Note::G, Key::Accidental::None, Key::Mode::Major), Key (Key::Note::B, Key::Accidental::None, Key::Mode::Major),
                         Key (Key::Note::E, Key::Accidental::Flat, Key::Mode::Major), Key (Key::Note::F, Key::Accidental::Sharp, Key::Mode::Minor) };
    std::vector<samplekit::Sample> samples;
    for (int i = 0; i < 4; ++i)
        samples.push_back (makeSample (i + 1, sine (110.0 * (i + 1), 2.0), 80.0 + 25.0 * i, keys[i]));
    return makeKit (samples);
}

const int sampleNotes[] = { 48, 50, 52, 53 };
} // namespace

TEST (SamplerRealTime, SteadyPlaybackAndModifierChangesDoNotAllocate)
{
    sampler::Sampler s;
    s.prepareToPlay (rate);
    s.loadKit (shiftedKit());
    const auto c = context (140.0);
    ASSERT_TRUE (waitUntilReady (s, c));

    juce::AudioBuffer<float> block (2, blockSize);
    juce::MidiBuffer midi;
    for (auto note : sampleNotes)
        midi.addEvent (on (note), 0);
    midi.addEvent (on (61), 0);  // Double
    // Note starts may allocate inside the engine once; then everything is steady.
    for (int i = 0; i < 200; ++i)
    {
        block.clear();
        s.process (block, midi, 0, blockSize, c);
        midi.clear();
    }
    ASSERT_GT (block.getMagnitude (0, blockSize), 0.01f);

    midi.ensureSize (4096);
    size_t steady = 0, changing = 0;
    {
        testing_support::AllocationCounter counter;
        for (int i = 0; i < 400; ++i)
        {
            block.clear();
            s.process (block, midi, 0, blockSize, c);
        }
        steady = counter.count();
    }
    {
        // Modifiers pressed and released between and inside blocks: layers, stretch and pitch change.
        const int modifierNotes[] = { 51, 58, 49, 66, 70, 73, 54, 63 };
        testing_support::AllocationCounter counter;
        for (int i = 0; i < 400; ++i)
        {
            midi.clear();
            const auto note = modifierNotes[(i / 8) % 8];
            midi.addEvent ((i % 8) == 0 ? on (note) : ((i % 8) == 5 ? off (note) : juce::MidiMessage::controllerEvent (1, 1, 0)), 100);
            block.clear();
            s.process (block, midi, 0, blockSize, c);
        }
        changing = counter.count();
    }
    EXPECT_EQ (steady, 0u);
    EXPECT_EQ (changing, 0u);
}

// Loops at the host's tempo and in its key read their frames directly; modifiers and key
// changes hand them to the engine and back, over and over, without allocating.
TEST (SamplerRealTime, SwitchingBetweenDirectReadsAndTheEngineDoesNotAllocate)
{
    sampler::Sampler s;
    s.prepareToPlay (rate);
    std::vector<samplekit::Sample> samples;
    for (int i = 0; i < 4; ++i)
        samples.push_back (makeSample (i + 1, sine (110.0 * (i + 1), 2.0), 140.0, Key()));
    s.loadKit (makeKit (samples));
    const auto home = context (140.0);
    const auto away = context (140.0, Key (Key::Note::E, Key::Accidental::None, Key::Mode::Major));
    ASSERT_TRUE (waitUntilReady (s, home));

    juce::AudioBuffer<float> block (2, blockSize);
    juce::MidiBuffer midi;
    midi.ensureSize (4096);
    for (auto note : sampleNotes)
        midi.addEvent (on (note), 0);
    // Each voice's engine makes its first start here, outside the count.
    for (int i = 0; i < 100; ++i)
    {
        block.clear();
        s.process (block, midi, 0, blockSize, i % 40 < 20 ? home : away);
        midi.clear();
    }

    // Each cycle: a modifier held briefly, then the key away briefly, each followed by more
    // than the second at ratio 1 after which the voices return to direct reads.
    testing_support::AllocationCounter counter;
    const int modifierNotes[] = { 61, 66, 70, 63 };  // double, pitch up, halftime and octave down, halftime
    int returns = 0;
    for (int i = 0; i < 960; ++i)
    {
        midi.clear();
        const auto note = modifierNotes[(i / 240) % 4];
        if (i % 240 == 0)
            midi.addEvent (on (note), 7);
        if (i % 240 == 6)
            midi.addEvent (off (note), 300);
        block.clear();
        const auto wasDirect = s.getSound (1)->getProcessor().isReadingDirectly();
        s.process (block, midi, 0, blockSize, i % 240 >= 120 && i % 240 < 126 ? away : home);
        returns += (! wasDirect && s.getSound (1)->getProcessor().isReadingDirectly()) ? 1 : 0;
    }
    EXPECT_EQ (counter.count(), 0u);
    EXPECT_GE (returns, 7);
    EXPECT_GT (block.getMagnitude (0, blockSize), 0.01f);
}

TEST (SamplerRealTime, ProcessBlockWithAKitPlayingDoesNotAllocate)
{
    AudioPluginAudioProcessor processor;
    processor.setRateAndBufferSizeDetails (rate, blockSize);
    processor.prepareToPlay (rate, blockSize);
    processor.getSampler().loadKit (shiftedKit());

    juce::AudioBuffer<float> block (2, blockSize);
    juce::MidiBuffer midi;
    ASSERT_TRUE (testing_support::pumpUntil ([&]
    {
        block.clear();
        juce::MidiBuffer none;
        processor.processBlock (block, none);
        return ! processor.getSampler().isBusy();
    }, 10000));

    for (auto note : sampleNotes)
        midi.addEvent (on (note), 0);
    for (int i = 0; i < 200; ++i)
    {
        processor.processBlock (block, midi);
        midi.clear();
    }
    ASSERT_GT (block.getMagnitude (0, blockSize), 0.0f);

    testing_support::AllocationCounter counter;
    for (int i = 0; i < 400; ++i)
        processor.processBlock (block, midi);
    EXPECT_EQ (counter.count(), 0u);
    EXPECT_GT (processor.getPadValue (1), 0.0f);
    EXPECT_EQ (processor.getPadValue (0), 0.0f);
    EXPECT_EQ (processor.getPadValue (17), 0.0f);
}

namespace
{
// Pulls blocks through the processor as a host would and counts the busy episodes the audio
// thread went through. A conversion that finishes before the next block never makes the
// sampler busy (nothing to tell), so a change is repeated until one is seen.
struct BusyWatch
{
    explicit BusyWatch (AudioPluginAudioProcessor& p) : processor (p) {}

    // Only processBlock is counted; the message loop between blocks may allocate.
    void pull()
    {
        juce::MidiBuffer none;
        {
            testing_support::AllocationCounter counter;
            processor.processBlock (block, none);
            allocations += counter.count();
        }
        const auto now = processor.getSampler().isBusy();
        if (now && ! busy)
            ++episodes;
        busy = now;
    }

    bool changeUntilBusy (const std::function<void (int attempt)>& change)
    {
        const auto before = episodes;
        for (int attempt = 0; attempt < 500 && episodes == before; ++attempt)
        {
            change (attempt);
            pull();
        }
        return episodes == before + 1;
    }

    AudioPluginAudioProcessor& processor;
    juce::AudioBuffer<float> block { 2, blockSize };
    std::size_t allocations = 0;
    int episodes = 0;
    bool busy = false;
};
} // namespace

TEST (SamplerRealTime, ProcessorTellsItsListenersAboutConversion)
{
    struct Counting : AudioPluginAudioProcessor::Listener
    {
        int started = 0, finished = 0;
        void sampleProcessingStarted() override { ++started; }
        void sampleProcessingFinished() override { ++finished; }
    } listener;

    AudioPluginAudioProcessor processor;
    processor.addListener (&listener);
    processor.setRateAndBufferSizeDetails (rate, blockSize);
    processor.prepareToPlay (rate, blockSize);

    BusyWatch watch (processor);
    const auto kit = makeKit ({ makeSample (1, sine (220.0, 1.0), 120.0) });
    ASSERT_TRUE (watch.changeUntilBusy ([&] (int) { processor.getSampler().loadKit (kit); }));
    EXPECT_TRUE (testing_support::pumpUntil ([&]
    {
        watch.pull();
        return ! watch.busy && listener.finished == 1;
    }, 20000));
    EXPECT_EQ (listener.started, 1);

    // The mapping travels with the processor's state.
    juce::MemoryBlock state;
    processor.getStateInformation (state);
    AudioPluginAudioProcessor restored;
    restored.setStateInformation (state.getData(), (int) state.getSize());
    EXPECT_EQ (restored.getSampler().getMapping(), sampler::Sampler::getDefaultMapping());
    EXPECT_TRUE (juce::String::fromUTF8 (static_cast<const char*> (state.getData()) + 8, (int) state.getSize() - 8).contains ("<Sampler><MidiMapping><Entry Type=\"Sample\" Index=\"1\" MidiNote=\"48\"/>"));
    processor.removeListener (&listener);
}

TEST (SamplerRealTime, BusyEdgesOfARateChangeReachListenersWithoutAllocatingOnTheAudioThread)
{
    struct Counting : AudioPluginAudioProcessor::Listener
    {
        int started = 0, finished = 0;
        void sampleProcessingStarted() override { ++started; }
        void sampleProcessingFinished() override { ++finished; }
    } listener;

    AudioPluginAudioProcessor processor;
    processor.addListener (&listener);
    processor.setRateAndBufferSizeDetails (rate, blockSize);
    processor.prepareToPlay (rate, blockSize);
    BusyWatch watch (processor);
    const auto kit = makeKit ({ makeSample (1, sine (220.0, 1.0), 120.0) });
    ASSERT_TRUE (watch.changeUntilBusy ([&] (int) { processor.getSampler().loadKit (kit); }));
    ASSERT_TRUE (testing_support::pumpUntil ([&] { watch.pull(); return ! watch.busy && listener.finished == 1; }, 20000));

    // The host changes rate: both edges of the new conversion happen inside counted blocks.
    watch.allocations = 0;
    ASSERT_TRUE (watch.changeUntilBusy ([&] (int attempt)
    {
        const auto newRate = attempt % 2 == 0 ? 44100.0 : rate;
        processor.setRateAndBufferSizeDetails (newRate, blockSize);
        processor.prepareToPlay (newRate, blockSize);
    }));
    ASSERT_TRUE (testing_support::pumpUntil ([&] { watch.pull(); return ! watch.busy && listener.finished == 2; }, 20000));
    EXPECT_EQ (watch.allocations, 0u);
    EXPECT_EQ (listener.started, 2);
    processor.removeListener (&listener);
}
