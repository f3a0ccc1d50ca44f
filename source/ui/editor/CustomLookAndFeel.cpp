/*
 * Sets up the editor's look-and-feel. The constructor fills the colour table from two lists,
 * JUCE's ids and the program's own ids from ColourIds.h, and installs the embedded Inter regular
 * face as the default sans-serif. The static font helpers build fonts from the embedded faces. The
 * drawing overrides read colours back through findColour, so changing a list entry restyles every
 * component that uses that id under this look-and-feel.
 */
#include "ui/editor/CustomLookAndFeel.h"

#include "ui/editor/Resources.h"

namespace
{
// One table row: a colour id and the 32-bit ARGB value that setColour gets for it.
struct ColourEntry
{
    int id;
    juce::uint32 argb;
};

// JUCE's own ids; the rest keep the values of LookAndFeel_V4's dark scheme.
const ColourEntry juceColours[] = {
    { juce::PopupMenu::backgroundColourId, 0xFFE1E4EA },
    { juce::PopupMenu::highlightedBackgroundColourId, 0xFFD5DAE4 },
    // The dark scheme's white menu text would vanish on the light menu background. The program's
    // own menus draw their rows themselves; JUCE's menus (the Standalone window's options, the
    // lists of its audio settings) read these.
    { juce::PopupMenu::textColourId, 0xFF10151E },
    { juce::PopupMenu::headerTextColourId, 0xFF10151E },
    { juce::PopupMenu::highlightedTextColourId, 0xFF10151E },
    { juce::ComboBox::backgroundColourId, 0x26FFFFFF },
    { juce::ComboBox::outlineColourId, 0xFF435261 },
    { juce::ComboBox::arrowColourId, 0xFFFFFFFF },
    { juce::ResizableWindow::backgroundColourId, 0xFF10151E },
    { juce::TooltipWindow::backgroundColourId, 0xFFFFFFFF },
    { juce::TooltipWindow::textColourId, 0xFF142838 },
    { juce::TooltipWindow::outlineColourId, 0xFF000000 },
    { juce::AlertWindow::backgroundColourId, 0xFFFFFFFF },
    { juce::AlertWindow::textColourId, 0xFF142838 },
    { juce::AlertWindow::outlineColourId, 0x00000000 },
    { juce::DrawableButton::textColourId, 0xFF00FFFF },
    { juce::DrawableButton::textColourOnId, 0xFF31C6C6 },
    { juce::DrawableButton::backgroundColourId, 0xFF0C1C2B },
    { juce::DrawableButton::backgroundOnColourId, 0xFFFFFFFF },
    { juce::TextButton::buttonColourId, 0xFF435261 },
    { juce::TextButton::buttonOnColourId, 0xFF6B7983 },
    { juce::TextButton::textColourOffId, 0xFFFFFFFF },
    { juce::TextButton::textColourOnId, 0xFFFFFFFF },
    { juce::HyperlinkButton::textColourId, 0xFF0C4BCE },
    { juce::Label::textColourId, 0xFFFFFFFF },
    { juce::Label::outlineColourId, 0xFF6B7983 },
    { juce::Label::textWhenEditingColourId, 0xFFFFFFFF },
    { juce::Label::outlineWhenEditingColourId, 0xFF6B7983 },
    { juce::Slider::backgroundColourId, 0xFF142838 },
    { juce::Slider::thumbColourId, 0xFF31C6C6 },
    { juce::Slider::rotarySliderFillColourId, 0xFF171F2B },
    { juce::Slider::rotarySliderOutlineColourId, 0xFFFFFFFF },
    { juce::ScrollBar::thumbColourId, 0xFFD3D3D3 },
};

// The program's ids (ColourIds.h).
const ColourEntry programColours[] = {
    { colourids::TopBarButton::backgroundColourId, 0x00000000 },
    { colourids::TopBarButton::backgroundOverColourId, 0x40FFFFFF },
    { colourids::TopBarButton::backgroundDownColourId, 0xFFE1E4EA },
    { colourids::TopBarButton::iconColourId, 0xFFE1E4EA },
    { colourids::TopBarButton::iconOverColourId, 0xFFE1E4EA },
    { colourids::TopBarButton::iconDownColourId, 0xFF10151E },
    { colourids::SettingsButton::badgeColourId, 0xFFE11534 },
    { colourids::DropdownMenuItem::badgeColourId, 0xFFE11534 },
    { colourids::HorizontalSeparator::lineColourId, 0x33171F2B },
    { colourids::CustomLookAndFeel::callOutBoxBackgroundColourId, 0xFFE1E4EA },
    { colourids::BannerComponent::backgroundColourId, 0xFF0C4BCE },
    { colourids::BannerComponent::textColourId, 0xFFFFFFFF },
    { colourids::BannerComponent::closeButtonColourId, 0xFFFFFFFF },
    { colourids::CheckmarkIcon::backgroundColourId, 0x00000000 },
    { colourids::CheckmarkIcon::succeededColourId, 0xFF28A2A2 },
    { colourids::CheckmarkIcon::failedColourId, 0xFFB41029 },
    { colourids::CheckmarkIcon::markColourId, 0xFFFFFFFF },
    { colourids::FileBrowserComponent::backgroundColourId, 0xB2D9D9D9 },
    { colourids::FileBrowserComponent::pathTextColourId, 0xFF435261 },
    { colourids::FileBrowserComponent::browseTextColourId, 0xFF6C7782 },
    { colourids::FileBrowserComponent::browseTextDownColourId, 0xFF171F2B },
    { colourids::KeyPopupMenuEntry::backgroundColourId, 0xFFE1E4EA },
    { colourids::KeyPopupMenuEntry::textColourId, 0xFF10151E },
    { colourids::VideoThumbnailButton::backgroundColourId, 0xFF10151E },
    { colourids::VideoThumbnailButton::playIconColourId, 0xFFE1E4EA },
    { colourids::WebViewComponent::backgroundColourId, 0xFF10151E },
    { colourids::FullScreenPresenter::backdropColourId, 0xFF000000 },
    { colourids::FullScreenPresenter::closeButtonColourId, 0xFFE1E4EA },
};

// Takes the font by value and returns the changed copy, so the caller's font stays as it was.
juce::Font withHeight (juce::Font font, float height)
{
    font.setHeight (height);
    return font;
}

// Styles drawn along the x axis. drawLinearSlider lays out every other style vertically.
bool isHorizontal (juce::Slider::SliderStyle style)
{
    return style == juce::Slider::LinearHorizontal || style == juce::Slider::LinearBar
           || style == juce::Slider::TwoValueHorizontal || style == juce::Slider::ThreeValueHorizontal;
}
} // namespace

CustomLookAndFeel::CustomLookAndFeel()
{
    // JUCE's entries are set first, then the program's. If an id appeared in both lists, the later
    // setColour would replace the earlier value.
    for (const auto& entry : juceColours)
        setColour (entry.id, juce::Colour (entry.argb));
    for (const auto& entry : programColours)
        setColour (entry.id, juce::Colour (entry.argb));

    // Fonts that ask for the default sans-serif face resolve to the embedded regular face.
    setDefaultSansSerifTypeface (resources::interRegular());
}

//==============================================================================
// The fonts are made from the embedded typeface objects themselves, never looked up by name, so
// they draw in Inter whether or not the machine has it installed. juce::Font::setStyleFlags with a
// changed flag set would drop the typeface for a name lookup: underline goes through setUnderline.
juce::Font CustomLookAndFeel::getRegularFont (float height) { return withHeight (juce::Font (resources::interRegular()), height); }
juce::Font CustomLookAndFeel::getMediumFont (float height) { return withHeight (juce::Font (resources::interMedium()), height); }

juce::Font CustomLookAndFeel::getBoldFont (float height)
{
    // The bold face already reports the bold flag, so this keeps the typeface.
    juce::Font font (resources::interBold());
    font.setStyleFlags (juce::Font::bold);
    return withHeight (font, height);
}

juce::Font CustomLookAndFeel::getRegularUnderlinedFont (float height)
{
    auto font = getRegularFont (height);
    font.setUnderline (true);
    return font;
}

juce::Font CustomLookAndFeel::getMediumBoldUnderlinedFont (float height)
{
    // Medium made bold by flags would be a system lookup; the embedded Bold face is the bold.
    auto font = getBoldFont (height);
    font.setUnderline (true);
    return font;
}

//==============================================================================
void CustomLookAndFeel::drawSpinningWaitAnimation (juce::Graphics& g, const juce::Colour& colour, int x, int y, int w, int h)
{
    // The phase comes from the millisecond counter, at one turn per 800 ms: at t = 1200 ms the
    // angle is fmod(1.5 × 2π, 2π) = π. Nothing here schedules a repaint, so the arc moves only
    // when the caller repaints.
    const auto t = (double) juce::Time::getMillisecondCounter();
    // The radius is 40% of the smaller side: a 20 × 30 area gives 8 px, and a stroke of 8 × 0.18 =
    // 1.44 px.
    const auto radius = (float) juce::jmin (w, h) * 0.4f;
    const auto centreX = (float) x + (float) w * 0.5f;
    const auto centreY = (float) y + (float) h * 0.5f;
    const auto angle = (float) std::fmod (t / 800.0 * juce::MathConstants<double>::twoPi, juce::MathConstants<double>::twoPi);

    juce::Path arc;
    // The arc spans a third of a circle, starting at the phase angle.
    arc.addCentredArc (centreX, centreY, radius, radius, 0.0f, angle, angle + juce::MathConstants<float>::twoPi / 3.0f, true);
    g.setColour (colour);
    g.strokePath (arc, juce::PathStrokeType (radius * 0.18f));
}

void CustomLookAndFeel::drawButtonShape (juce::Graphics& g, juce::Button& button, const juce::Colour& backgroundColour,
                                         bool highlighted, bool down, float cornerSize, bool withOutline)
{
    // The half-pixel inset keeps a 1 px outline stroked on the edge inside the component.
    const auto bounds = button.getLocalBounds().toFloat().reduced (0.5f);

    // Saturation is raised when the button or one of its children has keyboard focus and lowered
    // slightly otherwise; a disabled button gets half alpha. Pressed takes precedence over
    // hovered: contrasting() shifts the colour by 0.2 when down and by only 0.05 when highlighted.
    auto base = backgroundColour.withMultipliedSaturation (button.hasKeyboardFocus (true) ? 1.3f : 0.9f)
                    .withMultipliedAlpha (button.isEnabled() ? 1.0f : 0.5f);
    if (down)
        base = base.contrasting (0.2f);
    else if (highlighted)
        base = base.contrasting (0.05f);

    // The border colour is the ComboBox outline id looked up through the button, so buttons and
    // combo boxes share one border colour.
    const auto outline = button.findColour (juce::ComboBox::outlineColourId);
    const bool left = button.isConnectedOnLeft(), right = button.isConnectedOnRight();
    const bool top = button.isConnectedOnTop(), bottom = button.isConnectedOnBottom();

    // A button joined to neighbours gets square corners on the joined sides. A corner stays
    // rounded only when neither side it touches is connected: connected on the left only leaves
    // the top-right and bottom-right corners rounded.
    if (left || right || top || bottom)
    {
        juce::Path path;
        path.addRoundedRectangle (bounds.getX(), bounds.getY(), bounds.getWidth(), bounds.getHeight(),
                                  cornerSize, cornerSize,
                                  ! (left || top), ! (right || top), ! (left || bottom), ! (right || bottom));
        g.setColour (base);
        g.fillPath (path);
        if (withOutline)
        {
            g.setColour (outline);
            g.strokePath (path, juce::PathStrokeType (1.0f));
        }
        return;
    }

    g.setColour (base);
    g.fillRoundedRectangle (bounds, cornerSize);
    if (withOutline)
    {
        g.setColour (outline);
        g.drawRoundedRectangle (bounds, cornerSize, 1.0f);
    }
}

void CustomLookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour& backgroundColour,
                                              bool highlighted, bool down)
{
    // The corner radius is half the inset height, which gives a pill shape: a 30 px high button
    // gets (30 − 1) / 2 = 14.5.
    const auto cornerSize = (button.getLocalBounds().toFloat().reduced (0.5f)).getHeight() / 2.0f;
    drawButtonShape (g, button, backgroundColour, highlighted, down, cornerSize, true);
}

// The button and its height are ignored: every text button uses 15 px regular text.
juce::Font CustomLookAndFeel::getTextButtonFont (juce::TextButton&, int) { return getRegularFont (15.0f); }

void CustomLookAndFeel::drawDrawableButton (juce::Graphics& g, juce::DrawableButton& button, bool, bool)
{
    // No background: the image (drawn by the button) stands on whatever lies behind it.
    if (button.getStyle() != juce::DrawableButton::ImageAboveTextLabel)
        return;

    // The caption is a quarter of the button height, capped at 16 px: 40 px gives 10 and 100 px
    // gives 16. A 1 px button rounds to 0 and draws no caption.
    const int textHeight = juce::jmin (16, juce::roundToInt ((float) button.getHeight() * 0.25f));
    if (textHeight < 1)
        return;

    g.setFont ((float) textHeight);
    g.setColour (button.findColour (button.getToggleState() ? juce::DrawableButton::textColourOnId
                                                            : juce::DrawableButton::textColourId)
                     .withMultipliedAlpha (button.isEnabled() ? 1.0f : 0.4f));
    // The caption sits in a band at the bottom, 1 px above the edge, with 2 px insets on each
    // side, fitted on one line.
    g.drawFittedText (button.getButtonText(), 2, button.getHeight() - textHeight - 1,
                      button.getWidth() - 4, textHeight, juce::Justification::centred, 1);
}

void CustomLookAndFeel::drawImageButton (juce::Graphics& g, juce::Image* image, int imageX, int imageY, int imageW, int imageH,
                                         const juce::Colour& overlayColour, float imageOpacity, juce::ImageButton& button)
{
    // A missing or invalid image draws nothing at all.
    if (image == nullptr || ! image->isValid())
        return;

    if (! button.isEnabled())
        imageOpacity *= 0.3f;

    // Stretch-to-fit maps the whole image onto the given area and ignores its aspect ratio.
    const auto transform = juce::RectanglePlacement (juce::RectanglePlacement::stretchToFit)
                               .getTransformToFit (image->getBounds().toFloat(),
                                                   juce::Rectangle<int> (imageX, imageY, imageW, imageH).toFloat());

    juce::Path clip;
    clip.addRoundedRectangle (0.0f, 0.0f, (float) button.getWidth(), (float) button.getHeight(), 6.0f);
    // Clipping to a 6 px rounded rectangle over the whole button rounds the image's corners.
    g.reduceClipRegion (clip);

    // A fully opaque overlay would hide the image, so the image itself is drawn only otherwise, at
    // the opacity lowered for disabled buttons. The overlay is then painted through the image's
    // alpha channel in its colour, and skipped when fully transparent.
    if (! overlayColour.isOpaque())
    {
        g.setOpacity (imageOpacity);
        g.drawImageTransformed (*image, transform, false);
    }

    if (! overlayColour.isTransparent())
    {
        g.setColour (overlayColour);
        g.drawImageTransformed (*image, transform, true);
    }
}

// Left empty, so text editors under this look-and-feel draw no outline.
void CustomLookAndFeel::drawTextEditorOutline (juce::Graphics&, int, int, juce::TextEditor&) {}

//==============================================================================
void CustomLookAndFeel::drawPopupMenuBackground (juce::Graphics& g, int width, int height)
{
    g.setColour (findColour (juce::PopupMenu::backgroundColourId));
    // The rounded corners show what lies behind them because preparePopupMenuWindow makes the
    // window non-opaque.
    g.fillRoundedRectangle (0.0f, 0.0f, (float) width, (float) height, 2.0f);
}

void CustomLookAndFeel::drawPopupMenuItem (juce::Graphics& g, const juce::Rectangle<int>& area,
                                           bool isSeparator, bool isActive, bool isHighlighted, bool, bool hasSubMenu,
                                           const juce::String& text, const juce::String& shortcutKeyText,
                                           const juce::Drawable*, const juce::Colour* textColour)
{
    // Items are inset 24 px on each side, so neither the highlight nor the separator line reaches
    // the menu edge.
    auto r = area.withTrimmedLeft (24).withTrimmedRight (24);

    if (isSeparator)
    {
        // The separator line sits about half a pixel above the middle: a 9 px item loses 4 rows,
        // and the line is drawn at y 4 in the text colour with its alpha replaced. An item too
        // short for any row left draws nothing.
        r.removeFromTop (juce::roundToInt ((float) r.getHeight() * 0.5f - 0.5f));
        if (r.getHeight() > 0)
        {
            g.setColour (findColour (juce::PopupMenu::textColourId).withAlpha ((juce::uint8) 0x4C));
            g.fillRect (r.removeFromTop (1));
        }
        return;
    }

    // A colour the menu gives for an item replaces the look-and-feel text colour, but only on rows
    // that are not highlighted; a highlighted active row always uses the highlighted text colour.
    const auto baseColour = textColour != nullptr ? *textColour : findColour (juce::PopupMenu::textColourId);

    if (isHighlighted && isActive)
    {
        g.setColour (findColour (juce::PopupMenu::highlightedBackgroundColourId));
        g.fillRoundedRectangle (r.toFloat(), 2.0f);
        g.setColour (findColour (juce::PopupMenu::highlightedTextColourId));
    }
    else
    {
        g.setColour (baseColour.withMultipliedAlpha (isActive ? 1.0f : 0.5f));
    }

    // An extra inset of at most 5 px, smaller on narrow items: a 60 px item gets 60 / 20 = 3 px
    // (integer division).
    r.reduce (juce::jmin (5, area.getWidth() / 20), 0);

    auto font = getPopupMenuFont();
    // The font is shrunk so its height leaves 30% of the row free: a 26 px row caps it at 20 px.
    const auto maxFontHeight = (float) r.getHeight() / 1.3f;
    if (font.getHeight() > maxFontHeight)
        font.setHeight (maxFontHeight);
    g.setFont (font);

    if (hasSubMenu)
    {
        // The arrow size comes from the ascent of the unshrunk menu font, so it does not follow
        // the shrinking above. The arrow takes a strip of that width on the right and is drawn as
        // an open chevron whose width is 0.6 of its height.
        const auto arrowH = 0.6f * getPopupMenuFont().getAscent();
        const auto strip = r.removeFromRight ((int) arrowH);
        const auto x = (float) strip.getX();
        const auto centreY = (float) r.getY() + (float) r.getHeight() * 0.5f;

        juce::Path arrow;
        arrow.startNewSubPath (x, centreY - arrowH * 0.5f);
        arrow.lineTo (x + 0.6f * arrowH, centreY);
        arrow.lineTo (x, centreY + arrowH * 0.5f);
        g.strokePath (arrow, juce::PathStrokeType (2.0f));
    }

    // 5 px margins on both sides. With a submenu the text already ends left of the arrow strip.
    r.removeFromRight (5);
    r.removeFromLeft (5);
    g.drawFittedText (text, r, juce::Justification::centredLeft, 1);

    if (shortcutKeyText.isNotEmpty())
    {
        // The shortcut is drawn right-aligned in the same area, at three quarters of the item's
        // font height and 95% width, so it can overlap long item text.
        auto shortcutFont = font;
        shortcutFont.setHeight (font.getHeight() * 0.75f);
        shortcutFont.setHorizontalScale (0.95f);
        g.setFont (shortcutFont);
        g.drawText (shortcutKeyText, r, juce::Justification::centredRight, true);
    }
}

void CustomLookAndFeel::getIdealPopupMenuItemSize (const juce::String& text, bool isSeparator, int standardMenuItemHeight,
                                                   int& idealWidth, int& idealHeight)
{
    if (isSeparator)
    {
        // Separators report a fixed 50 px width and a tenth of the standard item height, or 10 px
        // when no standard height is given.
        idealWidth = 50;
        idealHeight = standardMenuItemHeight > 0 ? standardMenuItemHeight / 10 : 10;
        return;
    }

    auto font = getPopupMenuFont();
    if (standardMenuItemHeight > 0)
    {
        // The font is capped the same way drawPopupMenuItem caps it, so the width measured here
        // matches the text as drawn.
        const auto maxFontHeight = (float) standardMenuItemHeight / 1.3f;
        if (font.getHeight() > maxFontHeight)
            font.setHeight (maxFontHeight);
        // With a standard height the item is 8 px taller than it; without one the height is 1.3 ×
        // the font height, rounded.
        idealHeight = standardMenuItemHeight + 8;
    }
    else
    {
        idealHeight = juce::roundToInt (font.getHeight() * 1.3f);
    }

    // The width leaves one item height of room on each side of the text: 100 px of text in a 28 px
    // item gives 156.
    idealWidth = (int) std::ceil (font.getStringWidthFloat (text)) + 2 * idealHeight;
}

void CustomLookAndFeel::preparePopupMenuWindow (juce::Component& window)
{
    // Not opaque so the rounded corners show what lies behind; 4 px below JUCE's placement.
    window.setOpaque (false);
    const auto bounds = window.getBounds();
    // Moves the menu window 4 px down from the position it had when this was called.
    window.setBounds (bounds.getX(), bounds.getY() + 4, bounds.getWidth(), bounds.getHeight());
}

// No border: the rounded background and the 24 px item insets provide the spacing.
int CustomLookAndFeel::getPopupMenuBorderSize() { return 0; }

//==============================================================================
void CustomLookAndFeel::drawComboBox (juce::Graphics& g, int width, int height, bool, int, int, int, int, juce::ComboBox& box)
{
    g.setColour (box.findColour (juce::ComboBox::backgroundColourId));
    // The fill is a 12 px rounded rectangle. The outline is inset half a pixel, and jmax keeps its
    // size from going negative on a zero-sized box.
    g.fillRoundedRectangle (0.0f, 0.0f, (float) width, (float) height, 12.0f);

    g.setColour (box.findColour (juce::ComboBox::outlineColourId));
    g.drawRoundedRectangle (0.5f, 0.5f, (float) juce::jmax (width - 1, 0), (float) juce::jmax (height - 1, 0), 12.0f, 0.8f);

    // A 10 × 5 px chevron centred 20 px from the right edge. Its arrow colour gets one of two
    // fixed alphas, the lower one for a disabled box.
    const int middle = height / 2;
    juce::Path arrow;
    arrow.startNewSubPath ((float) (width - 25), (float) (middle - 2));
    arrow.lineTo ((float) (width - 20), (float) (middle + 3));
    arrow.lineTo ((float) (width - 15), (float) (middle - 2));

    g.setColour (box.findColour (juce::ComboBox::arrowColourId).withAlpha ((juce::uint8) (box.isEnabled() ? 0xE6 : 0x33)));
    g.strokePath (arrow, juce::PathStrokeType (1.6f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
}

void CustomLookAndFeel::positionComboBoxText (juce::ComboBox& box, juce::Label& label)
{
    // The text starts 5 px in and stops before the 28 px arrow area: a 120 px box gives a 92 px
    // label.
    label.setBounds (5, 0, box.getWidth() - 28, box.getHeight());
    label.setFont (getComboBoxFont (box));
}

void CustomLookAndFeel::drawLabel (juce::Graphics& g, juce::Label& label)
{
    // The background is filled even while editing, so the editor is drawn on top of it.
    g.fillAll (label.findColour (juce::Label::backgroundColourId));

    // While the label is being edited its text editor shows the text, so drawing it here as well
    // would show it twice.
    if (label.isBeingEdited())
        return;

    const auto font = getLabelFont (label);
    // A disabled label ignores its own text colour and uses one fixed colour.
    g.setColour (label.isEnabled() ? label.findColour (juce::Label::textColourId) : juce::Colour (0xFF6C7782));
    g.setFont (font);
    // The number of lines allowed is how many font heights fit the label, at least 1: a 40 px
    // label with 14 px text may wrap to 2 lines.
    g.drawFittedText (label.getText(), label.getLocalBounds(), label.getJustificationType(),
                      juce::jmax (1, (int) ((float) label.getHeight() / font.getHeight())),
                      label.getMinimumHorizontalScale());
}

//==============================================================================
void CustomLookAndFeel::drawLinearSlider (juce::Graphics& g, int x, int y, int width, int height,
                                          float sliderPos, float minSliderPos, float maxSliderPos,
                                          const juce::Slider::SliderStyle style, juce::Slider& slider)
{
    const bool horizontal = isHorizontal (style);
    const auto fx = (float) x, fy = (float) y, fw = (float) width, fh = (float) height;

    // Bar styles only fill up to the value: horizontally from x to sliderPos, vertically from
    // sliderPos down to the bottom. They draw no track ends and no thumb.
    if (slider.isBar())
    {
        g.setColour (slider.findColour (juce::Slider::trackColourId));
        g.fillRect (horizontal ? juce::Rectangle<float> (fx, fy + 0.5f, sliderPos - fx, fh - 1.0f)
                               : juce::Rectangle<float> (fx + 0.5f, sliderPos, fw - 1.0f, fy + fh - sliderPos));
        return;
    }

    const bool twoValue = style == juce::Slider::TwoValueHorizontal || style == juce::Slider::TwoValueVertical;
    const bool threeValue = style == juce::Slider::ThreeValueHorizontal || style == juce::Slider::ThreeValueVertical;
    // The thumb's drawn diameter equals this radius value, and the end caps are sized from it.
    const auto thumbRadius = (float) getSliderThumbRadius (slider);

    // The track runs through the middle of the area, left to right or bottom to top, so larger
    // values lie further right or higher.
    const juce::Point<float> start = horizontal ? juce::Point<float> (fx, fy + fh * 0.5f) : juce::Point<float> (fx + fw * 0.5f, fy + fh);
    const juce::Point<float> end = horizontal ? juce::Point<float> (fx + fw, fy + fh * 0.5f) : juce::Point<float> (fx + fw * 0.5f, fy);
    const juce::PathStrokeType trackStroke (2.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded);

    juce::Path background;
    background.startNewSubPath (start);
    background.lineTo (end);
    g.setColour (slider.findColour (juce::Slider::backgroundColourId));
    g.strokePath (background, trackStroke);
    // Both track ends get round caps in the background colour, 0.75 × the thumb's drawn size
    // across.
    const auto capSize = 0.75f * thumbRadius;
    g.fillEllipse (juce::Rectangle<float> (capSize, capSize).withCentre (start));
    g.fillEllipse (juce::Rectangle<float> (capSize, capSize).withCentre (end));

    juce::Point<float> minPoint, maxPoint, thumbPoint;
    // Two- and three-value styles take their points from the given min, max and value positions. A
    // single-value slider fills from the track start to its value.
    if (twoValue || threeValue)
    {
        minPoint = horizontal ? juce::Point<float> (minSliderPos, fh * 0.5f) : juce::Point<float> (fw * 0.5f, minSliderPos);
        maxPoint = horizontal ? juce::Point<float> (maxSliderPos, fh * 0.5f) : juce::Point<float> (fw * 0.5f, maxSliderPos);
        thumbPoint = horizontal ? juce::Point<float> (sliderPos, fh * 0.5f) : juce::Point<float> (fw * 0.5f, sliderPos);
    }
    else
    {
        minPoint = start;
        maxPoint = horizontal ? juce::Point<float> (sliderPos, fy + fh * 0.5f) : juce::Point<float> (fx + fw * 0.5f, sliderPos);
        thumbPoint = maxPoint;
    }

    juce::Path valueTrack;
    valueTrack.startNewSubPath (minPoint);
    // A three-value track runs from the min position to the thumb; every other style runs to
    // maxPoint.
    valueTrack.lineTo (threeValue ? thumbPoint : maxPoint);
    g.setColour (slider.findColour (juce::Slider::trackColourId));
    g.strokePath (valueTrack, trackStroke);

    // Two-value sliders draw no thumb here, only the range between min and max.
    if (! twoValue)
    {
        g.setColour (slider.findColour (juce::Slider::thumbColourId));
        g.fillEllipse (juce::Rectangle<float> (thumbRadius, thumbRadius).withCentre (threeValue ? thumbPoint : maxPoint));
    }
}

void CustomLookAndFeel::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height,
                                          float sliderPos, float startAngle, float endAngle, juce::Slider&)
{
    // The knob's size follows the width only.
    const auto radius = 0.375f * (float) width;
    // The knob is centred in the area, so in an area taller than it is wide the knob is centred
    // vertically.
    const juce::Point<float> centre ((float) x + (float) width * 0.5f, (float) y + (float) height * 0.5f);

    juce::Path knob;
    knob.addEllipse (centre.x - radius, centre.y - radius, 2.0f * radius, 2.0f * radius);

    // The shadow is drawn from the knob's path before the fill, so the fill covers its inner part:
    // 8 px radius, offset 4 px down.
    juce::DropShadow (juce::Colours::black.withAlpha ((juce::uint8) 0x33), 8, { 0, 4 }).drawForPath (g, knob);

    g.setColour (findColour (juce::Slider::rotarySliderFillColourId));
    g.fillPath (knob);

    // A white gradient fading to fully transparent, from the top-left to the bottom-right corner
    // of the bounds, lies over the fill.
    g.setGradientFill (juce::ColourGradient (juce::Colours::white.withAlpha ((juce::uint8) 0x14), (float) x, (float) y,
                                             juce::Colours::white.withAlpha ((juce::uint8) 0), (float) (x + width), (float) (y + height),
                                             false));
    g.fillPath (knob);

    // The pointer angle interpolates from start to end by sliderPos. Subtracting π/2 before cos
    // and sin makes angle 0 point straight up, and positive angles turn clockwise on screen.
    const auto angle = startAngle + sliderPos * (endAngle - startAngle);
    const juce::Point<float> direction (std::cos (angle - juce::MathConstants<float>::halfPi),
                                        std::sin (angle - juce::MathConstants<float>::halfPi));
    g.setColour (findColour (juce::Slider::rotarySliderOutlineColourId));
    // The pointer runs from 1 px outside the knob's edge inwards to a third of the radius.
    g.drawLine ({ centre + direction * (radius + 1.0f), centre + direction * (0.33f * radius) }, 2.0f);
}

//==============================================================================
void CustomLookAndFeel::drawTooltip (juce::Graphics& g, const juce::String& text, int width, int height)
{
    g.setColour (findColour (juce::TooltipWindow::outlineColourId));
    // The whole window is first filled with the outline colour, then the arrow and body are
    // painted over it.
    g.fillRect (0, 0, width, height);

    // The arrow is 4 px tall, or the full height for windows under 4 px. It is 10 px wide and
    // centred horizontally: height 30 gives a 26 px body and a triangle from y 26 to 30.
    const int arrowHeight = juce::jmin (4, height);
    const int bodyHeight = height - arrowHeight;
    const int d = (4 - arrowHeight) / 2;
    const int x0 = (width - 10) / 2;

    juce::Path arrow;
    arrow.addTriangle ((float) x0, (float) (bodyHeight - d), (float) (x0 + 10), (float) (bodyHeight - d),
                       (float) (x0 + 5), (float) (bodyHeight - d + 4));
    g.setColour (findColour (juce::TooltipWindow::backgroundColourId));
    g.fillPath (arrow);
    g.fillRoundedRectangle (0.0f, 0.0f, (float) width, (float) bodyHeight, 2.0f);

    // The text is laid out into the body only, above the arrow.
    layoutTooltipText (text, findColour (juce::TooltipWindow::textColourId))
        .draw (g, { 0.0f, 0.0f, (float) width, (float) bodyHeight });
}

juce::TextLayout CustomLookAndFeel::layoutTooltipText (const juce::String& text, juce::Colour colour) const
{
    juce::AttributedString string;
    string.setJustification (juce::Justification::centred);
    // 12 px regular text, centred. Balanced line lengths wrap at 400 px without leaving a long
    // first line over a short last one.
    string.append (text, getRegularFont (12.0f), colour);

    juce::TextLayout layout;
    layout.createLayoutWithBalancedLineLengths (string, 400.0f);
    return layout;
}

//==============================================================================
void CustomLookAndFeel::drawCallOutBoxBackground (juce::CallOutBox& box, juce::Graphics& g, const juce::Path&, juce::Image&)
{
    // The colour is read from this look-and-feel, not from the box, so a colour set on one box
    // does not change it.
    g.setColour (findColour (callOutBoxBackgroundColourId));
    // An opaque box (no compositing manager to blend rounded corners) fills its whole window.
    if (box.isOpaque())
        g.fillAll();
    else
        g.fillRoundedRectangle (box.getLocalBounds().toFloat(), 6.0f);
}

// No border and a 6 px corner size, matching the rounded fill drawn for a box that is not opaque.
int CustomLookAndFeel::getCallOutBoxBorderSize (const juce::CallOutBox&) { return 0; }
float CustomLookAndFeel::getCallOutBoxCornerSize (const juce::CallOutBox&) { return 6.0f; }
