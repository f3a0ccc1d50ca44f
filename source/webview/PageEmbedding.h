#pragma once

#include <juce_gui_basics/juce_gui_basics.h>
#include <juce_gui_extra/juce_gui_extra.h>

#include <memory>

// The page helper's plug window embedded in a component, through juce::XEmbedComponent.
//
// JUCE's embedding is not safe to delete at once: for every resize of its client it posts a call
// that holds its raw address, and it takes any window that its host window reports as reparented
// into it for a new client, even after it let go of its own (the report of its own first
// reparenting may still be queued). So letting go, the one way an embedding ends, releases the
// plug, makes the host window deaf and drops what X has already sent about it, and deletes the
// embedding with a message of its own, behind every call queued for it so far.
class PageEmbedding
{
public:
    // Message thread. Embeds the plug as a visible child of parent, filling it.
    PageEmbedding (juce::Component& parent, unsigned long plug);

    // Message thread. Unmaps the plug and lets it go; see above.
    ~PageEmbedding();

    void setBounds (juce::Rectangle<int> bounds);

    // Message thread. Puts the plug where the embedding now lies in its window. JUCE follows only
    // the embedding's own bounds, not an ancestor moving it (the page centred anew in a resized
    // view keeps its size and its place in the page, so nothing of the embedding's own changes).
    void followPlaceInWindow();

    // The X window JUCE made to hold the plug (0 when the plug was gone already).
    unsigned long getHostWindow() const noexcept { return host; }

private:
    std::unique_ptr<juce::XEmbedComponent> embedding;
    const unsigned long plug;
    unsigned long host = 0;

    JUCE_DECLARE_NON_COPYABLE (PageEmbedding)
};
