#pragma once

#include "online/ContentUpdaterSubsystem.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <optional>

class AudioPluginAudioProcessor;

// The settings row "New set versions are available." with its "Update" link; empty (height 0)
// while the content updater has no update pending.
class ContentDetailsComponent : public juce::Component,
                                private juce::Button::Listener,
                                private ContentUpdaterSubsystem::Listener
{
public:
    explicit ContentDetailsComponent (AudioPluginAudioProcessor& processor);
    ~ContentDetailsComponent() override;

    std::function<void()> onUpdate;

    // Stores the update and asks the parent for a new layout.
    void setContentUpdateInfo (std::optional<ContentUpdaterSubsystem::ContentUpdateInfo> info);
    const std::optional<ContentUpdaterSubsystem::ContentUpdateInfo>& getContentUpdateInfo() const { return contentUpdateInfo; }

    int getPreferredHeight() const { return contentUpdateInfo.has_value() ? 30 : 0; }

    void resized() override;

    juce::Label messageLabel;
    juce::HyperlinkButton updateLink;

private:
    void newContentAvailable (const ContentUpdaterSubsystem::ContentUpdateInfo& info) override;
    void contentWasUpdated() override;
    void buttonClicked (juce::Button* button) override;

    std::optional<ContentUpdaterSubsystem::ContentUpdateInfo> contentUpdateInfo;
    AudioPluginAudioProcessor& processor;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ContentDetailsComponent)
};
