/*
 * Writes the demo library into a temporary folder, then loads it through the real kit and mood
 * managers. It checks the counts and size the builder reports, and that scanning finds three kits
 * and three moods. For each kit it checks the key, the parameters, and the artwork and demo files
 * named by its id. Every sample must decode to one or two bars at its tempo at an audible,
 * unclipped level. The kit's mood must load with four frames and a decodable motion image.
 */
#include "content/ContentListenerRecorder.h"
#include "foundation/Context.h"
#include "support/ContentBuilder.h"
#include "support/TestEnvironment.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <gtest/gtest.h>

// The demo library must be content the instrument itself accepts: every kit and mood loads,
// and every loop decodes to real audio of a musical length.
TEST (DemoLibrary, EveryKitAndMoodLoadsAndEveryLoopDecodes)
{
    const auto folder = testing_support::makeTempFolder ("demo");
    const auto result = content_builder::writeDemoLibrary (folder);
    EXPECT_EQ (result.kits, 3);
    EXPECT_EQ (result.moods, 3);
    // The whole library must stay under 12 MiB.
    EXPECT_LT (result.bytes, 12 * 1024 * 1024);

    async::Context context (2, 5);
    samplekit::SampleKitManager kits (context, folder.getFullPathName());
    kits.scan();
    const auto scanned = kits.getScannedKits();
    ASSERT_EQ (scanned.size(), 3u);

    juce::AudioFormatManager formats;
    formats.registerBasicFormats();

    moodkit::MoodKitManager moods (folder.getFullPathName());
    moods.scan();
    EXPECT_EQ (moods.getScannedMoodKits().size(), 3u);

    for (const auto& info : scanned)
    {
        SCOPED_TRACE (info.name);
        // On a null kit the assertion ends the test and getLastError supplies the reason.
        const auto kit = kits.loadSampleKitById (info.id, true);
        ASSERT_NE (kit, nullptr) << kits.getLastError();
        EXPECT_TRUE (kit->key.has_value());
        EXPECT_FALSE (kit->parameters.empty());
        EXPECT_TRUE (folder.getChildFile ("artwork").getChildFile (info.id + ".png").existsAsFile());
        EXPECT_TRUE (folder.getChildFile ("demos").getChildFile (info.id + ".wav").existsAsFile());

        for (const auto& [id, sample] : kit->samples)
        {
            std::unique_ptr<juce::AudioFormatReader> reader (
                formats.createReaderFor (std::make_unique<juce::MemoryInputStream> (sample.audio, false)));
            ASSERT_NE (reader, nullptr) << sample.name;
            const auto seconds = (double) reader->lengthInSamples / reader->sampleRate;
            // One or two bars at the kit's tempo.
            const auto bar = 4.0 * 60.0 / *sample.bpm;
            // For example, at 120 bpm a bar is 4 × 60 / 120 = 2.0 s, so a loop passes at 2.0 s or
            // 4.0 s within 10 ms.
            EXPECT_TRUE (std::abs (seconds - bar) < 0.01 || std::abs (seconds - 2 * bar) < 0.01) << sample.name << " " << seconds;

            juce::AudioBuffer<float> audio (1, (int) reader->lengthInSamples);
            // Only the left channel is read into the mono buffer.
            reader->read (&audio, 0, audio.getNumSamples(), 0, true, false);
            // An RMS above 0.02 rules out near-silence, and a peak of at most 0.75 keeps headroom
            // below full scale.
            EXPECT_GT (audio.getRMSLevel (0, 0, audio.getNumSamples()), 0.02f) << sample.name;
            EXPECT_LE (audio.getMagnitude (0, audio.getNumSamples()), 0.75f) << sample.name;
        }

        // Loads the mood by the id the kit names, so it also checks that each kit links to a mood
        // that exists.
        const auto mood = moods.loadMoodKitById (kit->moodId);
        ASSERT_NE (mood, nullptr) << moods.getLastError();
        EXPECT_EQ (mood->videoFrames.size(), 4u);
        auto motion = mood->createMotionImageStream();
        ASSERT_NE (motion, nullptr);
        EXPECT_TRUE (juce::ImageFileFormat::loadFrom (*motion).isValid());
    }
    // Processes pending messages before the managers and the context go out of scope.
    testing_support::pumpMessages (50);
}
