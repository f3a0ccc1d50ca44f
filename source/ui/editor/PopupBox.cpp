// JUCE's own X display and its loaded Xlib functions (before any JUCE header comes in).
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_gui_basics/juce_gui_basics.h>

#include "ui/editor/PopupBox.h"

juce::CallOutBox& PopupBox::launch (std::unique_ptr<juce::Component> content, juce::Rectangle<int> target,
                                    juce::Rectangle<int> bounds)
{
    auto& box = juce::CallOutBox::launchAsynchronously (std::move (content), target, nullptr);
    box.setArrowSize (0.0f);
    box.setDismissalMouseClicksAreAlwaysConsumed (false);
    box.updatePosition (target, bounds);

    if (! isCompositingManagerRunning())
    {
        // The box is already on the desktop: this makes its window again, opaque, before it
        // has painted once. Focus went with the old window.
        const auto hadFocus = box.hasKeyboardFocus (true);
        box.setOpaque (true);
        if (hadFocus && box.isShowing())
            box.grabKeyboardFocus();
    }
    return box;
}

bool PopupBox::isCompositingManagerRunning()
{
    auto* windowSystem = juce::XWindowSystem::getInstanceWithoutCreating();
    auto* display = windowSystem != nullptr ? windowSystem->getDisplay() : nullptr;
    if (display == nullptr)
        return false;

    auto* x = juce::X11Symbols::getInstance();
    juce::XWindowSystemUtilities::ScopedXLock lock;
    const auto name = "_NET_WM_CM_S" + juce::String (x->xDefaultScreen (display));
    const auto atom = x->xInternAtom (display, name.toRawUTF8(), False);
    return atom != None && x->xGetSelectionOwner (display, atom) != None;
}
