/*
 * Shows the title, the built-in version and, once the updater knows of a newer one, a notice with
 * an "Update" link that opens the reported url in the browser. The component listens to the
 * updater from construction to destruction, and it picks up version info that is already known
 * instead of waiting for a notification. resized stacks the rows from the top, each clamped to the
 * height left, and lays out the notice row only once a url is set.
 */
#include "ui/editor/PluginDetailsComponent.h"

#include "ui/editor/BrowserOpener.h"
#include "ui/editor/CustomLookAndFeel.h"

#include <cmath>

namespace
{
constexpr float titleFontHeight = 20.0f;
constexpr float textFontHeight = 14.0f;
constexpr int versionGap = 15;
constexpr int newVersionRowHeight = 30;
constexpr int linkPadding = 10;
const juce::Colour linkColour { 0xFF0C4BCE };

int labelTextWidth (const juce::Label& label)
{
    const auto border = label.getBorderSize();
    // The +0.5 keeps a fractional text width from rounding down (123.2 gives 124), and the label's
    // left and right borders are added on top.
    return border.getLeft() + juce::roundToInt (label.getFont().getStringWidthFloat (label.getText()) + 0.5f) + border.getRight();
}
} // namespace

PluginDetailsComponent::PluginDetailsComponent (VersionUpdater& updater, Logger* log)
    : versionUpdater (updater), logger (log)
{
    titleLabel.setFont (CustomLookAndFeel::getBoldFont (titleFontHeight));
    // A scale of 1.0 means the text is never squeezed horizontally to fit.
    titleLabel.setMinimumHorizontalScale (1.0f);
    titleLabel.setText ("Plugin details", juce::dontSendNotification);

    versionLabel.setFont (CustomLookAndFeel::getRegularFont (textFontHeight));
    versionLabel.setMinimumHorizontalScale (1.0f);
    versionLabel.setText ("Current version: " + VersionUpdater::builtInVersion, juce::dontSendNotification);

    newVersionLabel.setFont (CustomLookAndFeel::getRegularFont (textFontHeight));
    newVersionLabel.setMinimumHorizontalScale (1.0f);

    updateLink.setButtonText ("Update");
    updateLink.setColour (juce::HyperlinkButton::textColourId, linkColour);
    updateLink.setFont (CustomLookAndFeel::getRegularFont (textFontHeight), false, juce::Justification::left);
    updateLink.onClick = [this] { BrowserOpener::open (updateUrl, logger, this); };

    if (auto known = versionUpdater.getVersionInfo())
        showNewVersionAvailable (*known);

    addAndMakeVisible (titleLabel);
    addAndMakeVisible (versionLabel);
    addAndMakeVisible (newVersionLabel);
    addAndMakeVisible (updateLink);
    versionUpdater.addListener (this);
}

PluginDetailsComponent::~PluginDetailsComponent()
{
    versionUpdater.removeListener (this);
}

void PluginDetailsComponent::newVersionAvailable (const VersionUpdater::VersionInfo& info)
{
    showNewVersionAvailable (info);
}

void PluginDetailsComponent::showNewVersionAvailable (const VersionUpdater::VersionInfo& info)
{
    newVersionLabel.setText ("A new version of Tessivane is available.", juce::dontSendNotification);
    updateUrl = info.url;
    updateLink.setVisible (true);
    // Needed because resized skips the notice row while updateUrl is empty, so the label and link
    // had no bounds until now.
    resized();
}

void PluginDetailsComponent::resized()
{
    auto area = getLocalBounds();

    titleLabel.setBounds (area.removeFromTop (std::min (area.getHeight(), (int) titleFontHeight)));
    area.removeFromTop (std::min (area.getHeight(), versionGap));
    versionLabel.setBounds (area.removeFromTop (std::min (area.getHeight(), (int) textFontHeight)));

    if (updateUrl.isEmpty())
        return;

    auto row = area.removeFromTop (std::min (area.getHeight(), newVersionRowHeight));
    // The label is only as wide as its text, so the link follows right after it on the same row.
    newVersionLabel.setBounds (row.removeFromLeft (std::min (row.getWidth(), labelTextWidth (newVersionLabel))));
    if (updateLink.isVisible())
    {
        // The link is sized to its text rounded up, plus linkPadding; clicking it uses the
        // updateUrl stored by showNewVersionAvailable.
        const auto linkWidth = (int) std::ceil (CustomLookAndFeel::getRegularFont (textFontHeight).getStringWidthFloat ("Update")) + linkPadding;
        updateLink.setBounds (row.removeFromLeft (std::min (row.getWidth(), linkWidth)));
    }
}
