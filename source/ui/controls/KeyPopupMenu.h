#pragma once

#include "sampler/Key.h"
#include "ui/editor/ColourIds.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>
#include <memory>

class KeyPopupMenuEntry;

// The key selector's popup: sharp/flat and major/minor switches and twelve key cells laid
// out like one piano octave. A cell chooses its key and closes the popup; a switch changes
// the key at once and leaves it open.
class KeyPopupMenu : public juce::Component,
                     public juce::Button::Listener
{
public:
    struct Item
    {
        Key key;
        int position = 0; // pitch class: the key's index in every key table
    };

    class Owner
    {
    public:
        virtual ~Owner() = default;
        virtual const Item& getSelectedEntry() const = 0;
    };

    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void menuEntrySelected (const Item& item, bool keepOpen) = 0;
    };

    KeyPopupMenu (Owner* owner, std::function<void()> onDismiss);
    ~KeyPopupMenu() override;

    // C major at position 0.
    static const Item& getDefaultItem();

    // The pitch class of a key, 0 to 11.
    static int positionOf (const Key& key);

    // The key at a position of one of the four tables; C major for a position outside 0..11.
    static Key keyAt (bool major, bool sharp, int position);

    void updateEntries();

    void visibilityChanged() override;
    void paint (juce::Graphics& g) override;
    void resized() override;
    void buttonClicked (juce::Button* button) override;

    void addListener (Listener* listener);
    Owner* getOwner() const { return owner; }

    juce::Button& getAccidentalSwitch() { return *accidentalSwitch; }
    juce::Button& getModeSwitch() { return *modeSwitch; }
    KeyPopupMenuEntry& getCell (int position);
    juce::Rectangle<int> getRootNoteArea() const { return rootNoteArea; }
    juce::Rectangle<int> getChordTypeArea() const { return chordTypeArea; }

private:
    void notifyListeners (const Item& item, bool keepOpen);

    std::unique_ptr<juce::Button> accidentalSwitch;
    std::unique_ptr<juce::Button> modeSwitch;
    std::array<std::unique_ptr<KeyPopupMenuEntry>, 12> cells;
    const std::array<int, 5> blackPositions { 1, 3, 6, 8, 10 };
    juce::Array<Listener*> listeners;
    Owner* owner = nullptr;
    std::function<void()> onDismiss;
    juce::Rectangle<int> rootNoteArea;
    juce::Rectangle<int> chordTypeArea;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KeyPopupMenu)
};

// One round key cell; inverted when it holds the selector's current key.
class KeyPopupMenuEntry : public juce::TextButton
{
public:
    enum ColourIds
    {
        backgroundColourId = colourids::KeyPopupMenuEntry::backgroundColourId,
        textColourId = colourids::KeyPopupMenuEntry::textColourId,
    };

    KeyPopupMenuEntry();

    const KeyPopupMenu::Item& getItem() const { return item; }
    void setItem (const KeyPopupMenu::Item& newItem);

    bool isSelected() const;

    void paintButton (juce::Graphics& g, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

private:
    KeyPopupMenu::Item item;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KeyPopupMenuEntry)
};
