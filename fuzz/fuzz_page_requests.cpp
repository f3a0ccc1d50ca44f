// What the library page asks of the plug-in: the helper's lines as they arrive on its output
// (each "request" line's URL goes to the page request handlers), and the whole input as one
// URL when it is UTF-8. The handlers run against a real processor with its subsystems, the page
// event bridge and the theme reader; the service addresses point at a closed local port, so
// every online task fails at once without leaving the machine. One real set lies in the
// download folder for the load route.
#include "FuzzEnvironment.h"
#include "foundation/Preferences.h"
#include "foundation/ServiceEnvironment.h"
#include "foundation/SharedConstants.h"
#include "foundation/TaskPool.h"
#include "online/KitDownloadSubsystem.h"
#include "online/Subsystem.h"
#include "processor/AudioPluginAudioProcessor.h"
#include "support/ContentBuilder.h"
#include "ui/editor/BrowserOpener.h"
#include "webview/HelperProtocol.h"
#include "webview/PageEventBridge.h"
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
        content_builder::KitBuilder ("kit-a", "Kit A").write (downloads);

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
                if (const auto message = HelperProtocol::decode (line, error); message && message->type == "request")
                    handlers->handle (juce::String::fromUTF8 (message->url.data(), (int) message->url.size()));
            },
            [] {});
        settle();
    }

    // Lets every task an input started finish and delivers what they posted, so the next input
    // starts from quiet (bounded: a task that never ends is left to the hang limit).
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
    if (size < (size_t) std::numeric_limits<int>::max() && juce::CharPointer_UTF8::isValidString (text, (int) size))
        instance->handlers->handle (juce::String::fromUTF8 (text, (int) size));

    // A line the input leaves open is ended, as the helper's last line is when it exits.
    instance->lines->feed (text, size);
    instance->lines->feed ("\n", 1);
    instance->settle();
    return 0;
}
