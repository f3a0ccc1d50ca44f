#include "HostedPlugin.h"
#include "support/TestEnvironment.h"

#include "support/AllocationCounter.h"

#include <gtest/gtest.h>
#include <cmath>
#include <map>

using hosting::Format;

namespace
{
struct ExpectedParameter
{
    const char* id;
    const char* name;
    float minimum, maximum, defaultValue;
};

// Host order, IDs, names, ranges and defaults of the fifteen parameters.
const ExpectedParameter expectedParameters[] = {
    { "FilterX", "Filter X", 0, 100, 50 },          { "FilterY", "Filter Y", 0, 100, 0 },
    { "LofiX", "Lofi X", 0, 100, 0 },               { "LofiY", "Lofi Y", 0, 100, 0 },
    { "DelayX", "Delay X", 0, 106, 50 },            { "DelayY", "Delay Y", 0, 100, 0 },
    { "ReverbX", "Reverb X", 0, 100, 50 },          { "ReverbY", "Reverb Y", 0, 100, 0 },
    { "FXMix", "FX Mix", 0, 100, 100 },             { "Output", "Output", -48, 12, 0 },
    { "FilterPower", "Filter Power", 0, 1, 1 },     { "LofiPower", "Lofi Power", 0, 1, 1 },
    { "DelayPower", "Delay Power", 0, 1, 1 },       { "ReverbPower", "Reverb Power", 0, 1, 1 },
    { "FXMixPower", "FX Mix Power", 0, 1, 1 },
};

// How each host names a parameter: JUCE's VST3 wrapper numbers it by the hash of its ID
// (top bit cleared), the LV2 host by the symbol of its control port.
juce::String hostParameterId (Format format, const char* id)
{
    if (format == Format::vst3)
        return juce::String ((juce::uint32) juce::String (id).hashCode() & 0x7fffffffu);
    return juce::String ("sym:") + id;
}

class PluginHosting : public ::testing::TestWithParam<Format>
{
};

juce::String parameterName (juce::AudioProcessorParameter* p) { return p->getName (256); }

// Our fifteen parameters in the expected order, found by name: the LV2 host lists ports in
// its own order and adds the wrapper's "Bypass" port; the VST3 wrapper appends MIDI
// controller parameters after ours.
std::vector<juce::AudioProcessorParameter*> ourParameters (juce::AudioPluginInstance& plugin)
{
    std::vector<juce::AudioProcessorParameter*> result;
    for (const auto& expected : expectedParameters)
    {
        juce::AudioProcessorParameter* found = nullptr;
        for (auto* p : plugin.getParameters())
            if (parameterName (p) == expected.name)
                found = p;
        result.push_back (found);
    }
    return result;
}
} // namespace

TEST_P (PluginHosting, ShowsItsIdentityParametersAndBuses)
{
    auto plugin = hosting::loadPlugin (GetParam());
    ASSERT_NE (plugin, nullptr);

    EXPECT_EQ (plugin->getName(), "ORVEL Tessivane");
    EXPECT_TRUE (plugin->acceptsMidi());
    EXPECT_FALSE (plugin->producesMidi());
    EXPECT_EQ (plugin->getTotalNumOutputChannels(), 2);
    EXPECT_EQ (plugin->getTotalNumInputChannels(), 0);
    EXPECT_EQ (plugin->getLatencySamples(), 0);

    const auto parameters = ourParameters (*plugin);
    if (GetParam() == Format::vst3)
        for (int i = 0; i < 15; ++i)
            EXPECT_EQ (plugin->getParameters()[i], parameters[(size_t) i]) << "host order at " << i;
    else
        EXPECT_EQ (plugin->getParameters().size(), 16) << "fifteen parameters and the wrapper's bypass";

    for (size_t i = 0; i < parameters.size(); ++i)
    {
        const auto& expected = expectedParameters[i];
        SCOPED_TRACE (expected.name);
        auto* hosted = dynamic_cast<juce::HostedAudioProcessorParameter*> (parameters[i]);
        ASSERT_NE (hosted, nullptr);
        EXPECT_EQ (hosted->getParameterID(), hostParameterId (GetParam(), expected.id));
        auto* parameter = parameters[i];
        ASSERT_NE (parameter, nullptr);

        if (expected.maximum == 1.0f)
        {
            EXPECT_EQ (parameter->getDefaultValue(), 1.0f);
            EXPECT_EQ (parameter->getValue(), 1.0f);
        }
        else
        {
            EXPECT_NEAR (parameter->getText (parameter->getDefaultValue(), 64).getFloatValue(), expected.defaultValue, 0.01f);
            EXPECT_NEAR (parameter->getText (0.0f, 64).getFloatValue(), expected.minimum, 0.01f);
            // The VST3 wrapper shows the plug-in's own texts (Delay X ends on the note "1/1");
            // the LV2 host shows port values.
            if (GetParam() == Format::vst3 && i == 4)
                EXPECT_EQ (parameter->getText (1.0f, 64), "1/1");
            else
                EXPECT_NEAR (parameter->getText (1.0f, 64).getFloatValue(), expected.maximum, 0.01f);
        }
    }
}

TEST_P (PluginHosting, ParameterTextsAndValuesConvertBothWays)
{
    auto plugin = hosting::loadPlugin (GetParam());
    ASSERT_NE (plugin, nullptr);

    for (auto* parameter : ourParameters (*plugin))
    {
        ASSERT_NE (parameter, nullptr);
        for (auto normalised : { 0.0f, 0.25f, 0.5f, 0.75f, 1.0f })
        {
            const auto text = parameter->getText (normalised, 64);
            const auto back = parameter->getValueForText (text);
            // The text must name the same value it came from, to the precision it shows.
            EXPECT_EQ (parameter->getText (back, 64), text) << parameterName (parameter) << " at " << normalised;
        }
    }
}

TEST_P (PluginHosting, RendersSilenceWithNothingLoaded)
{
    auto plugin = hosting::loadPlugin (GetParam());
    ASSERT_NE (plugin, nullptr);
    plugin->prepareToPlay (48000.0, 512);

    const auto result = hosting::render (*plugin, 8, 512);
    EXPECT_TRUE (result.allFinite);
    EXPECT_FALSE (result.anyDenormal);
    EXPECT_EQ (result.peak, 0.0f);
    plugin->releaseResources();
}

// Into a fresh instance and into one that is already playing with other values.
TEST_P (PluginHosting, StateSurvivesARoundTripIntoAFreshOrARunningInstance)
{
    auto first = hosting::loadPlugin (GetParam());
    ASSERT_NE (first, nullptr);
    first->prepareToPlay (48000.0, 256);
    const auto defaults = hosting::pluginBlockOf (GetParam(), hosting::saveState (*first));

    juce::Random random (7);
    const auto parameters = ourParameters (*first);
    for (auto* parameter : parameters)
        parameter->setValueNotifyingHost (random.nextFloat());
    hosting::render (*first, 2, 256); // LV2 plug-ins see port values when they run

    const auto saved = hosting::saveState (*first);
    const auto savedBlock = hosting::pluginBlockOf (GetParam(), saved);
    ASSERT_GT (savedBlock.getSize(), 8u);
    EXPECT_NE (savedBlock, defaults) << "the changed parameters must be in the state";

    for (const bool running : { false, true })
    {
        SCOPED_TRACE (running ? "running instance" : "fresh instance");
        auto second = hosting::loadPlugin (GetParam());
        ASSERT_NE (second, nullptr);
        second->prepareToPlay (48000.0, 256);
        if (running)
        {
            for (auto* parameter : ourParameters (*second))
                parameter->setValueNotifyingHost (random.nextFloat());
            hosting::render (*second, 20, 256);
            testing_support::pumpMessages (50);
            ASSERT_NE (hosting::pluginBlockOf (GetParam(), hosting::saveState (*second)), savedBlock);
        }
        second->setStateInformation (saved.getData(), (int) saved.getSize());
        hosting::render (*second, 2, 256);
        testing_support::pumpMessages (100);

        EXPECT_EQ (hosting::pluginBlockOf (GetParam(), hosting::saveState (*second)), savedBlock);

        // The host shows the restored values.
        const auto restored = ourParameters (*second);
        for (size_t i = 0; i < parameters.size(); ++i)
            EXPECT_EQ (restored[i]->getCurrentValueAsText(), parameters[i]->getCurrentValueAsText())
                << parameterName (parameters[i]);
    }
}

TEST_P (PluginHosting, PlaysTheDemoKitSoonAfterANoteOn)
{
    const auto kits = hosting::demoKitIds();
    ASSERT_FALSE (kits.isEmpty());

    auto plugin = hosting::loadPlugin (GetParam());
    ASSERT_NE (plugin, nullptr);
    plugin->setRateAndBufferSizeDetails (48000.0, 512);
    plugin->prepareToPlay (48000.0, 512);
    hosting::render (*plugin, 2, 512, {}, false);

    hosting::requestKit (*plugin, GetParam(), kits[0]);
    // The kit's samples are converted to the host rate in the background; until then the
    // instrument is silent. Keep the message loop and the audio running meanwhile.
    EXPECT_EQ (hosting::settle (*plugin, 512), 0.0f) << "a loaded kit stays silent without notes";
    EXPECT_EQ (hosting::activeKitId (*plugin, GetParam()), kits[0]);

    // A note that arrives while the samples still convert (a slow machine) is dropped, as a
    // player would find: press again after ten silent blocks, until the conversion is done.
    // The note that sounds must sound within a few blocks of its note-on.
    int blocksSinceNote = 10, presses = 0;
    bool sounded = false;
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) testing_support::waitLimit (5000);
    while (! sounded && juce::Time::getMillisecondCounter() < end)
    {
        juce::MidiBuffer midi;
        if (blocksSinceNote >= 10)
        {
            midi.addEvent (juce::MidiMessage::noteOn (1, 48, (juce::uint8) 110), 0);
            blocksSinceNote = 0;
            ++presses;
            testing_support::pumpMessages (10);
        }
        const auto result = hosting::render (*plugin, 1, 512, midi, false);
        ASSERT_TRUE (result.allFinite);
        ++blocksSinceNote;
        sounded = result.peak >= 1.0e-3f;
    }
    EXPECT_TRUE (sounded) << "no sound after " << presses << " note-ons";
    EXPECT_LE (blocksSinceNote, 8) << "sound took " << blocksSinceNote << " blocks";
}

namespace
{
using Values = std::map<juce::String, float>;

// The plug-in's own parameter values, as its saved state block holds them.
Values pluginValues (juce::AudioPluginInstance& plugin, Format format)
{
    Values values;
    const auto block = hosting::pluginBlockOf (format, hosting::saveState (plugin));
    if (block.getSize() <= 8)
        return values;
    const auto xml = juce::parseXML (juce::String::fromUTF8 (static_cast<const char*> (block.getData()) + 8, (int) block.getSize() - 8));
    if (auto* parameters = xml != nullptr ? xml->getChildByName ("Parameters") : nullptr)
        for (auto* parameter : parameters->getChildIterator())
            values[parameter->getStringAttribute ("id")] = (float) parameter->getDoubleAttribute ("value");
    return values;
}

// The values the host shows for our parameters (the LV2 host's ranges are linear).
Values hostValues (juce::AudioPluginInstance& plugin)
{
    Values values;
    const auto parameters = ourParameters (plugin);
    for (size_t i = 0; i < parameters.size(); ++i)
    {
        const auto& expected = expectedParameters[i];
        if (parameters[i] != nullptr)
            values[expected.id] = expected.minimum + parameters[i]->getValue() * (expected.maximum - expected.minimum);
    }
    return values;
}

juce::String differences (const Values& seen, const Values& expected)
{
    juce::String text;
    for (const auto& [id, value] : expected)
    {
        const auto found = seen.find (id);
        if (found == seen.end() || std::abs (found->second - value) > 0.01f)
            text << id << " " << (found == seen.end() ? juce::String ("missing") : juce::String (found->second))
                 << " (expected " << value << ") ";
    }
    return text;
}
} // namespace

// An LV2 host sees the parameters through control ports. A restore whose port values the host
// leaves where they were (a preset without them, JUCE's host restoring its own older ports)
// must keep the restored values in the plug-in; with the editor open, or once it opens, the
// host's ports follow them too (the editor passes the plug-in's values to them).
TEST (Lv2ParameterPorts, RestoredValuesStandAndTheEditorBringsThemToTheHost)
{
    if (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isEmpty())
        GTEST_SKIP() << "no display";

    Values restored;
    juce::XmlElement state ("State");
    auto* parameters = state.createNewChildElement ("Parameters");
    for (const auto& expected : expectedParameters)
    {
        const auto id = juce::String (expected.id);
        restored[id] = id == "DelayX" ? 75.0f : id == "FXMix" ? 45.0f : id == "Output" ? -6.0f
                     : id == "FilterPower" ? 0.0f : expected.defaultValue;
        auto* parameter = parameters->createNewChildElement ("PARAM");
        parameter->setAttribute ("id", id);
        parameter->setAttribute ("value", restored[id]);
    }

    enum class Editor { none, openDuringTheRestore, openedAfterIt };
    for (const auto editorCase : { Editor::none, Editor::openDuringTheRestore, Editor::openedAfterIt })
    {
        SCOPED_TRACE ((int) editorCase);
        auto plugin = hosting::loadPlugin (Format::lv2);
        ASSERT_NE (plugin, nullptr);
        plugin->prepareToPlay (48000.0, 512);
        // Over two seconds: the ports' values are no longer the echo of the plug-in's first reports.
        hosting::render (*plugin, 200, 512);
        std::unique_ptr<juce::AudioProcessorEditor> editor;
        const auto openEditor = [&]
        {
            editor.reset (plugin->createEditorIfNeeded());
            ASSERT_NE (editor, nullptr);
            editor->addToDesktop (0);
            editor->setVisible (true);
        };
        if (editorCase == Editor::openDuringTheRestore)
            openEditor();

        // The host's own state, its ports as they are, around the restored block.
        const auto hostState = hosting::withPluginBlock (Format::lv2, hosting::saveState (*plugin), hosting::stateBlockOf (state));
        plugin->setStateInformation (hostState.getData(), (int) hostState.getSize());
        for (int round = 0; round < 20; ++round)
        {
            hosting::render (*plugin, 1, 512);
            testing_support::pumpMessages (10);
        }
        EXPECT_EQ (differences (pluginValues (*plugin, Format::lv2), restored).toStdString(), "") << "the plug-in keeps the restored values";
        if (editorCase == Editor::none)
            continue; // nothing can bring them to the host's ports

        if (editorCase == Editor::openedAfterIt)
            openEditor();
        // The editor hears the plug-in on the message thread: run both until the host has the values.
        const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) testing_support::waitLimit (5000);
        while (! differences (hostValues (*plugin), restored).isEmpty() && juce::Time::getMillisecondCounter() < end)
        {
            hosting::render (*plugin, 1, 512);
            testing_support::pumpMessages (10);
        }
        EXPECT_EQ (differences (hostValues (*plugin), restored).toStdString(), "") << "the host's ports follow them";
        EXPECT_EQ (differences (pluginValues (*plugin, Format::lv2), restored).toStdString(), "") << "and the plug-in still holds them";

        hosting::deleteEditor (*plugin, editor);
        testing_support::pumpMessages (100);
    }
}

// A host automating parameters every block reaches the plug-in without an allocation on the
// audio thread (LV2: a changed port becomes a patch:Set in a buffer made beforehand).
TEST_P (PluginHosting, AutomationReachesThePlugInWithoutAllocating)
{
    auto plugin = hosting::loadPlugin (GetParam());
    ASSERT_NE (plugin, nullptr);
    plugin->setRateAndBufferSizeDetails (48000.0, 512);
    plugin->prepareToPlay (48000.0, 512);
    const auto parameters = ourParameters (*plugin);
    auto* mix = parameters[8];
    ASSERT_NE (mix, nullptr);

    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;
    for (int block = 0; block < 20; ++block)
        plugin->processBlock (buffer, midi);

    std::size_t total = 0;
    for (int block = 0; block < 100; ++block)
    {
        mix->setValueNotifyingHost ((float) (block % 10) / 10.0f);
        testing_support::AllocationCounter count;
        plugin->processBlock (buffer, midi);
        total += count.count();
    }
    EXPECT_EQ (total, 0u);
    testing_support::pumpMessages (50);
    EXPECT_NEAR (pluginValues (*plugin, GetParam())["FXMix"], 90.0f, 0.01f);
}

INSTANTIATE_TEST_SUITE_P (Formats, PluginHosting, ::testing::Values (Format::vst3, Format::lv2),
                          [] (const auto& info) { return hosting::formatName (info.param).toStdString(); });
