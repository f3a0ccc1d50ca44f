#pragma once

#include "webview/PageRequestRouter.h"

#include <juce_core/juce_core.h>
#include <functional>

class AudioPluginAudioProcessor;

// The eleven handlers of the page's plugin:// requests, and the one way into them: handle()
// routes a URL the page opened and runs exactly one handler, the browser opener, or nothing.
// Message thread only; the handlers only start work, results reach the page as events.
class PageRequestHandlers
{
public:
    struct Page
    {
        std::function<void (const juce::String& fullName, const juce::var& detail)> dispatchEvent;
        std::function<void (const juce::String& themeJson)> setTheme;
    };

    PageRequestHandlers (AudioPluginAudioProcessor& processor, Page page);

    void handle (const juce::String& url);

    // The browse routes never remembered as the page's place.
    static const juce::StringArray& unrememberedRoutes();

private:
    using Handler = std::function<void (const juce::String& remainder)>;

    void handleAuthenticate (const juce::String& remainder);
    void handleLogout (const juce::String& remainder);
    void handleBrowse (const juce::String& remainder);
    void handleTheme (const juce::String& remainder);
    void handleKitDemoPlay (const juce::String& kitId);
    void handleKitDemoStop (const juce::String& kitId);
    void handleKitDownload (const juce::String& kitId);
    void handleKitLoad (const juce::String& kitId);
    void handleKits (const juce::String& remainder);
    void handleMoodDownload (const juce::String& moodId);
    void handleMoodDownloadStop (const juce::String& moodId);

    // False (after one Warning entry) for a non-empty id that could name a path; empty ids go on.
    bool idIsUsable (const juce::String& id, const char* route);

    AudioPluginAudioProcessor& processor;
    Page page;
    std::array<Handler, 11> handlers;

    JUCE_DECLARE_NON_COPYABLE (PageRequestHandlers)
};
