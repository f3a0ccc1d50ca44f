#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <utility>

// A button that opens a popup box. A press on the button while its box is open goes to the box,
// which closes on it; the box can be gone before that press ends, and the press's drags and
// release then reach the button. They are not a press of the button: counted as one, the
// release would open the box again at once. Only a press that began on the button counts.
template <typename ButtonType>
class PressGuardedButton : public ButtonType
{
public:
    using ButtonType::ButtonType;

    // A press that a modal box took never reaches mouseDown; its later events do once the box is gone.
    void mouseDown (const juce::MouseEvent& e) override
    {
        pressedHere = true;
        ButtonType::mouseDown (e);
    }

    void mouseDrag (const juce::MouseEvent& e) override
    {
        if (pressedHere)
            ButtonType::mouseDrag (e);
    }

    void mouseUp (const juce::MouseEvent& e) override
    {
        if (std::exchange (pressedHere, false))
            ButtonType::mouseUp (e);
        else
            this->setState (this->isMouseOver (true) ? juce::Button::buttonOver : juce::Button::buttonNormal);
    }

private:
    bool pressedHere = false;
};
