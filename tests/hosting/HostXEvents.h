#pragma once

namespace hosting
{
// Handles every event the X server has sent the host JUCE's connection so far (message thread).
// Returns false when they are not handled within the time-out; true at once without a display.
bool handleXEventsSentSoFar (int timeoutMilliseconds);
} // namespace hosting
