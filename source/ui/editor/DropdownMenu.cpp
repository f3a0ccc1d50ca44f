/*
 * Runs the dismissal callback when the menu is hidden and again when it is destroyed, so the
 * callback must tolerate being run twice.
 */
#include "ui/editor/DropdownMenu.h"

DropdownMenu::DropdownMenu (std::function<void()> callback) : onDismiss (std::move (callback)) {}

DropdownMenu::~DropdownMenu()
{
    if (onDismiss)
        onDismiss();
}

void DropdownMenu::visibilityChanged()
{
    if (! isVisible() && onDismiss)
        onDismiss();
}

void DropdownMenu::dismissEnclosingBox (juce::Component& component)
{
    if (auto* box = component.findParentComponentOfClass<juce::CallOutBox>())
        box->dismiss();
}
