/*
 * Tests saving and restoring AudioPluginAudioProcessor state through getStateInformation and
 * setStateInformation, using StateBlock to parse and rebuild blocks. The helpers convert between
 * processors, raw blocks and XML trees, and customise moves sync, tempo, key, UI state and three
 * parameters off their defaults so that a round trip shows. The tests cover the block layout and
 * child order, restoring from either child order, tempo precision, states missing a child, refusal
 * of malformed blocks with log entries, damaged tempo values, and restoring while audio runs. They
 * also cover sample kits coming back into the sampler. Notifications and log entries arrive as
 * messages, so tests pump messages before checking them.
 */
#include "processor/AudioPluginAudioProcessor.h"
#include "processor/StateBlock.h"
#include "support/ContentBuilder.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>
#include <thread>

namespace
{
// Counts processorStateRestored notifications. A test reads the count only after pumping messages.
struct RestoreCounter : AudioPluginAudioProcessor::Listener
{
    int restored = 0;
    void processorStateRestored() override { ++restored; }
};

// Keeps every error message the logger reports, in arrival order.
struct LogRecorder : Logger::Listener
{
    std::vector<Logger::ErrorMessage> entries;
    void onErrorMessage (const Logger::ErrorMessage& m) override { entries.push_back (m); }
};

juce::MemoryBlock save (AudioPluginAudioProcessor& processor)
{
    juce::MemoryBlock block;
    processor.getStateInformation (block);
    return block;
}

void restore (AudioPluginAudioProcessor& processor, const juce::MemoryBlock& block)
{
    processor.setStateInformation (block.getData(), (int) block.getSize());
}

// Gives nullptr for any block StateBlock refuses.
std::unique_ptr<juce::XmlElement> parse (const juce::MemoryBlock& block)
{
    return StateBlock::readStateXml (block.getData(), (int) block.getSize());
}

// Copies each child, so root keeps its own children. Parsed again, the block lists the children in
// root's order.
juce::MemoryBlock blockFrom (juce::XmlElement& root)
{
    std::vector<std::unique_ptr<juce::XmlElement>> elements;
    // The writer puts each element in front of the previous ones: hand them over reversed.
    for (int i = root.getNumChildElements(); --i >= 0;)
        elements.push_back (std::make_unique<juce::XmlElement> (*root.getChildElement (i)));
    juce::MemoryBlock block;
    StateBlock::writeStateXml (elements, block);
    return block;
}

// The value is in real units. The ASSERT only leaves this helper, not the calling test.
void setParameter (AudioPluginAudioProcessor& processor, const char* id, float value)
{
    auto* parameter = processor.getParameterManager().getParameter (id);
    ASSERT_NE (parameter, nullptr);
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
}

float parameterValue (AudioPluginAudioProcessor& processor, const char* id)
{
    // Reads the raw value in real units, as the parameter currently holds it.
    return processor.getParameterManager().getRawParameterValue (id)->load();
}

// A processor with everything this state carries moved away from its defaults.
void customise (AudioPluginAudioProcessor& processor)
{
    auto& bridge = processor.getDawBridge();
    bridge.setSyncEnabled (true);
    bridge.setCustomBpm (97.5);
    bridge.setCustomKey (Key (521));
    auto& ui = processor.getUIStateManager();
    ui.setSelectedKey (Key (521));
    ui.setLastActiveView (1);
    // Appends to the current URL, so the saved value differs from the default whatever that
    // default is.
    ui.setLastUrl (ui.getLastUrl() + "/sets/abc");
    setParameter (processor, "FilterX", 73.0f);
    setParameter (processor, "Output", -6.5f);
    setParameter (processor, "DelayPower", 0.0f);
}
} // namespace

TEST (ProcessorState, SavesTheProcessorElementAndAReversedChildListInOurBlock)
{
    AudioPluginAudioProcessor processor;
    customise (processor);

    const auto block = save (processor);
    const auto* bytes = static_cast<const juce::uint8*> (block.getData());
    ASSERT_GT (block.getSize(), 8u);
    // The first four bytes are the magic, written low byte first.
    EXPECT_EQ (juce::String::toHexString (bytes, 4, 1), "1d ad 0b 00");
    // The next four bytes give the text length little-endian. Header plus text is the whole block,
    // so nothing follows the text.
    EXPECT_EQ (juce::ByteOrder::littleEndianInt (bytes + 4) + 8, block.getSize());

    const auto root = parse (block);
    ASSERT_NE (root, nullptr);
    EXPECT_EQ (root->getTagName(), "State");

    const auto* element = root->getChildByName ("Processor");
    ASSERT_NE (element, nullptr);
    EXPECT_EQ (element->getStringAttribute ("BpmSync"), "1");
    EXPECT_EQ (element->getStringAttribute ("Bpm"), "97.5");
    EXPECT_EQ (element->getStringAttribute ("Key"), "521");

    // The children run in the reverse of their collection order.
    const juce::StringArray order { "UIStateManager", "MoodKitManager", "SampleKitManager", "Sampler", "Parameters", "Processor" };
    int previous = -1;
    // indexOf gives -1 for an unknown tag, which fails against any previous index. So every child
    // must be known and in this relative order.
    for (auto* child : root->getChildIterator())
    {
        const auto index = order.indexOf (child->getTagName());
        EXPECT_GT (index, previous) << child->getTagName();
        previous = index;
    }
    // Both ends are pinned as well: UI state first, processor last.
    EXPECT_EQ (root->getFirstChildElement()->getTagName(), "UIStateManager");
    EXPECT_EQ (root->getChildElement (root->getNumChildElements() - 1)->getTagName(), "Processor");
    EXPECT_NE (root->getChildByName ("Parameters"), nullptr);
}

TEST (ProcessorState, RoundTripsIntoAFreshInstanceWhateverTheChildOrder)
{
    AudioPluginAudioProcessor source;
    customise (source);
    const auto block = save (source);

    // The same state with its children in the opposite order.
    auto reordered = parse (block);
    ASSERT_NE (reordered, nullptr);
    juce::XmlElement flipped ("State");
    // Reverses the parsed children under a new root.
    for (int i = reordered->getNumChildElements(); --i >= 0;)
        flipped.addChildElement (new juce::XmlElement (*reordered->getChildElement (i)));
    const auto flippedBlock = blockFrom (flipped);
    // Differing bytes prove the reversal really changed the block.
    ASSERT_NE (flippedBlock, block);

    // The original block and the flipped one must restore the same state.
    for (const auto* candidate : { &block, &flippedBlock })
    {
        AudioPluginAudioProcessor target;
        RestoreCounter counter;
        target.addListener (&counter);
        restore (target, *candidate);

        auto& bridge = target.getDawBridge();
        EXPECT_TRUE (bridge.isSyncEnabled());
        EXPECT_EQ (bridge.getCustomBpm(), 97.5);
        EXPECT_EQ (bridge.getCustomKey(), Key (521));
        EXPECT_EQ (target.getUIStateManager().getSelectedKey(), std::optional<Key> (Key (521)));
        EXPECT_EQ (target.getUIStateManager().getLastActiveView(), 1);
        EXPECT_EQ (target.getUIStateManager().getLastUrl(), source.getUIStateManager().getLastUrl());
        EXPECT_EQ (parameterValue (target, "FilterX"), 73.0f);
        EXPECT_NEAR (parameterValue (target, "Output"), -6.5f, 1.0e-4f);
        EXPECT_EQ (parameterValue (target, "DelayPower"), 0.0f);

        // Saved again, the restored instance gives the very same bytes.
        EXPECT_EQ (save (target), block);

        // The restore notification arrives through the message loop, exactly once per restore.
        EXPECT_TRUE (testing_support::pumpUntil ([&] { return counter.restored == 1; }));
        target.removeListener (&counter);
    }
}

TEST (ProcessorState, ACustomBpmComesBackAsTheNearestFloat)
{
    AudioPluginAudioProcessor source;
    source.getDawBridge().setCustomBpm (97.3);
    AudioPluginAudioProcessor target;
    restore (target, save (source));
    // The tempo travels as a float, so 97.3 comes back as the nearest float to 97.3 widened to
    // double, not as 97.3.
    EXPECT_EQ (target.getDawBridge().getCustomBpm(), (double) 97.3f);
    // Delivers messages still pending before the processors are destroyed.
    testing_support::pumpMessages (20);
}

TEST (ProcessorState, MissingElementsLeaveTheirPartsAsTheyWere)
{
    AudioPluginAudioProcessor source;
    customise (source);
    const auto full = parse (save (source));
    ASSERT_NE (full, nullptr);

    auto without = [&] (std::initializer_list<const char*> names)
    {
        // Works on a copy, so each call starts from the full state.
        juce::XmlElement root (*full);
        for (auto* name : names)
            if (auto* child = root.getChildByName (name))
                root.removeChildElement (child, true);
        return blockFrom (root);
    };

    {
        // No "Processor": everything else comes back, but nobody hears of a restore.
        AudioPluginAudioProcessor target;
        RestoreCounter counter;
        target.addListener (&counter);
        restore (target, without ({ "Processor" }));
        EXPECT_FALSE (target.getDawBridge().isSyncEnabled());
        // Sync and tempo keep their defaults, false and 120. The custom key still comes back as
        // 521, from the UI state's selected key.
        EXPECT_EQ (target.getDawBridge().getCustomBpm(), 120.0);
        EXPECT_EQ (target.getDawBridge().getCustomKey(), Key (521));
        EXPECT_EQ (parameterValue (target, "FilterX"), 73.0f);
        testing_support::pumpMessages (50);
        // After fifty pumps there has still been no notification.
        EXPECT_EQ (counter.restored, 0);
        target.removeListener (&counter);
    }
    {
        // No "UIStateManager": the custom key stays as it was.
        AudioPluginAudioProcessor target;
        // A key set before the restore must survive it.
        target.getDawBridge().setCustomKey (Key (299));
        restore (target, without ({ "UIStateManager" }));
        EXPECT_EQ (target.getDawBridge().getCustomKey(), Key (299));
        // The processor element still restores sync.
        EXPECT_TRUE (target.getDawBridge().isSyncEnabled());
    }
    {
        // A UI state without a selected key puts the custom key back to C major.
        auto root = std::make_unique<juce::XmlElement> (*full);
        root->getChildByName ("UIStateManager")->removeAttribute ("SelectedKey");
        AudioPluginAudioProcessor target;
        target.getDawBridge().setCustomKey (Key (299));
        restore (target, blockFrom (*root));
        EXPECT_EQ (target.getDawBridge().getCustomKey(), Key());
        EXPECT_FALSE (target.getUIStateManager().getSelectedKey().has_value());
    }
    {
        // No "Parameters": every parameter keeps its value.
        AudioPluginAudioProcessor target;
        // Set before the restore so that keeping the value is visible.
        setParameter (target, "FilterX", 12.0f);
        restore (target, without ({ "Parameters" }));
        EXPECT_EQ (parameterValue (target, "FilterX"), 12.0f);
    }
    testing_support::pumpMessages (20);
}

TEST (ProcessorState, RefusesMalformedBlocksWithALogEntryAndChangesNothing)
{
    AudioPluginAudioProcessor processor;
    customise (processor);
    const auto before = save (processor);

    LogRecorder log;
    processor.logger.addListener (&log);

    juce::MemoryBlock juceBlock;
    // The framework's own XML-to-binary format, which this processor must refuse.
    juce::AudioProcessor::copyXmlToBinary (*parse (before), juceBlock);

    // In order: a short header, a header alone, one byte short of the stated length, the framework
    // format, a stated length of zero with text after it, and a valid header over non-XML text.
    const juce::MemoryBlock rejects[] = {
        juce::MemoryBlock (before.getData(), 7),
        juce::MemoryBlock (before.getData(), 8),
        juce::MemoryBlock (before.getData(), before.getSize() - 1),
        juceBlock,
        juce::MemoryBlock ("\x1d\xad\x0b\x00\x00\x00\x00\x00<State/>", 16),
        juce::MemoryBlock ("\x1d\xad\x0b\x00\x05\x00\x00\x00hello", 13),
    };

    for (const auto& block : rejects)
        restore (processor, block);
    // A null pointer with size zero is the seventh refusal.
    processor.setStateInformation (nullptr, 0);

    // The saved bytes match those from before, so no refused block changed anything.
    EXPECT_EQ (save (processor), before);
    // Log entries arrive as messages. The test waits for seven, then pumps more to show that no
    // eighth follows.
    ASSERT_TRUE (testing_support::pumpUntil ([&] { return log.entries.size() >= 7; }));
    testing_support::pumpMessages (20);
    EXPECT_EQ (log.entries.size(), 7u);
    for (const auto& entry : log.entries)
    {
        EXPECT_EQ (entry.severity, "Error");
        EXPECT_EQ (entry.source, "App");
        EXPECT_EQ (entry.context, "AudioPluginAudioProcessor::setStateInformation");
        EXPECT_EQ (entry.message, "Invalid state block");
        EXPECT_FALSE (entry.content.empty());
    }
    processor.logger.removeListener (&log);
}

TEST (ProcessorState, DamagedValuesInsideAValidBlockDoNotPoisonTheTempo)
{
    AudioPluginAudioProcessor processor;
    processor.getDawBridge().setCustomBpm (101.0);

    // Non-numbers, infinities, zero, a negative, an overflow-sized value and plain text each sit
    // in an otherwise valid block.
    for (const auto* bpm : { "nan", "inf", "-inf", "0", "-20", "1e300", "abc" })
    {
        SCOPED_TRACE (bpm);
        juce::XmlElement root ("State");
        auto* element = root.createNewChildElement ("Processor");
        element->setAttribute ("Bpm", bpm);
        restore (processor, blockFrom (root));
        // Every one leaves the tempo set before, 101.
        EXPECT_EQ (processor.getDawBridge().getCustomBpm(), 101.0);
    }
    testing_support::pumpMessages (20);
}

TEST (ProcessorState, SavesAndRestoresOnHostThreadsWhileAudioRuns)
{
    AudioPluginAudioProcessor source;
    customise (source);
    const auto block = save (source);

    AudioPluginAudioProcessor processor;
    processor.setRateAndBufferSizeDetails (48000.0, 256);
    // Prepared before the audio thread starts calling processBlock.
    processor.prepareToPlay (48000.0, 256);

    std::atomic<bool> stop { false };
    // Runs blocks without pause until the host thread is done.
    std::thread audio ([&]
    {
        juce::AudioBuffer<float> buffer (2, 256);
        juce::MidiBuffer midi;
        while (! stop)
            processor.processBlock (buffer, midi);
    });
    // Thirty restore and save rounds from a second thread while audio runs.
    std::thread host ([&]
    {
        for (int i = 0; i < 30; ++i)
        {
            restore (processor, block);
            save (processor);
        }
    });

    host.join();
    stop = true;
    audio.join();
    processor.releaseResources();

    // Once both threads stop, the state is exactly the block restored thirty times.
    EXPECT_EQ (save (processor), block);
    testing_support::pumpMessages (50);
}

namespace
{
bool samplerHoldsAKit (AudioPluginAudioProcessor& processor)
{
    // A non-null sound at index 1 is taken as the sampler holding a kit.
    return processor.getSampler().getSound (1) != nullptr;
}

std::string activeKitId (AudioPluginAudioProcessor& processor)
{
    const auto kit = processor.getSampleKitManager().getActiveKit();
    // An empty string stands for no active kit.
    return kit != nullptr ? kit->id : std::string();
}
} // namespace

TEST (ProcessorState, RestoresTheActiveKitIntoTheSamplerWithoutItsParameterValues)
{
    AudioPluginAudioProcessor source;
    const auto folder = source.getSampleKitManager().getKitsDirectory();
    content_builder::KitBuilder kit ("state-roundtrip-kit", "Round Trip");
    // The kit's own parameter file gives FilterX 11.
    kit.parameters = { { "format", 1 }, { "parameters", { { "FilterX", { { "value", 11 } } } } } };
    kit.write (folder);

    ASSERT_NE (source.getSampleKitManager().loadSampleKitById ("state-roundtrip-kit", false), nullptr);
    // The kit reaches the sampler asynchronously, so the test pumps until it does.
    ASSERT_TRUE (testing_support::pumpUntil ([&] { return samplerHoldsAKit (source); }));
    setParameter (source, "FilterX", 73.0f);
    const auto block = save (source);

    AudioPluginAudioProcessor target;
    restore (target, block);
    EXPECT_EQ (activeKitId (target), "state-roundtrip-kit");
    EXPECT_TRUE (testing_support::pumpUntil ([&] { return samplerHoldsAKit (target); }));
    // The saved 73 wins over the kit's 11: restoring the kit does not apply its parameter values.
    EXPECT_EQ (parameterValue (target, "FilterX"), 73.0f);
    EXPECT_EQ (save (target), block);
}

TEST (ProcessorState, AKitThatCannotBeRestoredIsLoggedAndTheActiveKitKeepsPlaying)
{
    AudioPluginAudioProcessor source;
    const auto folder = source.getSampleKitManager().getKitsDirectory();
    content_builder::KitBuilder gone ("state-gone-kit", "Gone");
    content_builder::KitBuilder kept ("state-kept-kit", "Kept");
    gone.write (folder);
    kept.write (folder);

    ASSERT_NE (source.getSampleKitManager().loadSampleKitById ("state-gone-kit", false), nullptr);
    const auto block = save (source);
    // Lets the source's asynchronous loading finish before its kit files are deleted.
    testing_support::pumpMessages (50);

    AudioPluginAudioProcessor target;
    LogRecorder log;
    target.logger.addListener (&log);
    ASSERT_NE (target.getSampleKitManager().loadSampleKitById ("state-kept-kit", false), nullptr);
    ASSERT_TRUE (testing_support::pumpUntil ([&] { return samplerHoldsAKit (target); }));

    // Deleting both files of the saved kit makes restoring its id fail.
    gone.metaFile (folder).deleteFile();
    gone.kitFile (folder).deleteFile();
    restore (target, block);

    // The restored MIDI mapping emptied the sampler; the kit still active comes back into it.
    EXPECT_FALSE (samplerHoldsAKit (target));
    EXPECT_EQ (activeKitId (target), "state-kept-kit");
    EXPECT_TRUE (testing_support::pumpUntil ([&] { return samplerHoldsAKit (target); }));
    ASSERT_TRUE (testing_support::pumpUntil ([&] { return ! log.entries.empty(); }));
    // The failure is logged under SampleKitManager with the reason in the content.
    EXPECT_EQ (log.entries.front().section, "SampleKitManager");
    EXPECT_EQ (log.entries.front().message, "Load kit failed");
    EXPECT_EQ (log.entries.front().content, "Unable to find set assets.");
    target.logger.removeListener (&log);

    // The kits folder outlives the test, so both written kits are removed.
    kept.metaFile (folder).deleteFile();
    kept.kitFile (folder).deleteFile();
}
