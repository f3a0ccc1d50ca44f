/*
 * Implements the banner strip. Each section is a Label owned by the banner and sized to its text,
 * and all sections are laid out in one centred FlexBox row between a left inset and the close
 * button on the right. The banner paints the close cross itself over the button's bounds, dimmed
 * unless the mouse is over it. Clicking the cross calls hide, which, like show, makes the parent
 * lay out again. dismiss only hides.
 */
#include "ui/editor/BannerComponent.h"

namespace
{
constexpr int sideInset = 19;
constexpr int closeSize = 10;
constexpr int sectionsInset = 10;
} // namespace

void BannerComponent::Section::mouseUp (const juce::MouseEvent& event)
{
    juce::Label::mouseUp (event);

    // Plain-text sections and clicks that ended a drag do nothing.
    if (! onClick || event.mouseWasDraggedSinceMouseDown())
        return;

    // The action may open a blocking dialog, during which the banner can be refilled and this
    // section deleted: run it past the click, and only while the section still exists.
    juce::MessageManager::callAsync ([weakThis = juce::WeakReference<Section> (this)]
    {
        if (weakThis == nullptr || ! weakThis->onClick)
            return;
        auto action = weakThis->onClick; // a copy: the section may go while it runs
        action();
    });
}

BannerComponent::BannerComponent()
{
    closeButton.setMouseCursor (juce::MouseCursor::PointingHandCursor);
    closeButton.addListener (this);
    closeButton.onStateChange = [this] { repaint(); }; // the cross is drawn by the banner
    addAndMakeVisible (closeButton);
}

BannerComponent::~BannerComponent()
{
    closeButton.removeListener (this);
    clearSections();
}

void BannerComponent::addSection (const juce::String& text, const juce::Font& font, std::function<void()> onClick)
{
    auto* section = new Section();
    section->setBorderSize ({ 0, 0, 0, 0 });
    // The text colour is read from the banner when the section is added, so changing the banner's
    // colour later does not reach existing sections.
    section->setColour (juce::Label::textColourId, findColour (textColourId));
    section->setFont (font);
    section->setJustificationType (juce::Justification::centred);
    section->setText (text, juce::dontSendNotification);
    if (onClick)
    {
        section->onClick = std::move (onClick);
        section->setMouseCursor (juce::MouseCursor::PointingHandCursor);
    }

    sections.add (section);
    // Width and height are rounded up from the font metrics. For example, a text width of 57.3
    // gives roundToInt(57.8) = 58.
    section->naturalSize = { juce::roundToInt (font.getStringWidthFloat (text) + 0.5f), juce::roundToInt (font.getHeight() + 0.5f) };
    section->setSize (section->naturalSize.getWidth(), section->naturalSize.getHeight());
    addAndMakeVisible (section);
}

void BannerComponent::clearSections()
{
    // Because the array owns its sections, removing each one from the back also deletes it.
    for (int i = sections.size(); --i >= 0;)
        sections.remove (i);
}

void BannerComponent::show()
{
    // Lays out before becoming visible, then makes the parent lay out again to make room for the
    // strip.
    resized();
    setVisible (true);
    if (auto* parent = getParentComponent())
        parent->resized();
}

void BannerComponent::hide()
{
    setVisible (false);
    if (auto* parent = getParentComponent())
        parent->resized();
}

void BannerComponent::dismiss()
{
    setVisible (false);
}

void BannerComponent::buttonClicked (juce::Button* button)
{
    if (button == &closeButton)
        hide();
}

void BannerComponent::paint (juce::Graphics& g)
{
    g.fillAll (findColour (backgroundColourId));

    auto cross = findColour (closeButtonColourId);
    // The close button's onStateChange repaints the banner, so the cross's alpha follows the mouse
    // as it enters and leaves.
    if (! closeButton.isOver())
        cross = cross.withAlpha ((juce::uint8) 0x80);
    const auto b = closeButton.getBounds().toFloat();
    g.setColour (cross);
    g.drawLine ({ b.getTopLeft(), b.getBottomRight() }, 1.5f);
    g.drawLine ({ b.getBottomLeft(), b.getTopRight() }, 1.5f);
}

void BannerComponent::resized()
{
    // For example, at width 400 the area is x 19 to 381, the close button takes x 371 to 381, and
    // the sections get x 29 to 371, which is 342 px.
    auto area = getLocalBounds().reduced (sideInset, 0);
    const auto closeArea = area.removeFromRight (closeSize);
    closeButton.setBounds (closeArea.getX(), (getHeight() - closeSize) / 2, closeSize, closeSize);
    area.removeFromLeft (sectionsInset);

    juce::FlexBox box;
    box.flexDirection = juce::FlexBox::Direction::row;
    box.flexWrap = juce::FlexBox::Wrap::noWrap;
    box.justifyContent = juce::FlexBox::JustifyContent::center;
    box.alignItems = juce::FlexBox::AlignItems::center;
    box.alignContent = juce::FlexBox::AlignContent::center;
    for (auto* section : sections)
        box.items.add (juce::FlexItem (*section).withWidth ((float) section->naturalSize.getWidth())
                                                .withHeight ((float) section->naturalSize.getHeight()));
    box.performLayout (area);
}

void BannerComponent::visibilityChanged()
{
    // Lays out only when the banner is actually on screen, which also requires every parent to be
    // visible.
    if (isShowing())
        resized();
}
