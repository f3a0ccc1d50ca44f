/*
 * Builds the two button kinds that popups use and returns each one as a plain juce::Button owned
 * by the caller, so callers never name the concrete classes.
 */
#include "ui/controls/PopupLinks.h"

#include "ui/editor/SimpleButton.h"
#include "ui/editor/ToggleSwitch.h"

namespace popuplinks
{
std::unique_ptr<juce::Button> makeLink (const juce::String& text, bool leftAligned)
{
    auto link = std::make_unique<SimpleButton>();
    link->setButtonText (text);
    link->setLeftAligned (leftAligned);
    return link;
}

std::unique_ptr<juce::Button> makeSwitch (const juce::String& leftText, const juce::String& rightText)
{
    return std::make_unique<ToggleSwitch> (leftText, rightText);
}
} // namespace popuplinks
