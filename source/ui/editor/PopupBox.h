#pragma once

#include <juce_gui_basics/juce_gui_basics.h>
#include <memory>

// The call-out boxes the header's menus open. A box keeps its rounded, see-through corners only
// where a compositing manager blends them with what lies behind; without one an X server shows
// a window's transparent pixels as whatever colour they happen to hold, so the box is then made
// an opaque window of exactly its own rectangle.
class PopupBox
{
public:
    // Opens the content in a self-deleting box without arrow at exactly `bounds` (screen
    // coordinates), pointing at `target`; the click that dismisses the box is let through.
    static juce::CallOutBox& launch (std::unique_ptr<juce::Component> content, juce::Rectangle<int> target,
                                     juce::Rectangle<int> bounds);

    // True while some client owns the compositing-manager selection of the default screen
    // (_NET_WM_CM_Sn); false without an X display.
    static bool isCompositingManagerRunning();

private:
    PopupBox() = delete;
};
