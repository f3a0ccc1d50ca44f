/*
 * Holds one selector's call-out box and a shown flag whose changes repaint the owner. begin stamps
 * a close action with a new generation, and open launches the box and sets shown. close hides the
 * box at once and moves the generation on, so the action of the old box, run later when that box
 * is deleted, finds a newer generation and does nothing.
 */
#include "ui/controls/SelectorPopup.h"
#include "ui/editor/PopupBox.h"

#include <cmath>

SelectorPopup::SelectorPopup (juce::Component& ownerToRepaint) : owner (ownerToRepaint) {}

std::function<void()> SelectorPopup::begin()
{
    const auto thisGeneration = ++generation;
    // The popup lives in the owner: while the owner exists, so does this.
    return [safeOwner = juce::Component::SafePointer<juce::Component> (&owner), this, thisGeneration]
    {
        // Acts only if no later begin or close has moved the generation on since this action was
        // made.
        if (safeOwner != nullptr && generation == thisGeneration)
        {
            shown = false;
            owner.repaint();
        }
    };
}

juce::CallOutBox& SelectorPopup::open (std::unique_ptr<juce::Component> content, juce::Rectangle<int> target,
                                       juce::Rectangle<int> bounds)
{
    auto& launched = PopupBox::launch (std::move (content), target, bounds);
    box = &launched;

    shown = true;
    owner.repaint();
    return launched;
}

void SelectorPopup::close()
{
    if (auto* open = box.getComponent())
    {
        open->exitModalState (0);
        open->setVisible (false);
    }
    box = nullptr;
    if (shown)
    {
        // The box goes later; its content must not report then.
        ++generation;
        shown = false;
        owner.repaint();
    }
}

int SelectorPopup::halfUp (float v)
{
    return (int) std::floor (v + 0.5f);
}
