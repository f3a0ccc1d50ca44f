/*
 * Writes throwaway shell scripts that run in place of the page helper in tests, and reads back
 * what the stub logged. Each reader reparses the whole log on every call, so it sees lines written
 * since.
 */
#include "StubHelper.h"

#include "support/TestEnvironment.h"

#include <cerrno>
#include <csignal>

StubHelper::StubHelper (const juce::String& mode)
{
    const auto folder = testing_support::makeTempFolder ("stub-helper");
    log = folder.getChildFile ("received.log");
    executable = folder.getChildFile ("helper.sh");
    // Paths sit in single quotes, while the mode is left bare so it may hold several words. "$@"
    // passes the helper's own arguments through.
    executable.replaceWithText ("#!/bin/sh\nexec /usr/bin/python3 '" + juce::String (TESSIVANE_STUB_HELPER) + "' '"
                                + log.getFullPathName() + "' " + mode + " \"$@\"\n", false, false, nullptr);
    executable.setExecutePermission (true);
}

juce::StringArray StubHelper::lines() const
{
    juce::StringArray result;
    result.addLines (log.loadFileAsString());
    result.removeEmptyStrings();
    return result;
}

juce::StringArray StubHelper::linesOfType (const juce::String& type) const
{
    juce::StringArray result;
    for (const auto& line : lines())
        if (line.startsWith ("{") && juce::JSON::parse (line)["type"].toString() == type)
            result.add (line);
    return result;
}

int StubHelper::countStarts() const
{
    int starts = 0;
    for (const auto& line : lines())
        if (line.startsWith ("start "))
            ++starts;
    return starts;
}

bool processIsGone (int pid)
{
    // Signal 0 only tests whether the process exists. Only ESRCH counts as gone, so any other
    // failure, such as EPERM, reads as still present.
    return ::kill (pid, 0) != 0 && errno == ESRCH;
}

juce::File helperNotingItsEnd (const juce::File& note)
{
    const auto script = testing_support::makeTempFolder ("helper-noting").getChildFile ("helper.sh");
    const auto unfinished = note.getFullPathName() + ".part";
    // The exit status goes to a .part file first and is renamed only afterwards, so the note never
    // appears half written.
    script.replaceWithText ("#!/bin/sh\n'" + juce::String (TESSIVANE_WEB_HELPER) + "' \"$@\"\necho $? > '" + unfinished + "' && mv '" + unfinished + "' '"
                                + note.getFullPathName() + "'\n",
                            false, false, nullptr);
    script.setExecutePermission (true);
    return script;
}
