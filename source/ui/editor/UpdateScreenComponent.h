#pragma once

#include "online/VersionUpdater.h"

#include <juce_gui_basics/juce_gui_basics.h>

class Logger;

// Takes over the editor when the running plug-in is older than the service still accepts:
// a picture, a title, a short text, "Update now" and, with release notes, "See what's new".
// Both open their page in the user's browser; URLs other than http(s) open nothing.
class UpdateScreenComponent : public juce::Component,
                              private juce::Button::Listener
{
public:
    // logger: where refused URLs are reported (may be null).
    UpdateScreenComponent (const VersionUpdater::VersionInfo& info, Logger* logger = nullptr);
    ~UpdateScreenComponent() override;

    void resized() override;

    juce::ImageComponent& getPicture() noexcept { return picture; }
    juce::Label& getTitle() noexcept { return title; }
    juce::TextEditor& getMessage() noexcept { return message; }
    juce::TextButton& getUpdateButton() noexcept { return updateButton; }
    juce::HyperlinkButton& getReleaseNotesLink() noexcept { return releaseNotesLink; }
    bool isReleaseNotesLinkShown() const noexcept { return releaseNotesLink.getParentComponent() == this; }

private:
    void buttonClicked (juce::Button* clicked) override;

    juce::ImageComponent picture;
    juce::Label title;
    juce::TextEditor message;
    juce::TextButton updateButton;
    juce::HyperlinkButton releaseNotesLink;
    juce::String updateUrl;
    juce::String releaseNotesUrl;
    Logger* logger;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (UpdateScreenComponent)
};
