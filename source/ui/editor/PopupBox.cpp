// JUCE's own X display and its loaded Xlib functions (before any JUCE header comes in).
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_gui_basics/juce_gui_basics.h>

#include "ui/editor/PopupBox.h"

namespace
{
// Owns a box and its content while the box is modal, as JUCE's own asynchronous launch does;
// the modal manager deletes it, and with it the box, when the box is dismissed. Made here so
// that the box's window is given its final form and place before it first shows: a window
// shown with JUCE's default arrow margin and then shrunk leaves the exposed strip to the
// windows below (the embedded page paints it in its toolkit's plain background), and
// changing a shown box to opaque makes its window again, which ends the modal state.
class Holder : public juce::ModalComponentManager::Callback,
               private juce::Timer
{
public:
    Holder (std::unique_ptr<juce::Component> c, juce::Rectangle<int> target, juce::Rectangle<int> bounds, bool opaque)
        : content (std::move (c)), box (*content, target, nullptr)
    {
        if (opaque)
            box.setOpaque (true);
        box.setArrowSize (0.0f);
        box.setDismissalMouseClicksAreAlwaysConsumed (false);
        box.updatePosition (target, bounds);
        box.setVisible (true);
        box.enterModalState (true, this);
        startTimer (200);
    }

    void modalStateFinished (int) override {}

    juce::CallOutBox& getBox() { return box; }

private:
    // Like JUCE's own box: it goes when the application is no longer in front.
    void timerCallback() override
    {
        if (! juce::Process::isForegroundProcess())
            box.dismiss();
    }

    std::unique_ptr<juce::Component> content;
    juce::CallOutBox box;
};
} // namespace

juce::CallOutBox& PopupBox::launch (std::unique_ptr<juce::Component> content, juce::Rectangle<int> target,
                                    juce::Rectangle<int> bounds)
{
    jassert (content != nullptr);
    return (new Holder (std::move (content), target, bounds, ! isCompositingManagerRunning()))->getBox();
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
