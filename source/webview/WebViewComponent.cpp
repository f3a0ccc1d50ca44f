#include "webview/WebViewComponent.h"

WebViewComponent::WebViewComponent (AudioPluginAudioProcessor& processorToUse, bool unloadWhenHidden)
    : processor (processorToUse), unloadPageWhenHidden (unloadWhenHidden)
{
    juce::ignoreUnused (processor, unloadPageWhenHidden);
    setOpaque (true);
}

WebViewComponent::~WebViewComponent() = default;

void WebViewComponent::goToURL (const juce::String& url, const juce::StringArray*, const juce::MemoryBlock*)
{
    requests.push_back ({ Request::Kind::goToURL, url });
}

void WebViewComponent::sendDownloaded()
{
    requests.push_back ({ Request::Kind::sendDownloaded, {} });
}

void WebViewComponent::sendLogout()
{
    requests.push_back ({ Request::Kind::sendLogout, {} });
}

void WebViewComponent::clearCookies()
{
    requests.push_back ({ Request::Kind::clearCookies, {} });
}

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
