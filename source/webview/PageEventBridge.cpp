/*
 * Forwards notifications from the processor's Logger and its demo and download subsystems to the
 * page. Each callback builds a detail with PageEvents and hands the finished script to the
 * evaluator given at construction. The subsystems are looked up in processor.subsystems each time,
 * so one that is missing is neither joined nor left. The destructor looks them up again to leave
 * them. With an empty evaluator every event is dropped.
 */
#include "webview/PageEventBridge.h"

#include "processor/AudioPluginAudioProcessor.h"
#include "webview/PageEvents.h"

namespace
{
// Fixed names are made once, on the message thread, on first use.
const juce::String& named (const char* name)
{
    // Keyed by the bare name, e.g. "kits" maps to its prefixed name built once by
    // PageEvents::fullName; the returned reference stays valid because std::map never moves its
    // entries.
    static std::map<std::string, juce::String> names;
    auto found = names.find (name);
    if (found == names.end())
        found = names.emplace (name, PageEvents::fullName (name)).first;
    return found->second;
}
} // namespace

PageEventBridge::PageEventBridge (AudioPluginAudioProcessor& p, Evaluator e)
    : processor (p), evaluate (std::move (e))
{
    // Joins in the order Logger, demo, download; the destructor leaves in the reverse order.
    processor.logger.addListener (this);
    if (auto* demo = demoSubsystem())
        demo->addListener (this);
    if (auto* download = downloadSubsystem())
        download->addListener (this);
}

PageEventBridge::~PageEventBridge()
{
    if (auto* demo = demoSubsystem())
        demo->removeListener (this);
    if (auto* download = downloadSubsystem())
        download->removeListener (this);
    processor.logger.removeListener (this);
}

KitDemoSubsystem* PageEventBridge::demoSubsystem() const
{
    const auto found = processor.subsystems.find (SubsystemId::KitDemo);
    // dynamic_cast yields null when the entry under that id is another subsystem type, which is
    // then treated like a missing one.
    return found != processor.subsystems.end() ? dynamic_cast<KitDemoSubsystem*> (found->second.get()) : nullptr;
}

KitDownloadSubsystem* PageEventBridge::downloadSubsystem() const
{
    const auto found = processor.subsystems.find (SubsystemId::KitDownload);
    return found != processor.subsystems.end() ? dynamic_cast<KitDownloadSubsystem*> (found->second.get()) : nullptr;
}

void PageEventBridge::dispatchEvent (const juce::String& fullName, const juce::var& detail)
{
    // Without an evaluator the event is silently dropped.
    if (evaluate)
        evaluate (PageEvents::script (fullName, detail));
}

void PageEventBridge::dispatchEvent (const juce::String& fullName)
{
    if (evaluate)
        evaluate (PageEvents::script (fullName));
}

void PageEventBridge::kitDemoStateChanged (const juce::String& kitId, const juce::String& state)
{
    // The event name follows the state, e.g. state "x" gives the prefixed "kit-demo-x"; since
    // states vary, the name is built on each call rather than cached through named.
    dispatchEvent (PageEvents::fullName ("kit-demo-" + state), PageEvents::idDetail ("kitId", kitId));
}

void PageEventBridge::kitDownloadStarted (const juce::String& kitId)
{
    dispatchEvent (named ("kit-download-started"), PageEvents::idDetail ("kitId", kitId));
}

void PageEventBridge::kitDownloadProgress (const juce::String& kitId, long long current, long long total)
{
    // current and total pass through unchanged; PageEvents stores them as 64-bit vars.
    dispatchEvent (named ("kit-download-progress"), PageEvents::progressDetail (kitId, current, total));
}

void PageEventBridge::kitDownloadStopped (const juce::String& kitId)
{
    dispatchEvent (named ("kit-download-stopped"), PageEvents::idDetail ("kitId", kitId));
}

void PageEventBridge::kitDownloadCompleted (const juce::String& kitId)
{
    dispatchEvent (named ("kit-download-completed"), PageEvents::idDetail ("kitId", kitId));
}

void PageEventBridge::kitDownloadFailed (const juce::String& kitId, const juce::String& errorMessage)
{
    dispatchEvent (named ("kit-download-failed"), PageEvents::failedDetail ("kitId", kitId, errorMessage));
}

// The states may list one kit more than once; kitsDetail keeps only the first entry for each.
void PageEventBridge::kitStatesPackaged (juce::Array<juce::var> states)
{
    dispatchEvent (named ("kits"), PageEvents::kitsDetail (states));
}

void PageEventBridge::moodDownloadStarted (const juce::String& moodId)
{
    dispatchEvent (named ("mood-download-started"), PageEvents::idDetail ("moodId", moodId));
}

void PageEventBridge::moodDownloadStopped (const juce::String& moodId)
{
    dispatchEvent (named ("mood-download-stopped"), PageEvents::idDetail ("moodId", moodId));
}

void PageEventBridge::moodDownloadCompleted (const juce::String& moodId)
{
    dispatchEvent (named ("mood-download-completed"), PageEvents::idDetail ("moodId", moodId));
}

void PageEventBridge::moodDownloadFailed (const juce::String& moodId, const juce::String& errorMessage)
{
    dispatchEvent (named ("mood-download-failed"), PageEvents::failedDetail ("moodId", moodId, errorMessage));
}

void PageEventBridge::onErrorMessage (const Logger::ErrorMessage& message)
{
    // Every error message the Logger reports reaches the page as a "log" event carrying
    // PageEvents::logEventId.
    dispatchEvent (named ("log"), PageEvents::logDetail (message));
}
