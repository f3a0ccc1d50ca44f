/*
 * Tests the four XY pads and the output section while they are bound to a playing processor. The
 * cases cover presses and drags that set X and Y, the delay pad's synced lines, double-click
 * resets, power toggles, host changes made from another thread, knob drags through a desktop peer,
 * the filter curve's shape, zero-sized pads and the LoFi animation timer. Each test gets a fresh
 * PlayingProcessor and an EffectsRow attached to it. Most mouse events go straight to the pad's
 * handlers. Results are read back as host parameter values, pumping the message loop until they
 * arrive.
 */
#include "ControlsFixture.h"
#include "EffectsRow.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <thread>

using controls_test::EffectsRow;
using controls_test::mouseAt;
using controls_test::PlayingProcessor;

namespace
{
// Pads at 169 x 135: the pad area is (8, 8, 153, 119).
constexpr int padWidth = 153;
// A 169 × 135 pad with an 8 px margin on each side leaves 169 − 16 = 153 by 135 − 16 = 119.
constexpr int padHeight = 119;

// The player is declared before the row, so the processor exists when the row attaches to its
// parameters, and it is destroyed only after the row.
class EffectPadTest : public ::testing::Test
{
protected:
    bool waitFor (const juce::String& id, float value, float tolerance = 0.01f)
    {
        // Host values change only after the message loop turns, so this pumps for up to 20 s until
        // the value lies within the tolerance.
        return testing_support::pumpUntil ([&] { return std::abs (player.hostValue (id) - value) <= tolerance; }, 20000);
    }

    juce::Component& pad (const juce::String& name)
    {
        // Any name other than the first three returns the reverb pad.
        if (name == "Filter") return row.filter;
        if (name == "LoFi") return row.lofi;
        if (name == "Delay") return row.delay;
        return row.reverb;
    }

    // The parameter ids spell the LoFi pad as "Lofi".
    static juce::String prefix (const juce::String& name) { return name == "LoFi" ? "Lofi" : name; }

    // Sends a down and an up at the same point with no drag in between. The click count lets a
    // caller send a double click.
    void press (juce::Component& c, juce::Point<int> point, int clicks = 1)
    {
        c.mouseDown (mouseAt (c, point, clicks));
        c.mouseUp (mouseAt (c, point, clicks));
    }

    PlayingProcessor player;
    EffectsRow row { player.get() };
};
} // namespace

TEST_F (EffectPadTest, PressesAndDragsSetBothParameters)
{
    const struct
    {
        const char* pad;
        juce::Point<int> point;
        float x, y;
    } cases[] = {
        { "LoFi", { 8 + 51, 8 }, 33.0f, 100.0f },
        { "LoFi", { 8 + padWidth, 8 + padHeight }, 100.0f, 0.0f },
        { "LoFi", { -40, 400 }, 0.0f, 0.0f },          // beyond the edges: clamped
        { "Reverb", { 8 + 76, 8 + 60 }, 50.0f, 50.0f },
        { "Reverb", { 300, -50 }, 100.0f, 100.0f },
        { "Filter", { 8 + 30, 8 + 90 }, 20.0f, 24.0f },
        { "Delay", { 8 + 30, 8 + 30 }, 49.0196f, 75.0f },  // free part: 30 / (0.4 x 153)
        { "Delay", { 8 + 61, 8 + 119 }, 99.6732f, 0.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.pad) + " " + c.point.toString());
        auto& target = pad (c.pad);
        // Every case presses near the area's top-left corner first, so the value checked comes
        // from where the drag ends.
        target.mouseDown (mouseAt (target, { 8 + 1, 8 + 1 }));
        target.mouseDrag (mouseAt (target, c.point));
        target.mouseUp (mouseAt (target, c.point));
        EXPECT_TRUE (waitFor (prefix (c.pad) + "X", c.x, 0.01f)) << player.hostValue (prefix (c.pad) + "X");
        EXPECT_TRUE (waitFor (prefix (c.pad) + "Y", c.y, 0.01f)) << player.hostValue (prefix (c.pad) + "Y");
    }
}

TEST_F (EffectPadTest, DelaySyncedLinesSelectTheirNoteLengths)
{
    // Before the first paint there is no grid: a press in the synced part leaves x.
    press (row.delay, { 8 + 100, 8 + 60 });
    ASSERT_TRUE (waitFor ("DelayY", 50.0f, 0.5f));
    EXPECT_NEAR (player.hostValue ("DelayX"), 50.0f, 0.01f);

    // Taking a snapshot paints the pad, and painting is what sets up the synced grid read just
    // below.
    row.delay.createComponentSnapshot (row.delay.getLocalBounds());
    ASSERT_FLOAT_EQ (row.delay.getSyncStep(), 13.7f);
    ASSERT_FLOAT_EQ (row.delay.getSyncStart(), 70.0f);

    for (int k = 4; k <= 10; ++k)
    {
        SCOPED_TRACE (k);
        // Line k sits at 16 + 13.7k: k = 4 gives 70.8, rounded to 71, and k = 10 gives 153. The
        // values run from 100 at k = 4 to 106 at k = 10.
        const auto lineX = juce::roundToInt (16.0f + (float) k * 13.7f);
        press (row.delay, { lineX, 8 + 60 });
        EXPECT_TRUE (waitFor ("DelayX", 100.0f + (float) (k - 4))) << player.hostValue ("DelayX");

        // The dot's centre sits on the value's line.
        row.delay.createComponentSnapshot (row.delay.getLocalBounds());
        // Adding 8 puts the handle's x in the same frame as lineX, and it must land within 1 px of
        // the line.
        EXPECT_NEAR ((float) row.delay.getHandlePosition().x + 8.0f, 16.0f + (float) k * 13.7f, 1.0f);
    }

    // Left of the pad area only y moves; past the last line's band x stays.
    press (row.delay, { 4, 8 });
    EXPECT_TRUE (waitFor ("DelayY", 100.0f));
    EXPECT_NEAR (player.hostValue ("DelayX"), 106.0f, 0.01f);
    // In the free part, 40 / 61.2 = 0.6536 gives 65.3595.
    press (row.delay, { 8 + 40, 8 + 60 });
    ASSERT_TRUE (waitFor ("DelayX", 65.3595f, 0.01f));
    // x = 168 is beyond the last line's band. y = 127 is the area's bottom, giving 0.
    press (row.delay, { 168, 8 + 119 });
    EXPECT_TRUE (waitFor ("DelayY", 0.0f));
    EXPECT_NEAR (player.hostValue ("DelayX"), 65.3595f, 0.01f);
}

TEST_F (EffectPadTest, DoubleClicksResetEvenWhenOffAndOffPadsIgnorePresses)
{
    const struct
    {
        const char* pad;
        float x, y;
    } defaults[] = { { "LoFi", 0.0f, 0.0f }, { "Delay", 50.0f, 0.0f }, { "Reverb", 50.0f, 0.0f }, { "Filter", 50.0f, 0.0f } };

    for (const auto& d : defaults)
    {
        SCOPED_TRACE (d.pad);
        const auto id = prefix (d.pad);
        auto& target = pad (d.pad);
        // y = 28 lies 20 px into the 119 px area: (119 − 20) / 119 gives about 83.
        press (target, { 8 + 120, 8 + 20 });
        ASSERT_TRUE (waitFor (id + "Y", 83.0f, 0.5f));

        player.setHostValue (id + "Power", 0.0f);
        // The filter pad has its own type, so each type is cast and asked separately whether the
        // host's power-off has reached it.
        ASSERT_TRUE (testing_support::pumpUntil ([&] {
            if (auto* f = dynamic_cast<XYFilterComponent*> (&target)) return ! f->isPowered();
            return ! dynamic_cast<XYComponent&> (target).isPowered();
        }, 20000));

        press (target, { 8 + 10, 8 + 100 });
        // After pumping, the value must still be 83, showing that a single press on an unpowered
        // pad changed nothing.
        testing_support::pumpMessages (50);
        EXPECT_NEAR (player.hostValue (id + "Y"), 83.0f, 0.5f);

        // The same spot clicked twice is taken as a double click, which resets both axes to the
        // pad's defaults even while it is off.
        press (target, { 8 + 10, 8 + 100 }, 2);
        EXPECT_TRUE (waitFor (id + "X", d.x));
        EXPECT_TRUE (waitFor (id + "Y", d.y));
        // Power goes back on so the pad is left as the next case expects.
        player.setHostValue (id + "Power", 1.0f);
    }
}

TEST_F (EffectPadTest, TogglesFlipTheirPowerParameters)
{
    const std::pair<XYToggleButton*, const char*> toggles[] = {
        { &row.filter.getPowerButton(), "FilterPower" }, { &row.lofi.getPowerButton(), "LofiPower" },
        { &row.delay.getPowerButton(), "DelayPower" },   { &row.reverb.getPowerButton(), "ReverbPower" },
        { &row.output.getPowerButton(), "FXMixPower" },
    };
    for (const auto& [toggle, id] : toggles)
    {
        SCOPED_TRACE (id);
        // Every toggle starts on. The two clicks turn it off and back on, so the next toggle also
        // starts from on.
        ASSERT_EQ (player.hostValue (id), 1.0f);
        toggle->triggerClick();
        EXPECT_TRUE (waitFor (id, 0.0f));
        toggle->triggerClick();
        EXPECT_TRUE (waitFor (id, 1.0f));
    }
    EXPECT_EQ (row.lofi.getPowerButton().getLabel(), "LoFi");
    EXPECT_EQ (row.output.getPowerButton().getLabel(), "FX Mix");
}

TEST_F (EffectPadTest, HostChangesFromAnotherThreadMoveEveryControl)
{
    const struct
    {
        const char* id;
        float value;
        std::function<bool()> shown;
    } cases[] = {
        { "FilterX", 20.0f, [&] { return std::abs (row.filter.getXSlider().getValue() - 20.0) < 1.0e-3; } },
        { "FilterY", 70.0f, [&] { return std::abs (row.filter.getYSlider().getValue() - 70.0) < 1.0e-3; } },
        { "FilterPower", 0.0f, [&] { return ! row.filter.isPowered() && ! row.filter.getHandle().isActive(); } },
        { "LofiX", 40.0f, [&] { return std::abs (row.lofi.getXSlider().getValue() - 40.0) < 1.0e-3; } },
        { "LofiY", 10.0f, [&] { return std::abs (row.lofi.getYSlider().getValue() - 10.0) < 1.0e-3; } },
        { "LofiPower", 0.0f, [&] { return ! row.lofi.isPowered() && ! row.lofi.getHandle().isActive(); } },
        { "ReverbX", 90.0f, [&] { return std::abs (row.reverb.getXSlider().getValue() - 90.0) < 1.0e-3; } },
        { "ReverbY", 60.0f, [&] { return std::abs (row.reverb.getYSlider().getValue() - 60.0) < 1.0e-3; } },
        { "ReverbPower", 0.0f, [&] { return ! row.reverb.isPowered() && ! row.reverb.getHandle().isActive(); } },
        { "DelayX", 103.0f, [&] { return std::abs (row.delay.getXSlider().getValue() - 103.0) < 1.0e-3; } },
        { "DelayY", 30.0f, [&] { return std::abs (row.delay.getYSlider().getValue() - 30.0) < 1.0e-3; } },
        { "DelayPower", 0.0f, [&] { return ! row.delay.isPowered() && ! row.delay.getHandle().isActive(); } },
        { "FXMix", 40.0f, [&] { return std::abs (row.output.getFxMixSlider().getValue() - 40.0) < 1.0e-3
                                       && std::abs (row.output.getMiddleSection().getMixMeter().getValue() - 0.4f) < 1.0e-6f; } },
        { "FXMixPower", 0.0f, [&] { return ! row.output.getPowerButton().getToggleState(); } },
        { "Output", -12.5f, [&] { return std::abs (row.output.getOutputSlider().getValue() + 12.5) < 1.0e-4; } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.id);
        // The host write runs on its own thread and is joined before the check, so the control
        // must not show the value until the message loop runs.
        std::thread host ([&] { player.setHostValue (c.id, c.value); });
        host.join();
        EXPECT_FALSE (c.shown()); // not before a message turn
        EXPECT_TRUE (testing_support::pumpUntil (c.shown));
    }

    // The dots follow: at 40 / 10 the LoFi dot sits on the value's point in the pad area.
    row.lofi.createComponentSnapshot (row.lofi.getLocalBounds());
    // LoFi 40 / 10 gives x = 0.4 × 153 = 61.2, truncated to 61, and y = 0.9 × 119 = 107.1,
    // truncated to 107. The y comes from the top because Y runs upward.
    EXPECT_EQ (row.lofi.getHandlePosition(), juce::Point<int> ((int) (40.0 * padWidth * (double) 0.01f), (int) (90.0 * padHeight * (double) 0.01f)));
    row.delay.createComponentSnapshot (row.delay.getLocalBounds());
    // DelayX 103 is line k = 7 (103 − 100 + 4): 7 × 13.7 + 8 = 103.9, floored to 103.
    EXPECT_EQ (row.delay.getHandlePosition().x, (int) std::floor (3.0 * 13.7f + 4.0 * 13.7f + 8.0));
}

TEST_F (EffectPadTest, KnobsFollowVerticalDrags)
{
    auto& section = row.output;
    // The knobs are driven through a real window peer, unlike the pads, so the events pass through
    // the desktop's mouse handling.
    controls_test::DesktopWindow window (section, 169, 135);

    for (auto* knob : { &section.getFxMixSlider(), &section.getOutputSlider() })
    {
        const auto id = knob == &section.getFxMixSlider() ? "FXMix" : "Output";
        SCOPED_TRACE (id);
        const auto before = player.hostValue (id);
        // The knob's centre is converted into the section's coordinates, which are the coordinates
        // window.mouse() expects.
        const auto centre = section.getLocalPoint (knob, knob->getLocalBounds().getCentre()).toFloat();

        // A hover and a press at the centre, then ten 6 px steps upward to −60, then a release
        // there; the value must rise by more than 1.
        window.mouse (centre, false);
        window.mouse (centre, true);
        for (int step = 1; step <= 10; ++step)
            window.mouse (centre.translated (0.0f, -6.0f * (float) step), true);
        window.mouse (centre.translated (0.0f, -60.0f), false);

        EXPECT_TRUE (testing_support::pumpUntil ([&] { return player.hostValue (id) > before + 1.0f; }, 20000))
            << before << " -> " << player.hostValue (id);
    }
}

TEST_F (EffectPadTest, FilterShapesAroundTheMiddle)
{
    const auto curveAt = [&] (float x)
    {
        player.setHostValue ("FilterX", x);
        // Waits for the slider to equal x exactly, so the curve read next reflects the new cutoff.
        EXPECT_TRUE (testing_support::pumpUntil ([&] { return row.filter.getXSlider().getValue() == x; }, 20000));
        return row.filter.getCurve();
    };

    const auto cw = (float) row.filter.getCurveSize().x;
    const auto ch = (float) row.filter.getCurveSize().y;
    // The curve area is 16 px smaller than the pad area each way: 153 − 16 = 137 and 119 − 16 =
    // 103.
    ASSERT_EQ (cw, 137.0f);
    ASSERT_EQ (ch, 103.0f);
    // (103 + 2) / 2 = 52.5. responseAt returns a y coordinate, so a larger value lies lower on
    // screen.
    const auto middle = (ch + 2.0f) * 0.5f;

    // x = 50: a flat band at mid-height, the centre line lit white.
    auto flat = curveAt (50.0f);
    EXPECT_NEAR (row.filter.responseAt (0.0f), middle, 1.0f);
    EXPECT_TRUE (flat.contains (cw - 2.0f, middle + 4.0f));
    EXPECT_TRUE (flat.contains (2.0f, middle + 4.0f));
    EXPECT_FALSE (flat.contains (cw * 0.5f, middle - 6.0f));
    EXPECT_EQ (row.filter.getCentreLineColour(), juce::Colour (0xFFFFFFFF));

    // x = 49: the low-pass falls away at the right; the line takes the line colour.
    auto lowPass = curveAt (49.0f);
    // A larger y at the right edge means the response falls away there.
    EXPECT_GT (row.filter.responseAt (cw), row.filter.responseAt (0.0f) + 3.0f);
    EXPECT_TRUE (lowPass.contains (2.0f, middle + 4.0f));
    EXPECT_FALSE (lowPass.contains (cw - 1.0f, middle + 4.0f));
    EXPECT_EQ (row.filter.getCentreLineColour(), juce::Colour (0xFFDFE3E8));

    // x = 52: the high-pass cuts the far left.
    curveAt (52.0f);
    EXPECT_GT (row.filter.responseAt (0.0f), row.filter.responseAt (cw * 0.5f) + 1.0f);
    EXPECT_EQ (row.filter.getCentreLineColour(), juce::Colour (0xFFDFE3E8));

    // Resonance: y = 100 peaks about +11.7 dB at the cutoff (quarter of the height above the middle).
    player.setHostValue ("FilterY", 100.0f);
    curveAt (30.0f);
    // Starts at the bottom and keeps the smallest y found in 0.25 px steps, which is the highest
    // point of the curve.
    float peak = ch;
    for (float s = 0.0f; s <= cw; s += 0.25f)
        peak = juce::jmin (peak, row.filter.responseAt (s));
    // The curve spans +24 dB at the top to −24 dB at the bottom over ch + 2 px: 11.7 dB gives 105
    // × 0.25625 ≈ 26.9 px, within 1.5.
    EXPECT_NEAR (peak, (ch + 2.0f) * (float) ((11.7 - 24.0) / -48.0), 1.5f);

    // No area: no curve, no division by zero.
    row.filter.setSize (16, 16);
    EXPECT_TRUE (row.filter.getCurve().isEmpty());
}

TEST_F (EffectPadTest, ZeroSizedPadsIgnorePresses)
{
    const char* ids[] = { "LofiX", "LofiY", "DelayX", "DelayY", "ReverbX", "ReverbY", "FilterX", "FilterY" };
    std::map<juce::String, float> before;
    for (auto* id : ids)
        before[id] = player.hostValue (id);

    for (juce::Component* c : std::initializer_list<juce::Component*> { &row.lofi, &row.delay, &row.reverb, &row.filter })
    {
        // 16 − 16 leaves a zero-sized pad area, so neither press, even the one outside it, may
        // move any value.
        c->setSize (16, 16);
        press (*c, { 8, 8 });
        press (*c, { 20, 3 });
    }
    testing_support::pumpMessages (100);
    for (auto* id : ids)
        EXPECT_EQ (player.hostValue (id), before[id]) << id;
    // The power button collapses to a zero-sized rectangle at (16, 16).
    EXPECT_EQ (row.lofi.getPowerButton().getBounds(), juce::Rectangle<int> (16, 16, 0, 0));
    EXPECT_TRUE (row.lofi.getPadArea().isEmpty());
}

TEST_F (EffectPadTest, LofiAnimationRunsOnlyWhenPoweredWithWobble)
{
    // LofiX at 0 leaves the animation still, and pumping does not advance the phase.
    ASSERT_EQ (player.hostValue ("LofiX"), 0.0f);
    testing_support::pumpMessages (150);
    EXPECT_EQ (row.lofi.getPhase(), 0.0f);

    player.setHostValue ("LofiX", 50.0f);
    ASSERT_TRUE (testing_support::pumpUntil ([&] { return row.lofi.getPhase() > 0.0f; }, 20000));

    player.setHostValue ("LofiPower", 0.0f);
    ASSERT_TRUE (testing_support::pumpUntil ([&] { return ! row.lofi.isPowered(); }, 20000));
    const auto stopped = row.lofi.getPhase();
    testing_support::pumpMessages (150);
    // Once power is off the phase freezes, while the LoFi timer itself keeps running, as the last
    // check shows.
    EXPECT_EQ (row.lofi.getPhase(), stopped);

    // The other pads have no timer.
    EXPECT_FALSE (row.delay.isTimerRunning());
    EXPECT_FALSE (row.reverb.isTimerRunning());
    EXPECT_TRUE (row.lofi.isTimerRunning());
}
