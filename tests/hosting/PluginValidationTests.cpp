/*
 * Runs the built plug-in, once per format, through host-style checks: processing at several rates
 * and block sizes, playing a demo kit, restoring corrupted state, automation from a second thread,
 * counting allocations and lock waits on the audio path, instances coming and going, and the
 * editor opening and closing. Each test loads its own instance through the hosting helpers and
 * calls processBlock directly on the test thread. blockIsClean is the shared judge of output; it
 * also carries a running peak across calls, so a test can require silence or sound. The suite is
 * instantiated for VST3 and LV2 at the end.
 */
#include "LockWaitCounter.h"
#include "support/AllocationCounter.h"
#include "HostedPlugin.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>
#include <atomic>
#include <iostream>
#include <cmath>
#include <thread>

using hosting::Format;

namespace
{
// Empty fixture; the parameter is the format handed to every hosting helper.
class PluginValidation : public ::testing::TestWithParam<Format>
{
};

// Returns false at the first NaN, infinity or nonzero subnormal sample, leaving peak covering only
// the samples before it; otherwise raises peak to the largest magnitude seen. Only the first
// numSamples of each channel are read, so a view shorter than its storage is judged by what was
// processed. peak is never reset here: callers start it at zero and carry it over blocks.
bool blockIsClean (const juce::AudioBuffer<float>& buffer, int numSamples, float& peak)
{
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
    {
        const auto* data = buffer.getReadPointer (ch);
        for (int i = 0; i < numSamples; ++i)
        {
            if (! std::isfinite (data[i]) || (data[i] != 0.0f && std::fpclassify (data[i]) == FP_SUBNORMAL))
                return false;
            peak = std::max (peak, std::abs (data[i]));
        }
    }
    return true;
}
} // namespace

TEST_P (PluginValidation, ProcessesEveryRateAndBlockSizeCleanly)
{
    auto plugin = hosting::loadPlugin (GetParam());
    ASSERT_NE (plugin, nullptr);

    // Fixed seed, so block sizes, noise and notes repeat on every run.
    juce::Random random (3);
    for (const auto rate : { 44100.0, 48000.0, 96000.0 })
    {
        for (const auto maxBlock : { 1, 64, 511, 4096 })
        {
            SCOPED_TRACE (juce::String (rate) + " Hz, " + juce::String (maxBlock) + " frames");
            // Rate and maximum block are set before prepareToPlay, as a host does.
            plugin->setRateAndBufferSizeDetails (rate, maxBlock);
            plugin->prepareToPlay (rate, maxBlock);

            // Storage sized to the maximum block; each block processes a view of its first n
            // frames.
            juce::AudioBuffer<float> buffer (2, maxBlock);
            float peak = 0.0f;
            for (int block = 0; block < 24; ++block)
            {
                // Odd and varying sizes up to the prepared maximum, over stale garbage.
                const auto n = block % 3 == 0 ? maxBlock : 1 + random.nextInt (maxBlock);
                // The whole storage is refilled with noise, beyond n too, so the plug-in sees
                // garbage input. With maxBlock 64, blocks 0, 3, 6 and so on use 64 frames and the
                // rest 1 to 64.
                for (int ch = 0; ch < 2; ++ch)
                    for (int i = 0; i < maxBlock; ++i)
                        buffer.setSample (ch, i, random.nextFloat() * 2.0f - 1.0f);

                // The view shares the storage's channel pointers with a length of n, so
                // processBlock writes into the same memory.
                juce::AudioBuffer<float> view (buffer.getArrayOfWritePointers(), 2, n);
                juce::MidiBuffer midi;
                plugin->processBlock (view, midi);
                ASSERT_TRUE (blockIsClean (view, n, peak));
            }
            // With no kit loaded the output must be silent: any nonzero sample in any block would
            // have raised peak.
            EXPECT_EQ (peak, 0.0f) << "nothing loaded and no input must be silence";
            plugin->releaseResources();
        }
    }
}

TEST_P (PluginValidation, PlaysAKitCleanlyAtEveryRateAndBlockSize)
{
    const auto kits = hosting::demoKitIds();
    ASSERT_FALSE (kits.isEmpty());
    auto plugin = hosting::loadPlugin (GetParam());
    ASSERT_NE (plugin, nullptr);
    // Loads the first demo kit before any rate is prepared; each rate change below makes it
    // convert again.
    hosting::requestKit (*plugin, GetParam(), kits[0]);

    juce::Random random (9);
    for (const auto rate : { 44100.0, 96000.0, 48000.0 })
    {
        for (const auto maxBlock : { 1, 333, 4096 })
        {
            SCOPED_TRACE (juce::String (rate) + " Hz, " + juce::String (maxBlock) + " frames");
            plugin->setRateAndBufferSizeDetails (rate, maxBlock);
            plugin->prepareToPlay (rate, maxBlock);
            juce::AudioBuffer<float> buffer (2, maxBlock);

            // A new rate converts the samples in the background: keep the audio running.
            hosting::settle (*plugin, maxBlock);

            // Notes that arrive while the samples still convert are dropped, as a player would
            // find: press again every tenth of a second (of audio) until it sounds, for as long
            // as the conversion takes a slow build on a busy machine.
            float peak = 0.0f;
            // Starts at a second's worth of frames so the first block already sends a note. At
            // 48000 Hz a note goes out every 4800 frames; with 333-frame blocks that is after at
            // most 15 blocks.
            int sinceNote = (int) rate;
            const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) testing_support::waitLimit (5000);
            // Stops as soon as something sounds; the deadline is wall time from waitLimit, not
            // audio time.
            while (peak < 1.0e-3f && juce::Time::getMillisecondCounter() < end)
            {
                // With a one-frame maximum every block is one frame; otherwise 1 to maxBlock.
                const auto n = maxBlock == 1 ? 1 : 1 + random.nextInt (maxBlock);
                juce::AudioBuffer<float> view (buffer.getArrayOfWritePointers(), 2, n);
                // Cleared so any peak comes from the plug-in's output and not from a previous
                // block.
                view.clear();
                juce::MidiBuffer midi;
                if (sinceNote >= (int) rate / 10)
                {
                    // One of notes 48, 50, 52 or 54, at velocity 100.
                    midi.addEvent (juce::MidiMessage::noteOn (1, 48 + 2 * random.nextInt (4), (juce::uint8) 100), 0);
                    sinceNote = 0;
                    // Lets message-thread work run between presses while the conversion goes on.
                    testing_support::pumpMessages (5);
                }
                plugin->processBlock (view, midi);
                ASSERT_TRUE (blockIsClean (view, n, peak));
                sinceNote += n;
            }
            EXPECT_GT (peak, 1.0e-3f);

            // Stops every note in a one-frame block before the resources go and the next rate
            // starts.
            juce::MidiBuffer allOff;
            allOff.addEvent (juce::MidiMessage::allNotesOff (1), 0);
            juce::AudioBuffer<float> view (buffer.getArrayOfWritePointers(), 2, 1);
            plugin->processBlock (view, allOff);
            plugin->releaseResources();
        }
    }
}

TEST_P (PluginValidation, RestoringHostileStateBlocksNeverBreaksTheInstance)
{
    auto plugin = hosting::loadPlugin (GetParam());
    ASSERT_NE (plugin, nullptr);
    plugin->prepareToPlay (48000.0, 256);

    const auto hostState = hosting::saveState (*plugin);
    // Only the plug-in's own block inside the host state is corrupted below; more than 8 bytes
    // makes the five-byte prefix and random truncations shorter than the whole.
    const auto good = hosting::pluginBlockOf (GetParam(), hostState);
    ASSERT_GT (good.getSize(), 8u);
    juce::Random random (11);

    std::vector<juce::MemoryBlock> blocks;
    blocks.emplace_back();                                          // empty
    blocks.emplace_back (good.getData(), 5);                        // shorter than the header
    // Even rounds truncate to a random 1 to size bytes; odd rounds overwrite 8 random bytes.
    // soakFactor scales the count.
    for (int i = 0; i < 40 * hosting::soakFactor(); ++i)
    {
        juce::MemoryBlock block (good);
        if (i % 2 == 0)
            block.setSize ((size_t) random.nextInt ((int) block.getSize()) + 1, false); // truncated
        else
            for (int k = 0; k < 8; ++k)
                block[(size_t) random.nextInt ((int) block.getSize())] = (char) random.nextInt (256);
        blocks.push_back (block);
    }
    for (int i = 0; i < 20; ++i)
    {
        // Pure noise of 1 to 300 bytes.
        juce::MemoryBlock noise ((size_t) random.nextInt (300) + 1);
        for (size_t k = 0; k < noise.getSize(); ++k)
            noise[k] = (char) random.nextInt (256);
        blocks.push_back (noise);
    }
    {
        // JUCE's own XML block format: a foreign magic number.
        juce::MemoryBlock foreign;
        juce::AudioProcessor::copyXmlToBinary (juce::XmlElement ("State"), foreign);
        blocks.push_back (foreign);
    }

    for (const auto& block : blocks)
    {
        // Each hostile block is wrapped in the otherwise valid host state, so it reaches the
        // plug-in's own parser; after every restore the audio must stay finite and free of
        // subnormals.
        const auto wrapped = hosting::withPluginBlock (GetParam(), hostState, block);
        plugin->setStateInformation (wrapped.getData(), (int) wrapped.getSize());
        const auto result = hosting::render (*plugin, 2, 256);
        ASSERT_TRUE (result.allFinite);
        ASSERT_FALSE (result.anyDenormal);
    }

    // Still works: the good block restores, twice in a row harmlessly.
    plugin->setStateInformation (hostState.getData(), (int) hostState.getSize());
    plugin->setStateInformation (hostState.getData(), (int) hostState.getSize());
    testing_support::pumpMessages (50);
    // After restoring, the saved plug-in block must match the original byte for byte.
    EXPECT_EQ (hosting::pluginBlockOf (GetParam(), hosting::saveState (*plugin)), good);
}

TEST_P (PluginValidation, SurvivesAutomationFromAnotherThreadWhileAKitPlays)
{
    // Loaded with a demo kit and prepared at 48000 Hz, 128 frames.
    auto plugin = hosting::loadPluginWithDemoKit (GetParam(), 48000.0, 128);
    ASSERT_NE (plugin, nullptr);

    std::atomic<bool> running { true };
    auto& parameters = plugin->getParameters();
    // Sets the first 15 parameters nonstop from a second thread until running clears; the plug-in
    // needs at least 15 parameters.
    std::thread automation ([&]
    {
        juce::Random random (5);
        while (running.load())
            for (int i = 0; i < 15; ++i)
                parameters[i]->setValueNotifyingHost (random.nextFloat());
    });

    juce::Random random (6);
    juce::AudioBuffer<float> buffer (2, 128);
    float peak = 0.0f;
    bool clean = true;
    const auto blocks = hosting::soakFactor() * 600;
    // Stops at the first unclean block; the result is checked only after the thread has joined.
    for (int block = 0; block < blocks && clean; ++block)
    {
        juce::MidiBuffer midi;
        if (block % 40 == 0) // notes and modifiers come and go
        {
            // Notes 48 to 74; the note-off picks its own random note, so notes are left held and
            // released unpaired.
            const auto note = 48 + random.nextInt (27);
            midi.addEvent (juce::MidiMessage::noteOn (1, note, (juce::uint8) 100), random.nextInt (128));
            midi.addEvent (juce::MidiMessage::noteOff (1, 48 + random.nextInt (27)), random.nextInt (128));
        }
        if (block % 10 == 0)
            for (int i = 0; i < 15; ++i)
                parameters[i]->setValue (random.nextFloat()); // host thread, between blocks
        buffer.clear();
        plugin->processBlock (buffer, midi);
        clean = blockIsClean (buffer, 128, peak);
    }
    // Must precede join, or the automation loop never ends; joining before leaving the scope
    // matters because the thread captures locals by reference.
    running = false;
    automation.join();
    EXPECT_TRUE (clean);
}

TEST_P (PluginValidation, SteadyStateProcessingDoesNotAllocate)
{
    auto plugin = hosting::loadPlugin (GetParam());
    ASSERT_NE (plugin, nullptr);
    plugin->setRateAndBufferSizeDetails (48000.0, 512);
    plugin->prepareToPlay (48000.0, 512);

    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;
    // Reserves MIDI storage up front, outside the counted calls.
    midi.ensureSize (1024);
    // Twenty blocks first, so only steady-state calls are counted.
    for (int block = 0; block < 20; ++block) // settle: first blocks apply parameter defaults
    {
        midi.clear();
        plugin->processBlock (buffer, midi);
    }

    std::size_t total = 0;
    const int blocks = 200;
    for (int block = 0; block < blocks; ++block)
    {
        midi.clear();
        // The counter lives just around processBlock, so only allocations during that call count.
        testing_support::AllocationCounter count;
        plugin->processBlock (buffer, midi);
        total += count.count();
    }
    // Mean per block, written into the test report.
    RecordProperty ("allocations_per_block", std::to_string ((double) total / blocks));
    EXPECT_EQ (total, 0u) << (double) total / blocks << " allocations per block";
}

TEST_P (PluginValidation, PlayingAKitAllocatesOnlyWhenNotesStart)
{
    auto plugin = hosting::loadPluginWithDemoKit (GetParam(), 48000.0, 512);
    ASSERT_NE (plugin, nullptr);

    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;
    midi.ensureSize (1024);
    std::size_t noteStart = 0;
    {
        // Three loops and a stutter modifier start: the time-stretch engine may allocate here.
        midi.addEvent (juce::MidiMessage::noteOn (1, 48, (juce::uint8) 100), 0);
        midi.addEvent (juce::MidiMessage::noteOn (1, 50, (juce::uint8) 100), 10);
        midi.addEvent (juce::MidiMessage::noteOn (1, 52, (juce::uint8) 100), 20);
        // The note-start block is counted and reported, but not asserted.
        testing_support::AllocationCounter count;
        plugin->processBlock (buffer, midi);
        noteStart = count.count();
    }
    // Twenty blocks let the starts settle before measuring.
    for (int block = 0; block < 20; ++block)
    {
        midi.clear();
        plugin->processBlock (buffer, midi);
    }

    std::size_t total = 0, lockWaits = 0;
    float peak = 0.0f;
    const int blocks = 200;
    for (int block = 0; block < blocks; ++block)
    {
        midi.clear();
        {
            testing_support::AllocationCounter count;
            // Counts the times the audio call had to wait on a lock.
            hosting::LockWaitCounter waits;
            plugin->processBlock (buffer, midi);
            total += count.count();
            lockWaits += waits.count();
        }
        // getMagnitude over all channels and the full 512 frames; the held loops must keep
        // sounding.
        peak = std::max (peak, buffer.getMagnitude (0, 512));
    }
    RecordProperty ("note_start_allocations", std::to_string (noteStart));
    RecordProperty ("steady_allocations_per_block", std::to_string ((double) total / blocks));
    std::cout << "allocations: " << noteStart << " at the note starts, " << (double) total / blocks
              << " per block while playing\n";
    EXPECT_GT (peak, 1.0e-3f) << "the held loops must sound";
    EXPECT_EQ (total, 0u);
    EXPECT_EQ (lockWaits, 0u) << "the audio thread waited on a lock";
}

TEST_P (PluginValidation, InstancesComeAndGoWhileAKitLoads)
{
    const auto kits = hosting::demoKitIds();
    ASSERT_FALSE (kits.isEmpty());
    // Rounds alternate 44100 and 96000 Hz and cycle through the kits.
    for (int round = 0; round < 4 * hosting::soakFactor(); ++round)
    {
        auto plugin = hosting::loadPlugin (GetParam());
        ASSERT_NE (plugin, nullptr);
        plugin->prepareToPlay (round % 2 == 0 ? 44100.0 : 96000.0, 256);
        hosting::requestKit (*plugin, GetParam(), kits[(round % kits.size())]);
        // Gone while the kit's samples convert in the background and notifications are queued.
        hosting::render (*plugin, round, 256);
        plugin.reset();
        // Pumps longer each round and not at all in round zero, so queued work meets the deleted
        // instance at different points.
        testing_support::pumpMessages (round * 20);
    }
}

TEST_P (PluginValidation, InstancesComeAndGoInARowAndSideBySide)
{
    // Rounds zero and two prepare and render; round one is created and destroyed unprepared.
    for (int round = 0; round < 3; ++round)
    {
        auto plugin = hosting::loadPlugin (GetParam());
        ASSERT_NE (plugin, nullptr);
        if (round % 2 == 0)
        {
            plugin->prepareToPlay (48000.0, 256);
            hosting::render (*plugin, 4, 256);
            plugin->releaseResources();
        }
    }

    // Four instances alive at once, each prepared and then rendered in turn.
    std::vector<std::unique_ptr<juce::AudioPluginInstance>> instances;
    for (int i = 0; i < 4; ++i)
    {
        instances.push_back (hosting::loadPlugin (GetParam()));
        ASSERT_NE (instances.back(), nullptr);
        instances.back()->prepareToPlay (44100.0, 128);
    }
    for (auto& instance : instances)
        EXPECT_TRUE (hosting::render (*instance, 3, 128).allFinite);
    instances.clear();
    testing_support::pumpMessages (50);
}

TEST_P (PluginValidation, EditorOpensAndClosesWithTheProcessorAlive)
{
    if (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isEmpty())
        GTEST_SKIP() << "no display";

    auto plugin = hosting::loadPlugin (GetParam());
    ASSERT_NE (plugin, nullptr);
    plugin->prepareToPlay (48000.0, 256);

    // Shown for a while, then closed the moment it opens, while the window system's notices
    // about it are still on their way (a host whose user clicks twice), several times over.
    for (const bool settles : { true, true, false, false, false, false, false, false })
    {
        std::unique_ptr<juce::AudioProcessorEditor> editor (plugin->createEditorIfNeeded());
        ASSERT_NE (editor, nullptr);
        editor->addToDesktop (0);
        editor->setVisible (true);
        if (settles)
            testing_support::pumpMessages (300);
        EXPECT_GT (editor->getWidth(), 0);
        // The processor must still render with its editor open.
        hosting::render (*plugin, 2, 256);
        hosting::deleteEditor (*plugin, editor);
        testing_support::pumpMessages (100);
    }
}

// Test names take the format's name.
INSTANTIATE_TEST_SUITE_P (Formats, PluginValidation, ::testing::Values (Format::vst3, Format::lv2),
                          [] (const auto& info) { return hosting::formatName (info.param).toStdString(); });
