/*
 * Declares the filter pad and its display-only biquads. The two sliders and the power toggle are
 * the host-facing parts; the coefficients, curve and dot position are derived from their values.
 */
#pragma once

#include "ui/controls/XYBackground.h"
#include "ui/controls/XYHandleComponent.h"
#include "ui/controls/XYPadParts.h"
#include "ui/controls/XYToggleButton.h"

#include <juce_gui_basics/juce_gui_basics.h>

// The filter's two-axis pad: x sweeps a low-pass (left half) and a high-pass (right half),
// y raises the resonance; it draws the response of its own pair of display filters.
class XYFilterComponent : public juce::Component,
                          public juce::Slider::Listener
{
public:
    enum class PassType
    {
        lowPass,
        highPass
    };

    // Normalised coefficients with a0 taken as 1; the defaults pass the signal through unchanged.
    struct Coefficients
    {
        float b0 = 1.0f, b1 = 0.0f, b2 = 0.0f, a1 = 0.0f, a2 = 0.0f;
    };

    // One biquad section and its design inputs.
    struct DisplayFilter
    {
        // Recomputed from the fields below only when update is called, so call update after
        // changing any of them.
        Coefficients coefficients;
        float sampleRate = 48000.0f;
        float frequency = 1000.0f;
        float q = 0.5f;
        PassType type = PassType::lowPass;

        void update();
        // The magnitude in dB at the given frequency.
        double levelAt (double frequencyHz, double displayRate) const;
    };

    explicit XYFilterComponent (juce::String name);
    ~XYFilterComponent() override;

    juce::Slider& getXSlider() noexcept { return xSlider; }
    juce::Slider& getYSlider() noexcept { return ySlider; }
    XYToggleButton& getPowerButton() noexcept { return powerButton; }

    void setColours (juce::Colour line, juce::Colour accent, juce::Colour handleColour);

    // c runs from 0 at the left edge to 1 at the right; values from 0.5 up also move the
    // high-pass.
    void setCutoff (float c);
    // r is the y value scaled to 0–48, and it sets q on both filters.
    void updateFilterCurves (float r);
    void rebuildCurve();
    // Returns the curve's y, measured from the top of the curve area, for a curve x in pixels.
    float responseAt (float x) const;

    bool isPowered() const noexcept { return powered; }
    const juce::Path& getCurve() const noexcept { return curve; }
    juce::Point<int> getCurveSize() const noexcept { return { curveWidth, curveHeight }; }
    juce::Point<int> getHandlePosition() const noexcept { return { handleX, handleY }; }
    const DisplayFilter& getLowPass() const noexcept { return lowPass; }
    const DisplayFilter& getHighPass() const noexcept { return highPass; }
    const XYHandleComponent& getHandle() const noexcept { return handle; }
    // The colour of the centre line for the current x value.
    juce::Colour getCentreLineColour() const;

    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void paint (juce::Graphics& g) override;
    void resized() override;
    void sliderValueChanged (juce::Slider* slider) override;

    static Coefficients makeBiquadCoefficients (PassType type, float frequency, float q, float sampleRate);

private:
    void handlePress (const juce::MouseEvent& e);
    void powerClicked();

    juce::Slider xSlider, ySlider;
    XYBackground background;
    XYToggleButton powerButton;
    XYHandleComponent handle;
    // Declared after background, powerButton and handle, so those members exist when it takes
    // references to them.
    XYPadParts parts { background, powerButton, handle };
    bool powered = true;
    int handleX = 0, handleY = 0;
    // The curve's offset inside the component; paint shifts the origin by this amount.
    int curveX = 16, curveY = 16;
    // Set by resized and zero before it, which leaves the curve empty.
    int curveWidth = 0, curveHeight = 0;
    juce::Rectangle<int> padArea;
    juce::String name;
    int toggleHeight = 12;
    juce::Path curve;
    juce::Colour accentColour { 0xFFFFFFFF };
    int sampleCount = 150;
    // The rate the response is read at; each filter's own sampleRate feeds only its design.
    float displaySampleRate = 48000.0f;
    DisplayFilter lowPass, highPass;
    juce::Colour lineColour { 0xFFDFE3E8 };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (XYFilterComponent)
};
