/*
 * Checks the processor's fixed answers to a host and that, with nothing loaded, processBlock
 * overwrites noise in a stereo buffer with silence and reports an output level of -96.
 */
#include "processor/AudioPluginAudioProcessor.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

TEST (AudioPluginAudioProcessor, AnswersTheHostsFixedQuestions)
{
    AudioPluginAudioProcessor processor;
    EXPECT_EQ (processor.getName(), "ORVEL Tessivane");
    EXPECT_TRUE (processor.acceptsMidi());
    EXPECT_FALSE (processor.producesMidi());
    EXPECT_FALSE (processor.isMidiEffect());
    EXPECT_TRUE (processor.hasEditor());
    EXPECT_EQ (processor.getNumPrograms(), 1);
    EXPECT_EQ (processor.getTotalNumOutputChannels(), 2);
    EXPECT_EQ (processor.getTotalNumInputChannels(), 0);
    EXPECT_EQ (processor.getBus (false, 0)->getName(), "Output");
}

TEST (AudioPluginAudioProcessor, RendersSilenceOverAPrefilledBufferWithNothingLoaded)
{
    AudioPluginAudioProcessor processor;
    // Sets the rate and block size details and then prepares, in the order a host would.
    processor.setRateAndBufferSizeDetails (48000.0, 512);
    processor.prepareToPlay (48000.0, 512);

    // The fixed seed makes the noise the same on every run.
    juce::Random random (1);
    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;
    // Refills the buffer with fresh noise for each of two blocks, so silence in the second block
    // cannot be left over from the first.
    for (int block = 0; block < 2; ++block)
    {
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 512; ++i)
                buffer.setSample (ch, i, random.nextFloat() * 2.0f - 1.0f);
        processor.processBlock (buffer, midi);
        EXPECT_EQ (buffer.getMagnitude (0, 512), 0.0f);
    }
    EXPECT_EQ (processor.getOutputLevel(), -96.0f);
    processor.releaseResources();
}
