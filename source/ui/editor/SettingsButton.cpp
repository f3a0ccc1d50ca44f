/*
 * Paints the settings top-bar button with its notification dot. It repaints on events from the
 * version updater and the process-wide content updater, and each paint rereads from both whether
 * the dot is due.
 */
#include "ui/editor/SettingsButton.h"

#include "ui/editor/Resources.h"

SettingsButton::SettingsButton (AudioPluginAudioProcessor& p, VersionUpdater& updater)
    : MenuButton ("Settings"),
      processor (p),
      versionUpdater (updater),
      settingsIcons (loadIcons (resources::Icon::settings, getLookAndFeel()))
{
    juce::ignoreUnused (processor);
    ContentUpdaterSubsystem::addListener (this);
    versionUpdater.addListener (this);
}

SettingsButton::~SettingsButton()
{
    // Both listeners are removed before the button goes, so no notification reaches a destroyed
    // button.
    versionUpdater.removeListener (this);
    ContentUpdaterSubsystem::removeListener (this);
}

void SettingsButton::newVersionAvailable (const VersionUpdater::VersionInfo&) { repaint(); }
void SettingsButton::newContentAvailable (const ContentUpdaterSubsystem::ContentUpdateInfo&) { repaint(); }
void SettingsButton::contentWasUpdated() { repaint(); }

juce::Rectangle<int> SettingsButton::getBadgeBounds() const
{
    if (! versionUpdater.isNewVersionAvailable() && ! ContentUpdaterSubsystem::hasNewContent())
        return {};
    const auto w = getWidth(), h = getHeight();
    // The dot is at most 6 by 6 in the top-right corner, shrunk to fit the button: a 40 by 30
    // button gives (34, 0, 6, 6).
    const auto size = juce::jmin (6, w);
    return { w - size, 0, size, juce::jmin (6, h) };
}

void SettingsButton::paintButton (juce::Graphics& g, bool, bool)
{
    auto& lf = getLookAndFeel();
    const auto state = getState();
    const auto w = (float) getWidth(), h = (float) getHeight();
    const auto badge = getBadgeBounds();

    juce::Path background;
    background.addRoundedRectangle (0.0f, 0.0f, w, h, 6.0f);
    if (! badge.isEmpty())
    {
        // The dot sits in a notch of the fill: a 2-pixel ring around it stays clear.
        g.excludeClipRegion (badge);
        background.addEllipse (badge.toFloat().expanded (2.0f));
        // Even-odd filling turns the overlap of the circle and the rounded rectangle into a hole.
        background.setUsingNonZeroWinding (false);
    }
    g.setColour (backgroundFor (state, lf));
    g.fillPath (background);
    drawIcon (g, settingsIcons.forState (state), iconBox (w, h));
}

void SettingsButton::paintOverChildren (juce::Graphics& g)
{
    const auto badge = getBadgeBounds();
    if (badge.isEmpty())
        return;
    // Drawn after the children and free of paintButton's clip exclusion, so the dot fills the
    // square that was left clear.
    g.setColour (getLookAndFeel().findColour (badgeColourId));
    g.fillEllipse (badge.toFloat());
}
