// JUCE's own X display and its loaded Xlib functions (before any JUCE header comes in).
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_gui_basics/juce_gui_basics.h>

#include "XServerReadBack.h"
#include "support/TestEnvironment.h"

namespace xserver_testing
{
namespace
{
::Display* juceDisplay() { return juce::XWindowSystem::getInstance()->getDisplay(); }

// The ancestor of a window that is a child of the root window.
::Window topLevelOf (::Display* display, ::Window window)
{
    auto* x = juce::X11Symbols::getInstance();
    for (;;)
    {
        ::Window rootReturn = 0, parent = 0, *children = nullptr;
        unsigned int count = 0;
        // A failed query yields 0, which clientPlacement treats as no frame and stackingPlace as
        // no window; the children list is only freed.
        if (! x->xQueryTree (display, window, &rootReturn, &parent, &children, &count))
            return 0;
        if (children != nullptr)
            x->xFree (children);
        // A window whose parent is the root (or none) is the top level; otherwise climb one step,
        // so a client reparented into a frame yields the frame.
        if (parent == 0 || parent == rootReturn)
            return window;
        window = parent;
    }
}
} // namespace

juce::uint32 screenPixel (juce::Point<int> at)
{
    auto* x = juce::X11Symbols::getInstance();
    auto* display = x->xOpenDisplay (nullptr);
    if (display == nullptr)
        return 0xFFFFFFFF;
    juce::uint32 colour = 0xFFFFFFFF;
    if (auto* image = x->xGetImage (display, x->xRootWindow (display, x->xDefaultScreen (display)), at.x, at.y, 1, 1, AllPlanes, ZPixmap))
    {
        // Masking to 24 bits means a pixel read here can never equal the 0xFFFFFFFF returned when
        // the display or image is missing.
        colour = (juce::uint32) XGetPixel (image, 0, 0) & 0xFFFFFF;
        x->xDestroyImage (image);
    }
    x->xCloseDisplay (display);
    return colour;
}

struct CompositorStandIn::Connection
{
    ::Display* display = nullptr;
    ::Window window = 0;
};

CompositorStandIn::CompositorStandIn() : connection (std::make_unique<Connection>())
{
    auto* x = juce::X11Symbols::getInstance();
    auto& c = *connection;
    // A connection separate from JUCE's makes the selection owner a different client, as a real
    // compositing manager would be.
    c.display = x->xOpenDisplay (nullptr);
    if (c.display == nullptr)
        return;
    const auto screen = x->xDefaultScreen (c.display);
    // A 1x1 InputOnly window that is never mapped: it only has to exist to own the selection.
    c.window = x->xCreateWindow (c.display, x->xRootWindow (c.display, screen), 0, 0, 1, 1, 0, CopyFromParent,
                                 InputOnly, CopyFromParent, 0, nullptr);
    // The selection is per screen: on screen 0 the name is _NET_WM_CM_S0.
    const auto name = "_NET_WM_CM_S" + juce::String (screen);
    x->xSetSelectionOwner (c.display, x->xInternAtom (c.display, name.toRawUTF8(), False), c.window, CurrentTime);
    // Syncing puts the ownership on the server before the constructor returns, so code looking for
    // a compositor right after sees it.
    x->xSync (c.display, False);
}

CompositorStandIn::~CompositorStandIn()
{
    if (connection->display == nullptr)
        return;
    auto* x = juce::X11Symbols::getInstance();
    // Destroying the owning window gives the selection up, so the compositor counts as gone once
    // this returns.
    x->xDestroyWindow (connection->display, connection->window);
    x->xCloseDisplay (connection->display);
}

bool CompositorStandIn::isValid() const { return connection->display != nullptr; }

ServerWindow readBack (juce::Component& component)
{
    auto* x = juce::X11Symbols::getInstance();
    auto* display = juceDisplay();
    const auto window = (::Window) component.getWindowHandle();
    juce::XWindowSystemUtilities::ScopedXLock lock;
    // Held under JUCE's lock and synced, so requests JUCE has queued on its own connection reach
    // the server before the read.
    x->xSync (display, False);

    ServerWindow result;
    XWindowAttributes attributes {};
    if (window == 0 || ! x->xGetWindowAttributes (display, window, &attributes))
        return result;
    int rootX = 0, rootY = 0;
    ::Window child = 0;
    x->xTranslateCoordinates (display, window, attributes.root, 0, 0, &rootX, &rootY, &child);
    result.screenBounds = { rootX, rootY, attributes.width, attributes.height };
    result.depth = attributes.depth;

    if (auto* image = x->xGetImage (display, window, 0, 0, (unsigned) attributes.width, (unsigned) attributes.height,
                                    AllPlanes, ZPixmap))
    {
        // Raw pixel values row by row, not masked as in screenPixel; if the image cannot be read,
        // pixels stay empty while bounds and depth are set.
        for (int py = 0; py < attributes.height; ++py)
            for (int px = 0; px < attributes.width; ++px)
                result.pixels.push_back ((juce::uint32) XGetPixel (image, px, py));
        XDestroyImage (image);
    }
    return result;
}

// Painting into a window that cannot be seen yet is lost, and JUCE paints nothing while its last
// image is still on its way to the server: the whole window is painted once it can be seen and no
// image is on its way, and then waited for.
bool paintedOnServer (juce::Component& component, int timeoutMilliseconds)
{
    auto* x = juce::X11Symbols::getInstance();
    auto* display = juceDisplay();
    const auto window = (::Window) component.getWindowHandle();
    auto* peer = component.getPeer();
    if (window == 0 || peer == nullptr)
        return false;

    // The pumped messages can delete the component, so it is checked through a SafePointer before
    // each use.
    juce::Component::SafePointer<juce::Component> alive (&component);
    const auto viewable = [&]
    {
        juce::XWindowSystemUtilities::ScopedXLock lock;
        XWindowAttributes attributes {};
        return x->xGetWindowAttributes (display, window, &attributes) && attributes.map_state == IsViewable;
    };
    bool painted = false;
    // Two passes: the first that finds the window viewable with no paint pending repaints it and
    // flushes at once; the next such pass, once that paint has gone out, ends the wait.
    testing_support::pumpUntil ([&]
    {
        if (alive == nullptr)
            return true;
        if (! viewable() || juce::XWindowSystem::getInstance()->getNumPaintsPendingForWindow (window) > 0)
            return false;
        if (painted)
            return true;
        component.repaint();
        peer->performAnyPendingRepaintsNow();
        painted = true;
        return false;
    }, timeoutMilliseconds);
    // False as well when the component was deleted, when time ran out before the paint, or while
    // the last paint is still pending.
    return alive != nullptr && painted && juce::XWindowSystem::getInstance()->getNumPaintsPendingForWindow (window) == 0;
}

ClientPlacement clientPlacement (juce::Component& component)
{
    auto* x = juce::X11Symbols::getInstance();
    auto* display = juceDisplay();
    const auto window = (::Window) component.getWindowHandle();
    juce::XWindowSystemUtilities::ScopedXLock lock;
    x->xSync (display, False);

    ClientPlacement result;
    if (window == 0)
        return result;
    const auto root = x->xDefaultRootWindow (display);
    ::Window child = 0;
    x->xTranslateCoordinates (display, window, root, 0, 0, &result.position.x, &result.position.y, &child);

    // The frame: the ancestor that is a child of the root window.
    auto frame = topLevelOf (display, window);
    if (frame == 0)
        frame = window;
    juce::Point<int> framePosition;
    x->xTranslateCoordinates (display, frame, root, 0, 0, &framePosition.x, &framePosition.y, &child);
    // For example, a client at (120, 109) inside a frame at (120, 90) gives an offset of (0, 19);
    // a window whose parent is the root is its own frame and gives (0, 0).
    result.offsetInFrame = result.position - framePosition;
    return result;
}

bool normalHintsAskForStaticGravity (juce::Component& component)
{
    auto* display = juceDisplay();
    juce::XWindowSystemUtilities::ScopedXLock lock;
    juce::X11Symbols::getInstance()->xSync (display, False);
    // WM_SIZE_HINTS: flags first, win_gravity last of its 18 fields.
    juce::XWindowSystemUtilities::GetXProperty hints (display, (::Window) component.getWindowHandle(), XA_WM_NORMAL_HINTS,
                                                      0, 18, false, XA_WM_SIZE_HINTS);
    if (! hints.success || hints.actualFormat != 32 || hints.numItems < 18)
        return false;
    // Xlib hands back 32-bit format data as an array of long, whatever the size of long, hence the
    // cast.
    const auto* fields = reinterpret_cast<const long*> (hints.data);
    // Both the PWinGravity flag and a win_gravity of StaticGravity are needed; a gravity value
    // without its flag counts as not asked for.
    return (fields[0] & PWinGravity) != 0 && fields[17] == StaticGravity;
}

void publishFrameExtents (juce::Component& component, juce::BorderSize<int> frame, bool published)
{
    auto* x = juce::X11Symbols::getInstance();
    auto* display = juceDisplay();
    const auto window = (::Window) component.getWindowHandle();
    juce::XWindowSystemUtilities::ScopedXLock lock;
    const auto atom = x->xInternAtom (display, "_NET_FRAME_EXTENTS", False);
    if (published)
    {
        // _NET_FRAME_EXTENTS is left, right, top, bottom, while BorderSize is built top, left,
        // bottom, right: { 19, 1, 1, 1 } is a 19-pixel top and is written as 1, 1, 19, 1.
        const long extents[] = { frame.getLeft(), frame.getRight(), frame.getTop(), frame.getBottom() };
        x->xChangeProperty (display, window, atom, XA_CARDINAL, 32, PropModeReplace,
                            reinterpret_cast<const unsigned char*> (extents), 4);
    }
    else
    {
        x->xDeleteProperty (display, window, atom);
    }
    // Synced so the property is on the server before the next move is made.
    x->xSync (display, False);
}
int stackingPlace (juce::Component& component)
{
    auto* x = juce::X11Symbols::getInstance();
    auto* display = juceDisplay();
    const auto window = (::Window) component.getWindowHandle();
    juce::XWindowSystemUtilities::ScopedXLock lock;
    x->xSync (display, False);
    if (window == 0)
        return -1;

    const auto topLevel = topLevelOf (display, window);
    ::Window rootReturn = 0, parent = 0, *children = nullptr;
    unsigned int count = 0;
    // The root's children come back from the bottom of the stack to the top, so the index of the
    // top level is its stacking place.
    if (topLevel == 0 || ! x->xQueryTree (display, x->xDefaultRootWindow (display), &rootReturn, &parent, &children, &count))
        return -1;
    int place = -1;
    for (unsigned int i = 0; i < count; ++i)
        if (children[i] == topLevel)
            place = (int) i;
    if (children != nullptr)
        x->xFree (children);
    return place;
}

void raiseFromOutside (juce::Component& component)
{
    auto* x = juce::X11Symbols::getInstance();
    const auto window = (::Window) component.getWindowHandle();
    // A connection of its own makes the raise a request from another client, not from JUCE.
    auto* display = x->xOpenDisplay (nullptr);
    if (window == 0 || display == nullptr)
        return;
    // The window is mapped already, so this only raises it (JUCE loads no XRaiseWindow).
    if (const auto topLevel = topLevelOf (display, window))
        x->xMapRaised (display, topLevel);
    x->xSync (display, False);
    x->xCloseDisplay (display);
}

bool sendCloseRequest (juce::Component& component)
{
    auto* x = juce::X11Symbols::getInstance();
    const auto window = (::Window) component.getWindowHandle();
    auto* display = x->xOpenDisplay (nullptr);
    if (window == 0 || display == nullptr)
        return false;

    // A WM_PROTOCOLS client message carrying WM_DELETE_WINDOW and a CurrentTime timestamp, the
    // form a window manager sends to close a window.
    XEvent event {};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = x->xInternAtom (display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = (long) x->xInternAtom (display, "WM_DELETE_WINDOW", False);
    event.xclient.data.l[1] = CurrentTime;
    // With no event mask the event goes to the client that created the window; true means only
    // that the server took the send, not that JUCE acted on it.
    const auto sent = x->xSendEvent (display, window, False, NoEventMask, &event) != 0;
    x->xSync (display, False);
    x->xCloseDisplay (display);
    return sent;
}
} // namespace xserver_testing
