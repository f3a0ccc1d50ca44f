#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <vector>

// What tests read straight from the X server, past JUCE.
namespace xserver_testing
{
// A stand-in compositing manager: a client of its own that owns _NET_WM_CM_Sn and blends nothing.
class CompositorStandIn
{
public:
    CompositorStandIn();
    ~CompositorStandIn();
    bool isValid() const;

private:
    struct Connection;
    std::unique_ptr<Connection> connection;
};

// What the X server holds for a component's window: its place on the screen, depth and pixels.
struct ServerWindow
{
    juce::Rectangle<int> screenBounds;
    int depth = 0;
    std::vector<juce::uint32> pixels; // row by row, as the server stores them

    juce::uint32 at (int x, int y) const { return pixels[(size_t) (y * screenBounds.getWidth() + x)]; }
};

ServerWindow readBack (juce::Component& component);

// The colour the X server shows at a point of the screen, as 0xRRGGBB (0xFFFFFFFF without a display).
juce::uint32 screenPixel (juce::Point<int> at);

// Waits (message thread) until a desktop component's window can be seen and JUCE has put the
// whole of it on the server, painted after that; false if that does not happen in time.
bool paintedOnServer (juce::Component& component, int timeoutMilliseconds = 20000);

// Where the window manager put the client window of a desktop component, and how far the
// client lies inside the frame the manager wrapped around it (0, 0 without a frame).
struct ClientPlacement
{
    juce::Point<int> position;
    juce::Point<int> offsetInFrame;
};

ClientPlacement clientPlacement (juce::Component& component);

// Whether the normal hints of a desktop component's window ask for StaticGravity.
bool normalHintsAskForStaticGravity (juce::Component& component);

// Puts _NET_FRAME_EXTENTS on a desktop component's window, as a window manager that publishes
// its frames does (published = false takes it away again).
void publishFrameExtents (juce::Component& component, juce::BorderSize<int> frame, bool published = true);

// Where the window manager stacks a desktop component's window: the place, among the root
// window's children from the bottom (0) up, of the top-level window that holds it (the frame
// the manager wrapped around it, or the window itself); -1 when it has no window.
int stackingPlace (juce::Component& component);

// Raises the top-level window that holds a desktop component's window, as a window manager does
// when the user brings that window forward: a request of another client's, through the server.
void raiseFromOutside (juce::Component& component);

// Asks a desktop component's window to close as a window manager does (its close button, Alt+F4):
// a WM_DELETE_WINDOW message sent through the X server from a client of its own.
bool sendCloseRequest (juce::Component& component);
} // namespace xserver_testing
