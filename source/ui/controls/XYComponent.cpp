/*
 * Implements the effect pad. Presses and drags are mapped through the pad area onto the two
 * sliders, and every slider change repaints. paint derives the dot's position from the slider
 * values, then draws the effect for the pad's type. The Delay pad snaps presses against the sync
 * grid that its last paint stored. Only the LoFi pad runs a timer, which advances the phase of its
 * waves.
 */
#include "ui/controls/XYComponent.h"

#include <cmath>

XYComponent::XYComponent (juce::String padName)
{
    parts.attachTo (*this);

    ySlider.setRange (0.0, 100.0, 1.0);
    xSlider.setValue (50.0, juce::dontSendNotification);
    ySlider.setValue (50.0, juce::dontSendNotification);

    xSlider.addListener (this);
    ySlider.addListener (this);

    name = padName;
    // Any other name keeps the default lofiType, but only the exact name "LoFi" starts the timer.
    if (name == "Reverb")
        type = reverbType;
    else if (name == "LoFi")
        type = lofiType;
    else if (name == "Delay")
        type = delayType;
    if (name == "LoFi")
        startTimer (33);

    powerButton.setLabel (name);
    powerButton.onClick = [this] { powerClicked(); };
    powered = true;
    powerButton.setToggleState (true, juce::dontSendNotification);

    setWantsKeyboardFocus (false);
    setMouseClickGrabsKeyboardFocus (false);
    setBufferedToImage (true);
}

XYComponent::~XYComponent()
{
    stopTimer();
    xSlider.removeListener (this);
    ySlider.removeListener (this);
}

void XYComponent::powerClicked()
{
    // Also runs when the host automates the power parameter: the attachment clicks the toggle.
    powered = parts.followPower();
    repaint();
}

void XYComponent::setColours (juce::Colour line, juce::Colour accent, juce::Colour handleColour)
{
    lineColour = line;
    parts.setColours (accent, handleColour);
    repaint();
}

void XYComponent::resized()
{
    const auto f = type == reverbType ? 0.33f : (type == delayType ? 0.30f : 0.25f);
    padArea = parts.layOut (getLocalBounds(), f, toggleHeight);
    repaint();
}

void XYComponent::handlePress (const juce::MouseEvent& e)
{
    // A double-click resets LoFi to (0, 0) and resets Delay and Reverb to (50, 0).
    const auto defaults = type == lofiType ? lofiDefaults : (type == delayType ? delayDefaults : reverbDefaults);
    if (XYPadParts::resetOnDoubleClick (e, xSlider, ySlider, defaults.toDouble()))
        return;

    // While unpowered, the pad ignores positions but still takes the reset above.
    if (powered)
        setValuesFromPosition (e.getPosition());
}

void XYComponent::mouseDown (const juce::MouseEvent& e)
{
    handlePress (e);
    repaint();
}

void XYComponent::mouseDrag (const juce::MouseEvent& e)
{
    handlePress (e);
}

void XYComponent::mouseUp (const juce::MouseEvent&)
{
    repaint();
}

void XYComponent::setValuesFromPosition (juce::Point<int> point)
{
    // A pad without area has no position to map; nothing moves.
    if (padArea.getWidth() <= 0 || padArea.getHeight() <= 0)
        return;

    const auto padWidth = (double) padArea.getWidth();
    const auto e = (double) (point.x - 8);
    const auto f = e / padWidth;

    if (type == delayType)
    {
        // The left 40% sweeps x over 0–100: on a 200-pixel pad, point.x 48 gives e 40 and x 50.
        if (f >= 0.0 && f < 0.4)
        {
            xSlider.setValue (juce::jlimit (0.0, 1.0, e / (0.4 * padWidth)) * 100.0, juce::sendNotificationAsync);
        }
        else if (f >= 0.4 && syncStep > 0.0f)
        {
            // Before the first paint there is no grid (step 0): x stays as it is.
            const auto v = std::ceil ((e - (double) syncStart) / (double) syncStep + 100.0);
            if (v >= 100.0 && v <= 106.0)
                xSlider.setValue (v, juce::sendNotificationAsync);
        }
    }
    else
    {
        xSlider.setValue (f * 100.0, juce::sendNotificationAsync);
    }

    // The axis is inverted, so the top of the pad is 100 and the bottom 0; it counts from the same
    // 8-pixel inset as x.
    ySlider.setValue ((1.0 - (double) (point.y - 8) / (double) padArea.getHeight()) * 100.0, juce::sendNotificationAsync);
}

void XYComponent::sliderValueChanged (juce::Slider*)
{
    repaint();
    handle.repaint();
}

void XYComponent::timerCallback()
{
    // Each tick turns the upper wave's phase by 0.1 rad (1000 × 0.0001) and the lower wave's by
    // 0.2 rad.
    if (powered && xSlider.getValue() > 0.0)
    {
        phase += 0.0001f;
        repaint();
    }
}

void XYComponent::paint (juce::Graphics& g)
{
    const auto x = xSlider.getValue();
    const auto y = ySlider.getValue();
    const auto padWidth = (double) padArea.getWidth();
    const auto padHeight = (double) padArea.getHeight();

    // x 50 on a 200-pixel pad puts the dot at 100. paintDelay overrides handleX, so this must run
    // before the drawing and setPosition must run after it.
    handleX = (int) (x * padWidth * (double) 0.01f);
    handleY = (int) ((100.0 - y) * padHeight * (double) 0.01f);

    if (type == reverbType)
        paintReverb (g, x, y);
    else if (type == lofiType)
        paintLofi (g, x, y);
    else
        paintDelay (g, x);

    handle.setPosition ({ handleX, handleY });
    handle.repaint();
}

void XYComponent::paintReverb (juce::Graphics& g, double x, double y)
{
    // The diameter grows with x up to 0.8 of the component height, and alpha runs from 0.05 to
    // 0.30 with y; x 0 draws nothing.
    const auto r = (float) ((x / 100.0) * 0.8 * (double) getHeight());
    if (r <= 0.0f)
        return;

    const auto a = (float) ((y / 100.0) * 0.25 + 0.05);
    const auto centre = padArea.toFloat().getCentre();
    const auto white = juce::Colours::white;
    const auto clear = juce::Colour (0x00FFFFFFu);

    juce::ColourGradient gradient (white.withAlpha (a), centre.x, centre.y, clear, centre.x, centre.y + r / 2.0f, true);
    // Dropping the constructor's colours leaves only the stops below: a bright centre, clear out
    // to 0.68, a bright ring at 0.7, and clear again by 0.99. The gradient radius r/2 matches the
    // ellipse.
    gradient.clearColours();
    gradient.addColour (0.0, white.withAlpha (a));
    for (auto stop : { 0.01, 0.1, 0.2, 0.5, 0.6, 0.68 })
        gradient.addColour (stop, clear);
    gradient.addColour (0.7, white.withAlpha (a));
    gradient.addColour (0.99, clear);
    gradient.addColour (1.0, clear);

    g.setGradientFill (gradient);
    g.fillEllipse (juce::Rectangle<float> (r, r).withCentre (centre));

    g.setColour (juce::Colours::black.withAlpha (a));
    g.fillEllipse (juce::Rectangle<float> (0.7f * r, 0.7f * r).withCentre (centre));
}

void XYComponent::paintLofi (juce::Graphics& g, double x, double y)
{
    const auto padWidth = padArea.getWidth();
    const auto padHeight = (double) padArea.getHeight();
    const auto n = juce::jmax (padWidth - 20, 0);
    const auto x0 = 18.0;
    const auto u = padHeight / 6.0;
    const auto amp = (x / 100.0) * u;
    // k is 1.0 at y 0 and 0.1 at y 100, so raising y spreads the waves away from the centre line
    // at 8 + 3u. With padHeight 120, the bases move from 58 and 78 to 40 and 96.
    const auto k = 0.1 + 0.9 * (100.0 - y) / 100.0;
    const auto base1 = 8.0 + 1.5 * u + k * u;
    const auto base2 = 8.0 + 4.5 * u - k * u;
    const auto s = n > 0 ? (6.0 * juce::MathConstants<double>::pi / n) * 0.006 : 0.0;
    const auto p = (double) phase;

    upperWave.clear();
    lowerWave.clear();
    centreLine.clear();

    const juce::Point<float> upperStart ((float) x0, (float) (base1 + amp * std::sin (1000.0 * p)));
    const juce::Point<float> lowerStart ((float) x0, (float) (base2 - amp * std::sin (2000.0 * p)));
    upperWave.startNewSubPath (upperStart);
    upperWave.lineTo (upperStart);
    lowerWave.startNewSubPath (lowerStart);
    lowerWave.lineTo (lowerStart);

    for (int i = 1; i <= n; ++i)
    {
        const auto t = (double) (1 - i / n);
        const auto ii = (double) i * (double) i * s;
        upperWave.lineTo ((float) (x0 + i), (float) (base1 + t * amp * std::sin (1000.0 * p + ii)));
        lowerWave.lineTo ((float) (x0 + i), (float) (base2 - amp * std::sin (2000.0 * p + ii)));
    }

    centreLine.startNewSubPath ((float) x0, (float) (8.0 + 3.0 * u));
    centreLine.lineTo ((float) (x0 + n), (float) (8.0 + 3.0 * u));

    g.setColour (lineColour);
    const juce::PathStrokeType stroke (1.0f);
    g.strokePath (upperWave, stroke);
    g.strokePath (centreLine, stroke);
    g.strokePath (lowerWave, stroke);
}

void XYComponent::paintDelay (juce::Graphics& g, double x)
{
    const auto gx = 16.0f;
    const auto gy = 16.0f;
    // The grid is inset 16 pixels, and a step is a tenth of the remaining width. Lines at steps
    // 4–10 stand for the x values 100–106.
    const auto gw = (float) juce::jmax (padArea.getWidth() - 16, 0);
    const auto gh = (float) juce::jmax (padArea.getHeight() - 16, 0);

    syncStep = gw * 0.1f;
    syncStart = std::floor (gx + 4.0f * syncStep);

    g.setColour (lineColour);
    for (int k = 4; k <= 10; ++k)
        g.fillRect (juce::Rectangle<float> (gx + (float) k * syncStep, gy, 1.0f, gh));

    // Below 100 the dot spans the first four steps; from 100 up it sits on the matching line plus
    // 8. With step 18.4, x 50 gives 36 and x 102 gives 118.
    if (x < 100.0)
        handleX = (int) std::floor ((double) syncStep * (x * 0.01 * 4.0));
    else
        handleX = (int) std::floor ((x - 100.0) * (double) syncStep + 4.0 * (double) syncStep + 8.0);
}
