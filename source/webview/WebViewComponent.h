#pragma once

#include "content/MoodKit.h"
#include "ui/editor/ColourIds.h"

#include <juce_gui_basics/juce_gui_basics.h>
#include <algorithm>
#include <optional>
#include <vector>

class AudioPluginAudioProcessor;

// The editor's place for the online library page. The main view builds it once, opens the
// remembered page in it and shows or hides it as the user switches between browsing and playing.
// Until the page itself is embedded it paints its background only, opens nothing and records
// what it was asked, so the editor's wiring can be exercised without a browser.
class WebViewComponent : public juce::Component
{
public:
    enum ColourIds
    {
        backgroundColourId = colourids::WebViewComponent::backgroundColourId,
    };

    // Told whenever the page theme changes (reset at each page load, set by the page).
    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void moodKitChanged (const std::optional<moodkit::MoodKit>& theme) = 0;
    };

    // What the component was asked to do, in call order.
    struct Request
    {
        enum class Kind
        {
            goToURL,
            sendDownloaded,
            sendLogout,
            clearCookies,
        };

        Kind kind;
        juce::String url; // goToURL only: the text as the caller gave it
    };

    // unloadPageWhenHidden: whether the page may be dropped while hidden (the main view passes false).
    WebViewComponent (AudioPluginAudioProcessor& processor, bool unloadPageWhenHidden);
    ~WebViewComponent() override;

    // Opens a page; every caller passes only the URL.
    void goToURL (const juce::String& url,
                  const juce::StringArray* headers = nullptr,
                  const juce::MemoryBlock* postData = nullptr);

    // Page events: the user asked for the downloaded sets; the user logged out.
    void sendDownloaded();
    void sendLogout();

    // Clears this page's cookies (the log-in session), not every browser's.
    void clearCookies();

    // Ignores null and a listener already present.
    void addListener (Listener* listener);
    void removeListener (Listener* listener);

    // Posts one call that tells every listener the theme as it is when the call runs.
    void sendMoodKitChanged();

    // The page's colours: empty until the first page load begins.
    std::optional<moodkit::MoodKit> theme;

    void paint (juce::Graphics& g) override;

    const std::vector<Request>& getRequests() const noexcept { return requests; }
    int countRequests (Request::Kind kind) const;
    // The URL of the latest goToURL, or empty when none was asked.
    juce::String getLastRequestedURL() const;
    void clearRequests() { requests.clear(); }

private:
    void notifyListeners();

    AudioPluginAudioProcessor& processor;
    const bool unloadPageWhenHidden;
    juce::Array<Listener*> listeners;
    std::vector<Request> requests;

    JUCE_DECLARE_WEAK_REFERENCEABLE (WebViewComponent)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WebViewComponent)
};
