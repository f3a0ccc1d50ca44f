#include "ui/controls/PopupLinks.h"

namespace popuplinks
{
std::unique_ptr<juce::Button> makeLink (const juce::String& text, bool leftAligned)
{
    juce::ignoreUnused (leftAligned);
    auto link = std::make_unique<juce::TextButton> (text);
    link->setMouseCursor (juce::MouseCursor::PointingHandCursor);
    return link;
}

std::unique_ptr<juce::Button> makeSwitch (const juce::String& leftText, const juce::String& rightText)
{
    auto toggle = std::make_unique<juce::TextButton> (leftText + " / " + rightText);
    toggle->setClickingTogglesState (true);
    return toggle;
}
} // namespace popuplinks
