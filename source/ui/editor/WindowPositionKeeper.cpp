#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include "ui/editor/WindowPositionKeeper.h"

namespace
{
// Well inside JUCE's three seconds, also on a loaded message thread.
constexpr int touchIntervalMs = 1000;

juce::X11Symbols::XSetWMNormalHints juceSetNormalHints = nullptr;

bool hasProperty (::Display* display, ::Window window, const char* name)
{
    const auto atom = juce::XWindowSystemUtilities::Atoms::getIfExists (display, name);
    if (atom == None)
        return false;

    juce::XWindowSystemUtilities::GetXProperty property (display, window, atom, 0, 1, false, AnyPropertyType);
    return property.success && property.actualType != None;
}

// Managed (the manager set WM_STATE) and framed without a published size: a window that is not
// managed yet, or never is (popups, a plug-in's window inside the host's), keeps its hints.
bool isFramedWithoutPublishedFrame (::Display* display, ::Window window)
{
    return hasProperty (display, window, "WM_STATE") && ! hasProperty (display, window, "_NET_FRAME_EXTENTS");
}

void setNormalHintsWithStaticGravity (::Display* display, ::Window window, XSizeHints* hints)
{
    if (hints != nullptr && isFramedWithoutPublishedFrame (display, window))
    {
        hints->flags |= PWinGravity;
        hints->win_gravity = StaticGravity;
    }

    juceSetNormalHints (display, window, hints);
}

// JUCE writes the normal hints of its windows through this symbol table only, so every write
// passes through the amendment above.
void amendNormalHintsWrites()
{
    JUCE_ASSERT_MESSAGE_THREAD
    auto* x = juce::X11Symbols::getInstance();
    if (x->xSetWMNormalHints == setNormalHintsWithStaticGravity)
        return;

    juceSetNormalHints = x->xSetWMNormalHints;
    x->xSetWMNormalHints = setNormalHintsWithStaticGravity;
}
} // namespace

WindowPositionKeeper::WindowPositionKeeper (juce::Component& componentInWindow) : component (componentInWindow)
{
    amendNormalHintsWrites();
    startTimer (touchIntervalMs);
}

WindowPositionKeeper::~WindowPositionKeeper()
{
    stopTimer();
}

void WindowPositionKeeper::timerCallback()
{
    // With nothing to repaint this only marks the buffer as used; pending areas are painted.
    if (auto* peer = component.getPeer())
        peer->performAnyPendingRepaintsNow();
}
