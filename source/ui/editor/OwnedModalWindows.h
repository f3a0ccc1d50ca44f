#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

// The modal windows a view opened, directly or from a window it opened (the settings dialog's
// alerts, its folder chooser): each registers when it opens, and all of them close with the
// view, before anything they refer to goes. Message thread.
//
// While one of them is modal, the modal windows stay stacked over the windows they block, the
// topmost modal one over the other modal ones. JUCE 7.0.5 gets this wrong on X whenever the user
// reaches for a blocked window or a modal component closes: it restacks each lower modal window
// with a toBehind that puts the pair the wrong way round (Openbox lowers the window to the
// bottom instead), and its raising of the topmost one is a request that twm ignores. So that
// restacking of these windows is left out, and once JUCE is done the modal windows are raised
// in turn, from the lowest up, when the server has them in another order.
class OwnedModalWindows : private juce::ComponentListener,
                          private juce::AsyncUpdater
{
public:
    explicit OwnedModalWindows (juce::Component& view);
    // Closes every window still open.
    ~OwnedModalWindows() override;

    // How a window goes when its view closes: deleted at once (the window is its own, and its
    // content refers to the view), or only taken out of its modal loop and hidden (whoever
    // runs that loop owns the window and deletes it when the loop returns).
    enum class Closing
    {
        deleteWindow,
        endLoop
    };

    void add (juce::Component& window, Closing closing);

    // Newest first, so a window opened from another goes before it.
    void closeAll();

    // The list of the view `opener` belongs to: the view, anything inside it, a component that
    // holds it (its editor), a window it registered or anything inside such a window; null for
    // anything else.
    static OwnedModalWindows* find (const juce::Component* opener);

    // Registers the window with the view of `opener`, if it has one.
    static void registerWindow (const juce::Component* opener, juce::Component& window, Closing closing);

    int getNumOpenWindows() const;

private:
    // The stacking on the X server (its types stay out of this header).
    struct Stacking;

    bool holds (const juce::Component* component) const;

    void componentBroughtToFront (juce::Component& window) override;
    void handleAsyncUpdate() override;

    struct Entry
    {
        juce::Component::SafePointer<juce::Component> window;
        Closing closing;
    };

    juce::Component& view;
    std::vector<Entry> windows;

    JUCE_DECLARE_NON_COPYABLE (OwnedModalWindows)
};
