/*
 * Tests the output section: OutputBusComponent's layout and folding help panel, OutputBusTooltip's
 * exact help texts, and OutputLevelMeter's drawing and its link to the processor's level and FX
 * mix. Further tests check that processing allocates nothing while these controls and a held
 * keyboard note run, and that mood colours reach the shared look and feel. Each test works on a
 * PlayingProcessor fixture, with controls standing alone, inside an EffectsRow, or in a
 * DesktopWindow for real clicks. UI changes often arrive through the message loop, so checks after
 * them pump messages until a condition holds or a time limit runs out.
 */
#include "ControlsFixture.h"
#include "EffectsRow.h"
#include "support/AllocationCounter.h"
#include "support/TestEnvironment.h"
#include "ui/controls/HelpTexts.h"
#include "ui/controls/KeyboardComponent.h"
#include "ui/controls/OutputBusComponent.h"
#include "ui/controls/OutputLevelMeter.h"

#include <gtest/gtest.h>

using controls_test::DesktopWindow;
using controls_test::EffectsRow;
using controls_test::PlayingProcessor;

namespace
{
// Takes a fresh snapshot on each call, so the pixel reflects the current size and value.
juce::Colour pixel (juce::Component& c, int x, int y)
{
    return c.createComponentSnapshot (c.getLocalBounds()).getPixelAt (x, y);
}

class OutputSectionTest : public ::testing::Test
{
protected:
    PlayingProcessor player;
};
} // namespace

TEST_F (OutputSectionTest, LayoutFoldedUnfoldedAndRefolded)
{
    OutputBusComponent section (player.get());
    section.setSize (169, 135);
    auto& middle = section.getMiddleSection();
    auto& help = section.getTooltip();

    // At 169 by 135 the frame is inset 8 on each side, leaving 153 by 119.
    EXPECT_EQ (section.getFrame(), juce::Rectangle<int> (8, 8, 153, 119));
    EXPECT_EQ (section.getPowerButton().getBounds(), juce::Rectangle<int> (18, 18, 153, 13));
    // Folded, the knobs and meters take rows 21 to 100 and the help header sits below them.
    EXPECT_EQ (middle.getBounds(), juce::Rectangle<int> (8, 21, 153, 79));
    EXPECT_EQ (help.getBounds(), juce::Rectangle<int> (8, 96, 153, 27));

    // Left to right: mix meter, mix knob, free space, output knob, output meter.
    EXPECT_EQ (middle.getMixMeter().getBounds(), juce::Rectangle<int> (10, 27, 14, 39));
    EXPECT_EQ (middle.getFxMixSlider().getBounds(), juce::Rectangle<int> (24, 21, 39, 45));
    EXPECT_EQ (middle.getOutputSlider().getBounds(), juce::Rectangle<int> (90, 21, 39, 45));
    EXPECT_EQ (middle.getOutputMeter().getBounds(), juce::Rectangle<int> (129, 27, 14, 39));

    // The section relays out only after the change message, so the test pumps until isHelpExpanded
    // turns true; the middle section then has zero height.
    help.getHeaderButton().triggerClick();
    ASSERT_TRUE (testing_support::pumpUntil ([&] { return section.isHelpExpanded(); }, 20000));
    EXPECT_EQ (middle.getBounds(), juce::Rectangle<int> (8, 31, 153, 0));
    EXPECT_EQ (help.getBounds(), juce::Rectangle<int> (8, 27, 153, 96));

    // The info button folds the panel again.
    help.getInfoButton().triggerClick();
    ASSERT_TRUE (testing_support::pumpUntil ([&] { return ! section.isHelpExpanded(); }, 20000));
    EXPECT_EQ (middle.getBounds(), juce::Rectangle<int> (8, 21, 153, 80));
    EXPECT_EQ (help.getBounds(), juce::Rectangle<int> (8, 97, 153, 26));

    // At 16 by 16 the 8-pixel inset on each side leaves an empty frame, and every child then gets
    // empty bounds.
    section.setSize (16, 16);
    for (auto* child : { (juce::Component*) &section.getPowerButton(), (juce::Component*) &middle, (juce::Component*) &help })
        EXPECT_TRUE (child->getBounds().isEmpty()) << child->getBounds().toString();
    EXPECT_TRUE (section.getFrame().isEmpty());
}

TEST_F (OutputSectionTest, TwoQuickClicksOnTheHeaderLeaveThePanelFoldedAndTheKnobsShown)
{
    OutputBusComponent section (player.get());
    DesktopWindow window (section, 169, 135);
    auto& help = section.getTooltip();
    // The header moves with the fold; each click finds it again.
    const auto click = [&] {
        // The header centre is converted from the help panel's coordinates into the section's,
        // which the window's mouse positions use.
        const auto header = section.getLocalArea (&help, help.getHeaderButton().getBounds()).getCentre().toFloat();
        window.mouse (header, false);
        window.mouse (header, true);
        window.mouse (header, false);
    };

    // Both clicks land before the coalesced change message is delivered.
    click();
    click();
    // The panel toggles at once on each click, so after two it is folded; the section, which
    // follows only after the message, must also end folded with its knobs still shown.
    EXPECT_FALSE (help.isExpanded());
    testing_support::pumpMessages (100);
    EXPECT_FALSE (section.isHelpExpanded());
    EXPECT_GT (section.getMiddleSection().getHeight(), 0);

    // One click, one fold.
    click();
    ASSERT_TRUE (testing_support::pumpUntil ([&] { return section.isHelpExpanded(); }, 20000));
    EXPECT_EQ (section.getMiddleSection().getHeight(), 0);
    // Unfolded, the info button reads as toggled on.
    EXPECT_TRUE (help.getInfoButton().getToggleState());
    click();
    ASSERT_TRUE (testing_support::pumpUntil ([&] { return ! section.isHelpExpanded(); }, 20000));
    EXPECT_GT (section.getMiddleSection().getHeight(), 0);
}

TEST_F (OutputSectionTest, HelpPanelShowsEveryTextExactly)
{
    // A new panel starts folded, with no title and no text.
    OutputBusTooltip help;
    EXPECT_EQ (help.getTitle(), "");
    EXPECT_EQ (help.getText(), "");
    EXPECT_FALSE (help.isExpanded());

    struct Case
    {
        std::function<void()> show;
        const char* title;
        const char* text;
    };
    // Modifier help is keyed by black-key note; top-bar and effect help are keyed by string id.
    const Case cases[] = {
        { [&] { help.showModifierHelp (73); }, "Chaos modifier", "Jump to a random 16th note interval then back and forth between 4th note intervals." },
        { [&] { help.showModifierHelp (51); }, "Reverse modifier", "Reverse playback of the loop." },
        { [&] { help.showModifierHelp (54); }, "1/8 note stutter", "Loop the current segment with 1/8 notes." },
        { [&] { help.showModifierHelp (56); }, "1/12 note stutter", "Loop the current segment with 1/12 notes." },
        { [&] { help.showModifierHelp (58); }, "1/16 note stutter", "Loop the current segment with 1/16 notes." },
        { [&] { help.showModifierHelp (61); }, "Double time", "Double playback speed." },
        { [&] { help.showModifierHelp (63); }, "Halftime", "Slow playback speed by half." },
        { [&] { help.showModifierHelp (66); }, "Octave up", "Raise the pitch by an octave." },
        { [&] { help.showModifierHelp (68); }, "Octave down", "Lower the pitch by an octave." },
        { [&] { help.showModifierHelp (70); }, "Halftime & octave down", "Lower the pitch by one octave and slow playback speed by half." },
        { [&] { help.showModifierHelp (49); }, "Tape stop ", "Add a tape stop effect." },
        { [&] { help.showTopBarHelp ("browse"); }, "Browse sets", "Find a set that sparks your creativity." },
        { [&] { help.showTopBarHelp ("instrument_dropdown"); }, "Load set", "Choose a loop set to play with." },
        { [&] { help.showTopBarHelp ("key"); }, "Set key", "Set the key of your loop set." },
        { [&] { help.showTopBarHelp ("info"); }, "Help", "Visit the Tessivane FAQ." },
        { [&] { help.showTopBarHelp ("settings"); }, "Settings", "Change your download location, manage your account or update Tessivane." },
        { [&] { help.showFxHelp ("lofi"); }, "Lofi", "Slide left to right to control tape flutter pitch and time modulation. Slide up and down to control tape saturation and distortion. Click the dot to toggle effects on and off." },
        { [&] { help.showFxHelp ("reverb"); }, "Reverb", "Slide left to right to control reverb length. Slide up and down to control wetness. Click the dot to toggle effects on and off." },
        { [&] { help.showFxHelp ("filter"); }, "Resonant Filter", "Slide left to right to control low-pass and high-pass filtering. Slide up and down to control resonance. Click the dot to toggle effects on and off." },
        { [&] { help.showFxHelp ("delay"); }, "Delay", "Add an echo effect. Slide left to right to control length of delay (this will be locked to provided BPM). Slide up and down to control delay mix and feedback. Click the dot to toggle effects on and off." },
        { [&] { help.showFxHelp ("output"); }, "FX Mix & Output", "Control the overall output level of Tessivane. The built-in limiter protects against clipping." },
    };
    for (const auto& c : cases)
    {
        c.show();
        EXPECT_EQ (help.getTitle(), c.title);
        EXPECT_EQ (help.getText(), c.text);
    }

    // Titles and texts pair up in every table.
    for (const auto& [titles, texts] : { std::pair { &helptexts::modifierHelpTitles, &helptexts::modifierHelpTexts },
                                         std::pair { &helptexts::topBarHelpTitles, &helptexts::topBarHelpTexts },
                                         std::pair { &helptexts::fxHelpTitles, &helptexts::fxHelpTexts } })
    {
        ASSERT_EQ (titles->size(), texts->size());
        for (const auto& entry : *titles)
            EXPECT_EQ (texts->count (entry.first), 1u) << entry.first;
    }

    // An unknown top-bar id leaves the panel; an unknown effect id empties it.
    help.showTopBarHelp ("Browse");
    // The match is case-sensitive: 'Browse' is not 'browse', so the title from the last case
    // stays.
    EXPECT_EQ (help.getTitle(), "FX Mix & Output");
    help.showFxHelp ("Output");
    EXPECT_EQ (help.getTitle(), "");
    EXPECT_EQ (help.getText(), "");

    // A white key without a sample clears it; with one it shows the name alone.
    help.showModifierHelp (73);
    // Setting a title replaces the modifier title and drops its text.
    help.setTitle ("Kick");
    EXPECT_EQ (help.getTitle(), "Kick");
    EXPECT_EQ (help.getText(), "");
    help.setTitle ({});
    EXPECT_EQ (help.getTitle(), "");
    EXPECT_EQ (helptexts::fxHelpTitles.count ("Output"), 0u); // looking up never inserts
}

TEST_F (OutputSectionTest, EffectIdsReachTheHelpPanel)
{
    OutputBusComponent section (player.get());
    // The section passes an effect id through to its help panel.
    section.showHelpFor ("reverb");
    EXPECT_EQ (section.getTooltip().getTitle(), "Reverb");
}

TEST_F (OutputSectionTest, MeterDrawsColumnsForTheLevel)
{
    // A meter built with false starts no timer and reports 0.5 until a value is set; one built
    // with true starts its timer.
    OutputLevelMeter plain (player.get(), false);
    plain.setSize (14, 100);
    plain.setColour (OutputLevelMeter::backgroundColourId, juce::Colours::black);
    plain.setColour (OutputLevelMeter::barColourId, juce::Colours::white);
    EXPECT_EQ (plain.getValue(), 0.5f); // until first set
    EXPECT_FALSE (plain.isTimerRunning());

    OutputLevelMeter meter (player.get(), true);
    meter.setSize (14, 100);
    meter.setColour (OutputLevelMeter::backgroundColourId, juce::Colours::black);
    meter.setColour (OutputLevelMeter::barColourId, juce::Colours::white);
    EXPECT_TRUE (meter.isTimerRunning());

    // Inner height 94 from y = 3; columns 2 wide at x = 3 and x = 8.
    const struct
    {
        float level;
        int firstLitRow;
    } cases[] = { { -96.0f, 97 }, { -48.0f, 50 }, { 0.0f, 3 } };
    // Levels from -96 to 0 map onto the 94 inner rows: -48 lights from row 97 - 47 = 50, -96
    // lights nothing, and 0 lights from row 3.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.level);
        meter.setValue (c.level);
        const auto image = meter.createComponentSnapshot (meter.getLocalBounds());
        for (int x : { 3, 4, 8, 9 })
        {
            // The row just above the first lit one must be background and the first lit one bar
            // colour, checked only where those rows fall inside 3 to 97.
            if (c.firstLitRow > 3)
                EXPECT_EQ (image.getPixelAt (x, c.firstLitRow - 1), juce::Colours::black) << x;
            if (c.firstLitRow < 97)
                EXPECT_EQ (image.getPixelAt (x, c.firstLitRow), juce::Colours::white) << x;
        }
        // x = 6 lies between the two columns.
        EXPECT_EQ (image.getPixelAt (6, 60).getAlpha(), 0); // the gap
    }

    // Narrow meters: below 12 pixels only the first column, 6 or less nothing.
    meter.setValue (0.0f);
    meter.setSize (10, 100);
    EXPECT_EQ (pixel (meter, 3, 50), juce::Colours::white);
    EXPECT_EQ (pixel (meter, 8, 50).getAlpha(), 0);
    meter.setSize (6, 100);
    EXPECT_EQ (pixel (meter, 3, 50).getAlpha(), 0);
}

TEST_F (OutputSectionTest, MetersFollowTheProcessorOutputAndTheMix)
{
    EffectsRow row (player.get());
    auto& middle = row.output.getMiddleSection();
    auto& meter = middle.getOutputMeter();

    // FX Mix meter: mix / 100.
    EXPECT_NEAR (middle.getMixMeter().getValue(), 0.0f, 1.0e-6f);
    // A synchronous slider change updates the mix meter at once; the host parameter follows
    // through the message loop, and a host change flows back to the meter.
    middle.getFxMixSlider().setValue (50.0, juce::sendNotificationSync);
    EXPECT_NEAR (middle.getMixMeter().getValue(), 0.5f, 1.0e-6f);
    ASSERT_TRUE (testing_support::pumpUntil ([&] { return player.hostValue ("FXMix") == 50.0f; }, 20000));
    player.setHostValue ("FXMix", 0.0f);
    ASSERT_TRUE (testing_support::pumpUntil ([&] { return middle.getMixMeter().getValue() == 0.0f; }, 20000));

    // Silence.
    player.render (4);
    // Four silent blocks bring the output level to the -96 floor, which fills nothing.
    ASSERT_TRUE (testing_support::pumpUntil ([&] { return meter.getValue() == -96.0f; }, 20000));
    EXPECT_FLOAT_EQ (meter.getFillFraction(), 0.0f);

    // Sample 1 plays its 0.5 sine: about -6 dB.
    juce::MidiBuffer on;
    // Note 48 on channel 1 starts sample 1; the expected level is 20 log10 of the loop amplitude,
    // and the meter must show the processor's reported output level.
    on.addEvent (juce::MidiMessage::noteOn (1, 48, (juce::uint8) 100), 0);
    player.render (1, on);
    const auto peak = player.render (40);
    const auto expected = 20.0f * std::log10 (controls_test::loopAmplitude);
    ASSERT_TRUE (testing_support::pumpUntil ([&] { return meter.getValue() == player.get().getOutputLevel(); }, 20000));
    EXPECT_NEAR (meter.getValue(), expected, 1.0f) << "peak " << peak;
    const auto unity = meter.getValue();

    // Lowering the output parameter by 12 dB must lower the metered level by the same amount and
    // turn the output knob to -12.
    player.setHostValue ("Output", -12.0f);
    player.render (40);
    ASSERT_TRUE (testing_support::pumpUntil ([&] { return meter.getValue() == player.get().getOutputLevel(); }, 20000));
    EXPECT_NEAR (meter.getValue(), unity - 12.0f, 0.5f);
    ASSERT_TRUE (testing_support::pumpUntil ([&] { return std::abs (middle.getOutputSlider().getValue() + 12.0) < 1.0e-4; }, 20000));
}

TEST_F (OutputSectionTest, ProcessBlockAllocatesNothingWhileTheControlsRun)
{
    EffectsRow row (player.get());
    KeyboardComponent keyboard (player.get().getKeyboardState(), player.get());
    keyboard.setSize (1014, 227);
    // (20, 150) lies in white key 0, below the modifier row, so pointer 0 holds note 48.
    keyboard.updateNoteUnderMouse (0, { 20.0f, 150.0f }, true); // a screen note held
    ASSERT_TRUE (player.get().getKeyboardState().isNoteOn (1, 48));

    // Warm up, then count only the blocks, with the message loop turning in between.
    player.render (40);
    // The forty blocks above let one-time setup happen before counting; each counted block then
    // runs between message-loop turns, so UI timers and key updates interleave with processing.
    std::size_t allocations = 0;
    for (int block = 0; block < 60; ++block)
    {
        testing_support::pumpMessages (5);
        allocations += player.countAllocations (1);
    }
    EXPECT_EQ (allocations, 0u);
    EXPECT_TRUE (keyboard.getWhiteKey (0)->isHeld());
    EXPECT_TRUE (testing_support::pumpUntil ([&] { return row.output.getMiddleSection().getOutputMeter().getValue() > -96.0f; }, 10000)); // the meter's timer
    // Releasing pointer 0 ends the note before the keyboard is destroyed.
    keyboard.updateNoteUnderMouse (0, { 20.0f, 150.0f }, false);
}

TEST_F (OutputSectionTest, MoodColoursReachEveryKnobOfTheSharedLookAndFeel)
{
    OutputBusComponent section (player.get());
    // A slider outside the section gets the knob and key colours as well, so the colours go to a
    // look and feel shared beyond the section.
    juce::Slider elsewhere (juce::Slider::RotaryVerticalDrag, juce::Slider::NoTextBox);
    const juce::Colour accent (0xFF102030), primary (0xFF405060), knobs (0xFF708090), keys (0xFFA0B0C0);

    section.setColours (accent, primary, knobs, keys);
    EXPECT_EQ (elsewhere.findColour (juce::Slider::rotarySliderFillColourId), knobs);
    EXPECT_EQ (elsewhere.findColour (juce::Slider::rotarySliderOutlineColourId), keys);

    auto& meter = section.getMiddleSection().getOutputMeter();
    // The meter's bar takes the accent colour and its background the knob colour, each at a fixed
    // alpha; the power button takes the key colour.
    EXPECT_EQ (meter.findColour (OutputLevelMeter::barColourId), accent.withAlpha ((juce::uint8) 0xCC));
    EXPECT_EQ (meter.findColour (OutputLevelMeter::backgroundColourId), knobs.withAlpha ((juce::uint8) 0x1F));
    EXPECT_EQ (section.getPowerButton().getColour(), keys);
}
