/*
 * Builds the settings row that announces a pending content update: a label and an "Update" link
 * placed left to right. The component reads the current update from ContentUpdaterSubsystem when
 * it is built, then follows the subsystem's listener calls. Each change stores the info and calls
 * the parent's resized(), so the parent can read getPreferredHeight() again (30 with an update, 0
 * without). A click on the link calls onUpdate when it is set.
 */
#include "ui/editor/ContentDetailsComponent.h"

#include "ui/editor/CustomLookAndFeel.h"

#include <cmath>

namespace
{
constexpr int rowHeight = 30;
constexpr int linkPadding = 10;
const juce::Colour linkColour { 0xFF0C4BCE };

// The width a label needs for its whole text in one line.
int labelTextWidth (const juce::Label& label)
{
    const auto border = label.getBorderSize();
    // Adding 0.5 before rounding pushes the text width up, so the label never comes out narrower
    // than its glyphs: 212.3 px becomes 213.
    return border.getLeft() + juce::roundToInt (label.getFont().getStringWidthFloat (label.getText()) + 0.5f) + border.getRight();
}
} // namespace

ContentDetailsComponent::ContentDetailsComponent (AudioPluginAudioProcessor& owner)
    : processor (owner)
{
    messageLabel.setFont (CustomLookAndFeel::getRegularFont (14.0f));
    // A scale of 1.0 forbids squeezing, so in a row too narrow for it the text is cut rather than
    // narrowed.
    messageLabel.setMinimumHorizontalScale (1.0f);
    messageLabel.setText ("New set versions are available.", juce::dontSendNotification);

    updateLink.setButtonText ("Update");
    updateLink.setColour (juce::HyperlinkButton::textColourId, linkColour);
    updateLink.setFont (CustomLookAndFeel::getRegularFont (14.0f), false, juce::Justification::left);

    // Picks up an update that was already known at construction, because listening to the
    // subsystem starts only further down.
    if (ContentUpdaterSubsystem::hasNewContent())
        setContentUpdateInfo (ContentUpdaterSubsystem::getContentUpdateInfo());

    addAndMakeVisible (messageLabel);
    addAndMakeVisible (updateLink);
    updateLink.addListener (this);
    ContentUpdaterSubsystem::addListener (this);
}

ContentDetailsComponent::~ContentDetailsComponent()
{
    updateLink.removeListener (this);
    ContentUpdaterSubsystem::removeListener (this);
}

void ContentDetailsComponent::setContentUpdateInfo (std::optional<ContentUpdaterSubsystem::ContentUpdateInfo> info)
{
    contentUpdateInfo = std::move (info);
    // During construction there is no parent yet, so no relayout is asked for then.
    if (auto* parent = getParentComponent())
        parent->resized();
}

void ContentDetailsComponent::newContentAvailable (const ContentUpdaterSubsystem::ContentUpdateInfo& info)
{
    setContentUpdateInfo (info);
}

void ContentDetailsComponent::contentWasUpdated()
{
    setContentUpdateInfo (std::nullopt);
}

void ContentDetailsComponent::buttonClicked (juce::Button* button)
{
    if (button == &updateLink && onUpdate)
        onUpdate();
}

void ContentDetailsComponent::resized()
{
    // The row is at most 30 px tall. In a taller component both widgets sit at the top, and at
    // height 0 both get zero height.
    auto row = getLocalBounds().removeFromTop (std::min (getHeight(), rowHeight));
    messageLabel.setBounds (row.removeFromLeft (std::min (row.getWidth(), labelTextWidth (messageLabel))));
    // The link width is its text width in the same 14 px font, rounded up, plus 10 px of padding.
    // Both widths are capped by the space left in the row, so in a narrow row the link is squeezed
    // first.
    const auto linkWidth = (int) std::ceil (CustomLookAndFeel::getRegularFont (14.0f).getStringWidthFloat (updateLink.getButtonText())) + linkPadding;
    updateLink.setBounds (row.removeFromLeft (std::min (row.getWidth(), linkWidth)));
}
