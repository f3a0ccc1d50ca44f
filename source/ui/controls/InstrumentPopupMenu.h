#pragma once

#include "content/SampleKitInfo.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <string>
#include <vector>

class InstrumentPopupMenuEntry;

// The set selector's popup content: "RECENT SETS", one row per downloaded set (at most ten
// shown) and a link to all downloaded sets; with no set, a short text and a link to browse.
class InstrumentPopupMenu : public juce::Component,
                            public juce::Button::Listener
{
public:
    struct Item
    {
        juce::String displayName;
        std::string id;
        std::string name;
        int version = 0;
        juce::int64 lastModified = 0;
        juce::Colour colour;
        int index = 0;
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
        virtual void menuEntrySelected (const Item& item) = 0;
        virtual void browseSetsRequested (bool downloaded) = 0;
    };

    static constexpr int maxVisibleEntries = 10;

    explicit InstrumentPopupMenu (Owner* owner);
    ~InstrumentPopupMenu() override;

    void setEntries (const std::vector<samplekit::SampleKitInfo>& kits);

    // "Select a set": what the selector shows before any set.
    static const Item& getEmptyItem();

    int getPreferredHeight() const;

    void paint (juce::Graphics& g) override;
    void resized() override;
    void buttonClicked (juce::Button* button) override;

    void addListener (Listener* listener);
    void removeListener (Listener* listener);
    Owner* getOwner() const { return owner; }
    const juce::OwnedArray<InstrumentPopupMenuEntry>& getEntries() const { return entries; }

    bool showsEmptyState() const { return emptyState; }
    juce::Button& getViewAllButton() { return *viewAllButton; }
    juce::Button& getBrowseButton() { return *browseButton; }
    juce::Rectangle<int> getEmptyTextArea() const { return emptyTextArea; }

private:
    template <typename Call>
    void notifyListeners (Call call);

    juce::Label titleLabel;
    juce::OwnedArray<InstrumentPopupMenuEntry> entries;
    juce::Rectangle<int> emptyTextArea;
    std::unique_ptr<juce::Button> viewAllButton;
    std::unique_ptr<juce::Button> browseButton;
    juce::Array<Listener*> listeners;
    Owner* owner = nullptr;
    bool emptyState = true;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (InstrumentPopupMenu)
};

// One set row: the set's name, with a check mark when it is the set shown by the selector.
class InstrumentPopupMenuEntry : public juce::TextButton
{
public:
    InstrumentPopupMenuEntry();
    ~InstrumentPopupMenuEntry() override;

    const InstrumentPopupMenu::Item& getItem() const { return item; }
    void setItem (InstrumentPopupMenu::Item&& newItem);

    // Whether the row draws its check mark now.
    bool isChecked() const;

    void paintButton (juce::Graphics& g, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

private:
    InstrumentPopupMenu::Item item;
    std::unique_ptr<juce::Drawable> checkMark;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (InstrumentPopupMenuEntry)
};
