/*
 * Builds the help icon button from the embedded icon and recolours it by swapping the icon's white
 * for the wanted colour.
 */
#include "ui/controls/InfoButton.h"

#include "ui/editor/Resources.h"

std::unique_ptr<juce::Drawable> InfoButton::createIcon()
{
    return resources::infoIcon();
}

InfoButton::InfoButton()
    : juce::DrawableButton ("Help", juce::DrawableButton::ImageFitted)
{
    setIconColour (juce::Colours::white);
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
    setClickingTogglesState (false);
}

void InfoButton::setIconColour (juce::Colour colour)
{
    // Two fresh drawables, one for the normal image and one for the toggled-on image; if either
    // cannot be read, the images set before stay.
    auto normal = createIcon();
    auto normalOn = createIcon();
    if (normal == nullptr || normalOn == nullptr)
        return;
    normal->replaceColour (juce::Colours::white, colour);
    normalOn->replaceColour (juce::Colours::white, colour);
    setImages (normal.get(), nullptr, nullptr, nullptr, normalOn.get());
}

void InfoButton::paintButton (juce::Graphics&, bool, bool)
{
    // The icon is a child drawable; the button itself draws nothing.
}
