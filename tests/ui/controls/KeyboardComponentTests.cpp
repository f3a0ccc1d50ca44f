/*
 * Drives KeyboardComponent at its 1014 by 227 design size and checks key layout, hit testing,
 * velocity, mouse and multi-pointer note handling, release on focus loss and teardown, hover
 * broadcasts, labels and host-driven key lighting. Input goes either through DesktopWindow, which
 * delivers real mouse events, or straight to updateNoteUnderMouse with a pointer index. Notes land
 * in the processor's MidiKeyboardState, which StateRecorder listens to. Sound is measured by
 * rendering blocks through PlayingProcessor. Positions come from sampleNotes: white keys hold
 * those notes left to right, and each black key sits on the boundary after the white key one
 * semitone below it.
 */
#include "ControlsFixture.h"
#include "support/TestEnvironment.h"
#include "ui/controls/KeyboardComponent.h"

#include <gtest/gtest.h>

using controls_test::DesktopWindow;
using controls_test::PlayingProcessor;

namespace
{
// One callback from the keyboard state, copied as it arrived.
struct NoteEvent
{
    bool on;
    int channel, note;
    float velocity;
};

// Records what reaches the keyboard state, in order.
class StateRecorder : public juce::MidiKeyboardState::Listener
{
public:
    // Registers on construction and unregisters on destruction, so a recorder must be destroyed
    // before the state it holds by reference; the tests keep it local to a test body, inside the
    // fixture's lifetime.
    explicit StateRecorder (juce::MidiKeyboardState& s) : state (s) { state.addListener (this); }
    ~StateRecorder() override { state.removeListener (this); }

    void handleNoteOn (juce::MidiKeyboardState*, int channel, int note, float velocity) override { events.push_back ({ true, channel, note, velocity }); }
    void handleNoteOff (juce::MidiKeyboardState*, int channel, int note, float velocity) override { events.push_back ({ false, channel, note, velocity }); }

    // Counts events of one direction for one note on any channel; for example, two pointers on
    // note 53 should still give count (true, 53) == 1.
    int count (bool on, int note) const
    {
        return (int) std::count_if (events.begin(), events.end(), [=] (const NoteEvent& e) { return e.on == on && e.note == note; });
    }

    juce::MidiKeyboardState& state;
    std::vector<NoteEvent> events;
};

// Counts change broadcasts; they arrive through the message loop, so tests pump until the count
// moves.
class ChangeCounter : public juce::ChangeListener
{
public:
    void changeListenerCallback (juce::ChangeBroadcaster*) override { ++count; }
    int count = 0;
};

// The 1014-pixel width split over 16 white keys gives 63.375 each; keyLength is then 62.875, which
// the hit-test and velocity cases treat as the top of the sample keys.
constexpr float keyWidth = 1014.0f / 16.0f;
constexpr float keyLength = keyWidth - 0.5f;
// White-key notes left to right; index i is white key i and pad i + 1.
const int sampleNotes[] = { 48, 50, 52, 53, 55, 57, 59, 60, 62, 64, 65, 67, 69, 71, 72, 74 };

// The middle of a sample key (by index) and of a modifier key (by note) at 1014 x 227.
juce::Point<float> sampleKeyCentre (int index) { return { ((float) index + 0.5f) * keyWidth, keyLength + 60.0f }; }
// Finds the white key one semitone below and returns the boundary after it, halfway down the
// modifier row: for 49, note 48 is index 0, giving (63.375, 31.44); for 73, note 72 is index 14,
// giving x = 950.625. A note whose lower neighbour is not listed gets index 16 and a point past
// the right edge, so only black-key notes are passed.
juce::Point<float> modifierCentre (int note)
{
    const auto whiteBelow = (int) (std::find (std::begin (sampleNotes), std::end (sampleNotes), note - 1) - std::begin (sampleNotes));
    return { ((float) whiteBelow + 1.0f) * keyWidth, keyLength * 0.5f };
}

class KeyboardTest : public ::testing::Test
{
protected:
    // Each test gets a fresh keyboard on the fixture processor's own keyboard state, sized to the
    // design size that every expected coordinate assumes.
    void SetUp() override
    {
        keyboard = std::make_unique<KeyboardComponent> (player.get().getKeyboardState(), player.get());
        keyboard->setSize (1014, 227);
    }

    juce::MidiKeyboardState& state() { return player.get().getKeyboardState(); }

    PlayingProcessor player;
    std::unique_ptr<KeyboardComponent> keyboard;
};
} // namespace

TEST_F (KeyboardTest, KeyBoundsAtTheDesignSize)
{
    // 1014 / 16; integer key bounds are this width rounded at each edge, so key 15 starts at
    // 950.625, rounded to 951.
    EXPECT_FLOAT_EQ (keyboard->getKeyWidth(), 63.375f);
    ASSERT_EQ (keyboard->getNumWhiteKeys(), 16);
    ASSERT_EQ (keyboard->getNumBlackKeys(), 11);

    // Sample keys span y 63 to 194 below the modifier row; the rest down to 227 is the shadow
    // strip that the hit-test cases probe.
    const std::pair<int, juce::Rectangle<int>> samples[] = {
        { 0, { 0, 63, 63, 131 } }, { 1, { 63, 63, 63, 131 } }, { 7, { 444, 63, 62, 131 } }, { 15, { 951, 63, 63, 131 } },
    };
    for (const auto& [index, bounds] : samples)
        EXPECT_EQ (keyboard->getWhiteKey (index)->getBounds(), bounds) << "sample key " << index;

    // Each modifier is one key wide and centred on a white-key boundary: for 49 that is 63.375 -
    // 31.69, which rounds to 32.
    const std::pair<int, juce::Rectangle<int>> modifiers[] = {
        { 49, { 32, 0, 63, 63 } }, { 51, { 95, 0, 63, 63 } }, { 54, { 222, 0, 63, 63 } }, { 73, { 919, 0, 63, 63 } },
    };
    for (const auto& [note, bounds] : modifiers)
        EXPECT_EQ (keyboard->getBlackKeyForNote (note)->getBounds(), bounds) << "modifier " << note;

    for (int index = 0; index < 16; ++index)
        EXPECT_EQ (keyboard->getWhiteKey (index)->getNote(), sampleNotes[index]);
}

TEST_F (KeyboardTest, HitTestingFindsKeysAndLeavesTheGapsEmpty)
{
    // An expected note of -1 means no key: the gaps above E-F and B-C hold no modifier, and points
    // outside the component miss, including y = 227, one past the last row.
    const struct
    {
        juce::Point<float> position;
        int note;
    } cases[] = {
        { modifierCentre (49), 49 },
        { modifierCentre (73), 73 },
        { { 3.0f * keyWidth, 20.0f }, -1 },        // above the E-F boundary
        { { 7.0f * keyWidth, 20.0f }, -1 },        // above the B-C boundary
        { { 5.0f, 20.0f }, -1 },                   // left of the first modifier
        { { 10.0f, 220.0f }, 48 },                 // the shadow strip still hits the key above
        { sampleKeyCentre (15), 74 },
        { { -5.0f, 100.0f }, -1 },
        { { 100.0f, 227.0f }, -1 },
    };
    for (const auto& c : cases)
        EXPECT_EQ (keyboard->xyToNote (c.position).first, c.note) << c.position.toString();

    // Velocity grows from the top of the sample keys to 1 at twice their length below it.
    EXPECT_FLOAT_EQ (keyboard->xyToNote ({ 10.0f, keyLength }).second, 0.0f);
    // Twice keyLength lies one keyLength below the top of the sample keys, halfway to velocity 1.
    EXPECT_NEAR (keyboard->xyToNote ({ 10.0f, keyLength + keyLength }).second, 0.5f, 1.0e-4f);
}

TEST_F (KeyboardTest, PressedSampleKeysSoundThroughTheSamplerAndStopOnRelease)
{
    // A move before each press makes the real event sequence hover first and then press down.
    DesktopWindow window (*keyboard, 1014, 227);
    // The start must be silent, so later loud renders can only come from the pressed keys.
    ASSERT_LT (player.render (4), 1.0e-4f);

    for (int index : { 0, 7, 15 })
    {
        SCOPED_TRACE (index);
        const auto where = sampleKeyCentre (index);
        window.mouse (where, false);
        window.mouse (where, true);
        EXPECT_TRUE (state().isNoteOn (1, sampleNotes[index]));

        // The first two blocks plus one more must already be loud, so the note starts at once; the
        // pad value must also grow while the key is held.
        const auto first = player.render (2);
        const auto progress = player.get().getPadValue (index + 1);
        EXPECT_GT (player.render (8), 0.1f);
        EXPECT_GT (first + player.render (1), 0.1f);
        EXPECT_GT (player.get().getPadValue (index + 1), progress);

        window.mouse (where, false);
        EXPECT_FALSE (state().isNoteOn (1, sampleNotes[index]));
        // Twenty blocks let the released voice fade before the last two must measure silent.
        player.render (20);
        EXPECT_LT (player.render (2), 1.0e-4f);
    }
}

TEST_F (KeyboardTest, EveryModifierKeyHoldsItsNoteOnChannelOne)
{
    DesktopWindow window (*keyboard, 1014, 227);
    StateRecorder recorder (state());

    // All eleven black keys; each press and release must give exactly one note-on on channel 1
    // followed by one note-off.
    for (int note : { 49, 51, 54, 56, 58, 61, 63, 66, 68, 70, 73 })
    {
        SCOPED_TRACE (note);
        recorder.events.clear();
        window.mouse (modifierCentre (note), false);
        window.mouse (modifierCentre (note), true);
        EXPECT_TRUE (state().isNoteOn (1, note));
        window.mouse (modifierCentre (note), false);
        EXPECT_FALSE (state().isNoteOn (1, note));

        ASSERT_EQ (recorder.events.size(), 2u);
        EXPECT_TRUE (recorder.events[0].on);
        EXPECT_EQ (recorder.events[0].channel, 1);
        EXPECT_EQ (recorder.events[0].note, note);
        EXPECT_FALSE (recorder.events[1].on);
    }
}

TEST_F (KeyboardTest, APressOnTheTopRowOfASampleKeyStillPlays)
{
    StateRecorder recorder (state());
    // Pointer 0 presses on the very top row of sample key 0, where the computed velocity is 0.
    keyboard->updateNoteUnderMouse (0, { 10.0f, keyLength }, true);

    ASSERT_EQ (recorder.events.size(), 1u);
    EXPECT_TRUE (recorder.events[0].on);
    // At least velocity byte 1: a byte of 0 would reach the sampler as a note-off.
    EXPECT_GE (juce::roundToInt (recorder.events[0].velocity * 127.0f), 1);

    EXPECT_GT (player.render (10), 0.1f);
    // Releases pointer 0 so the note is not left held at the end of the test.
    keyboard->updateNoteUnderMouse (0, { 10.0f, keyLength }, false);
}

TEST_F (KeyboardTest, DraggingKeepsTheNoteOffTheKeyboardAndSwapsItOnAnotherKey)
{
    DesktopWindow window (*keyboard, 1014, 227);
    window.mouse (sampleKeyCentre (0), false);
    window.mouse (sampleKeyCentre (0), true);
    ASSERT_TRUE (state().isNoteOn (1, 48));

    // Leaving the keyboard or crossing a gap keeps the note held; only entering another key swaps
    // it.
    window.mouse ({ 30.0f, 400.0f }, true); // off the keyboard
    EXPECT_TRUE (state().isNoteOn (1, 48));
    window.mouse ({ 3.0f * keyWidth, 20.0f }, true); // over a gap in the modifier row
    EXPECT_TRUE (state().isNoteOn (1, 48));

    window.mouse (sampleKeyCentre (1), true);
    EXPECT_FALSE (state().isNoteOn (1, 48));
    EXPECT_TRUE (state().isNoteOn (1, 50));

    window.mouse (sampleKeyCentre (1), false);
    EXPECT_FALSE (state().isNoteOn (1, 50));
    EXPECT_TRUE (keyboard->getNotesHeldByMouse().isEmpty());
}

TEST_F (KeyboardTest, TwoPointersOnOneNoteSendOneNoteOnAndReleaseWithTheLast)
{
    StateRecorder recorder (state());
    const auto where = sampleKeyCentre (3);

    // Held notes are counted per note across pointers: the note-on goes out with the first pointer
    // and the note-off only with the last release.
    keyboard->updateNoteUnderMouse (0, where, true);
    keyboard->updateNoteUnderMouse (1, where, true);
    EXPECT_EQ (recorder.count (true, 53), 1);

    keyboard->updateNoteUnderMouse (0, where, false);
    EXPECT_TRUE (state().isNoteOn (1, 53));
    EXPECT_EQ (recorder.count (false, 53), 0);

    keyboard->updateNoteUnderMouse (1, where, false);
    EXPECT_FALSE (state().isNoteOn (1, 53));
    EXPECT_EQ (recorder.count (false, 53), 1);

    // Sources past the 32 tracked ones change nothing.
    keyboard->updateNoteUnderMouse (40, where, true);
    EXPECT_FALSE (state().isNoteOn (1, 53));
}

TEST_F (KeyboardTest, FocusLossReleasesHeldNotes)
{
    // Pointer 0 holds 52 and pointer 1 holds modifier 61; losing focus must release both and empty
    // the mouse-held list.
    keyboard->updateNoteUnderMouse (0, sampleKeyCentre (2), true);
    keyboard->updateNoteUnderMouse (1, modifierCentre (61), true);
    ASSERT_TRUE (state().isNoteOn (1, 52));

    keyboard->focusLost (juce::Component::focusChangedDirectly);
    EXPECT_FALSE (state().isNoteOn (1, 52));
    EXPECT_FALSE (state().isNoteOn (1, 61));
    EXPECT_TRUE (keyboard->getNotesHeldByMouse().isEmpty());
}

TEST_F (KeyboardTest, DestroyingTheKeyboardMidPressReleasesAndSilences)
{
    // sampleKeyCentre (4) is note 55; the reset below destroys the keyboard with it held, which
    // must send the note-off and let the sound fade.
    keyboard->updateNoteUnderMouse (0, sampleKeyCentre (4), true);
    ASSERT_GT (player.render (10), 0.1f);

    keyboard.reset();
    EXPECT_FALSE (state().isNoteOn (1, 55));
    player.render (20);
    EXPECT_LT (player.render (2), 1.0e-4f);
}

TEST_F (KeyboardTest, HoverFollowsTheMouseAndGapsReportMinusOne)
{
    DesktopWindow window (*keyboard, 1014, 227);
    // The counter is removed again before it goes out of scope at the end of the test.
    ChangeCounter counter;
    keyboard->addChangeListener (&counter);

    // 65 is white key 10, so this point lies on the boundary at 11 x 63.375 in the modifier row.
    window.mouse (modifierCentre (66), false);
    EXPECT_EQ (keyboard->getHoveredNote(), 66);
    ASSERT_TRUE (testing_support::pumpUntil ([&] { return counter.count > 0; }, 20000));

    window.mouse (sampleKeyCentre (9), false);
    // White key 9 holds 64.
    EXPECT_EQ (keyboard->getHoveredNote(), 64);

    // A press in the modifier row's gap plays nothing and leaves no note hovered.
    window.mouse ({ 7.0f * keyWidth, 20.0f }, false);
    window.mouse ({ 7.0f * keyWidth, 20.0f }, true);
    EXPECT_EQ (keyboard->getHoveredNote(), -1);
    EXPECT_TRUE (keyboard->getNotesHeldByMouse().isEmpty());
    window.mouse ({ 7.0f * keyWidth, 20.0f }, false);

    keyboard->removeChangeListener (&counter);
}

TEST_F (KeyboardTest, ComputerKeysPassToTheParent)
{
    struct Parent : juce::Component
    {
        bool keyPressed (const juce::KeyPress&) override { ++pressed; return true; }
        int pressed = 0;
    } parent;

    // The keyboard, owned by the fixture, outlives this local parent, so it is detached again at
    // the end.
    parent.addAndMakeVisible (*keyboard);
    keyboard->setBounds (0, 0, 1014, 227);
    DesktopWindow window (parent, 1014, 227);
    // Focus arrives through the message loop, so the test pumps until the keyboard reports it.
    keyboard->grabKeyboardFocus();
    ASSERT_TRUE (testing_support::pumpUntil ([&] { return keyboard->hasKeyboardFocus (false); }, 20000));

    // The 'a' key reaches the parent's keyPressed and starts no note 48.
    window.peer().handleKeyPress (juce::KeyPress ('a'));
    EXPECT_EQ (parent.pressed, 1);
    EXPECT_FALSE (state().isNoteOn (1, 48));
    parent.removeChildComponent (keyboard.get());
}

TEST_F (KeyboardTest, HostNotesOnAnyChannelLightKeysAndShowProgress)
{
    juce::MidiBuffer host;
    // Host notes on channels 5 and 16 light keys too: 57 is white key 5 and 63 a black key.
    host.addEvent (juce::MidiMessage::noteOn (5, 57, (juce::uint8) 100), 0);
    host.addEvent (juce::MidiMessage::noteOn (16, 63, (juce::uint8) 100), 0);
    player.render (24, host);

    auto* key = keyboard->getWhiteKey (5);
    ASSERT_TRUE (testing_support::pumpUntil ([&] { return key->isHeld(); }, 20000));
    EXPECT_TRUE (keyboard->getBlackKeyForNote (63)->isHeld());
    EXPECT_FALSE (keyboard->getWhiteKey (4)->isHeld());

    // About a quarter of a one-second loop has played; the key shows exactly the pad value.
    const auto pad = player.get().getPadValue (6);
    // Pad 6 belongs to white key 5; the key's progress must converge on exactly this value through
    // the message loop.
    EXPECT_GT (pad, 0.1f);
    ASSERT_TRUE (testing_support::pumpUntil ([&] { return key->getProgress() == pad; }, 20000));

    juce::MidiBuffer release;
    release.addEvent (juce::MidiMessage::noteOff (5, 57), 0);
    release.addEvent (juce::MidiMessage::noteOff (16, 63), 0);
    // After the note-offs the key must go dark and its progress fall back to 0.
    player.render (1, release);
    ASSERT_TRUE (testing_support::pumpUntil ([&] { return ! key->isHeld(); }, 20000));
    EXPECT_EQ (key->getProgress(), 0.0f);
    EXPECT_FALSE (keyboard->getBlackKeyForNote (63)->isHeld());
}

TEST_F (KeyboardTest, KeyLabelsComeFromTheSetsSampleNames)
{
    // Before any labels are set, every note, valid or not, has an empty label.
    EXPECT_EQ (keyboard->getKeyLabel (48), "");
    EXPECT_EQ (keyboard->getKeyLabel (-1), "");

    // Labels go to white keys in order, so only 48, 50 and 52 get names; 53, black keys and
    // out-of-range notes get empty strings. The last colour passed becomes the white keys' colour.
    keyboard->setKeyLabelsAndColours ({ "Kick", "Snare", "Hats" }, juce::Colours::black, juce::Colours::white,
                                      juce::Colours::grey, juce::Colours::red);
    const std::pair<int, const char*> cases[] = { { 48, "Kick" }, { 50, "Snare" }, { 52, "Hats" }, { 53, "" },
                                                  { 49, "" }, { -1, "" }, { -13, "" }, { 200, "" }, { 47, "" } };
    for (const auto& [note, label] : cases)
        EXPECT_EQ (keyboard->getKeyLabel (note), juce::String (label)) << note;

    EXPECT_EQ (keyboard->getWhiteKey (0)->getKeyColour(), juce::Colours::red);
    // Note names are kept apart from sample labels: 48 is named C2 and 74 D4.
    EXPECT_EQ (keyboard->getWhiteKey (0)->getLabel().getText(), "C2");
    EXPECT_EQ (keyboard->getWhiteKey (15)->getLabel().getText(), "D4");
}
