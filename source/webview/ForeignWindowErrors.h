#pragma once

#include <functional>

// X errors about the page helper's windows are expected: the helper may die (or be killed) at
// any moment, and its window then vanishes while the editor still refers to it. Outside a JUCE
// application nobody catches those errors, and Xlib's default handler (or the host's GTK)
// ends the whole host. This handler swallows errors about the windows registered here and
// hands every other error to the handler that was there before.
class ForeignWindowErrors
{
public:
    // Message thread. Registers the window; the first watcher installs the handler.
    static void watch (unsigned long window);

    // Message thread. Each watcher that called watch() calls this once when it goes; the last
    // one takes the handler out again, as the plug-in's code may be unloaded after it.
    static void release();

    // Message thread. Runs work with every X error ignored, and collects the errors it caused
    // before returning. For taking an embedding apart: when a host takes the editor's window away
    // before deleting the editor, the X server has destroyed the embedding's windows with it.
    static void ignoringAllErrors (const std::function<void()>& work);
};
