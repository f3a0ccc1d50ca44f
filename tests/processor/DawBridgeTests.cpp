/*
 * Google Test cases for DawBridge and for how the audio processor feeds it. The tests show the
 * bridge storing the host tempo and position alongside a user-chosen tempo, key and sync flag, and
 * posting changes to listeners that run later on the message thread. Each test registers a
 * Recorder, makes changes, then calls pumpMessages so the posted notifications run before it
 * checks what arrived. Other cases cover invalid tempos, listeners removed during a callback, a
 * bridge destroyed with notifications still queued, the bridge's recursive lock, and the processor
 * handing over play-head positions block by block.
 */
#include "processor/AudioPluginAudioProcessor.h"
#include "processor/DawBridge.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>
#include <limits>
#include <thread>
#include <vector>

namespace
{
// Listener that logs every callback value in order. After logging, it calls onAny, so a test can
// act from inside a notification, for example by unregistering listeners.
struct Recorder : DawBridge::Listener
{
    std::vector<double> dawBpms, customBpms;
    std::vector<bool> syncs;
    std::vector<int> keys;
    std::function<void()> onAny;

    void dawBpmChanged (double bpm) override { dawBpms.push_back (bpm); if (onAny) onAny(); }
    void dawSyncEnablementChanged (bool enabled) override { syncs.push_back (enabled); if (onAny) onAny(); }
    void customKeyChanged (Key key) override { keys.push_back (key.toInt()); if (onAny) onAny(); }
    void customBpmChanged (double bpm) override { customBpms.push_back (bpm); if (onAny) onAny(); }
};

// Builds a playing position whose only set field is the tempo, so successive calls differ in bpm
// alone.
juce::AudioPlayHead::CurrentPositionInfo positionAt (double bpm)
{
    juce::AudioPlayHead::CurrentPositionInfo info;
    info.bpm = bpm;
    info.isPlaying = true;
    return info;
}
} // namespace

TEST (DawBridge, StartsAt120InCMajorWithSyncOff)
{
    DawBridge bridge;
    EXPECT_EQ (bridge.getDawBpm(), 120.0);
    EXPECT_EQ (bridge.getCustomBpm(), 120.0);
    EXPECT_EQ (bridge.getCustomKey(), Key());
    EXPECT_FALSE (bridge.isSyncEnabled());
}

// The bridge starts at 120, so a first host tempo of 120 is not a change and nothing is posted.
// The three 121 reports should produce one notification, because only the first differs from the
// stored value.
TEST (DawBridge, AnnouncesAHostTempoChangeOnceAndAFirst120NotAtAll)
{
    DawBridge bridge;
    Recorder recorder;
    bridge.addListener (&recorder);

    bridge.setDawPositionInfo (positionAt (120.0));
    testing_support::pumpMessages (50);
    EXPECT_TRUE (recorder.dawBpms.empty());

    bridge.setDawPositionInfo (positionAt (121.0));
    testing_support::pumpMessages (50);
    bridge.setDawPositionInfo (positionAt (121.0));
    bridge.setDawPositionInfo (positionAt (121.0));
    testing_support::pumpMessages (50);

    EXPECT_EQ (recorder.dawBpms, std::vector<double> { 121.0 });
    EXPECT_EQ (bridge.getDawBpm(), 121.0);
    bridge.removeListener (&recorder);
}

TEST (DawBridge, RefusesBpmsThatAreNotAFiniteNumberAboveZero)
{
    // Covers NaN, zero, negative and both infinities.
    const double bad[] = { std::numeric_limits<double>::quiet_NaN(), 0.0, -90.0,
                           std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity() };

    DawBridge bridge;
    Recorder recorder;
    bridge.addListener (&recorder);
    bridge.setDawPositionInfo (positionAt (95.0));
    testing_support::pumpMessages (50);
    // Clears the notification from the 95 setup so that only calls made by the loop are counted.
    recorder.dawBpms.clear();

    for (auto bpm : bad)
    {
        SCOPED_TRACE (bpm);
        auto info = positionAt (bpm);
        info.ppqPosition = 8.0;
        bridge.setDawPositionInfo (info);
        // Checked right away, before pumping: a refused tempo must leave the stored value at 95
        // immediately.
        EXPECT_EQ (bridge.getDawBpm(), 95.0);
    }
    testing_support::pumpMessages (50);
    EXPECT_TRUE (recorder.dawBpms.empty());

    // A good tempo after bad ones is taken again.
    bridge.setDawPositionInfo (positionAt (96.0));
    testing_support::pumpMessages (50);
    EXPECT_EQ (recorder.dawBpms, std::vector<double> { 96.0 });
    bridge.removeListener (&recorder);
}

// Setting the sync flag or custom tempo to its current value posts nothing, but the key is
// announced even when it does not change.
TEST (DawBridge, AnnouncesUserChangesOnlyWhenTheyChangeSomethingExceptTheKey)
{
    DawBridge bridge;
    Recorder recorder;
    bridge.addListener (&recorder);

    bridge.setSyncEnabled (false);
    bridge.setCustomBpm (120.0);
    bridge.setCustomKey (Key());
    testing_support::pumpMessages (50);
    EXPECT_TRUE (recorder.syncs.empty());
    EXPECT_TRUE (recorder.customBpms.empty());
    // The default key reports 256 through toInt; this records the announcement of the unchanged
    // key.
    EXPECT_EQ (recorder.keys, std::vector<int> { 256 });

    bridge.setSyncEnabled (true);
    bridge.setCustomBpm (140.0);
    bridge.setCustomKey (Key (521));
    // Nothing runs on the thread that made the change.
    EXPECT_EQ (recorder.keys.size(), 1u);
    testing_support::pumpMessages (50);

    EXPECT_EQ (recorder.syncs, std::vector<bool> { true });
    EXPECT_EQ (recorder.customBpms, std::vector<double> { 140.0 });
    EXPECT_EQ (recorder.keys, (std::vector<int> { 256, 521 }));

    // The user's tempo never replaces the host's.
    bridge.setDawPositionInfo (positionAt (90.0));
    EXPECT_EQ (bridge.getDawBpm(), 90.0);
    EXPECT_EQ (bridge.getCustomBpm(), 140.0);
    bridge.removeListener (&recorder);
}

// Adding a twice and adding a null pointer are expected to be harmless: a still hears the change
// exactly once.
TEST (DawBridge, ListenersMayUnregisterWhileNotifiedAndAllOthersStillHear)
{
    DawBridge bridge;
    Recorder a, b, c;
    for (auto* r : { &a, &b, &c })
        bridge.addListener (r);
    bridge.addListener (&a);
    bridge.addListener (nullptr);

    // c is called first and takes itself and b off the list.
    c.onAny = [&] { bridge.removeListener (&c); bridge.removeListener (&b); };
    bridge.setCustomKey (Key (521));
    testing_support::pumpMessages (50);

    // b was removed before its turn, so it should hear nothing, while a, which is still
    // registered, is still notified.
    EXPECT_EQ (c.keys.size(), 1u);
    EXPECT_TRUE (b.keys.empty());
    EXPECT_EQ (a.keys.size(), 1u);
    bridge.removeListener (&a);
}

// Notifications are posted inside the block, but the bridge is destroyed before the queue is
// pumped. They must be dropped rather than delivered.
TEST (DawBridge, PostedNotificationsNeverReachADestroyedBridge)
{
    Recorder recorder;
    {
        DawBridge bridge;
        bridge.addListener (&recorder);
        bridge.setCustomKey (Key (521));
        bridge.setDawPositionInfo (positionAt (100.0));
    }
    testing_support::pumpMessages (50);
    EXPECT_TRUE (recorder.keys.empty());
    EXPECT_TRUE (recorder.dawBpms.empty());
}

// While this scope holds the lock, the same thread can still call setDawPositionInfo, but the
// writer thread must wait until the lock is released.
TEST (DawBridge, ScopedLockNestsWithTheOperationsAndHoldsOffOtherThreads)
{
    DawBridge bridge;
    std::atomic<bool> written { false };
    std::thread writer;
    {
        auto lock = bridge.getScopedLock();
        bridge.setDawPositionInfo (positionAt (100.0)); // recursive: no deadlock
        writer = std::thread ([&] { bridge.setCustomBpm (77.0); written = true; });
        // The writer is given 50 ms to make progress; it is expected to stay blocked for that
        // whole time.
        std::this_thread::sleep_for (std::chrono::milliseconds (50));
        EXPECT_FALSE (written.load());
        EXPECT_EQ (bridge.getDawBpm(), 100.0);
    }
    writer.join();
    EXPECT_EQ (bridge.getCustomBpm(), 77.0);
    // Runs the notification posted by the writer's change while the bridge still exists.
    testing_support::pumpMessages (20);
}

// When the host leaves out tempo and time signature, the converted info falls back to 120 bpm and
// 4/4. Fields the host does provide, such as playing state and ppq, are passed through unchanged.
TEST (DawBridge, TakesTheHostsPositionWithDefaultsForWhatItLeavesOut)
{
    juce::AudioPlayHead::PositionInfo position;
    position.setIsPlaying (true);
    position.setPpqPosition (12.5);
    auto info = DawBridge::toCurrentPositionInfo (position);
    EXPECT_EQ (info.bpm, 120.0);
    EXPECT_EQ (info.timeSigNumerator, 4);
    EXPECT_EQ (info.timeSigDenominator, 4);
    EXPECT_TRUE (info.isPlaying);
    EXPECT_EQ (info.ppqPosition, 12.5);

    position.setBpm (87.0);
    position.setTimeSignature (juce::AudioPlayHead::TimeSignature { 7, 8 });
    info = DawBridge::toCurrentPositionInfo (position);
    EXPECT_EQ (info.bpm, 87.0);
    EXPECT_EQ (info.timeSigNumerator, 7);
    EXPECT_EQ (info.timeSigDenominator, 8);
}

// Each processBlock call copies the play head's position into the bridge. A missing or refused
// position leaves the last good tempo in place, and the user's 140 is never overwritten.
TEST (DawBridge, TheProcessorHandsItTheHostPositionAndKeepsTheLastOneWithoutIt)
{
    struct FakePlayHead : juce::AudioPlayHead
    {
        juce::Optional<PositionInfo> position;
        juce::Optional<PositionInfo> getPosition() const override { return position; }
    };

    auto positionWithBpm = [] (double bpm)
    {
        juce::AudioPlayHead::PositionInfo info;
        info.setBpm (bpm);
        info.setIsPlaying (true);
        return info;
    };

    AudioPluginAudioProcessor processor;
    // The rate and block size are set before prepareToPlay so that the 64-sample buffers below
    // match the prepared size.
    processor.setRateAndBufferSizeDetails (48000.0, 64);
    processor.prepareToPlay (48000.0, 64);
    juce::AudioBuffer<float> buffer (2, 64);
    juce::MidiBuffer midi;
    auto& bridge = processor.getDawBridge();
    bridge.setCustomBpm (140.0);

    // The standalone has no play head at all.
    processor.processBlock (buffer, midi);
    EXPECT_EQ (bridge.getDawBpm(), 120.0);

    FakePlayHead head;
    processor.setPlayHead (&head);
    // Each entry pairs what the play head returns with the host tempo expected after that block;
    // 90 must survive the empty, NaN and zero blocks.
    const std::pair<juce::Optional<juce::AudioPlayHead::PositionInfo>, double> blocks[] = {
        { positionWithBpm (90.0), 90.0 },
        { juce::nullopt, 90.0 },                                               // no position this block
        { positionWithBpm (std::numeric_limits<double>::quiet_NaN()), 90.0 },  // refused
        { positionWithBpm (0.0), 90.0 },
        { positionWithBpm (133.0), 133.0 },
    };
    for (const auto& [position, expected] : blocks)
    {
        head.position = position;
        processor.processBlock (buffer, midi);
        EXPECT_EQ (bridge.getDawBpm(), expected);
    }
    EXPECT_EQ (bridge.getCustomBpm(), 140.0);

    // Detaches the play head so the processor keeps no pointer to the local FakePlayHead.
    processor.setPlayHead (nullptr);
    processor.releaseResources();
    testing_support::pumpMessages (20);
}
