#include "lv2/Lv2ParameterPorts.h"

#include <lv2/atom/util.h>
#include <lv2/midi/midi.h>
#include <lv2/patch/patch.h>

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr uint32_t blockSize = 512;

class UridMap
{
public:
    UridMap() { map = { this, [] (LV2_URID_Map_Handle handle, const char* uri) { return static_cast<UridMap*> (handle)->find (uri); } }; }
    LV2_URID find (const std::string& uri)
    {
        const auto found = urids.emplace (uri, (LV2_URID) urids.size() + 1);
        return found.first->second;
    }
    LV2_URID_Map map;

private:
    std::map<std::string, LV2_URID> urids;
};

// What a sequence holds, event by event: a patch:Set of ours as (frame, parameter, value),
// anything else as (frame, -1, its atom type).
struct Event
{
    int64_t frame;
    int parameter;
    float value;
    bool operator== (const Event& other) const
    {
        return frame == other.frame && parameter == other.parameter && value == other.value;
    }
};

std::ostream& operator<< (std::ostream& out, const Event& e)
{
    return out << "{" << e.frame << ", " << e.parameter << ", " << e.value << "}";
}

class Lv2ParameterPortsTest : public ::testing::Test
{
protected:
    Lv2ParameterPortsTest()
        : ports (urids.map, { "urn:t:A", "urn:t:B", "urn:t:Switch" }, { 50.0f, 0.0f, 1.0f }, sampleRate)
    {
        for (size_t i = 0; i < portValues.size(); ++i)
            ports.connectPort (i, &portValues[i]);
        portValues = { 50.0f, 0.0f, 1.0f };
        lv2_atom_forge_init (&forge, &urids.map);
    }

    // A host sequence with one three-byte MIDI event at the given frame (none for a negative frame).
    const LV2_Atom_Sequence* hostSequence (int64_t midiFrame, std::vector<uint8_t>& buffer)
    {
        buffer.assign (4096, 0);
        lv2_atom_forge_set_buffer (&forge, buffer.data(), buffer.size());
        LV2_Atom_Forge_Frame frame;
        lv2_atom_forge_sequence_head (&forge, &frame, 0);
        if (midiFrame >= 0)
        {
            const uint8_t noteOn[] = { 0x90, 60, 100 };
            lv2_atom_forge_frame_time (&forge, midiFrame);
            lv2_atom_forge_atom (&forge, sizeof (noteOn), urids.find (LV2_MIDI__MidiEvent));
            lv2_atom_forge_write (&forge, noteOn, sizeof (noteOn));
        }
        lv2_atom_forge_pop (&forge, &frame);
        return reinterpret_cast<const LV2_Atom_Sequence*> (buffer.data());
    }

    // The plug-in's reports after a block: patch:Set of (parameter URI, value).
    const LV2_Atom_Sequence* reports (const std::vector<std::pair<const char*, float>>& values)
    {
        output.assign (4096, 0);
        lv2_atom_forge_set_buffer (&forge, output.data(), output.size());
        LV2_Atom_Forge_Frame frame;
        lv2_atom_forge_sequence_head (&forge, &frame, 0);
        for (const auto& [uri, value] : values)
        {
            LV2_Atom_Forge_Frame object;
            lv2_atom_forge_frame_time (&forge, 0);
            lv2_atom_forge_object (&forge, &object, 0, urids.find (LV2_PATCH__Set));
            lv2_atom_forge_key (&forge, urids.find (LV2_PATCH__property));
            lv2_atom_forge_urid (&forge, urids.find (uri));
            lv2_atom_forge_key (&forge, urids.find (LV2_PATCH__value));
            lv2_atom_forge_float (&forge, value);
            lv2_atom_forge_pop (&forge, &object);
        }
        lv2_atom_forge_pop (&forge, &frame);
        return reinterpret_cast<const LV2_Atom_Sequence*> (output.data());
    }

    std::vector<Event> eventsOf (const LV2_Atom_Sequence* sequence)
    {
        std::vector<Event> events;
        LV2_ATOM_SEQUENCE_FOREACH (sequence, event)
        {
            float value = 0.0f;
            const auto index = ports.readPatchSet (&event->body, value);
            events.push_back ({ event->time.frames, index, index >= 0 ? value : (float) event->body.type });
        }
        return events;
    }

    // One block: the wrapper's input, then the plug-in's reports.
    std::vector<Event> block (const std::vector<std::pair<const char*, float>>& reported = {})
    {
        std::vector<uint8_t> host;
        const auto* input = ports.prepareInput (hostSequence (-1, host));
        auto events = eventsOf (input);
        ports.readOutput (reports (reported), blockSize);
        return events;
    }

    UridMap urids;
    std::array<float, 3> portValues {};
    Lv2ParameterPorts ports;
    LV2_Atom_Forge forge;
    std::vector<uint8_t> output;
};
} // namespace

TEST_F (Lv2ParameterPortsTest, AChangedPortReachesThePlugInAheadOfTheHostsEventsOnce)
{
    std::vector<uint8_t> host;
    const auto* hostInput = hostSequence (5, host);
    EXPECT_EQ (ports.prepareInput (hostInput), hostInput) << "no change: the host's own sequence";

    portValues[1] = 25.0f;
    portValues[2] = 0.0f;
    const auto midiType = (float) urids.find (LV2_MIDI__MidiEvent);
    EXPECT_EQ (eventsOf (ports.prepareInput (hostInput)),
               (std::vector<Event> { { 0, 1, 25.0f }, { 0, 2, 0.0f }, { 5, -1, midiType } }));
    EXPECT_EQ (ports.getValue (1), 25.0f);
    EXPECT_EQ (ports.prepareInput (hostInput), hostInput) << "a port is applied when it changes, not every block";

    // No host sequence at all (or not a sequence): the changes still arrive.
    portValues[0] = 75.0f;
    EXPECT_EQ (eventsOf (ports.prepareInput (nullptr)), (std::vector<Event> { { 0, 0, 75.0f } }));
}

TEST_F (Lv2ParameterPortsTest, TheHostsEchoOfAReportIsNoChangeButItsOwnChangesAre)
{
    // The plug-in reports a drag through 60, 61, 62; the host's ports follow later, one block
    // behind each (an editor mirroring the reports). None of them may pull the plug-in back.
    block ({ { "urn:t:A", 60.0f } });
    block ({ { "urn:t:A", 61.0f } });
    block ({ { "urn:t:A", 62.0f } });
    for (auto echoed : { 60.0f, 61.0f, 62.0f })
    {
        portValues[0] = echoed;
        EXPECT_TRUE (block().empty()) << "the echo of " << echoed;
    }
    EXPECT_EQ (ports.getValue (0), 62.0f);

    // A value the host sets itself is applied, even one the plug-in held long ago.
    portValues[0] = 30.0f;
    EXPECT_EQ (block(), (std::vector<Event> { { 0, 0, 30.0f } }));
    const auto blocksPerEchoWindow = (int) (Lv2ParameterPorts::echoSeconds * sampleRate / blockSize) + 2;
    for (int i = 0; i < blocksPerEchoWindow; ++i)
        block();
    portValues[0] = 61.0f;
    EXPECT_EQ (block(), (std::vector<Event> { { 0, 0, 61.0f } }));
    // A switch the host turns back to the value the plug-in reported a moment ago is no change.
    block ({ { "urn:t:Switch", 0.0f } });
    portValues[2] = 0.0f;
    EXPECT_TRUE (block().empty());
}

TEST_F (Lv2ParameterPortsTest, PortsTheHostLeavesBehindNeverOverwriteThePlugInsValues)
{
    // The host starts the plug-in with a port off its default: that is a setting of the host's.
    portValues[0] = 20.0f;
    EXPECT_EQ (block(), (std::vector<Event> { { 0, 0, 20.0f } }));

    // A restore (or a program change) without port values: the plug-in reports its new values,
    // the host's ports stay where they were and are never applied over them.
    EXPECT_TRUE (block ({ { "urn:t:A", 40.0f }, { "urn:t:B", 70.0f }, { "urn:t:Switch", 0.0f } }).empty());
    for (int i = 0; i < (int) (2 * Lv2ParameterPorts::echoSeconds * sampleRate / blockSize); ++i)
        EXPECT_TRUE (block().empty());
    EXPECT_EQ (ports.getValue (0), 40.0f);

    // A port the host then sets (a saved state's port values, the user's own move) is applied.
    portValues[1] = 11.0f;
    EXPECT_EQ (block(), (std::vector<Event> { { 0, 1, 11.0f } }));
}

TEST_F (Lv2ParameterPortsTest, AHostSequenceWithoutRoomKeepsTheChangeForTheNextBlock)
{
    std::vector<uint8_t> large (Lv2ParameterPorts::sequenceCapacity + 256, 0);
    auto* sequence = reinterpret_cast<LV2_Atom_Sequence*> (large.data());
    sequence->atom.type = urids.find (LV2_ATOM__Sequence);
    sequence->atom.size = (uint32_t) (sizeof (LV2_Atom_Sequence_Body) + Lv2ParameterPorts::sequenceCapacity + 8);

    portValues[0] = 10.0f;
    EXPECT_EQ (ports.prepareInput (sequence), sequence);
    EXPECT_EQ (block(), (std::vector<Event> { { 0, 0, 10.0f } }));
}

TEST_F (Lv2ParameterPortsTest, ReadsOnlyWellFormedReportsOfItsOwnParameters)
{
    const auto* sequence = reports ({ { "urn:t:B", 33.0f }, { "urn:t:Other", 5.0f } });
    float value = 0.0f;
    const auto* first = lv2_atom_sequence_begin (&sequence->body);
    EXPECT_EQ (ports.readPatchSet (&first->body, value), 1);
    EXPECT_EQ (value, 33.0f);
    EXPECT_EQ (ports.readPatchSet (&lv2_atom_sequence_next (first)->body, value), -1) << "not one of ours";

    // A patch:Set whose value is not a float (an int here) is not read as one.
    std::vector<uint8_t> buffer (256, 0);
    lv2_atom_forge_set_buffer (&forge, buffer.data(), buffer.size());
    LV2_Atom_Forge_Frame object;
    lv2_atom_forge_object (&forge, &object, 0, urids.find (LV2_PATCH__Set));
    lv2_atom_forge_key (&forge, urids.find (LV2_PATCH__property));
    lv2_atom_forge_urid (&forge, urids.find ("urn:t:A"));
    lv2_atom_forge_key (&forge, urids.find (LV2_PATCH__value));
    lv2_atom_forge_int (&forge, 3);
    lv2_atom_forge_pop (&forge, &object);
    EXPECT_EQ (ports.readPatchSet (reinterpret_cast<const LV2_Atom*> (buffer.data()), value), -1);
    EXPECT_EQ (ports.readPatchSet (nullptr, value), -1);
}
