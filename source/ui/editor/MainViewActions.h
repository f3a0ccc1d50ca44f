#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// What the top bar, its selectors and its menus ask of the editor's main view. The main view
// implements it; tests hand in a recording stand-in.
class MainViewActions
{
public:
    virtual ~MainViewActions() = default;

    // Tells the library page to list the user's downloaded sets, then shows the page.
    virtual void showDownloadedSets() = 0;

    // Opens the library page at url (with its query) and shows the page.
    virtual void showBrowseAt (const juce::String& url) = 0;

    // Opens the onboarding tour.
    virtual void showOnboarding() = 0;

    // The component the settings dialog is centred on.
    virtual juce::Component& getDialogParent() = 0;
};
