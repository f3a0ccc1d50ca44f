/*
 * The two sliders and the power toggle are the pad's host-facing parts. Everything else is view
 * state derived from them in paint, resized and the press handlers.
 */
#pragma once

#include "ui/controls/XYBackground.h"
#include "ui/controls/XYHandleComponent.h"
#include "ui/controls/XYPadParts.h"
#include "ui/controls/XYToggleButton.h"

#include <juce_gui_basics/juce_gui_basics.h>

// A two-axis effect pad ("LoFi", "Delay" or "Reverb"). It holds two hidden sliders and a
// power toggle that the effects section attaches to the host parameters; presses move the
// sliders, and the pad draws the effect and a dot from their values.
class XYComponent : public juce::Component,
                    public juce::Slider::Listener,
                    public juce::Timer,
                    public juce::ChangeBroadcaster
{
public:
    // Chosen from the pad's name in the constructor and stored in an int field.
    enum Type
    {
        lofiType = 0,
        delayType = 1,
        reverbType = 2,
    };

    explicit XYComponent (juce::String name);
    ~XYComponent() override;

    juce::Slider& getXSlider() noexcept { return xSlider; }
    juce::Slider& getYSlider() noexcept { return ySlider; }
    XYToggleButton& getPowerButton() noexcept { return powerButton; }

    // Line, accent (background and toggle) and handle colours.
    void setColours (juce::Colour line, juce::Colour accent, juce::Colour handleColour);

    // Takes a point in the pad's coordinates and sets the sliders with asynchronous notification;
    // it does nothing while the pad area is empty.
    void setValuesFromPosition (juce::Point<int> point);

    int getType() const noexcept { return type; }
    bool isPowered() const noexcept { return powered; }
    float getPhase() const noexcept { return phase; }
    float getSyncStart() const noexcept { return syncStart; }
    float getSyncStep() const noexcept { return syncStep; }
    juce::Rectangle<int> getPadArea() const noexcept { return padArea; }
    juce::Point<int> getHandlePosition() const noexcept { return { handleX, handleY }; }
    const XYHandleComponent& getHandle() const noexcept { return handle; }
    const XYBackground& getBackground() const noexcept { return background; }
    juce::Colour getLineColour() const noexcept { return lineColour; }

    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void paint (juce::Graphics& g) override;
    void resized() override;
    void sliderValueChanged (juce::Slider* slider) override;
    void timerCallback() override;

private:
    void handlePress (const juce::MouseEvent& e);
    void powerClicked();
    void paintReverb (juce::Graphics& g, double x, double y);
    void paintLofi (juce::Graphics& g, double x, double y);
    void paintDelay (juce::Graphics& g, double x);

    juce::Slider xSlider, ySlider;
    XYToggleButton powerButton;
    XYBackground background;
    int handleX = 0, handleY = 0;
    XYHandleComponent handle;
    // Declared after background, powerButton and handle, so those members already exist when it is
    // built with references to them.
    XYPadParts parts { background, powerButton, handle };
    bool powered = true;
    // Set by resized; presses and drawing are measured against it, counting from an 8-pixel inset.
    juce::Rectangle<int> padArea;
    juce::String name;
    int toggleHeight = 12;
    int type = lofiType;
    float phase = 0.0f;
    juce::Path upperWave, centreLine, lowerWave;
    // Written by paintDelay and read by setValuesFromPosition; both are zero until the first Delay
    // paint.
    float syncStart = 0.0f, syncStep = 0.0f;
    // The double-click reset values for each type, as (x, y).
    juce::Point<float> lofiDefaults { 0.0f, 0.0f }, reverbDefaults { 50.0f, 0.0f }, delayDefaults { 50.0f, 0.0f };
    juce::Colour lineColour { 0xFFDFE3E8 };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (XYComponent)
};
