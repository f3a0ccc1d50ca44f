#pragma once

// X errors about the page helper's windows are expected: the helper may die (or be killed) at
// any moment, and its window then vanishes while the editor still refers to it. Outside a JUCE
// application nobody catches those errors, and Xlib's default handler (or the host's GTK)
// ends the whole host. This handler swallows errors about the windows registered here and
// hands every other error to the handler that was there before.
class ForeignWindowErrors
{
public:
    // Message thread. Registers the window and installs the handler (once per process).
    static void watch (unsigned long window);
};
