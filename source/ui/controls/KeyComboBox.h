#pragma once

#include "ui/controls/KeyPopupMenu.h"
#include "ui/controls/PressGuardedButton.h"
#include "ui/controls/SelectorPopup.h"

#include <juce_gui_basics/juce_gui_basics.h>

// The key selector of the top bar: shows the key the sets play in and opens the key menu.
class KeyComboBox : public PressGuardedButton<juce::TextButton>,
                    public KeyPopupMenu::Owner,
                    public KeyPopupMenu::Listener
{
public:
    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void keyChanged (KeyComboBox* comboBox) = 0;
    };

    static constexpr int popupWidth = 339;
    static constexpr int popupHeight = 276;

    KeyComboBox();
    ~KeyComboBox() override;

    using juce::TextButton::clicked;
    void clicked() override;
    void paintButton (juce::Graphics& g, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

    const KeyPopupMenu::Item& getSelectedEntry() const override { return currentItem; }
    void menuEntrySelected (const KeyPopupMenu::Item& item, bool keepOpen) override;

    void showPopup();
    // Closes the popup this selector opened, if it is still open; nothing else.
    void closePopup();
    juce::CallOutBox* getPopupBox() const { return popup.getBox(); }

    // Shows a key without telling the listeners.
    void setKey (const Key& key);

    bool isPopupShown() const { return popup.isShown(); }
    void addListener (Listener* listener);
    void removeListener (Listener* listener);

    // The text the button shows: "C Maj", "F# min".
    static juce::String describe (const Key& key);

private:
    SelectorPopup popup { *this };
    juce::Array<Listener*> listeners;
    KeyPopupMenu::Item currentItem;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KeyComboBox)
};
