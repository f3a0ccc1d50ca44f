/*
 * Small operations on an X window given by id, run on JUCE's own display connection through its
 * loaded Xlib functions. Each first looks up that display without creating JUCE's window system.
 * When the display is absent or the id is 0, the operation does nothing and returns false or 0.
 */
#include "webview/EmbeddedWindow.h"

#include "webview/ForeignWindowErrors.h"

// JUCE's own X display and its loaded Xlib functions.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_gui_basics/juce_gui_basics.h>

namespace
{
::Display* display()
{
    if (auto* windowSystem = juce::XWindowSystem::getInstanceWithoutCreating())
        return windowSystem->getDisplay();
    return nullptr;
}
} // namespace

bool EmbeddedWindow::ensureMapped (unsigned long window)
{
    auto* d = display();
    if (d == nullptr || window == 0)
        return false;

    auto* x = juce::X11Symbols::getInstance();
    XWindowAttributes attributes;
    if (! x->xGetWindowAttributes (d, (::Window) window, &attributes))
        return false;
    // Only an IsUnmapped window is mapped here; an IsUnviewable one is already mapped and waits on
    // an unmapped ancestor. The flush sends the request without waiting for a reply.
    if (attributes.map_state == IsUnmapped)
    {
        x->xMapWindow (d, (::Window) window);
        x->xFlush (d);
    }
    return true;
}

bool EmbeddedWindow::exists (unsigned long window)
{
    auto* d = display();
    if (d == nullptr || window == 0)
        return false;

    bool found = false;
    // The query runs inside ForeignWindowErrors::ignoringAllErrors, and found stays false when
    // XGetWindowAttributes returns zero.
    ForeignWindowErrors::ignoringAllErrors ([&]
                                            {
                                                XWindowAttributes attributes;
                                                found = juce::X11Symbols::getInstance()->xGetWindowAttributes (d, (::Window) window, &attributes) != 0;
                                            });
    return found;
}

void EmbeddedWindow::unmap (unsigned long window)
{
    if (auto* d = display(); d != nullptr && window != 0)
    {
        juce::X11Symbols::getInstance()->xUnmapWindow (d, (::Window) window);
        juce::X11Symbols::getInstance()->xFlush (d);
    }
}

unsigned long EmbeddedWindow::parentOf (unsigned long window)
{
    auto* d = display();
    if (d == nullptr || window == 0)
        return 0;

    auto* x = juce::X11Symbols::getInstance();
    ::Window root = 0, parent = 0;
    ::Window* children = nullptr;
    unsigned int count = 0;
    if (! x->xQueryTree (d, (::Window) window, &root, &parent, &children, &count))
        return 0;
    // xQueryTree allocates the child list even though only the parent is used, so the list is
    // freed here.
    if (children != nullptr)
        x->xFree (children);
    // A window directly under the root returns 0, the same as a failed query.
    return parent != root ? (unsigned long) parent : 0;
}

void EmbeddedWindow::silence (unsigned long window)
{
    auto* d = display();
    if (d == nullptr || window == 0)
        return;

    auto* x = juce::X11Symbols::getInstance();
    x->xSelectInput (d, (::Window) window, NoEventMask);
    // Everything the server sent before it took the change is in Xlib's queue after the sync.
    x->xSync (d, False);
    // Bits 0 to 24 cover all of Xlib's event masks, so every maskable event for the window
    // matches. Events that have no mask, such as ClientMessage, are never returned by
    // xCheckWindowEvent and stay queued.
    constexpr long everyEvent = (1L << 25) - 1;
    XEvent event;
    // The empty loop body discards each matched event until none remains.
    while (x->xCheckWindowEvent (d, (::Window) window, everyEvent, &event))
    {
    }
}
