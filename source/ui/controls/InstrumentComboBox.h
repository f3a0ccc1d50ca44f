/*
 * Declares the set selector and the viewport its popup uses. The selector is a guarded text button
 * that owns its popup menu, acts as that menu's owner and listener, and notifies its own listeners
 * when the shown set changes. The viewport reports when it disappears.
 */
#pragma once

#include "ui/controls/InstrumentPopupMenu.h"
#include "ui/controls/PressGuardedButton.h"
#include "ui/controls/SelectorPopup.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <string>

class AudioPluginAudioProcessor;
class MainViewActions;

// The viewport a set popup shows the menu in; tells its selector when it goes.
class InstrumentPopupMenuViewport : public juce::Viewport
{
public:
    explicit InstrumentPopupMenuViewport (std::function<void()> onDismiss);
    ~InstrumentPopupMenuViewport() override;

    void visibilityChanged() override;

private:
    // Called from both visibilityChanged and the destructor.
    std::function<void()> onDismiss;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (InstrumentPopupMenuViewport)
};

// The set selector of the top bar: shows the current set and opens the set menu.
class InstrumentComboBox : public PressGuardedButton<juce::TextButton>,
                           public InstrumentPopupMenu::Owner,
                           public InstrumentPopupMenu::Listener
{
public:
    // Told after the shown set changes through a menu pick or through selectEntry.
    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void instrumentComboBoxChanged() = 0;
    };

    InstrumentComboBox (AudioPluginAudioProcessor& processor, MainViewActions& mainView);
    ~InstrumentComboBox() override;

    using juce::TextButton::clicked;
    // Opens the popup; the using declaration above keeps the base's clicked (const ModifierKeys&)
    // overload visible beside this override.
    void clicked() override;
    void paintButton (juce::Graphics& g, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

    // Menu rows compare their display name with this item's to decide whether to draw their check
    // mark.
    const InstrumentPopupMenu::Item& getSelectedEntry() const override { return currentItem; }
    void menuEntrySelected (const InstrumentPopupMenu::Item& item) override;
    void browseSetsRequested (bool downloaded) override;

    void showPopup();
    // Closes the popup this selector opened, if it is still open; nothing else.
    void closePopup();
    juce::CallOutBox* getPopupBox() const { return popup.getBox(); }

    void selectEntry (int index);
    void setCurrentSetName (const std::string& name);

    InstrumentPopupMenu& getMenu() { return menu; }
    bool isPopupShown() const { return popup.isShown(); }

    void addListener (Listener* listener);
    void removeListener (Listener* listener);

private:
    void notifyListeners();
    void showActiveSet();
    void detachMenu();

    // Declared before menu, so menu is destroyed first; by then the destructor's closePopup has
    // taken the menu out of any open viewport.
    SelectorPopup popup { *this };
    InstrumentPopupMenu menu;
    AudioPluginAudioProcessor& processor;
    MainViewActions& mainView;
    juce::Array<Listener*> listeners;
    // Starts as the placeholder item; its index and name feed selectEntry's change test.
    InstrumentPopupMenu::Item currentItem;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (InstrumentComboBox)
};
