/*
 * Stateless layout helpers for the full-view screens.
 */
#include "ui/editor/ScreenLayout.h"

namespace screenlayout
{
void placeDrawable (juce::Drawable& drawable, juce::Rectangle<int> area)
{
    drawable.setTransformToFit (area.toFloat(), juce::RectanglePlacement::centred);
}

int textButtonWidth (juce::TextButton& button, int innerWidth, int buttonHeight)
{
    const auto font = button.getLookAndFeel().getTextButtonFont (button, buttonHeight);
    const int textWidth = (int) std::ceil (font.getStringWidthFloat (button.getButtonText()));
    // With inner width 400 and text 57.3 wide, ceil gives 58, plus 30 is 88, so the quarter, 100,
    // wins.
    return juce::jmax (innerWidth / 4, textWidth + 30);
}
} // namespace screenlayout
