#pragma once

#include "foundation/Logger.h"

#include <juce_core/juce_core.h>

// The scripts that dispatch the plug-in's events into the library page, and their details.
class PageEvents
{
public:
    // "orvel-tessivane-" + name.
    static juce::String fullName (const juce::String& name);

    // window.dispatchEvent(new CustomEvent("<fullName>", {"detail": <detail>})); on one line.
    static juce::String script (const juce::String& fullName, const juce::var& detail);
    // window.dispatchEvent(new CustomEvent("<fullName>"));
    static juce::String script (const juce::String& fullName);

    static juce::var versionDetail();
    static juce::var idDetail (const juce::String& key, const juce::String& id);
    static juce::var failedDetail (const juce::String& key, const juce::String& id, const juce::String& errorMessage);
    static juce::var progressDetail (const juce::String& kitId, long long current, long long total);
    static juce::var kitsDetail (const juce::Array<juce::var>& states);
    static juce::var logDetail (const Logger::ErrorMessage& entry);

    static constexpr int logEventId = 33500;
};
