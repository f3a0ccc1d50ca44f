#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

// The modal windows a view opened, directly or from a window it opened (the settings dialog's
// alerts, its folder chooser): each registers when it opens, and all of them close with the
// view, before anything they refer to goes. Message thread.
class OwnedModalWindows
{
public:
    explicit OwnedModalWindows (juce::Component& view);
    // Closes every window still open.
    ~OwnedModalWindows();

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
    bool holds (const juce::Component* component) const;

    struct Entry
    {
        juce::Component::SafePointer<juce::Component> window;
        Closing closing;
    };

    juce::Component& view;
    std::vector<Entry> windows;

    JUCE_DECLARE_NON_COPYABLE (OwnedModalWindows)
};
