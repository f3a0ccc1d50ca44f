// JUCE's own X display and its loaded Xlib functions.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include "ui/editor/OwnedModalWindows.h"

#include <algorithm>

namespace
{
std::vector<OwnedModalWindows*>& allLists()
{
    static std::vector<OwnedModalWindows*> lists;
    return lists;
}

bool isSelfOrInside (const juce::Component& outer, const juce::Component* component)
{
    return component == &outer || outer.isParentOf (component);
}
} // namespace

//==============================================================================
struct OwnedModalWindows::Stacking
{
    static ::Display* display()
    {
        if (auto* windowSystem = juce::XWindowSystem::getInstanceWithoutCreating())
            return windowSystem->getDisplay();
        return nullptr;
    }

    static bool isRegistered (const juce::Component& window)
    {
        return std::any_of (allLists().begin(), allLists().end(), [&window] (const OwnedModalWindows* list)
                            { return std::any_of (list->windows.begin(), list->windows.end(),
                                                  [&window] (const Entry& e) { return e.window == &window; }); });
    }

    // The child of the root window that holds a window: the frame a window manager put around
    // it, or the window itself.
    static ::Window topLevelOf (::Display* d, ::Window window)
    {
        auto* x = juce::X11Symbols::getInstance();
        while (window != 0)
        {
            ::Window root = 0, parent = 0, *children = nullptr;
            unsigned int count = 0;
            if (x->xQueryTree (d, window, &root, &parent, &children, &count) == 0)
                return 0;
            if (children != nullptr)
                x->xFree (children);
            if (parent == 0 || parent == root)
                return window;
            window = parent;
        }
        return 0;
    }

    // A popup of JUCE's (a menu, a tooltip) passes the window manager by and lies over everything.
    static bool isPopup (juce::ComponentPeer& peer)
    {
        return (peer.getStyleFlags() & juce::ComponentPeer::windowIsTemporary) != 0;
    }

    static bool isShown (juce::ComponentPeer& peer) { return peer.getComponent().isShowing(); }

    static void schedule()
    {
        // One list does it for all: there is one modal state in the process.
        if (! allLists().empty())
            allLists().front()->triggerAsyncUpdate();
    }

    static inline juce::X11Symbols::XRestackWindows juceRestack = nullptr;

    // JUCE restacks windows only in its toBehind, which puts the second window of the pair
    // under the first where it means the opposite. Ours are not restacked that way:
    // raiseInOrder sees to them once JUCE is done.
    static void restackUnlessOurs (::Display* d, ::Window windows[], int count)
    {
        bool ours = false;
        for (int i = 0; i < juce::ComponentPeer::getNumPeers() && ! ours; ++i)
        {
            auto* peer = juce::ComponentPeer::getPeer (i);
            if (peer == nullptr || ! isRegistered (peer->getComponent()))
                continue;
            const auto topLevel = topLevelOf (d, (::Window) peer->getNativeHandle());
            ours = std::any_of (windows, windows + count, [topLevel] (::Window w) { return w != 0 && w == topLevel; });
        }

        if (! ours && juceRestack != nullptr)
            juceRestack (d, windows, count);
        schedule();
    }

    static void takeOverRestacking()
    {
        auto* x = juce::X11Symbols::getInstance();
        if (x->xRestackWindows == restackUnlessOurs)
            return;
        juceRestack = x->xRestackWindows;
        x->xRestackWindows = restackUnlessOurs;
    }

    // The modal windows from the lowest to the topmost, each once, at its highest place.
    static std::vector<juce::ComponentPeer*> modalWindowsFromTheBottom()
    {
        std::vector<juce::ComponentPeer*> peers;
        for (int i = juce::Component::getNumCurrentlyModalComponents(); --i >= 0;)
        {
            auto* modal = juce::Component::getCurrentlyModalComponent (i);
            auto* peer = modal != nullptr ? modal->getPeer() : nullptr;
            if (peer == nullptr || ! isShown (*peer) || isPopup (*peer))
                continue;
            peers.erase (std::remove (peers.begin(), peers.end(), peer), peers.end());
            peers.push_back (peer);
        }
        return peers;
    }

    // When one of ours is among the modal windows and the server has them in another order, or
    // a window they block above the lowest of them, raises each in turn from the lowest. Only
    // raising: a manager that takes a request to put a window under another may lower it to
    // the bottom instead (Openbox does).
    static void raiseInOrder()
    {
        auto* d = display();
        if (d == nullptr)
            return;

        const auto modal = modalWindowsFromTheBottom();
        if (std::none_of (modal.begin(), modal.end(), [] (juce::ComponentPeer* p) { return isRegistered (p->getComponent()); }))
            return;

        auto* x = juce::X11Symbols::getInstance();
        juce::XWindowSystemUtilities::ScopedXLock lock;

        ::Window root = 0, parent = 0, *children = nullptr;
        unsigned int count = 0;
        if (x->xQueryTree (d, x->xDefaultRootWindow (d), &root, &parent, &children, &count) == 0)
            return;
        const std::vector<::Window> stack (children, children + count); // from the bottom
        if (children != nullptr)
            x->xFree (children);

        const auto placeOf = [&] (juce::ComponentPeer& peer)
        {
            const auto found = std::find (stack.begin(), stack.end(), topLevelOf (d, (::Window) peer.getNativeHandle()));
            return found != stack.end() ? (int) (found - stack.begin()) : -1;
        };

        bool inOrder = true;
        int lowest = -1, previous = -1;
        for (auto* peer : modal)
        {
            const auto place = placeOf (*peer);
            if (place < 0)
                continue;
            if (lowest < 0)
                lowest = place;
            inOrder = inOrder && place > previous;
            previous = place;
        }
        if (lowest < 0)
            return;
        for (int i = 0; i < juce::ComponentPeer::getNumPeers() && inOrder; ++i)
        {
            auto* peer = juce::ComponentPeer::getPeer (i);
            if (peer != nullptr && isShown (*peer) && ! isPopup (*peer) && std::find (modal.begin(), modal.end(), peer) == modal.end())
                inOrder = placeOf (*peer) < lowest;
        }
        if (inOrder)
            return;

        // Each is mapped already, so this only raises it: a request that the window manager
        // carries out on the window's frame (JUCE loads no XRaiseWindow).
        for (auto* peer : modal)
            x->xMapRaised (d, (::Window) peer->getNativeHandle());
        x->xFlush (d);
    }
};

OwnedModalWindows::OwnedModalWindows (juce::Component& owner)
    : view (owner)
{
    JUCE_ASSERT_MESSAGE_THREAD
    allLists().push_back (this);
}

OwnedModalWindows::~OwnedModalWindows()
{
    closeAll();
    cancelPendingUpdate();
    auto& lists = allLists();
    lists.erase (std::remove (lists.begin(), lists.end(), this), lists.end());
}

void OwnedModalWindows::add (juce::Component& window, Closing closing)
{
    windows.erase (std::remove_if (windows.begin(), windows.end(), [] (const Entry& e) { return e.window == nullptr; }),
                   windows.end());
    windows.push_back ({ &window, closing });
    window.addComponentListener (this);
    if (Stacking::display() != nullptr)
        Stacking::takeOverRestacking();
}

void OwnedModalWindows::closeAll()
{
    // Closing one window may return from its loop into code that closes or opens others:
    // each is taken off the list before it goes.
    while (! windows.empty())
    {
        auto entry = windows.back();
        windows.pop_back();
        auto* window = entry.window.getComponent();
        if (window == nullptr)
            continue;

        window->removeComponentListener (this);
        window->exitModalState (0);
        window->setVisible (false);
        if (entry.closing == Closing::deleteWindow)
            delete window;
    }
}

bool OwnedModalWindows::holds (const juce::Component* component) const
{
    if (component == nullptr)
        return false;
    // The view, anything in it, or the editor around it.
    if (isSelfOrInside (view, component) || component->isParentOf (&view))
        return true;
    return std::any_of (windows.begin(), windows.end(), [component] (const Entry& e)
                        { return e.window != nullptr && isSelfOrInside (*e.window, component); });
}

OwnedModalWindows* OwnedModalWindows::find (const juce::Component* opener)
{
    for (auto* list : allLists())
        if (list->holds (opener))
            return list;
    return nullptr;
}

void OwnedModalWindows::registerWindow (const juce::Component* opener, juce::Component& window, Closing closing)
{
    if (auto* list = find (opener))
        list->add (window, closing);
}

void OwnedModalWindows::componentBroughtToFront (juce::Component&)
{
    // JUCE brings the topmost modal window forward (and restacks the others) when a blocked
    // window is reached for; twm ignores that request.
    triggerAsyncUpdate();
}

void OwnedModalWindows::handleAsyncUpdate()
{
    Stacking::raiseInOrder();
}

int OwnedModalWindows::getNumOpenWindows() const
{
    return (int) std::count_if (windows.begin(), windows.end(), [] (const Entry& e) { return e.window != nullptr; });
}
