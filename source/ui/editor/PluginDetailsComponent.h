#pragma once

#include "online/VersionUpdater.h"

#include <juce_gui_basics/juce_gui_basics.h>

class Logger;

// "Plugin details": the plug-in's version and, once a newer one is known, a link to it.
class PluginDetailsComponent : public juce::Component,
                               private VersionUpdater::Listener
{
public:
    // The logger, when given, records a link that could not be opened.
    explicit PluginDetailsComponent (VersionUpdater& versionUpdater, Logger* logger = nullptr);
    ~PluginDetailsComponent() override;

    void showNewVersionAvailable (const VersionUpdater::VersionInfo& info);

    // 81 once a newer version is known, else 51.
    int getPreferredHeight() const { return updateUrl.isNotEmpty() ? 81 : 51; }
    juce::String getUpdateUrl() const { return updateUrl; }

    void resized() override;

    juce::Label titleLabel;
    juce::Label versionLabel;
    juce::Label newVersionLabel;
    // The page opens through BrowserOpener, never through the button's own URL launch.
    juce::HyperlinkButton updateLink;

private:
    void newVersionAvailable (const VersionUpdater::VersionInfo& info) override;

    VersionUpdater& versionUpdater;
    Logger* logger = nullptr;
    juce::String updateUrl;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PluginDetailsComponent)
};
