#pragma once

#include <juce_core/juce_core.h>

namespace content
{
// The hidden ".<name>-<random>.partial" files an install writes beside its targets. A crash
// between writing and renaming leaves them behind; they are removed once clearly abandoned.
class StaleTemporaries
{
public:
    // Younger ones may belong to an install running right now, in this or another instance.
    static constexpr int staleAfterMinutes = 15;

    // Deletes the abandoned temporaries directly in `folder`; answers how many went.
    static int removeFrom (const juce::File& folder, juce::Time now = juce::Time::getCurrentTime());

    static bool isTemporaryName (const juce::String& fileName);
};
} // namespace content
