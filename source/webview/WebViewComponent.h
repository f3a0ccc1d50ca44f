#pragma once

#include "content/MoodKit.h"
#include "ui/editor/ColourIds.h"
#include "webview/HelperProtocol.h"
#include "webview/HelperRestartRule.h"

#include <juce_gui_basics/juce_gui_basics.h>
#include <juce_gui_extra/juce_gui_extra.h>
#include <algorithm>
#include <memory>
#include <optional>
#include <vector>

class AudioPluginAudioProcessor;
class HelperProcess;
class PageEmbedding;
class PageEventBridge;
class PageRequestHandlers;

// The editor's view of the online library page. The page runs in a helper process of our own
// (WebKitGTK in a GtkPlug) that this component starts from the message loop, feeds with page
// loads and event scripts, and embeds while it is showing. The helper's page loads, failures
// and requests come back here: loads drive the connection state and the page theme, requests
// go to the router. A helper that dies is restarted once; a second death within a minute is
// a failed load.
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

    // unloadPageWhenHidden: whether the page may be dropped while hidden (the main view passes
    // false). helperExecutable: the page helper; by default the sibling of the plug-in's binary.
    WebViewComponent (AudioPluginAudioProcessor& processor, bool unloadPageWhenHidden,
                      const juce::File& helperExecutable = {});
    ~WebViewComponent() override;

    // Opens a page, marked as coming from the plug-in; every caller passes only the URL.
    void goToURL (const juce::String& url,
                  const juce::StringArray* headers = nullptr,
                  const juce::MemoryBlock* postData = nullptr);

    // Page events: the user asked for the downloaded sets; the user logged out.
    void sendDownloaded();
    void sendLogout();

    // Empties this page's cookies and site data (the log-in session), not every browser's. Asked
    // while no helper runs, it is kept and done first by the next helper, before any page loads.
    void clearCookies();

    // Ignores null and a listener already present.
    void addListener (Listener* listener);
    void removeListener (Listener* listener);

    // Posts one call that tells every listener the theme as it is when the call runs.
    void sendMoodKitChanged();

    // The page's colours: empty until the first page load begins.
    std::optional<moodkit::MoodKit> theme;

    void paint (juce::Graphics& g) override;
    void resized() override;
    void visibilityChanged() override;

    // The page's hooks, fed by the helper.
    virtual bool pageAboutToLoad (const juce::String& newURL);
    virtual void pageFinishedLoading (const juce::String& url);
    virtual bool pageLoadHadNetworkError (const juce::String& errorInfo);
    virtual void newWindowAttemptingToLoad (const juce::String& newURL);

    // Evaluates an event script in the page's main frame.
    void dispatchEvent (const juce::String& fullName, const juce::var& detail);
    void dispatchEvent (const juce::String& fullName);

    // The theme request's setter: the page's colours over the defaults.
    void setThemeFromJson (const juce::String& json);

    // The sibling of the plug-in's binary (the .so in a VST3 or LV2 bundle, the Standalone).
    static juce::File defaultHelperExecutable();
    static juce::String helperFileName();

    const std::vector<Request>& getRequests() const noexcept { return requests; }
    int countRequests (Request::Kind kind) const;
    // The URL of the latest goToURL, or empty when none was asked.
    juce::String getLastRequestedURL() const;
    void clearRequests() { requests.clear(); }

    // For tests: the running helper's process id (or -1), whether the page is embedded, the
    // most helper messages that ever waited for the message thread at once.
    int getHelperProcessId() const;
    std::size_t getLargestHelperBacklog() const;

    // At most one page a second opens in the user's browser, however often the page asks.
    static constexpr double browserOpenIntervalMs = 1000.0;
    bool isPageAttached() const noexcept { return embedded != nullptr; }

private:
    class AncestorWatcher;

    void notifyListeners();
    void send (HelperProtocol::Message message);
    void startHelper();
    void helperMessage (const HelperProtocol::Message& message);
    void helperFailed (const juce::String& why);
    void updateAttachment();
    void followPlaceInWindow();
    void detachPage();
    void stopDemoWhenHidden();
    void openInBrowser (const juce::String& url);

    AudioPluginAudioProcessor& processor;
    const bool unloadPageWhenHidden;
    const juce::File helperExecutable;
    juce::Array<Listener*> listeners;
    std::vector<Request> requests;

    std::unique_ptr<PageEventBridge> events;
    std::unique_ptr<PageRequestHandlers> handlers;

    std::unique_ptr<HelperProcess> helper;
    std::unique_ptr<PageEmbedding> embedded;
    std::unique_ptr<AncestorWatcher> watcher;
    std::uint64_t plugId = 0;
    bool startPending = false;
    bool pageShown = false;
    juce::String currentUrl; // the last page sent to the helper, for a restart
    HelperRestartRule restartRule;
    int watchedWindows = 0; // plugs registered with ForeignWindowErrors
    int hidesInFlight = 0;  // "hide"s the helper has not yet finished on the X server
    bool clearDataPending = false; // a log-out's clearing asked while no helper ran
    double lastBrowserOpen = -1.0e9;

    JUCE_DECLARE_WEAK_REFERENCEABLE (WebViewComponent)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WebViewComponent)
};
