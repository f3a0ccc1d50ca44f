#pragma once

#include "support/TestEnvironment.h"

#include <juce_core/juce_core.h>

namespace testing_support
{
// A stand-in for the page helper: every page loads at once (no GTK, no WebKit).
inline juce::File stubPageHelper()
{
    static const juce::File script = []
    {
        const juce::File stub (TESSIVANE_STUB_HELPER);
        const auto folder = makeTempFolder ("page-helper");
        auto file = folder.getChildFile ("helper.sh");
        file.replaceWithText ("#!/bin/sh\nexec /usr/bin/python3 '" + stub.getFullPathName() + "' '"
                                  + folder.getChildFile ("received.log").getFullPathName() + "' page \"$@\"\n",
                              false, false, nullptr);
        file.setExecutePermission (true);
        return file;
    }();
    return script;
}
} // namespace testing_support
