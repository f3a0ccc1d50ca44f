#include "online/Transport.h"
#include "support/AllocationCounter.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <vector>

namespace
{
// Records every notification as one line, in delivery order.
struct RecordingListener : Transport::Listener
{
    std::vector<std::string> events;

    static const char* name (Transport::State s) { return s == Transport::State::Playing ? "Playing" : "Stopped"; }

    void transportStateChanged (const juce::String& id, Transport::State oldState, Transport::State newState) override
    {
        events.push_back ("state " + id.toStdString() + " " + name (oldState) + ">" + name (newState));
    }

    void transportSeek (const juce::String& id, int position, int length) override
    {
        events.push_back ("seek " + id.toStdString() + " " + std::to_string (position) + "/" + std::to_string (length));
    }
};

std::unique_ptr<juce::AudioBuffer<float>> ramp (int channels, int frames, float offset = 0.0f)
{
    auto b = std::make_unique<juce::AudioBuffer<float>> (channels, frames);
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < frames; ++i)
            b->setSample (c, i, offset + (float) (i + 1) + 10000.0f * (float) c);
    return b;
}

void fill (juce::AudioBuffer<float>& b, float value)
{
    for (int c = 0; c < b.getNumChannels(); ++c)
        juce::FloatVectorOperations::fill (b.getWritePointer (c), value, b.getNumSamples());
}
} // namespace

TEST (Transport, StartsStoppedAndClearsAPulledBlockOnce)
{
    Transport transport;
    EXPECT_EQ (transport.getState(), Transport::State::Stopped);
    EXPECT_FALSE (transport.hasSource());
    EXPECT_TRUE (transport.getId().isEmpty());
    EXPECT_EQ (transport.getSampleRate(), 44100.0);

    juce::AudioBuffer<float> dest (2, 64);
    fill (dest, 0.5f);
    transport.getNextAudioBlock (juce::AudioSourceChannelInfo (&dest, 16, 16));
    // The whole buffer, not only the requested region.
    EXPECT_EQ (dest.getMagnitude (0, 64), 0.0f);
    EXPECT_TRUE (dest.hasBeenCleared());
}

TEST (Transport, PlaysAMonoDemoOnceIntoStereoBlocksAndSilencesTheTail)
{
    Transport transport;
    RecordingListener listener;
    transport.addListener (&listener);

    ASSERT_TRUE (transport.setSource ("kit", ramp (1, 1000), 48000.0));
    transport.play();

    juce::AudioBuffer<float> dest (2, 512);
    fill (dest, 7.0f);
    transport.getNextAudioBlock (juce::AudioSourceChannelInfo (&dest, 0, 512));
    for (int c = 0; c < 2; ++c)
    {
        EXPECT_EQ (dest.getSample (c, 0), 1.0f);
        EXPECT_EQ (dest.getSample (c, 511), 512.0f);
    }
    EXPECT_EQ (transport.getPosition(), 512);
    testing_support::pumpMessages (50);

    fill (dest, 7.0f);
    transport.getNextAudioBlock (juce::AudioSourceChannelInfo (&dest, 0, 512));
    for (int c = 0; c < 2; ++c)
    {
        EXPECT_EQ (dest.getSample (c, 0), 513.0f);
        EXPECT_EQ (dest.getSample (c, 487), 1000.0f);
        // The 24 frames after the demo's end hold silence, not what the caller left there.
        EXPECT_EQ (dest.getMagnitude (c, 488, 24), 0.0f);
    }
    EXPECT_EQ (transport.getState(), Transport::State::Stopped);
    EXPECT_EQ (transport.getPosition(), 0);

    testing_support::pumpMessages (50);
    const std::vector<std::string> expected {
        "state kit Stopped>Playing",
        "seek kit 512/1000",
        // The move to 1000 is replaced by the rewind before the message thread sees it.
        "state kit Playing>Stopped",
        "seek kit 0/1000",
    };
    EXPECT_EQ (listener.events, expected);

    // Played again without reloading, from the start.
    transport.play();
    fill (dest, 7.0f);
    transport.getNextAudioBlock (juce::AudioSourceChannelInfo (&dest, 0, 512));
    EXPECT_EQ (dest.getSample (1, 0), 1.0f);
    transport.removeListener (&listener);
}

TEST (Transport, PlayWithoutSourceStopsAtTheFirstBlockAndWritesSilence)
{
    Transport transport;
    RecordingListener listener;
    transport.addListener (&listener);

    transport.play();
    transport.play(); // a second play changes nothing

    juce::AudioBuffer<float> dest (2, 32);
    fill (dest, 3.0f);
    transport.getNextAudioBlock (juce::AudioSourceChannelInfo (&dest, 0, 32));
    EXPECT_EQ (dest.getMagnitude (0, 32), 0.0f);
    EXPECT_EQ (transport.getState(), Transport::State::Stopped);

    transport.stop(); // already stopped: nothing

    testing_support::pumpMessages (50);
    const std::vector<std::string> expected { "state  Stopped>Playing", "state  Playing>Stopped" };
    EXPECT_EQ (listener.events, expected);
    transport.removeListener (&listener);
}

TEST (Transport, SetSourceWhilePlayingContinuesWithTheNewDemoFromItsStart)
{
    Transport transport;
    RecordingListener listener;
    transport.addListener (&listener);

    transport.setSource ("a", ramp (2, 100), 44100.0);
    transport.play();
    juce::AudioBuffer<float> dest (2, 40);
    transport.getNextAudioBlock (juce::AudioSourceChannelInfo (&dest, 0, 40));

    transport.setSource ("b", ramp (2, 100, 500.0f), 22050.0);
    EXPECT_EQ (transport.getState(), Transport::State::Playing);
    EXPECT_EQ (transport.getSampleRate(), 22050.0);
    EXPECT_EQ (transport.getId(), "b");

    transport.getNextAudioBlock (juce::AudioSourceChannelInfo (&dest, 0, 40));
    EXPECT_EQ (dest.getSample (0, 0), 501.0f);
    EXPECT_EQ (dest.getSample (1, 0), 10501.0f);

    testing_support::pumpMessages (50);
    transport.stop();
    testing_support::pumpMessages (50);
    // Moves not yet delivered are replaced by later ones: the message thread sees the latest.
    const std::vector<std::string> expected {
        "state a Stopped>Playing", "seek b 40/100", "state b Playing>Stopped", "seek b 0/100",
    };
    EXPECT_EQ (listener.events, expected);
    transport.removeListener (&listener);
}

TEST (Transport, RefusesASourceWithoutChannels)
{
    Transport transport;
    transport.setSource ("good", ramp (1, 10), 44100.0);

    EXPECT_FALSE (transport.setSource ("empty", std::make_unique<juce::AudioBuffer<float>>(), 48000.0));
    EXPECT_FALSE (transport.setSource ("null", nullptr, 48000.0));
    EXPECT_EQ (transport.getId(), "good");
    EXPECT_EQ (transport.getSampleRate(), 44100.0);

    transport.play();
    juce::AudioBuffer<float> dest (2, 4);
    transport.getNextAudioBlock (juce::AudioSourceChannelInfo (&dest, 0, 4));
    EXPECT_EQ (dest.getSample (1, 3), 4.0f);
}

TEST (Transport, ANotificationQueuedAtDestructionIsNotDelivered)
{
    RecordingListener listener;
    {
        Transport transport;
        transport.addListener (&listener);
        transport.play();
    }
    testing_support::pumpMessages (50);
    EXPECT_TRUE (listener.events.empty());
}

TEST (Transport, PullingBlocksThroughTheEndOfADemoNeverAllocates)
{
    Transport transport;
    RecordingListener listener;
    transport.addListener (&listener);
    transport.setSource ("kit", ramp (2, 3000), 44100.0);
    transport.play();
    juce::AudioBuffer<float> dest (2, 512);
    testing_support::pumpMessages (20);

    // Pulled on a thread of its own, as the audio thread does.
    std::size_t allocationCount = 1000;
    std::thread audio ([&]
    {
        testing_support::AllocationCounter allocations;
        for (int block = 0; block < 8; ++block)
            transport.getNextAudioBlock (juce::AudioSourceChannelInfo (&dest, 0, 512));
        allocations.stop();
        allocationCount = allocations.count();
    });
    audio.join();
    EXPECT_EQ (allocationCount, 0u);
    EXPECT_EQ (transport.getState(), Transport::State::Stopped);

    // Everything the audio thread queued still arrives, in order. The audio thread posts
    // nothing: a timer on the message thread collects its events, when the machine lets it run.
    EXPECT_TRUE (testing_support::pumpUntil ([&] { return ! listener.events.empty() && listener.events.back() == "seek kit 0/3000"; }));
    ASSERT_GE (listener.events.size(), 3u);
    EXPECT_EQ (listener.events.back(), "seek kit 0/3000");
    EXPECT_EQ (listener.events[listener.events.size() - 2], "state kit Playing>Stopped");
    transport.removeListener (&listener);
}

TEST (Transport, AStalledMessageThreadStillGetsTheFinalStop)
{
    // Small blocks and a message thread that does not run for the whole demo (a blocking
    // probe, say): thousands of moves, every state change still arrives, in order.
    Transport transport;
    RecordingListener listener;
    transport.addListener (&listener);
    transport.setSource ("kit", ramp (2, 48000), 48000.0);
    transport.play();
    testing_support::pumpMessages (20);

    juce::AudioBuffer<float> dest (2, 16);
    std::thread audio ([&]
    {
        while (transport.getState() == Transport::State::Playing)
            transport.getNextAudioBlock (juce::AudioSourceChannelInfo (&dest, 0, 16));
    });
    audio.join();

    // The timer that collects the audio thread's events runs when the machine lets it; then a
    // moment for anything that should not come.
    const std::vector<std::string> expected { "state kit Stopped>Playing", "state kit Playing>Stopped", "seek kit 0/48000" };
    EXPECT_TRUE (testing_support::pumpUntil ([&] { return listener.events.size() >= expected.size(); }));
    testing_support::pumpMessages (50);
    EXPECT_EQ (listener.events, expected);
    transport.removeListener (&listener);
}
