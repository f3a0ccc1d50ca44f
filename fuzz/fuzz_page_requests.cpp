// What the library page asks of the plug-in: the helper's lines as they arrive on its output,
// and the whole input as one URL when it is UTF-8. Each "request" line passes the helper's
// origin rule first: its "text" names the main frame's document and its "domain" the asking
// origin (absent, the library's own page asks); only what the rule lets through goes to the page
// request handlers. The whole input also goes through the rule as a navigation. The handlers run
// against a real processor with its subsystems, the page event bridge and the theme reader; the
// service addresses point at a closed local port, so every online task fails at once without
// leaving the machine. The download folder holds no set: the load route fails at once (reading
// a set is fuzz_kit_reader's work; here it took two thirds of each input's time). Tasks an input
// starts are not waited for after each input (that kept the harness near 150 inputs a second):
// posted messages are delivered after every input, and the pool is let to empty only when work
// has piled up.
#include "FuzzEnvironment.h"
#include "foundation/Preferences.h"
#include "foundation/ServiceEnvironment.h"
#include "foundation/SharedConstants.h"
#include "foundation/TaskPool.h"
#include "foundation/Utf8Text.h"
#include "online/KitDownloadSubsystem.h"
#include "online/Subsystem.h"
#include "processor/AudioPluginAudioProcessor.h"
#include "ui/editor/BrowserOpener.h"
#include "webview/HelperProtocol.h"
#include "webview/PageEventBridge.h"
#include "webview/PageAccessRule.h"
#include "webview/PageRequestHandlers.h"
#include "webview/PageTheme.h"

#include <juce_events/juce_events.h>

#include <thread>

namespace
{
struct Instance
{
    juce::ScopedJuceInitialiser_GUI juce;
    std::unique_ptr<AudioPluginAudioProcessor> processor;
    std::unique_ptr<PageEventBridge> bridge;
    std::unique_ptr<PageRequestHandlers> handlers;
    std::unique_ptr<HelperProtocol::LineSplitter> lines;
    PageAccessRule rule { "http://127.0.0.1:1" };
    const std::string libraryPage { "http://127.0.0.1:1/kits" };
    int sinceSettled = 0;

    explicit Instance (const juce::File& home)
    {
        // Port 1 on the loopback refuses at once: requests fail without any network.
        const auto downloads = home.getChildFile ("downloads");
        downloads.createDirectory();
        auto* settings = Preferences::getInstance()->getUserSettings();
        settings->setValue (SettingsKeys::customUrl, "http://127.0.0.1:1");
        settings->setValue (SettingsKeys::customUrlApi, "http://127.0.0.1:1/api");
        settings->setValue (SettingsKeys::downloadLocation, downloads.getFullPathName());
        settings->saveIfNeeded();
        resetEnvironmentUrlsForTesting();

        // Pages the page opens in a browser are only checked, never started.
        BrowserOpener::setMessagesEnabledForTesting (false);
        BrowserOpener::setStarterForTesting ([] (const std::vector<std::string>&) { return true; });

        processor = std::make_unique<AudioPluginAudioProcessor>();
        if (auto* download = dynamic_cast<KitDownloadSubsystem*> (processor->subsystems.at (SubsystemId::KitDownload).get()))
            download->setAlertFunction ([] (const juce::String&, const juce::String&, const juce::String&) {});

        bridge = std::make_unique<PageEventBridge> (*processor, [] (const juce::String&) {});
        PageRequestHandlers::Page page;
        page.dispatchEvent = [this] (const juce::String& name, const juce::var& detail) { bridge->dispatchEvent (name, detail); };
        page.setTheme = [] (const juce::String& json) { PageTheme::fromJson (json); };
        handlers = std::make_unique<PageRequestHandlers> (*processor, std::move (page));

        lines = std::make_unique<HelperProtocol::LineSplitter> (
            [this] (const std::string& line)
            {
                std::string error;
                const auto message = HelperProtocol::decode (line, error);
                if (! message || message->type != "request")
                    return;
                const auto& shown = message->text.empty() ? libraryPage : message->text;
                const auto& asker = message->domain.empty() ? rule.getLibraryOrigin() : message->domain;
                if (rule.mayReachPlugin (shown, asker) && PageAccessRule::isPluginRequest (message->url))
                    handlers->handle (juce::String::fromUTF8 (message->url.data(), (int) message->url.size()));
            },
            [] {}, HelperProtocol::maxHelperLineBytes); // as the plug-in reads the helper's lines
        settle();
    }

    // Delivers what the input posted; lets the pool empty only once work has piled up (every
    // online task fails at once on the closed port, so little waits between two inputs).
    void afterInput()
    {
        fuzzing::drainMessages();
        if (++sinceSettled >= 2000 || processor->taskContext.getPool().getNumQueuedTasks() > 16)
        {
            sinceSettled = 0;
            settle();
        }
    }

    // Lets every task started finish and delivers what they posted (bounded: a task that never
    // ends is left to the hang limit).
    void settle()
    {
        const auto& pool = processor->taskContext.getPool();
        const auto deadline = juce::Time::getMillisecondCounter() + 1500;
        for (;;)
        {
            fuzzing::drainMessages();
            if (pool.getNumQueuedTasks() == 0 || juce::Time::getMillisecondCounter() > deadline)
                break;
            std::this_thread::sleep_for (std::chrono::microseconds (200));
        }
        fuzzing::drainMessages();
    }
};

Instance* instance = nullptr;
} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    instance = new Instance (fuzzing::makeScratchHome());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    const auto* text = reinterpret_cast<const char*> (data);
    const std::string whole (text, size);
    (void) instance->rule.mainFrameNavigation (whole, (size & 1) != 0);
    (void) PageAccessRule::isAllowedInSubFrame (whole);
    // Requests reach the handlers as text the helper's JSON reader has checked.
    if (juce::String request; Utf8Text::toString (text, size, request))
        instance->handlers->handle (request);

    // A line the input leaves open is ended, as the helper's last line is when it exits.
    instance->lines->feed (text, size);
    instance->lines->feed ("\n", 1);
    instance->afterInput();
    return 0;
}
