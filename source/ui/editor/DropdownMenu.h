#pragma once

#include "ui/editor/PopupBox.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

// Base of the menus that hang under a top-bar button; reports when it is hidden or deleted.
class DropdownMenu : public juce::Component
{
public:
    explicit DropdownMenu (std::function<void()> onDismiss);
    ~DropdownMenu() override;

    void visibilityChanged() override;

    // Closes the call-out box this menu sits in, if any; the box deletes the menu later.
    static void dismissEnclosingBox (juce::Component& component);

private:
    std::function<void()> onDismiss;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DropdownMenu)
};

// Opens a menu in a call-out box under its button, right-aligned with it and 8 pixels below,
// and keeps the button pressed until the menu goes. The factory receives the dismissal
// callback. Returns the box so the caller can close exactly this one later.
template <typename MenuType, typename ButtonType, typename Factory>
juce::CallOutBox& launchDropdownMenu (ButtonType& button, int width, int height, Factory&& makeMenu)
{
    juce::Component::SafePointer<juce::Component> weakButton (&button);
    std::function<void()> onDismiss = [weakButton]
    {
        if (auto* b = dynamic_cast<ButtonType*> (weakButton.getComponent()))
            b->setMenuOpen (false);
    };

    std::unique_ptr<MenuType> menu = makeMenu (std::move (onDismiss));
    menu->setSize (width, height);

    const auto target = button.getScreenBounds();
    auto& box = PopupBox::launch (std::move (menu), target, { target.getRight() - width, target.getBottom() + 8, width, height });

    button.setMenuOpen (true);
    return box;
}
