#include "webview/EmbeddedWindow.h"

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
    if (attributes.map_state == IsUnmapped)
    {
        x->xMapWindow (d, (::Window) window);
        x->xFlush (d);
    }
    return true;
}

void EmbeddedWindow::unmap (unsigned long window)
{
    if (auto* d = display(); d != nullptr && window != 0)
    {
        juce::X11Symbols::getInstance()->xUnmapWindow (d, (::Window) window);
        juce::X11Symbols::getInstance()->xFlush (d);
    }
}
