#pragma once

#include <functional>

// X errors about windows that others destroy are expected: the page helper may die (or be
// killed) at any moment, and its window then vanishes while the editor still refers to it; JUCE
// asks about windows a window manager has just taken away (the frame or focus window of a
// closing dialog). JUCE's own handler drops every error of its connection, but only in a
// stand-alone application: in a plug-in nobody catches them, and Xlib's default handler (or the
// host's GTK) ends the whole host. While anything is watched, this handler drops every error of
// JUCE's own connection and errors about the windows registered here, and hands every other
// error to the handler that was there before.
class ForeignWindowErrors
{
public:
    // Holds a watch for as long as it lives: for the editor and the windows of ours that run
    // their own modal loop.
    struct Scope
    {
        Scope() { watch (0); }
        ~Scope() { release(); }
        Scope (const Scope&) = delete;
        Scope& operator= (const Scope&) = delete;
    };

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
