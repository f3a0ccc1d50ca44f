#include "webview/WebViewComponent.h"

#include "foundation/ServiceEnvironment.h"
#include "foundation/SharedConstants.h"
#include "online/InternetCheckSubsystem.h"
#include "processor/AudioPluginAudioProcessor.h"
#include "webview/EmbeddedWindow.h"
#include "webview/ForeignWindowErrors.h"
#include "webview/HelperProcess.h"
#include "webview/PageEmbedding.h"
#include "webview/PageEventBridge.h"
#include "webview/PageAccessRule.h"
#include "webview/PageEvents.h"
#include "webview/PageRequestHandlers.h"
#include "webview/PageTheme.h"
#include "webview/PageUrl.h"
#include "ui/editor/BrowserOpener.h"

namespace
{
const juce::Colour defaultBackground { 0xFF10151E };

const juce::String& named (const char* name)
{
    static std::map<std::string, juce::String> names;
    auto found = names.find (name);
    if (found == names.end())
        found = names.emplace (name, PageEvents::fullName (name)).first;
    return found->second;
}

HelperProtocol::Message command (const char* type)
{
    HelperProtocol::Message message;
    message.type = type;
    return message;
}
} // namespace

// Follows the component's and every ancestor's visibility: the page is embedded only while it
// can be seen (an embedded X window never hides by itself).
class WebViewComponent::AncestorWatcher : public juce::ComponentMovementWatcher
{
public:
    explicit AncestorWatcher (WebViewComponent& o) : juce::ComponentMovementWatcher (&o), owner (o) {}

    using juce::ComponentMovementWatcher::componentMovedOrResized;
    using juce::ComponentMovementWatcher::componentVisibilityChanged;

    void componentMovedOrResized (bool wasMoved, bool) override
    {
        if (wasMoved)
            owner.followPlaceInWindow();
    }
    void componentPeerChanged() override { owner.updateAttachment(); }
    void componentVisibilityChanged() override
    {
        owner.updateAttachment();
        owner.stopDemoWhenHidden();
    }

private:
    WebViewComponent& owner;
};

WebViewComponent::WebViewComponent (AudioPluginAudioProcessor& processorToUse, bool unloadWhenHidden,
                                    const juce::File& helperFile)
    : processor (processorToUse),
      unloadPageWhenHidden (unloadWhenHidden),
      helperExecutable (helperFile == juce::File() ? defaultHelperExecutable() : helperFile)
{
    juce::ignoreUnused (unloadPageWhenHidden); // the helper keeps its page while hidden
    setOpaque (true);

    events = std::make_unique<PageEventBridge> (processor, [this] (const juce::String& script)
                                                {
                                                    auto message = command ("script");
                                                    message.text = script.toStdString();
                                                    send (std::move (message));
                                                });

    PageRequestHandlers::Page page;
    page.dispatchEvent = [this] (const juce::String& name, const juce::var& detail) { dispatchEvent (name, detail); };
    page.setTheme = [this] (const juce::String& json) { setThemeFromJson (json); };
    handlers = std::make_unique<PageRequestHandlers> (processor, std::move (page));

    watcher = std::make_unique<AncestorWatcher> (*this);
}

WebViewComponent::~WebViewComponent()
{
    auto& transport = processor.getTransport();
    if (transport.hasSource())
        transport.stop();

    watcher.reset();
    events.reset(); // leaves the demo, download and Logger lists
    handlers.reset();
    detachPage();
    helper.reset(); // its input closes: the helper quits, and is reaped in the background

    for (; watchedWindows > 0; --watchedWindows)
        ForeignWindowErrors::release();
}

juce::String WebViewComponent::helperFileName()
{
    return "TessivaneWebHelper";
}

juce::File WebViewComponent::defaultHelperExecutable()
{
    return juce::File::getSpecialLocation (juce::File::currentExecutableFile).getSiblingFile (helperFileName());
}

int WebViewComponent::getHelperProcessId() const
{
    return helper != nullptr ? helper->getProcessId() : -1;
}

std::size_t WebViewComponent::getLargestHelperBacklog() const
{
    return helper != nullptr ? helper->getLargestBacklog() : 0;
}

//==============================================================================
void WebViewComponent::goToURL (const juce::String& url, const juce::StringArray*, const juce::MemoryBlock*)
{
    requests.push_back ({ Request::Kind::goToURL, url });

    currentUrl = PageUrl::withExecutionContext (url);
    auto message = command ("load");
    message.url = currentUrl.toStdString();

    if (helper == nullptr && ! startPending)
    {
        // A page asked for afresh (the offline screen's Reload) may restart a failed helper again.
        restartRule.reset();
        startPending = true;
        juce::MessageManager::callAsync ([weakThis = juce::WeakReference<WebViewComponent> (this)]
                                         {
                                             if (auto* self = weakThis.get())
                                                 self->startHelper();
                                         });
        return; // the helper is started with the current URL
    }

    send (std::move (message));
}

void WebViewComponent::sendDownloaded()
{
    requests.push_back ({ Request::Kind::sendDownloaded, {} });
    dispatchEvent (named ("downloaded"));
}

void WebViewComponent::sendLogout()
{
    requests.push_back ({ Request::Kind::sendLogout, {} });
    dispatchEvent (named ("logout"));
}

void WebViewComponent::clearCookies()
{
    requests.push_back ({ Request::Kind::clearCookies, {} });
    if (helper != nullptr)
        helper->send (command ("clear-data"));
    else
        clearDataPending = true; // or the next helper would still find the session
}

void WebViewComponent::dispatchEvent (const juce::String& fullName, const juce::var& detail)
{
    events->dispatchEvent (fullName, detail);
}

void WebViewComponent::dispatchEvent (const juce::String& fullName)
{
    events->dispatchEvent (fullName);
}

void WebViewComponent::send (HelperProtocol::Message message)
{
    // Before the helper runs, or while it restarts, there is no page to receive anything.
    if (helper != nullptr)
        helper->send (message);
}

//==============================================================================
void WebViewComponent::startHelper()
{
    startPending = false;
    if (helper != nullptr)
        return;

    const auto background = isColourSpecified (backgroundColourId) || getLookAndFeel().isColourSpecified (backgroundColourId)
                                ? findColour (backgroundColourId)
                                : defaultBackground;

    juce::StringArray arguments { "--data-dir", getUserApplicationSupportFolder().getChildFile ("WebView").getFullPathName(),
                                  "--background", background.toDisplayString (true) };
    // Without it the helper lets no page reach the plug-in.
    const auto libraryOrigin = PageAccessRule::originOf (getWebBaseUrl().toStdString());
    if (! libraryOrigin.empty())
        arguments.addArray ({ "--library-origin", juce::String (libraryOrigin) });

    HelperProcess::Callbacks callbacks;
    callbacks.onMessage = [this] (const HelperProtocol::Message& m) { helperMessage (m); };
    callbacks.onBadLine = [this] (const juce::String& problem)
    {
        processor.logger.log (Logger::Warning, Logger::App, "WebViewComponent::helperMessage", "WebViewComponent",
                              "Web page helper message skipped", problem.toStdString());
    };
    callbacks.onExit = [this] { helperFailed ("The web page helper ended"); };

    helper = std::make_unique<HelperProcess> (helperExecutable, arguments, std::move (callbacks));

    // A log-out's clearing comes first: the page must not load with the old session.
    if (clearDataPending)
        helper->send (command ("clear-data"));

    // The page loads at once, hidden; the helper holds scripts until it is there.
    if (currentUrl.isNotEmpty())
    {
        auto load = command ("load");
        load.url = currentUrl.toStdString();
        helper->send (load);
    }

    // A helper that cannot start is a broken installation, not an unreachable service: it is
    // logged, and the offline screen (whose Reload could not help) stays away.
    juce::String error;
    if (! helper->start (error))
    {
        helper.reset();
        processor.logger.log (Logger::Error, Logger::App, "WebViewComponent::startHelper", "WebViewComponent",
                              "Web page helper failed to start", error.toStdString());
        return; // a pending clearing waits for a helper that runs
    }
    clearDataPending = false;
}

void WebViewComponent::helperMessage (const HelperProtocol::Message& message)
{
    const auto url = juce::String::fromUTF8 (message.url.data(), (int) message.url.size());

    if (message.type == "ready")
    {
        // A later one names a new, hidden plug: the window the last one lay in was destroyed with
        // it (a host may destroy the editor's window before it lets the editor go).
        if (plugId != 0 && message.plug != plugId)
        {
            detachPage();
            pageShown = false;
        }
        plugId = message.plug;
        updateAttachment();
    }
    else if (message.type == "load-started")
    {
        pageAboutToLoad (url);
    }
    else if (message.type == "load-finished")
    {
        pageFinishedLoading (url);
    }
    else if (message.type == "load-failed")
    {
        if (PageUrl::classifyFailure (message.domain, message.code) == PageUrl::LoadFailure::countsAsFinished)
            pageFinishedLoading (url);
        else
            pageLoadHadNetworkError (juce::String (message.domain) + " " + juce::String (message.code));
    }
    else if (message.type == "request")
    {
        newWindowAttemptingToLoad (url);
    }
    else if (message.type == "open")
    {
        openInBrowser (url);
    }
    else if (message.type == "refused")
    {
        // The helper sends one per page (and one for a load the plug-in asked for that was refused).
        const char* what = message.text == "request"    ? "Page request refused"
                           : message.text == "download" ? "Page download refused"
                                                        : "Page navigation refused";
        processor.logger.log (Logger::Warning, Logger::App, "WebViewComponent::pageAboutToLoad", "WebViewComponent", what, message.url);
    }
    else if (message.type == "shown")
    {
        // The plug's mapped flag is on the X server now; the embedding may not have acted on it.
        if (embedded != nullptr && pageShown)
            EmbeddedWindow::ensureMapped ((unsigned long) plugId);
    }
    else if (message.type == "hidden")
    {
        hidesInFlight = std::max (0, hidesInFlight - 1);
        updateAttachment();
    }
    else if (message.type == "button-press")
    {
        // The page is no JUCE component: an open menu hears of the click the way JUCE would tell it.
        if (auto* modal = juce::ModalComponentManager::getInstance()->getModalComponent (0))
            modal->inputAttemptWhenModal();
    }
    else if (message.type == "web-process-terminated")
    {
        helperFailed ("The web page process ended");
    }
}

void WebViewComponent::helperFailed (const juce::String& why)
{
    // Detach first: the dead plug's last pixels must not stay on screen.
    detachPage();
    plugId = 0;
    pageShown = false;
    hidesInFlight = 0;
    helper.reset();

    processor.logger.log (Logger::Warning, Logger::App, "WebViewComponent::helperFailed", "WebViewComponent",
                          why.toStdString(), {});

    if (restartRule.failed (juce::Time::currentTimeMillis()))
        startHelper();
    else
        pageLoadHadNetworkError (why);
}

//==============================================================================
void WebViewComponent::updateAttachment()
{
    // A plug still being hidden must not be embedded again: the helper's unmap and its mapped
    // flag would reach the X server after the new embedding read the flag and mapped the plug,
    // leaving it unmapped while the embedding believes it shown.
    bool shouldAttach = helper != nullptr && plugId != 0 && isShowing() && hidesInFlight == 0;

    // A host may destroy the editor's window and still hold the editor: JUCE then believes the
    // window there, and its embedding would show the page in a stray window of its own at the
    // screen's corner. The X server is asked before a plug is embedded.
    if (shouldAttach && embedded == nullptr)
        if (auto* peer = getPeer(); peer == nullptr || ! EmbeddedWindow::exists ((unsigned long) peer->getNativeHandle()))
            shouldAttach = false;

    if (shouldAttach && embedded == nullptr)
    {
        ForeignWindowErrors::watch ((unsigned long) plugId);
        ++watchedWindows;
        embedded = std::make_unique<PageEmbedding> (*this, (unsigned long) plugId);
    }
    else if (! shouldAttach && embedded != nullptr)
    {
        detachPage();
    }

    if (shouldAttach != pageShown && helper != nullptr)
    {
        pageShown = shouldAttach;
        send (command (shouldAttach ? "show" : "hide"));
        if (! shouldAttach)
            ++hidesInFlight;
    }
}

void WebViewComponent::detachPage()
{
    embedded.reset(); // the one way an embedding ends: see PageEmbedding
}

void WebViewComponent::openInBrowser (const juce::String& url)
{
    const auto now = juce::Time::getMillisecondCounterHiRes();
    if (now - lastBrowserOpen < browserOpenIntervalMs)
        return; // a page that opens windows in a loop starts one browser, not a process per call
    lastBrowserOpen = now;
    BrowserOpener::openQuietly (url, &processor.logger); // http and https only
}

void WebViewComponent::stopDemoWhenHidden()
{
    auto& transport = processor.getTransport();
    if (! isShowing() && transport.hasSource())
        transport.stop();
}

void WebViewComponent::followPlaceInWindow()
{
    // As for a new size: a window that died with the editor's is never named.
    updateAttachment();
    if (embedded != nullptr)
        embedded->followPlaceInWindow();
}

void WebViewComponent::resized()
{
    // A window taken away from under the editor (a host closing it before deleting it) tells its
    // components nothing; a new size is the first sign. The embedding goes before JUCE can hand
    // that size to windows that died with the editor's own.
    updateAttachment();
    if (embedded != nullptr)
        embedded->setBounds (getLocalBounds());
}

void WebViewComponent::visibilityChanged()
{
    updateAttachment();
    stopDemoWhenHidden();
}

//==============================================================================
bool WebViewComponent::pageAboutToLoad (const juce::String&)
{
    theme = PageTheme::defaults();
    sendMoodKitChanged();
    return true;
}

void WebViewComponent::pageFinishedLoading (const juce::String&)
{
    const auto found = processor.subsystems.find (SubsystemId::InternetCheck);
    if (found != processor.subsystems.end())
        if (auto* check = dynamic_cast<InternetCheckSubsystem*> (found->second.get()))
            check->onInternetCheckSuccess();
}

bool WebViewComponent::pageLoadHadNetworkError (const juce::String& errorInfo)
{
    // The helper classifies its failures by domain and code before calling here; these two
    // texts stand for a cancelled load and a policy change, which leave the page in place.
    if (errorInfo == "Error code: 0" || errorInfo == "Error code: 9")
    {
        pageFinishedLoading (errorInfo);
        return false;
    }

    const auto found = processor.subsystems.find (SubsystemId::InternetCheck);
    if (found != processor.subsystems.end())
        if (auto* check = dynamic_cast<InternetCheckSubsystem*> (found->second.get()))
            check->onInternetCheckFail();
    return false;
}

void WebViewComponent::newWindowAttemptingToLoad (const juce::String& newURL)
{
    handlers->handle (newURL);
}

void WebViewComponent::setThemeFromJson (const juce::String& json)
{
    theme = PageTheme::fromJson (json);
    sendMoodKitChanged();
}

//==============================================================================
void WebViewComponent::addListener (Listener* listener)
{
    if (listener != nullptr)
        listeners.addIfNotAlreadyThere (listener);
}

void WebViewComponent::removeListener (Listener* listener)
{
    listeners.removeFirstMatchingValue (listener);
}

void WebViewComponent::sendMoodKitChanged()
{
    // Posted even on the message thread, so a theme change never re-enters a listener.
    juce::MessageManager::callAsync ([weakThis = juce::WeakReference<WebViewComponent> (this)]
                                     {
                                         if (auto* self = weakThis.get())
                                             self->notifyListeners();
                                     });
}

void WebViewComponent::notifyListeners()
{
    // Newest first. A listener may remove itself or others while being told: those removed
    // are skipped and nobody is told twice.
    const auto snapshot = listeners;
    for (int i = snapshot.size(); --i >= 0;)
    {
        auto* listener = snapshot.getUnchecked (i);
        if (listeners.contains (listener))
            listener->moodKitChanged (theme);
    }
}

void WebViewComponent::paint (juce::Graphics& g)
{
    g.fillAll (findColour (backgroundColourId));
}

int WebViewComponent::countRequests (Request::Kind kind) const
{
    return (int) std::count_if (requests.begin(), requests.end(),
                                [kind] (const Request& r) { return r.kind == kind; });
}

juce::String WebViewComponent::getLastRequestedURL() const
{
    for (auto it = requests.rbegin(); it != requests.rend(); ++it)
        if (it->kind == Request::Kind::goToURL)
            return it->url;

    return {};
}
