#include "ui/controls/InfoButton.h"

std::unique_ptr<juce::Drawable> InfoButton::createIcon()
{
    return {};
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

void InfoButton::paint (juce::Graphics&)
{
    // The icon is a child drawable; the button itself draws nothing.
}
