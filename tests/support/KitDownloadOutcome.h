#pragma once

#include "online/KitDownloadSubsystem.h"

// How one download of a set ends, as a listener of KitDownloadSubsystem hears it: "completed",
// "stopped" or "failed <why>" in `result` (empty until then). Header only: the move tests'
// child process uses it too.
namespace testing_support
{
struct KitDownloadOutcome : KitDownloadSubsystem::Listener
{
    juce::String kitId, result;

    void kitDownloadStarted (const juce::String&) override {}
    void kitDownloadProgress (const juce::String&, long long, long long) override {}
    void kitDownloadStopped (const juce::String& k) override { end (k, "stopped"); }
    void kitDownloadCompleted (const juce::String& k) override { end (k, "completed"); }
    void kitDownloadFailed (const juce::String& k, const juce::String& m) override { end (k, "failed " + m); }
    void kitStatesPackaged (juce::Array<juce::var>) override {}
    void moodDownloadStarted (const juce::String&) override {}
    void moodDownloadStopped (const juce::String&) override {}
    void moodDownloadCompleted (const juce::String&) override {}
    void moodDownloadFailed (const juce::String&, const juce::String&) override {}

    void end (const juce::String& k, const juce::String& text)
    {
        if (k == kitId)
            result = text;
    }
};
} // namespace testing_support
