/*
 * Tests the kit demo subsystem inside a real processor: downloading a set's demo audio from the
 * shared content service, decoding it into the processor's Transport and reporting each state
 * change per set. SetUp writes one set for each case, gives only some of them audio files, and
 * points the rest through service overrides at a missing file, a non-audio file, a cut-off or slow
 * response, a refused port or an MP3. It builds the processor only after the overrides are in
 * place, then attaches a state recorder and a log recorder. Tests then compare the ordered state
 * strings, the Transport and the requests the service saw.
 */
#include "foundation/Logger.h"
#include "online/FetchKitDemoDownloadTaskWaiting.h"
#include "online/KitDemoSubsystem.h"
#include "processor/AudioPluginAudioProcessor.h"
#include "support/ContentBuilder.h"
#include "support/ContentService.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace
{
struct StateRecorder : KitDemoSubsystem::Listener
{
    std::vector<std::string> states;
    void kitDemoStateChanged (const juce::String& kitId, const juce::String& state) override
    {
        // Each state is stored as "<kitId> <state>", for example "demo-kit playing", which is the
        // form the tests compare against.
        states.push_back (kitId.toStdString() + " " + state.toStdString());
    }
    bool has (const std::string& s) const { return std::find (states.begin(), states.end(), s) != states.end(); }
};

struct LogRecorder : Logger::Listener
{
    std::vector<Logger::ErrorMessage> entries;
    void onErrorMessage (const Logger::ErrorMessage& m) override { entries.push_back (m); }
};

// Builds a one-property object such as {"demoUrl": "/files/missing.wav"}, used as a set's entry in
// the service overrides.
juce::var overrideWith (const char* key, const juce::String& value)
{
    auto* o = new juce::DynamicObject();
    o->setProperty (key, value);
    return juce::var (o);
}

class KitDemo : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE (service.isRunning());
        const auto content = service.getContentFolder();
        // Every id gets set files, including the failure cases, so each one reaches the demo step
        // instead of failing on missing metadata. demo-none has no override and so keeps no demo
        // URL.
        for (const auto* id : { "demo-kit", "demo-other", "demo-none", "demo-404", "demo-not-audio", "demo-truncated",
                                "demo-refused", "demo-slow", "demo-mp3" })
            content_builder::KitBuilder (id, id).write (content);
        // Only these two sets have a WAV at the default location; every other set relies on an
        // override or has no demo at all.
        for (const auto* id : { "demo-kit", "demo-other" })
            content.getChildFile (juce::String (id) + ".wav").replaceWithData (wav.getData(), wav.getSize());

        auto* kits = new juce::DynamicObject();
        kits->setProperty ("demo-404", overrideWith ("demoUrl", "/files/missing.wav"));
        kits->setProperty ("demo-not-audio", overrideWith ("demoUrl", "/files/demo-kit.kit"));
        // The test endpoint's query sets the body size, a cut point, the chunk size and the
        // per-chunk delay. demo-slow's 100 chunks of 1000 bytes, 20 apart, keep it buffering long
        // enough for a stop to land.
        kits->setProperty ("demo-truncated", overrideWith ("demoUrl", "/_test/respond?size=200000&cut=100000&chunk=10000&delayMs=10"));
        kits->setProperty ("demo-refused", overrideWith ("demoUrl", "http://127.0.0.1:" + juce::String (service.getRefusedPort()) + "/a.wav"));
        kits->setProperty ("demo-mp3", overrideWith ("demoUrl", "/files/demo-mp3.mp3"));
        kits->setProperty ("demo-slow", overrideWith ("demoUrl", "/_test/respond?size=100000&chunk=1000&delayMs=20"));
        auto* root = new juce::DynamicObject();
        root->setProperty ("kits", juce::var (kits));
        service.writeOverrides (juce::var (root));
        // The request log is cleared so that request counts in a test cover only that test.
        service.resetRequests();

        processor = std::make_unique<AudioPluginAudioProcessor>();
        testing_support::pumpMessages (100);
        // The subsystem is looked up by id and cast to its concrete type. It is owned by the
        // processor and must not be used after processor.reset().
        subsystem = static_cast<KitDemoSubsystem*> (processor->subsystems.at (SubsystemId::KitDemo).get());
        subsystem->addListener (&recorder);
        processor->logger.addListener (&log);
    }

    void TearDown() override
    {
        // Listeners are removed before the processor goes, while the subsystem and logger still
        // exist.
        subsystem->removeListener (&recorder);
        processor->logger.removeListener (&log);
        processor.reset();
        testing_support::pumpMessages (50);
    }

    bool waitFor (const std::string& state, int ms = 10000)
    {
        // Pumps the message loop until the recorder holds the given state or the time limit
        // passes, and reports whether it appeared.
        return testing_support::pumpUntil ([&] { return recorder.has (state); }, ms);
    }

    // Pulls the Transport like the audio thread until it stops.
    void playToTheEnd()
    {
        juce::AudioBuffer<float> block (2, 512);
        auto& transport = processor->getTransport();
        // A 512-frame block per pull, up to 100 pulls, so a Transport that never stops cannot hang
        // the test. The 3000-sample WAV ends within a handful of blocks.
        for (int i = 0; i < 100 && transport.getState() == Transport::State::Playing; ++i)
            transport.getNextAudioBlock (juce::AudioSourceChannelInfo (&block, 0, 512));
    }

    std::vector<std::string> settle (int ms = 200)
    {
        testing_support::pumpMessages (ms);
        return recorder.states;
    }

    testing_support::ContentService& service = testing_support::ContentService::shared();
    // A 440 Hz tone of 3000 samples at 22050 Hz, as the sample-rate check after playback confirms.
    const juce::MemoryBlock wav = content_builder::makeTinyWav (440.0, 3000, 22050);
    std::unique_ptr<AudioPluginAudioProcessor> processor;
    KitDemoSubsystem* subsystem = nullptr;
    StateRecorder recorder;
    LogRecorder log;
};

using States = std::vector<std::string>;
} // namespace

TEST_F (KitDemo, PlaysADemoToItsEndAndAgainWithoutAnotherDownload)
{
    subsystem->playKitDemo ("demo-kit");
    ASSERT_TRUE (waitFor ("demo-kit playing"));
    auto& transport = processor->getTransport();
    EXPECT_EQ (transport.getId(), "demo-kit");
    EXPECT_EQ (transport.getSampleRate(), 22050.0);

    // A second press while the same set plays adds no state.
    subsystem->playKitDemo ("demo-kit"); // already playing: nothing
    playToTheEnd();
    EXPECT_EQ (settle(), (States { "demo-kit buffering", "demo-kit playing", "demo-kit stopped" }));

    // Replaying after the end goes straight to playing with no buffering, and the single request
    // to the WAV checked below shows the audio was kept rather than fetched again.
    subsystem->playKitDemo ("demo-kit");
    playToTheEnd();
    EXPECT_EQ (settle(), (States { "demo-kit buffering", "demo-kit playing", "demo-kit stopped", "demo-kit playing", "demo-kit stopped" }));

    const auto demoRequests = service.getRequestsTo ("/files/demo-kit.wav");
    ASSERT_EQ (demoRequests.size(), 1u);
    // The demo request is expected to carry no Authorization header.
    EXPECT_FALSE (demoRequests[0].hasAuthorization);
    EXPECT_TRUE (log.entries.empty());
}

TEST_F (KitDemo, StopWhileBufferingCancelsAndStopWhilePlayingStops)
{
    subsystem->playKitDemo ("demo-slow");
    // A second press while the demo buffers is ignored, so only one buffering state is recorded.
    subsystem->playKitDemo ("demo-slow"); // a second press while it buffers changes nothing
    ASSERT_TRUE (testing_support::pumpUntil ([this] { return ! service.getRequestsTo ("/_test/respond").empty(); }));
    subsystem->stopKitDemo ("demo-slow");
    // Both the stop request and the cancelled fetch report "stopped". The wait counts two of them
    // before the whole sequence is compared, so a late second report cannot be missed.
    ASSERT_TRUE (testing_support::pumpUntil ([this]
    {
        return std::count (recorder.states.begin(), recorder.states.end(), "demo-slow stopped") == 2;
    }, 10000));
    EXPECT_EQ (settle(), (States { "demo-slow buffering", "demo-slow buffering-cancelled", "demo-slow stopped", "demo-slow stopped" }));
    EXPECT_FALSE (processor->getTransport().hasSource());

    recorder.states.clear();
    subsystem->playKitDemo ("demo-kit");
    ASSERT_TRUE (waitFor ("demo-kit playing"));
    subsystem->stopKitDemo ("demo-kit");
    // After a stop the set is loaded but idle, so stopping it again records nothing.
    subsystem->stopKitDemo ("demo-kit"); // loaded but not playing: nothing
    EXPECT_EQ (settle(), (States { "demo-kit buffering", "demo-kit playing", "demo-kit stopped" }));

    recorder.states.clear();
    // A stop for a set that was never requested still answers with "stopped".
    subsystem->stopKitDemo ("demo-unknown");
    EXPECT_EQ (settle(), (States { "demo-unknown stopped" }));
}

TEST_F (KitDemo, ANewSetReplacesOneThatBuffersOrPlays)
{
    subsystem->playKitDemo ("demo-slow");
    subsystem->playKitDemo ("demo-kit");
    ASSERT_TRUE (waitFor ("demo-kit playing"));
    ASSERT_TRUE (waitFor ("demo-slow stopped"));

    subsystem->playKitDemo ("demo-other");
    ASSERT_TRUE (waitFor ("demo-other playing"));
    const auto states = settle();
    const States expected { "demo-slow buffering", "demo-kit buffering", "demo-kit playing", "demo-slow stopped",
                            "demo-other buffering", "demo-kit stopped", "demo-other playing" };
    // The cancelled fetch's "stopped" may arrive before or after the other set starts.
    EXPECT_EQ (States (states.begin() + 4, states.end()), States (expected.begin() + 4, expected.end()));
    // The cancelled demo-slow fetch must be reported stopped exactly once, wherever it falls in
    // the order.
    EXPECT_EQ (std::count (states.begin(), states.end(), "demo-slow stopped"), 1);
    EXPECT_EQ (processor->getTransport().getId(), "demo-other");
}

TEST_F (KitDemo, ASetAskedForAgainWhileItsFirstFetchIsOvertakenStillPlays)
{
    // A, then B, then A again, all before any completion reaches the message thread: A's first
    // fetch reports only after A is pending again, and must leave A's newer fetch alone.
    subsystem->playKitDemo ("demo-kit");
    subsystem->playKitDemo ("demo-other");
    subsystem->playKitDemo ("demo-kit");
    ASSERT_TRUE (waitFor ("demo-kit playing"));
    ASSERT_TRUE (waitFor ("demo-other stopped"));

    const auto states = settle();
    // The overtaken first fetch of demo-kit must neither cancel nor stop it, because a newer fetch
    // for the same set is pending.
    EXPECT_EQ (std::count (states.begin(), states.end(), "demo-kit buffering-cancelled"), 0);
    EXPECT_EQ (std::count (states.begin(), states.end(), "demo-kit stopped"), 0) << "A is pending again: no stop for it";
    EXPECT_EQ (std::count (states.begin(), states.end(), "demo-other stopped"), 1);
    EXPECT_EQ (states.back(), "demo-kit playing");
    EXPECT_EQ (processor->getTransport().getId(), "demo-kit");
    EXPECT_EQ (processor->getTransport().getState(), Transport::State::Playing);
}

TEST_F (KitDemo, AnMp3DemoPlays)
{
    // Online libraries serve their demos as MP3: one of our own, encoded here from a 440 Hz tone.
    const auto folder = testing_support::makeTempFolder ("mp3");
    const auto wavFile = folder.getChildFile ("tone.wav");
    const auto tone = content_builder::makeTinyWav (440.0, 44100, 44100);
    wavFile.replaceWithData (tone.getData(), tone.getSize());
    const auto mp3File = service.getContentFolder().getChildFile ("demo-mp3.mp3");
    const juce::File encoder ("/usr/bin/lame");
    if (! encoder.existsAsFile())
        GTEST_SKIP() << "Debian's lame is not installed (scripts/install-deps.sh test brings it)";
    juce::ChildProcess lame;
    // The lame options ask for a mono ("-m m") 64 kbit/s encoding of the tone file into the
    // service's content folder.
    ASSERT_TRUE (lame.start (juce::StringArray { encoder.getFullPathName(), "--quiet", "-m", "m", "-b", "64",
                                                 wavFile.getFullPathName(), mp3File.getFullPathName() }));
    ASSERT_TRUE (lame.waitForProcessToFinish (testing_support::waitLimit (20000)));
    ASSERT_EQ (lame.getExitCode(), 0u);
    // A file of only a few bytes would mean the encoder wrote no real audio.
    ASSERT_GT (mp3File.getSize(), 1000);

    subsystem->playKitDemo ("demo-mp3");
    ASSERT_TRUE (waitFor ("demo-mp3 playing"));
    auto& transport = processor->getTransport();
    EXPECT_EQ (transport.getId(), "demo-mp3");
    EXPECT_EQ (transport.getSampleRate(), 44100.0);

    // The decoded tone: about a second of audio at 440 Hz, pulled as the audio thread does.
    juce::AudioBuffer<float> block (2, 44100 / 2);
    transport.getNextAudioBlock (juce::AudioSourceChannelInfo (&block, 0, block.getNumSamples()));
    int crossings = 0;
    const auto* x = block.getReadPointer (0);
    // The window is 11025 samples at 44100 Hz, a quarter second, so a 440 Hz tone gives 440 × 0.25
    // = 110 upward zero crossings. Starting 4000 samples in keeps the count away from the start of
    // the decoded stream.
    for (int i = 4000; i < 4000 + 11025; ++i)
        if (x[i - 1] < 0.0f && x[i] >= 0.0f)
            ++crossings;
    EXPECT_NEAR (crossings, 110, 2) << "440 Hz over a quarter second";
    // The encoding is mono, yet channel 1 must also carry the tone.
    EXPECT_GT (block.getMagnitude (1, 4000, 11025), 0.1f);
    EXPECT_TRUE (log.entries.empty());
    // The encoded file is removed from the shared content folder so later tests do not see it.
    mp3File.deleteFile();
}

TEST_F (KitDemo, EachFailureIsFailedWithALogEntry)
{
    struct Case
    {
        const char* kitId;
        const char* message;
    };
    // status-404 is never written to the content folder. Every other id has set files, and its
    // override or its missing demo URL picks the failing step named by the expected message.
    const Case cases[] = {
        { "demo-none", "Metadata has no demoUrl" },
        { "demo-404", "Audio download http request failed" },
        { "demo-truncated", "Audio demo download failed" },
        { "demo-not-audio", "Audio reader failed" },
        { "demo-refused", "Audio download connection failed" },
        { "status-404", "Request failed" },
    };
    for (const auto& c : cases)
    {
        // Both recorders are cleared on each pass, so each case is checked for exactly two states
        // and one log entry of its own.
        recorder.states.clear();
        log.entries.clear();
        subsystem->playKitDemo (c.kitId);
        ASSERT_TRUE (waitFor (std::string (c.kitId) + " failed")) << c.kitId;
        EXPECT_EQ (settle (50), (States { std::string (c.kitId) + " buffering", std::string (c.kitId) + " failed" }));
        ASSERT_EQ (log.entries.size(), 1u) << c.kitId;
        EXPECT_EQ (log.entries[0].context, "KitDemoSubsystem::playKitDemo");
        EXPECT_EQ (log.entries[0].message, c.message) << c.kitId;
    }
    EXPECT_FALSE (processor->getTransport().hasSource());

    // A failure leaves the subsystem ready for the next request.
    subsystem->playKitDemo ("demo-kit");
    EXPECT_TRUE (waitFor ("demo-kit playing"));
}

TEST (FetchKitDemoDecode, RefusesCraftedHeadersBeforeAllocating)
{
    const auto good = content_builder::makeTinyWav (440.0, 1000, 22050);
    // Returns a copy of the valid WAV with one field overwritten. The walk starts at byte 12, past
    // the RIFF header, and steps over each chunk's 4-byte id, 4-byte little-endian size and
    // payload. In the matching chunk it writes `bytes` little-endian bytes of value at
    // offsetInChunk in the payload. A negative offset rewrites the chunk's size field instead:
    // ("data", -1, 0x7ffffff0, 0) leaves the payload alone and claims nearly 2 GB of sample data.
    const auto patched = [&good] (const char* chunk, int offsetInChunk, juce::uint32 value, int bytes)
    {
        juce::MemoryBlock copy (good);
        auto* data = static_cast<char*> (copy.getData());
        for (size_t i = 12; i + 8 < copy.getSize(); i += 8 + juce::ByteOrder::littleEndianInt (data + i + 4))
        {
            if (std::memcmp (data + i, chunk, 4) == 0)
            {
                for (int b = 0; b < bytes; ++b)
                    data[i + 8 + (size_t) offsetInChunk + (size_t) b] = (char) ((value >> (8 * b)) & 0xff);
                if (offsetInChunk < 0)
                    for (int b = 0; b < 4; ++b)
                        data[i + 4 + (size_t) b] = (char) ((value >> (8 * b)) & 0xff);
                break;
            }
        }
        return copy;
    };

    FetchKitDemo::Result result;
    // decode returns an error code, so false means success. 1000 samples, one channel and 22050 Hz
    // match what makeTinyWav was asked for.
    ASSERT_FALSE (FetchKitDemo::DownloadTaskWaiting::decode (juce::MemoryBlock (good), result));
    ASSERT_NE (result.buffer, nullptr);
    EXPECT_EQ (result.buffer->getNumChannels(), 1);
    EXPECT_EQ (result.buffer->getNumSamples(), 1000);
    EXPECT_EQ (result.sampleRate, 22050.0);

    struct Case
    {
        const char* what;
        juce::MemoryBlock bytes;
    };
    const Case cases[] = {
        { "not audio", juce::MemoryBlock ("hello there, not a sound", 24) },
        { "empty", juce::MemoryBlock() },
        { "data claims 2 GB", patched ("data", -1, 0x7ffffff0u, 0) },
        { "64 channels", patched ("fmt ", 2, 64, 2) },
        { "no channels", patched ("fmt ", 2, 0, 2) },
    };
    // Every malformed input must end as AudioReaderFailed with no buffer left in the result.
    for (const auto& c : cases)
    {
        FetchKitDemo::Result refused;
        EXPECT_EQ (FetchKitDemo::DownloadTaskWaiting::decode (juce::MemoryBlock (c.bytes), refused),
                   make_error_code (TaskErrorCode::AudioReaderFailed)) << c.what;
        EXPECT_EQ (refused.buffer, nullptr) << c.what;
    }
}
