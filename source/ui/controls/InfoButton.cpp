#include "ui/controls/InfoButton.h"

#include "ui/editor/Resources.h"

std::unique_ptr<juce::Drawable> InfoButton::createIcon()
{
    return resources::infoIcon();
}

InfoButton::InfoButton()
    : juce::DrawableButton ("Help", juce::DrawableButton::ImageFitted)
{
    auto normal = createIcon();
    auto normalOn = createIcon();
    if (normal != nullptr && normalOn != nullptr)
        setImages (normal.get(), nullptr, nullptr, nullptr, normalOn.get());

    setMouseCursor (juce::MouseCursor::PointingHandCursor);
    setClickingTogglesState (false);
}

void InfoButton::paintButton (juce::Graphics&, bool, bool)
{
    // The icon is a child drawable; the button itself draws nothing.
}
