/*
 * Tests ParameterManager through a bare juce::AudioProcessor whose change handler appends
 * "id=value" to a list, so each test can see which parameters were applied and with what raw
 * value. The tests check the layout against a table, the two-region DelayX mapping and its note
 * texts, and Output's decibel text. They also cover the pending-change passes (all pending at
 * first, coalescing, concurrent setting), saving and loading with damaged values, and texts under
 * a decimal-comma locale. Every test builds its own host, so no state carries between tests.
 */
#include "processor/ParameterManager.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>
#include <clocale>
#include <string>
#include <thread>
#include <vector>

namespace
{
// A bare processor to own the parameters, and a handler that records what it is asked.
class ParameterHost : public juce::AudioProcessor
{
public:
    // When called, the handler reads the raw value back through the manager. It therefore records
    // the value current at processing time, not the value set at each change. "Parameters" is the
    // tag that the state test later finds by name.
    ParameterHost()
        : manager (*this, [this] (const juce::String& id) { calls.add (id + "=" + juce::String (manager.getRawParameterValue (id)->load())); return true; },
                   "Parameters", &ParameterManager::createDefaultParameters)
    {
    }

    // These overrides are what juce::AudioProcessor requires. The state methods are empty because
    // the tests call the manager's saveState and loadState directly.
    const juce::String getName() const override { return "host"; }
    void prepareToPlay (double, int) override {}
    void releaseResources() override {}
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    bool hasEditor() const override { return false; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}
    void getStateInformation (juce::MemoryBlock&) override {}
    void setStateInformation (const void*, int) override {}

    // Members initialise in declaration order, so calls exists before manager is constructed with
    // a handler that appends to it.
    juce::StringArray calls;
    ParameterManager manager;
};

// One row of the expected layout: id, display name, range ends and default in real units, and unit
// label.
struct Expected
{
    const char* id;
    const char* name;
    float minimum, maximum, defaultValue;
    const char* label;
};

// Rows are in host order, so row i must match getParameters()[i]. DelayX reaches 106 with no label
// because its top region holds note lengths rather than a percentage. The power switches run from
// 0 to 1 and default to 1.
const Expected table[] = {
    { "FilterX", "Filter X", 0, 100, 50, "%" },      { "FilterY", "Filter Y", 0, 100, 0, "%" },
    { "LofiX", "Lofi X", 0, 100, 0, "%" },           { "LofiY", "Lofi Y", 0, 100, 0, "%" },
    { "DelayX", "Delay X", 0, 106, 50, "" },         { "DelayY", "Delay Y", 0, 100, 0, "%" },
    { "ReverbX", "Reverb X", 0, 100, 50, "%" },      { "ReverbY", "Reverb Y", 0, 100, 0, "%" },
    { "FXMix", "FX Mix", 0, 100, 100, "%" },         { "Output", "Output", -48, 12, 0, "dB" },
    { "FilterPower", "Filter Power", 0, 1, 1, "" },  { "LofiPower", "Lofi Power", 0, 1, 1, "" },
    { "DelayPower", "Delay Power", 0, 1, 1, "" },    { "ReverbPower", "Reverb Power", 0, 1, 1, "" },
    { "FXMixPower", "FX Mix Power", 0, 1, 1, "" },
};
} // namespace

TEST (ParameterManager, CreatesTheFifteenParametersInHostOrder)
{
    ParameterHost host;
    const auto& parameters = host.manager.getParameters();
    // The count is asserted first so the loop below can index the table without running past it.
    ASSERT_EQ (parameters.size(), std::size (table));
    for (size_t i = 0; i < parameters.size(); ++i)
    {
        SCOPED_TRACE (table[i].id);
        auto* p = parameters[i];
        EXPECT_EQ (p->paramID, table[i].id);
        EXPECT_EQ (p->getName (64), table[i].name);
        EXPECT_EQ (p->getLabel(), table[i].label);
        EXPECT_EQ (p->getNormalisableRange().start, table[i].minimum);
        EXPECT_EQ (p->getNormalisableRange().end, table[i].maximum);
        // getDefaultValue is normalised, so it is converted to real units before comparing with
        // the table.
        EXPECT_FLOAT_EQ (p->convertFrom0to1 (p->getDefaultValue()), table[i].defaultValue);
        // Lookup by id returns the very object held in the ordered list.
        EXPECT_EQ (host.manager.getParameter (table[i].id), p);
    }
    // An unknown id gives nullptr rather than any parameter.
    EXPECT_EQ (host.manager.getParameter ("Nope"), nullptr);
}

TEST (ParameterManager, DelayXMapsTwoRegionsAndPrintsNoteValues)
{
    ParameterHost host;
    auto* delayX = host.manager.getParameter ("DelayX");
    ASSERT_NE (delayX, nullptr);

    struct Case { float normalised, value; };
    // Normalised 0 to 0.4 maps linearly onto 0 to 100: 0.39 / 0.4 * 100 = 97.5. From 0.4 to 1 each
    // further 0.1 adds one step: 0.5 gives 101, 0.7 gives 103 and 1.0 gives 106.
    for (const auto c : { Case { 0.0f, 0.0f }, Case { 0.39f, 97.5f }, Case { 0.4f, 100.0f }, Case { 0.5f, 101.0f },
                          Case { 0.7f, 103.0f }, Case { 1.0f, 106.0f } })
        EXPECT_NEAR (delayX->convertFrom0to1 (c.normalised), c.value, 1.0e-3f) << c.normalised;

    // The inverse mapping agrees on both regions, each within a millionth.
    EXPECT_NEAR (delayX->convertTo0to1 (97.5f), 0.39f, 1.0e-6f);
    EXPECT_NEAR (delayX->convertTo0to1 (103.0f), 0.7f, 1.0e-6f);

    struct Text { float value; const char* text; };
    // Values up to 100 print as a six-decimal percentage, and 100 to 106 print as note lengths,
    // including dotted ones.
    for (const auto t : { Text { 50.0f, "50.000000%" }, Text { 100.0f, "1/16" }, Text { 101.0f, "1/8" },
                          Text { 102.0f, "1/8D" }, Text { 103.0f, "1/4" }, Text { 104.0f, "1/4D" },
                          Text { 105.0f, "1/2" }, Text { 106.0f, "1/1" } })
    {
        // getText takes a normalised value, so each real value is converted first.
        EXPECT_EQ (delayX->getText (delayX->convertTo0to1 (t.value), 0), t.text) << t.value;
        // Hosts that let the user type a value read the same texts back.
        EXPECT_NEAR (delayX->convertFrom0to1 (delayX->getValueForText (t.text)), t.value, 1.0e-3f) << t.text;
    }
}

TEST (ParameterManager, OutputPrintsDecibelsWithItsStep)
{
    ParameterHost host;
    auto* output = host.manager.getParameter ("Output");
    // Output texts carry one decimal at both range ends.
    EXPECT_EQ (output->getText (output->convertTo0to1 (-48.0f), 0), "-48.0");
    EXPECT_EQ (output->getText (output->convertTo0to1 (12.0f), 0), "12.0");
    // -3.05 must print as "-3.0", pinning how a value between two tenths is shown.
    EXPECT_EQ (output->getText (output->convertTo0to1 (-3.05f), 0), "-3.0");
}

TEST (ParameterManager, EveryParameterIsPendingAtFirstAndAppliedOnce)
{
    ParameterHost host;
    // Straight after construction every parameter is pending. One pass gives fifteen calls, the
    // first being FilterX at its default of 50.
    host.manager.processPendingChanges();
    EXPECT_EQ (host.calls.size(), 15);
    EXPECT_EQ (host.calls[0], "FilterX=50");

    host.calls.clear();
    // With nothing changed since the last pass, a second pass calls the handler for nobody, so
    // each pending mark is cleared once applied.
    host.manager.processPendingChanges();
    EXPECT_TRUE (host.calls.isEmpty());
}

TEST (ParameterManager, ManyChangesBetweenBlocksGiveOneCallWithTheLatestValue)
{
    ParameterHost host;
    host.manager.processPendingChanges();
    host.calls.clear();

    auto* filterX = host.manager.getParameter ("FilterX");
    // Ten sets of FilterX, from 7 up to 70, before any pass.
    for (int i = 1; i <= 10; ++i)
        filterX->setValueNotifyingHost (filterX->convertTo0to1 ((float) i * 7.0f));
    // Normalised 0 is Output's minimum of -48.
    host.manager.getParameter ("Output")->setValueNotifyingHost (0.0f);

    host.manager.processPendingChanges();
    // Only two calls, one per changed parameter, each with its latest value.
    EXPECT_EQ (host.calls, juce::StringArray ({ "FilterX=70", "Output=-48" }));
}

TEST (ParameterManager, PassesThatMeetABusyListLoseNoChange)
{
    ParameterHost host;
    host.manager.processPendingChanges();
    host.calls.clear();

    // Automation hammers the list while the audio thread makes its passes; passes that find
    // the list busy skip, and the last value still arrives.
    std::atomic<bool> done { false };
    // Sets ReverbY from 0 to 100 on another thread while the test thread keeps making passes.
    std::thread automation ([&]
    {
        auto* p = host.manager.getParameter ("ReverbY");
        for (int i = 0; i <= 100; ++i)
            p->setValueNotifyingHost (p->convertTo0to1 ((float) i));
        done = true;
    });
    while (! done)
        host.manager.processPendingChanges();
    automation.join();
    // After the join, one last pass picks up whatever a skipped or earlier pass left pending.
    host.manager.processPendingChanges();

    ASSERT_FALSE (host.calls.isEmpty());
    // The final call must carry the last value set, 100.
    EXPECT_EQ (host.calls[host.calls.size() - 1], "ReverbY=100");
}

TEST (ParameterManager, StateRoundTripsAndHostileValuesAreSanitised)
{
    ParameterHost source;
    // Normalised 0.42 on LofiY's 0 to 100 range is 42.
    source.manager.getParameter ("LofiY")->setValueNotifyingHost (0.42f);
    std::vector<std::unique_ptr<juce::XmlElement>> saved;
    source.manager.saveState (saved);
    // saveState appends exactly one element to the vector.
    ASSERT_EQ (saved.size(), 1u);
    ASSERT_NE (saved[0], nullptr);

    juce::XmlElement state ("State");
    // loadState is given a root with the saved element as a child, found by the "Parameters" tag.
    state.addChildElement (new juce::XmlElement (*saved[0]));
    // Output gets a non-number and FXMix gets 1000, ten times its maximum.
    for (auto* param : state.getChildByName ("Parameters")->getChildIterator())
        if (param->getStringAttribute ("id") == "Output")
            param->setAttribute ("value", "nan");
        else if (param->getStringAttribute ("id") == "FXMix")
            param->setAttribute ("value", 1000.0);

    ParameterHost restored;
    EXPECT_TRUE (restored.manager.loadState (state));
    EXPECT_NEAR (restored.manager.getRawParameterValue ("LofiY")->load(), 42.0f, 0.5f);
    // Only finiteness is checked for the NaN case, not which value replaces it.
    EXPECT_TRUE (std::isfinite (restored.manager.getRawParameterValue ("Output")->load()));
    // The out-of-range 1000 comes back as FXMix's maximum, 100.
    EXPECT_FLOAT_EQ (restored.manager.getRawParameterValue ("FXMix")->load(), 100.0f);

    // A root with no "Parameters" child makes loadState return false.
    EXPECT_FALSE (restored.manager.loadState (juce::XmlElement ("State")));
}

TEST (ParameterManager, TextsDoNotFollowTheHostsNumberLocale)
{
    // A host may switch the process to a locale with a decimal comma.
    const std::string previous = std::setlocale (LC_NUMERIC, nullptr);
    // The test cannot prove anything without a decimal-comma locale, so it skips.
    if (std::setlocale (LC_NUMERIC, "de_DE.UTF-8") == nullptr)
        GTEST_SKIP() << "the de_DE.UTF-8 locale is not installed (scripts/install-deps.sh test makes it)";

    ParameterHost host;
    std::vector<std::string> texts;
    // Six normalised points per parameter, covering both DelayX regions.
    for (auto* parameter : host.manager.getParameters())
        for (const auto v : { 0.0f, 0.123f, 0.25f, 0.5f, 0.77f, 1.0f })
        {
            const auto text = parameter->getText (v, 0);
            texts.push_back ((parameter->paramID + " " + text).toStdString());
            // A host that lets the user type reads the same text back.
            EXPECT_EQ (parameter->getText (parameter->getValueForText (text), 0), text) << parameter->paramID;
        }
    auto* delayX = host.manager.getParameter ("DelayX");
    const auto fifty = delayX->getText (delayX->convertTo0to1 (50.0f), 0);
    // The locale is put back before the checks below, so later tests run under the previous locale
    // whatever happens here.
    std::setlocale (LC_NUMERIC, previous.c_str());

    // Even under a decimal-comma locale, 50 prints with a point.
    EXPECT_EQ (fifty, "50.000000%");
    // No text collected under that locale may contain a comma.
    for (const auto& t : texts)
        EXPECT_EQ (t.find (','), std::string::npos) << t;
}
