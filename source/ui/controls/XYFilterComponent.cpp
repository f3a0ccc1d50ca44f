/*
 * Implements the filter pad. Slider changes flow through sliderValueChanged: x sets the cutoff of
 * both display biquads, y sets their shared q, and the response of the active one is sampled
 * across a log frequency axis into a filled path. Presses map the pad position onto the sliders.
 * resized sizes the curve area and rebuilds the path; before it, the width is zero and the path
 * stays empty.
 */
#include "ui/controls/XYFilterComponent.h"

#include <cmath>

XYFilterComponent::Coefficients XYFilterComponent::makeBiquadCoefficients (PassType type, float frequency, float q, float sampleRate)
{
    const auto w0 = 2.0 * juce::MathConstants<double>::pi * (double) frequency / (double) sampleRate;
    // q acts as the reciprocal of a bandwidth in octaves. q 0.5 means 2 octaves, and sinh(ln 2) =
    // 0.75, so bigQ = 1/1.5 ≈ 0.667.
    const auto bigQ = 1.0 / (2.0 * std::sinh ((std::log (2.0) / 2.0) / (double) q));
    const auto alpha = std::sin (w0) / (2.0 * bigQ);
    const auto cosW0 = std::cos (w0);
    const auto a0 = 1.0 + alpha;

    double b0, b1;
    if (type == PassType::lowPass)
    {
        b0 = (1.0 - cosW0) / 2.0;
        b1 = 1.0 - cosW0;
    }
    else
    {
        b0 = (1.0 + cosW0) / 2.0;
        b1 = -(1.0 + cosW0);
    }

    // Every term is divided by a0, which leaves an implicit a0 of 1; b2 equals b0 for both types.
    Coefficients c;
    c.b0 = (float) (b0 / a0);
    c.b1 = (float) (b1 / a0);
    c.b2 = (float) (b0 / a0);
    c.a1 = (float) (-2.0 * cosW0 / a0);
    c.a2 = (float) ((1.0 - alpha) / a0);
    return c;
}

void XYFilterComponent::DisplayFilter::update()
{
    coefficients = makeBiquadCoefficients (type, frequency, q, sampleRate);
}

double XYFilterComponent::DisplayFilter::levelAt (double frequencyHz, double displayRate) const
{
    // Numerator and denominator are each evaluated as a polynomial in phi = sin²(π f / rate). The
    // halving applies to both, so it cancels, and 10 times their log ratio is the level in dB.
    const auto s = std::sin (juce::MathConstants<double>::pi * frequencyHz / displayRate);
    const auto phi = s * s;
    const auto expression = [phi] (double c0, double c1, double c2)
    {
        const auto half = (c0 + c1 + c2) / 2.0;
        return half * half - phi * ((c0 + c2) * c1 + 4.0 * c0 * c2 * (1.0 - phi));
    };

    const auto& c = coefficients;
    const auto numerator = expression (c.b0, c.b1, c.b2);
    const auto denominator = expression (1.0, c.a1, c.a2);
    return 10.0 * std::log10 (numerator) - 10.0 * std::log10 (denominator);
}

XYFilterComponent::XYFilterComponent (juce::String padName)
{
    parts.attachTo (*this);

    xSlider.setRange (0.0, 100.0, 1.0);
    ySlider.setRange (0.0, 100.0, 1.0);
    xSlider.addListener (this);
    ySlider.addListener (this);
    name = padName;

    displaySampleRate = 48000.0f;
    for (auto* filter : { &lowPass, &highPass })
    {
        filter->sampleRate = 48000.0f;
        filter->q = 0.5f;
    }
    highPass.type = PassType::highPass;
    lowPass.type = PassType::lowPass;
    lowPass.update();
    highPass.update();
    setCutoff (0.5f);

    powerButton.onClick = [this] { powerClicked(); };
    powerButton.setLabel (name);
    powered = true;
    powerButton.setToggleState (true, juce::dontSendNotification);

    setWantsKeyboardFocus (false);
    setMouseClickGrabsKeyboardFocus (false);
    // Set quietly and drawn at once: an asynchronous notification would reach the parameter
    // attachment a turn later and push these stale values over any host change made meanwhile.
    xSlider.setValue (50.0, juce::dontSendNotification);
    ySlider.setValue (0.0, juce::dontSendNotification);
    // Called directly so the coefficients follow the initial values; the curve stays empty until
    // resized gives it a size.
    sliderValueChanged (&xSlider);
    setBufferedToImage (true);
}

XYFilterComponent::~XYFilterComponent()
{
    xSlider.removeListener (this);
    ySlider.removeListener (this);
}

void XYFilterComponent::powerClicked()
{
    powered = parts.followPower();
    repaint();
}

void XYFilterComponent::setColours (juce::Colour line, juce::Colour accent, juce::Colour handleColour)
{
    lineColour = line;
    accentColour = accent;
    parts.setColours (accent, handleColour);
    repaint();
}

void XYFilterComponent::resized()
{
    padArea = parts.layOut (getLocalBounds(), 0.25f, toggleHeight);
    curveX = 16;
    curveY = 16;
    curveWidth = juce::jmax (padArea.getWidth() - 16, 0);
    curveHeight = juce::jmax (padArea.getHeight() - 16, 0);
    rebuildCurve();
    repaint();
}

void XYFilterComponent::handlePress (const juce::MouseEvent& e)
{
    // The reset to x 50, y 0 is tried before the power check.
    if (XYPadParts::resetOnDoubleClick (e, xSlider, ySlider, { 50.0, 0.0 }))
        return;

    // A pad without area has no position to map.
    if (! powered || padArea.getWidth() <= 0 || padArea.getHeight() <= 0)
        return;

    const auto point = e.getPosition();
    // Positions count from an 8-pixel inset: on a 200-pixel pad, point.x 108 gives x 50. y is
    // inverted, so the top is 100.
    xSlider.setValue ((double) (point.x - 8) / (double) padArea.getWidth() * 100.0, juce::sendNotificationAsync);
    ySlider.setValue ((1.0 - (double) (point.y - 8) / (double) padArea.getHeight()) * 100.0, juce::sendNotificationAsync);
}

void XYFilterComponent::mouseDown (const juce::MouseEvent& e)
{
    handlePress (e);
    repaint();
}

void XYFilterComponent::mouseDrag (const juce::MouseEvent& e)
{
    handlePress (e);
}

void XYFilterComponent::mouseUp (const juce::MouseEvent&)
{
    repaint();
}

void XYFilterComponent::sliderValueChanged (juce::Slider*)
{
    // x becomes a cutoff of 0–1 and y a resonance input of 0–48; the curve is rebuilt after both
    // filters change.
    setCutoff ((float) xSlider.getValue() * 0.01f);
    updateFilterCurves ((float) ySlider.getValue() * 0.48f);
    rebuildCurve();
    repaint();
}

void XYFilterComponent::setCutoff (float c)
{
    // The low-pass runs from 20 Hz at c 0 to 18 kHz at c 0.5 (20 × 900). The high-pass moves only
    // from c 0.5 up, covering 20 Hz to 18 kHz again, and below that it keeps its last frequency; c
    // 0.75 gives 600 Hz.
    lowPass.frequency = 20.0f * std::pow (900.0f, 2.0f * c);
    lowPass.update();
    if (c >= 0.5f)
    {
        highPass.frequency = 20.0f * std::pow (900.0f, 2.0f * (c - 0.5f));
        highPass.update();
    }
}

void XYFilterComponent::updateFilterCurves (float r)
{
    for (auto* filter : { &lowPass, &highPass })
    {
        // r 0 gives q 0.5 and r 48 (y 100) gives 2.66, shared by both filters.
        filter->q = (r / 100.0f) * 4.5f + 0.5f;
        filter->update();
    }
}

float XYFilterComponent::responseAt (float x) const
{
    const auto cw = (double) curveWidth;
    const auto ch = (double) curveHeight;
    // Maps x across the curve width onto 20 Hz–20 kHz logarithmically: x 0 gives 20 Hz and half
    // the width gives about 632 Hz.
    const auto frequency = std::exp ((double) x / cw * std::log (1000.0) + std::log (20.0));

    const auto useHighPass = (double) ((float) xSlider.getValue() * 0.01f) >= (double) 0.51f;
    const auto level = (useHighPass ? highPass : lowPass).levelAt (frequency, (double) displaySampleRate);
    // A level of +24 dB maps to the top, 0 dB to the middle, and -24 dB or lower to ch + 2, below
    // the bottom edge.
    const auto o = juce::jlimit (0.0, 1.0, (level - 24.0) * (-1.0 / 48.0));
    return (float) ((ch + 2.0) * o);
}

void XYFilterComponent::rebuildCurve()
{
    curve.clear();

    // Without width the response has no frequency axis; the curve stays empty.
    if (curveWidth <= 0 || curveHeight <= 0)
        return;

    const auto cw = (float) curveWidth;
    const auto ch = (float) curveHeight;
    const auto v = xSlider.getValue();

    juce::Path shape;

    // Walks count samples in x and returns whether any sample fell inside the area, together with
    // the x of the first one.
    const auto trace = [&] (auto sampleAt, int count, bool forward)
    {
        bool started = false;
        float startX = 0.0f;
        juce::Point<float> last { forward ? 0.0f : cw, ch };
        float lastSlope = 0.0f;

        for (int step = 0; step < count; ++step)
        {
            const auto s = sampleAt (step);
            const auto y = responseAt (s);
            // Samples below the bottom edge are skipped, which trims the stopband off the shape.
            if (y > ch)
                continue;

            if (! started)
            {
                started = true;
                startX = s;
                shape.startNewSubPath (s, ch);
                continue;
            }

            const auto dx = s - last.x;
            const auto slope = dx != 0.0f ? (y - last.y) / dx : 0.0f;
            // A point is kept only when the slope changes by more than 0.005 or more than 10
            // pixels have passed, which thins the 150 samples.
            if (std::abs (slope - lastSlope) > 0.005f || std::abs (dx) > 10.0f)
            {
                shape.lineTo (s, y);
                last = { s, y };
                lastSlope = slope;
            }
        }

        return std::pair<bool, float> { started, startX };
    };

    // Above 51 the high-pass shape is traced left to right and closed down the right edge. At 49
    // or below, the low-pass shape is traced from the right and closed down the left edge. In
    // between, a flat band is filled at the level of x 0.
    if (v > 51.0)
    {
        const auto [started, startX] = trace ([cw] (int i) { return (float) i / 150.0f * cw; }, 150, true);
        if (! started)
            shape.startNewSubPath (cw, ch);
        shape.lineTo (cw, juce::jmin (ch, responseAt (cw - 1.0f)));
        shape.lineTo (cw, ch);
        shape.lineTo (started && startX != 0.0f ? startX : cw, ch);
    }
    else if (v <= 49.0)
    {
        const auto [started, startX] = trace ([cw] (int i) { return (float) (149 - i) / 149.0f * cw; }, 150, false);
        if (! started)
            shape.startNewSubPath (0.0f, ch);
        shape.lineTo (0.0f, responseAt (0.0f));
        shape.lineTo (0.0f, ch);
        shape.lineTo (started ? startX : 0.0f, ch);
    }
    else
    {
        const auto y0 = responseAt (0.0f);
        shape.startNewSubPath (0.0f, y0);
        shape.lineTo (0.0f, ch);
        shape.lineTo (cw, ch);
        shape.lineTo (cw, y0);
        shape.lineTo (0.0f, y0);
    }

    curve = shape.createPathWithRoundedCorners (4.0f);
}

juce::Colour XYFilterComponent::getCentreLineColour() const
{
    const auto c = (double) ((float) xSlider.getValue() * 0.01f);
    return (c >= (double) 0.49f && c <= (double) 0.51f) ? juce::Colour (0xFFFFFFFF) : lineColour;
}

void XYFilterComponent::paint (juce::Graphics& g)
{
    const auto x = xSlider.getValue();
    const auto y = ySlider.getValue();

    g.setColour (getCentreLineColour());
    // The centre line leaves 18 pixels at the top and bottom, so a height of 37 is needed for it
    // to be at least one pixel tall.
    if (getHeight() >= 37)
        g.fillRect ((int) std::floor (0.5 * getWidth()), 18, 1, getHeight() - 36);

    handleX = (int) (x * (double) padArea.getWidth() * (double) 0.01f);
    handleY = (int) ((100.0 - y) * (double) padArea.getHeight() * (double) 0.01f);

    {
        juce::Graphics::ScopedSaveState saved (g);
        // The curve is built in its own coordinates and shifted here by the 16-pixel inset; the
        // saved state restores the origin afterwards.
        g.setOrigin (curveX, curveY);
        g.setColour (accentColour.withAlpha ((juce::uint8) 0x1F));
        g.fillPath (curve);
    }

    handle.setPosition ({ handleX, handleY });
    handle.repaint();
}
