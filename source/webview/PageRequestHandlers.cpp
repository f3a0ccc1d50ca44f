#include "webview/PageRequestHandlers.h"

#include "content/ContentId.h"
#include "content/SampleKitErrorTexts.h"
#include "content/SampleKitManager.h"
#include "foundation/ServiceEnvironment.h"
#include "foundation/SharedConstants.h"
#include "online/KitDemoSubsystem.h"
#include "online/KitDownloadSubsystem.h"
#include "online/SessionManager.h"
#include "processor/AudioPluginAudioProcessor.h"
#include "processor/StateManager.h"
#include "ui/editor/BrowserOpener.h"
#include "webview/PageEvents.h"

namespace
{
template <typename SubsystemType>
SubsystemType* findSubsystem (AudioPluginAudioProcessor& processor, int id)
{
    const auto found = processor.subsystems.find (id);
    // A missing id and an entry of another type both give null.
    return found != processor.subsystems.end() ? dynamic_cast<SubsystemType*> (found->second.get()) : nullptr;
}

// Start of the context of every handler log entry; the route is appended to it.
const std::string handlerContext { "WebViewComponent::handler " };
} // namespace

PageRequestHandlers::PageRequestHandlers (AudioPluginAudioProcessor& p, Page pg)
    : processor (p), page (std::move (pg))
{
    // The order must match PageRequestRouter::routes(): the route's index picks the handler.
    // Adding a route therefore means adding its handler at the same place and enlarging the array.
    handlers = { [this] (const juce::String& r) { handleAuthenticate (r); },
                 [this] (const juce::String& r) { handleLogout (r); },
                 [this] (const juce::String& r) { handleBrowse (r); },
                 [this] (const juce::String& r) { handleTheme (r); },
                 [this] (const juce::String& r) { handleKitDemoPlay (r); },
                 [this] (const juce::String& r) { handleKitDemoStop (r); },
                 [this] (const juce::String& r) { handleKitDownload (r); },
                 [this] (const juce::String& r) { handleKitLoad (r); },
                 [this] (const juce::String& r) { handleKits (r); },
                 [this] (const juce::String& r) { handleMoodDownload (r); },
                 [this] (const juce::String& r) { handleMoodDownloadStop (r); } };
}

const juce::StringArray& PageRequestHandlers::unrememberedRoutes()
{
    // Each entry is compared with "/" plus the browse remainder in handleBrowse.
    static const juce::StringArray routes { ServiceUrlPieces::onboardingVideo };
    return routes;
}

void PageRequestHandlers::handle (const juce::String& url)
{
    const auto decision = PageRequestRouter::route (url);
    switch (decision.kind)
    {
        case PageRequestRouter::Kind::request:
            // The remainder is the decoded text after the matched route, e.g. the kit id.
            handlers[(size_t) decision.route](decision.remainder);
            return;

        case PageRequestRouter::Kind::external:
            // Only http(s) pages open; the opener logs and drops anything else.
            BrowserOpener::openQuietly (url, &processor.logger);
            return;

        case PageRequestRouter::Kind::refused:
            // Oversized and non-UTF-8 requests arrive here; decision.reason says which of the two
            // it was.
            processor.logger.log (Logger::Warning, Logger::App, "WebViewComponent::newWindowAttemptingToLoad",
                                  "WebViewComponent", "Page request refused", decision.reason.toStdString());
            return;

        case PageRequestRouter::Kind::unknown:
            return;
    }
}

bool PageRequestHandlers::idIsUsable (const juce::String& id, const char* route)
{
    // An empty id passes on to the subsystem; a non-empty one that ContentId rejects is logged
    // with its route and refused.
    if (id.isEmpty() || content::ContentId::isSafe (id.toStdString()))
        return true;

    processor.logger.log (Logger::Warning, Logger::App, handlerContext + route, "WebViewComponent",
                          "Invalid id refused", id.toStdString());
    return false;
}

void PageRequestHandlers::handleAuthenticate (const juce::String& remainder)
{
    SessionManager::getInstance().login (remainder);
}

void PageRequestHandlers::handleLogout (const juce::String&)
{
    SessionManager::getInstance().logout();
}

void PageRequestHandlers::handleBrowse (const juce::String& remainder)
{
    // Stores the full page URL, base plus "/" plus remainder, as the last URL unless the route is
    // listed in unrememberedRoutes.
    if (! unrememberedRoutes().contains ("/" + remainder))
        processor.getUIStateManager().setLastUrl (getWebBaseUrl() + "/" + remainder);

    // Each browse sends the version event and asks the download subsystem to send the kit states,
    // so a newly shown page gets the current picture.
    if (page.dispatchEvent)
        page.dispatchEvent (PageEvents::fullName ("version"), PageEvents::versionDetail());

    if (auto* download = findSubsystem<KitDownloadSubsystem> (processor, SubsystemId::KitDownload))
        download->sendKitStates (std::nullopt);

    // Every browse stops the transport, but only when it has a source.
    auto& transport = processor.getTransport();
    if (transport.hasSource())
        transport.stop();
}

void PageRequestHandlers::handleTheme (const juce::String& remainder)
{
    if (page.setTheme)
        page.setTheme (remainder);
}

void PageRequestHandlers::handleKitDemoPlay (const juce::String& kitId)
{
    if (! idIsUsable (kitId, "api/v1/tessivane/kit/demo/play/"))
        return;
    if (auto* demo = findSubsystem<KitDemoSubsystem> (processor, SubsystemId::KitDemo))
        demo->playKitDemo (kitId);
}

void PageRequestHandlers::handleKitDemoStop (const juce::String& kitId)
{
    if (! idIsUsable (kitId, "api/v1/tessivane/kit/demo/stop/"))
        return;
    if (auto* demo = findSubsystem<KitDemoSubsystem> (processor, SubsystemId::KitDemo))
        demo->stopKitDemo (kitId);
}

void PageRequestHandlers::handleKitDownload (const juce::String& kitId)
{
    if (! idIsUsable (kitId, "api/v1/tessivane/kit/download/"))
        return;
    if (auto* download = findSubsystem<KitDownloadSubsystem> (processor, SubsystemId::KitDownload))
        download->downloadKit (kitId);
}

void PageRequestHandlers::handleKitLoad (const juce::String& kitId)
{
    // Unlike the other kit handlers, an unsafe id here produces no Warning. It becomes the
    // assets-missing error and is logged once, as an Error, below.
    const auto id = kitId.toStdString();
    std::string error;

    // An id that could name a path never reaches the kit library; the page hears the same
    // failure as for a set whose files are missing.
    if (! id.empty() && ! content::ContentId::isSafe (id))
        error = samplekit::SampleKitErrorTexts::assetsMissing;
    else if (processor.getSampleKitManager().loadSampleKitById (id, true) == nullptr)
        error = processor.getSampleKitManager().getLastError();
    else
        return;

    // Only failures reach this entry; a successful load has returned above.
    processor.logger.log (Logger::Error, Logger::App, handlerContext + "api/v1/tessivane/kit/load/",
                          "SampleKitManager", "Load kit failed", error);
}

void PageRequestHandlers::handleKits (const juce::String&)
{
    // Any text after "kits" is ignored.
    if (auto* download = findSubsystem<KitDownloadSubsystem> (processor, SubsystemId::KitDownload))
        download->sendKitStates (std::nullopt);
}

void PageRequestHandlers::handleMoodDownload (const juce::String& moodId)
{
    if (! idIsUsable (moodId, "api/v1/tessivane/mood/download/"))
        return;
    // The mood id starts downloadAllKits; the stop route cancels that same download by the same
    // id.
    if (auto* download = findSubsystem<KitDownloadSubsystem> (processor, SubsystemId::KitDownload))
        download->downloadAllKits (moodId);
}

void PageRequestHandlers::handleMoodDownloadStop (const juce::String& moodId)
{
    if (! idIsUsable (moodId, "api/v1/tessivane/mood/download/stop/"))
        return;
    if (auto* download = findSubsystem<KitDownloadSubsystem> (processor, SubsystemId::KitDownload))
        download->cancelDownloadAllKits (moodId);
}
