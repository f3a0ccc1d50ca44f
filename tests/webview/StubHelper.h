#pragma once

#include <juce_core/juce_core.h>

// A stand-in web page helper for one test: a script that runs tests/webview/stub_helper.py in
// the given mode and logs what it receives to its own file.
struct StubHelper
{
    explicit StubHelper (const juce::String& mode);

    juce::File executable;
    juce::File log;

    juce::StringArray lines() const;
    // The received lines whose JSON type is the given one.
    juce::StringArray linesOfType (const juce::String& type) const;
    int countStarts() const;
};

// True when no process with the id exists any more (reaped, so no zombie either).
bool processIsGone (int pid);

// The real page helper behind a script that notes its exit status in the given file once it has
// left by itself. The script is the process the plug-in reaps: one killed for lingering notes
// nothing. (Signals meant for the helper reach the script instead.)
juce::File helperNotingItsEnd (const juce::File& note);
