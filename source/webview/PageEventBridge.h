#pragma once

#include "foundation/Logger.h"
#include "online/KitDemoSubsystem.h"
#include "online/KitDownloadSubsystem.h"

#include <functional>

class AudioPluginAudioProcessor;

// Turns the processor's download, demo and log notifications into page events. It joins the
// Logger, then the demo and last the download subsystem, and leaves them in the reverse order
// of the page's own teardown (demo, download, Logger). Message thread only.
class PageEventBridge : public KitDownloadSubsystem::Listener,
                        public KitDemoSubsystem::Listener,
                        public Logger::Listener
{
public:
    using Evaluator = std::function<void (const juce::String& script)>;

    PageEventBridge (AudioPluginAudioProcessor& processor, Evaluator evaluate);
    ~PageEventBridge() override;

    void dispatchEvent (const juce::String& fullName, const juce::var& detail);
    void dispatchEvent (const juce::String& fullName);

    void kitDemoStateChanged (const juce::String& kitId, const juce::String& state) override;
    void kitDownloadStarted (const juce::String& kitId) override;
    void kitDownloadProgress (const juce::String& kitId, long long current, long long total) override;
    void kitDownloadStopped (const juce::String& kitId) override;
    void kitDownloadCompleted (const juce::String& kitId) override;
    void kitDownloadFailed (const juce::String& kitId, const juce::String& errorMessage) override;
    void kitStatesPackaged (juce::Array<juce::var> states) override;
    void moodDownloadStarted (const juce::String& moodId) override;
    void moodDownloadStopped (const juce::String& moodId) override;
    void moodDownloadCompleted (const juce::String& moodId) override;
    void moodDownloadFailed (const juce::String& moodId, const juce::String& errorMessage) override;
    void onErrorMessage (const Logger::ErrorMessage& message) override;

private:
    KitDemoSubsystem* demoSubsystem() const;
    KitDownloadSubsystem* downloadSubsystem() const;

    AudioPluginAudioProcessor& processor;
    Evaluator evaluate;

    JUCE_DECLARE_NON_COPYABLE (PageEventBridge)
};
