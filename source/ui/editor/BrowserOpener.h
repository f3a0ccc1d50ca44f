#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <string>
#include <sys/types.h>
#include <vector>

class Logger;

// Opens web pages in the user's browser. Only http and https URLs with a host are opened,
// by starting `xdg-open` with an argument vector: no shell ever sees the URL (JUCE's own
// launchInDefaultBrowser runs it through /bin/sh on Linux).
class BrowserOpener
{
public:
    // Starts the program of argv[0] (looked up on PATH) with argv; true when it started.
    using Starter = std::function<bool (const std::vector<std::string>& argv)>;

    // True for an http or https URL with a host and nothing a browser would not take.
    static bool isOpenable (const juce::String& url);

    // Message thread. Opens the page; a refused URL or a browser that cannot be started is
    // logged (when a logger is given) and reported in the message box, which closes with the
    // view the opener belongs to. Returns true when the browser was started.
    static bool open (const juce::String& url, Logger* logger = nullptr, const juce::Component* opener = nullptr);

    // Same as open(), without any message box: for callers that report failures themselves.
    static bool openQuietly (const juce::String& url, Logger* logger = nullptr);

    // Tests swap the starter (nullptr puts the real one back).
    static void setStarterForTesting (Starter starter);

    // The real starter: the program runs detached from this process, with no inherited
    // descriptors. An intermediate child starts it and exits at once, so the wait for that
    // child is immediate and no thread of ours waits on the browser (a host may unload the
    // plug-in's code while the browser still runs).
    static bool spawnDetached (const std::vector<std::string>& argv);

    // Tests swap the fork by which the intermediate child starts the program, to make it fail
    // (nullptr puts the real one back). It runs in the child: async-signal-safe only.
    using Fork = pid_t (*)();
    static void setDetachingForkForTesting (Fork fork);

    // Whether open() shows the message box on failure (tests turn it off).
    static void setMessagesEnabledForTesting (bool enabled);
};
