#pragma once

#include <juce_core/juce_core.h>

// The page's address rules: every URL the plug-in opens says it comes from the plug-in, and a
// failed load is judged by its error domain and code, never by its localized text.
class PageUrl
{
public:
    // Adds "orvel-execution-context=daw-plugin" after the present parameters, unless the
    // parameter is there already with any value.
    static juce::String withExecutionContext (const juce::String& url);

    enum class LoadFailure
    {
        countsAsFinished, // a cancelled load or a policy change: the page is there
        offline           // anything else: the service is unreachable
    };

    static LoadFailure classifyFailure (const juce::String& domain, int code);
};
