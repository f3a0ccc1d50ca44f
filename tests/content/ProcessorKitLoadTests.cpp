/*
 * Drives AudioPluginAudioProcessor end to end against a kit written into the download folder named
 * in the user settings. SetUp stores that folder in Preferences before constructing the processor,
 * so the processor's kit and mood managers start out on it. The tests then load the kit with and
 * without applying its contents, and round-trip the processor state into a second processor.
 */
#include "support/ContentBuilder.h"
#include "support/TestEnvironment.h"
#include "foundation/Preferences.h"
#include "foundation/SharedConstants.h"
#include "processor/AudioPluginAudioProcessor.h"

#include <gtest/gtest.h>

using content_builder::KitBuilder;

namespace
{
class ProcessorKitLoadTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        folder = testing_support::makeTempFolder ("download");
        // Stored before the processor below is built, so its managers take this folder as their
        // directory from the start.
        Preferences::getInstance()->getUserSettings()->setValue (SettingsKeys::downloadLocation, folder.getFullPathName());

        KitBuilder builder ("kit-1", "Kit One");
        // The first sample's key, ASharpBFlat minor, packs to 555, the value the load test waits
        // for on the DAW bridge.
        builder.samples["samples"][0]["key"] = { { "root", "ASharpBFlat" }, { "quality", "minor" } };
        // NotAParameter names no processor parameter. Only the two that exist are checked.
        builder.parameters["parameters"] = { { "FilterX", { { "value", 25 } } },
                                             { "Output", { { "value", -6 } } },
                                             { "NotAParameter", { { "value", 3 } } } };
        builder.write (folder);

        processor = std::make_unique<AudioPluginAudioProcessor>();
    }

    void TearDown() override { processor.reset(); }

    // Converts the normalised 0..1 value into the parameter's own units, so it can be compared
    // with 25 and -6 as written in parameters.json.
    float hostValue (const char* id)
    {
        auto* parameter = processor->getParameterManager().getParameter (id);
        return parameter->convertFrom0to1 (parameter->getValue());
    }

    juce::File folder;
    std::unique_ptr<AudioPluginAudioProcessor> processor;
};
} // namespace

TEST_F (ProcessorKitLoadTest, ScansTheDownloadFolderFromTheSettings)
{
    EXPECT_EQ (processor->getSampleKitManager().getKitsDirectory(), folder);
    EXPECT_EQ (processor->getMoodKitManager().getMoodsDirectory(), folder);
    ASSERT_EQ (processor->getSampleKitManager().getScannedKits().size(), 1u);
    EXPECT_EQ (processor->getSampleKitManager().getScannedKits()[0].id, "kit-1");
}

TEST_F (ProcessorKitLoadTest, LoadedKitSetsKeyAndParameterValues)
{
    const auto filterBefore = hostValue ("FilterX");
    // Guards against passing by coincidence: the value before the load must differ from the kit's
    // 25.
    ASSERT_NE (filterBefore, 25.0f);

    ASSERT_NE (processor->getSampleKitManager().loadSampleKitById ("kit-1", true), nullptr);
    // The key reaches the DAW bridge asynchronously, so messages are pumped until it arrives, and
    // only then are parameter values checked.
    ASSERT_TRUE (testing_support::pumpUntil ([&] { return processor->getDawBridge().getCustomKey().toInt() == 555; }));
    EXPECT_NEAR (hostValue ("FilterX"), 25.0f, 0.01f);
    EXPECT_NEAR (hostValue ("Output"), -6.0f, 0.01f);
}

TEST_F (ProcessorKitLoadTest, StateRestoreKeepsHostValuesAndUserKey)
{
    processor->getUIStateManager().setSelectedKey (Key (256 | 7)); // G major chosen by the user
    processor->getDawBridge().setCustomKey (Key (256 | 7));
    const auto filterBefore = hostValue ("FilterX");

    // Loading with false, as a state restore does, must leave the user's chosen key and the host's
    // parameter value unchanged.
    ASSERT_NE (processor->getSampleKitManager().loadSampleKitById ("kit-1", false), nullptr);
    testing_support::pumpMessages (200);
    EXPECT_EQ (processor->getDawBridge().getCustomKey().toInt(), 256 | 7);
    EXPECT_EQ (hostValue ("FilterX"), filterBefore);
}

TEST_F (ProcessorKitLoadTest, StateRoundTripRestoresTheKit)
{
    ASSERT_NE (processor->getSampleKitManager().loadSampleKitById ("kit-1", true), nullptr);
    testing_support::pumpMessages (100);
    juce::MemoryBlock block;
    processor->getStateInformation (block);
    ASSERT_GT (block.getSize(), 8u);
    // The first 8 bytes of the block come before the XML text, so they are skipped before
    // searching it.
    const auto xml = juce::String::fromUTF8 (static_cast<const char*> (block.getData()) + 8, (int) block.getSize() - 8);
    EXPECT_TRUE (xml.contains ("<SampleKitManager ActiveKitId=\"kit-1\"")) << xml;

    AudioPluginAudioProcessor restored;
    // The whole block, header included, goes back to setStateInformation.
    restored.setStateInformation (block.getData(), (int) block.getSize());
    ASSERT_NE (restored.getSampleKitManager().getActiveKit(), nullptr);
    EXPECT_EQ (restored.getSampleKitManager().getActiveKit()->id, "kit-1");
    testing_support::pumpMessages (100);
}
