/*
 * Checks that each AudioPluginAudioProcessor builds its own map of subsystems under fixed
 * SubsystemId keys. It also checks that a demo played through the processor's Transport sounds in
 * processBlock output and then stops by itself. The processor is prepared at 48 kHz with 512-frame
 * blocks before any block is processed.
 */
#include "online/ContentUpdaterSubsystem.h"
#include "online/InternetCheckSubsystem.h"
#include "online/KitDemoSubsystem.h"
#include "online/KitDownloadSubsystem.h"
#include "online/Subsystem.h"
#include "online/Transport.h"
#include "processor/AudioPluginAudioProcessor.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

TEST (SubsystemRegistry, EachProcessorOwnsItsOwnSubsystemsUnderTheirIds)
{
    AudioPluginAudioProcessor first;
    AudioPluginAudioProcessor second;

    for (auto* processor : { &first, &second })
    {
        ASSERT_EQ (processor->subsystems.count (SubsystemId::KitDownload), 1u);
        EXPECT_NE (dynamic_cast<KitDownloadSubsystem*> (processor->subsystems.at (SubsystemId::KitDownload).get()), nullptr);
        // The map must hold exactly these four entries.
        EXPECT_EQ (processor->subsystems.size(), 4u);
        ASSERT_EQ (processor->subsystems.count (SubsystemId::KitDemo), 1u);
        EXPECT_NE (dynamic_cast<KitDemoSubsystem*> (processor->subsystems.at (SubsystemId::KitDemo).get()), nullptr);
        ASSERT_EQ (processor->subsystems.count (SubsystemId::ContentUpdater), 1u);
        EXPECT_NE (dynamic_cast<ContentUpdaterSubsystem*> (processor->subsystems.at (SubsystemId::ContentUpdater).get()), nullptr);
        ASSERT_EQ (processor->subsystems.count (SubsystemId::InternetCheck), 1u);
        EXPECT_NE (dynamic_cast<InternetCheckSubsystem*> (processor->subsystems.at (SubsystemId::InternetCheck).get()), nullptr);
        for (const auto& [id, subsystem] : processor->subsystems)
        {
            // Keys are limited to these four numeric values.
            EXPECT_TRUE (id == 0 || id == 1 || id == 2 || id == 4) << id;
            EXPECT_NE (subsystem, nullptr);
        }
    }
    // Two processors never share a subsystem instance.
    EXPECT_NE (first.subsystems.at (SubsystemId::KitDownload).get(), second.subsystems.at (SubsystemId::KitDownload).get());
    // Lets messages queued during construction run before the processors are destroyed.
    testing_support::pumpMessages (100);
}

TEST (DemoPreview, TheProcessorPlaysTheDemoBesideTheInstrumentAndThenFallsSilent)
{
    AudioPluginAudioProcessor processor;
    processor.setRateAndBufferSizeDetails (48000.0, 512);
    processor.prepareToPlay (48000.0, 512);

    // A constant 0.25 signal makes the expected output level easy to check sample by sample.
    auto demo = std::make_unique<juce::AudioBuffer<float>> (1, 2000);
    for (int i = 0; i < demo->getNumSamples(); ++i)
        demo->setSample (0, i, 0.25f);
    auto& transport = processor.getTransport();
    ASSERT_TRUE (transport.setSource ("kit", std::move (demo), 48000.0));
    transport.play();

    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;
    processor.processBlock (buffer, midi);
    processor.processBlock (buffer, midi);
    // Well past the resampler's start-up, the demo sounds on both channels at its level.
    for (int ch = 0; ch < 2; ++ch)
        EXPECT_NEAR (buffer.getSample (ch, 256), 0.25f, 0.01f) << ch;
    // 0.25 full scale is about -12 dBFS, just above the -13 bound.
    EXPECT_GT (processor.getOutputLevel(), -13.0f);

    // Eight blocks of 512 frames cover 4096 frames, well beyond the 2000-frame demo. By then the
    // transport has stopped and the output is silent.
    for (int block = 0; block < 6; ++block)
        processor.processBlock (buffer, midi);
    EXPECT_EQ (transport.getState(), Transport::State::Stopped);
    EXPECT_LT (buffer.getMagnitude (0, 512), 1.0e-4f);

    processor.releaseResources();
    testing_support::pumpMessages (100);
}
