/*
 * Tests the key popup menu and the key combo box. The menu cases cover the switch states and cell
 * names it opens with, and the inverted cell for the current key. They also cover what the mode
 * and accidental switches send, what the cells send and the fixed layout at 339 × 276, along with
 * dismissal reports. The Owner stub is both the menu's owner and its listener: it records each
 * sent item and updates its current key, so later reads see the new choice. The last test checks
 * that the combo box tells listeners only about choices made in the menu.
 */
#include "support/TestEnvironment.h"
#include "ui/controls/KeyComboBox.h"
#include "ui/controls/KeyPopupMenu.h"

#include <gtest/gtest.h>

namespace
{
// Acting as both owner and listener, this stub records each sent item with its keep-open flag and
// makes it current.
struct Owner : KeyPopupMenu::Owner, KeyPopupMenu::Listener
{
    KeyPopupMenu::Item current = KeyPopupMenu::getDefaultItem();
    std::vector<std::pair<KeyPopupMenu::Item, bool>> sent;
    const KeyPopupMenu::Item& getSelectedEntry() const override { return current; }
    void menuEntrySelected (const KeyPopupMenu::Item& item, bool keepOpen) override
    {
        sent.push_back ({ item, keepOpen });
        current = item; // as the selector does
    }
};

Key key (Key::Note n, Key::Accidental a, Key::Mode m) { return Key (n, a, m); }
const auto Maj = Key::Mode::Major;
const auto Min = Key::Mode::Minor;
const auto none = Key::Accidental::None;
const auto sharp = Key::Accidental::Sharp;
const auto flat = Key::Accidental::Flat;

// The click is posted; a call posted after it runs once the click has.
void clickButton (juce::Button& b)
{
    b.triggerClick();
    testing_support::pumpUntilPostedMessagesRan (10000);
}

// Joins the twelve cells' button texts with spaces, so a whole table is compared as one string.
juce::String cellNames (KeyPopupMenu& menu)
{
    juce::StringArray names;
    for (int i = 0; i < 12; ++i)
        names.add (menu.getCell (i).getButtonText());
    return names.joinIntoString (" ");
}
} // namespace

TEST (KeyPopupMenu, OpensWithTheSwitchesAndCellOfTheCurrentKey)
{
    struct Case
    {
        Key current;
        bool sharpOn, majorOn;
        const char* cells;
        // The inverted cell is the key's pitch-class position: F# is 6, Bb is 10, E is 4 and C is
        // 0.
        int inverted; // -1: none
    };
    const Case cases[] = {
        { key (Key::Note::C, none, Maj), false, true, "C Db D Eb E F Gb G Ab A Bb B", 0 },
        { key (Key::Note::F, sharp, Min), true, false, "C C# D D# E F F# G G# A A# B", 6 },
        { key (Key::Note::B, flat, Min), false, false, "C Db D Eb E F Gb G Ab A Bb B", 10 },
        { key (Key::Note::E, none, Maj), false, true, "C Db D Eb E F Gb G Ab A Bb B", 4 },
        { key (Key::Note::C, flat, Maj), false, true, "C Db D Eb E F Gb G Ab A Bb B", -1 }, // no table holds it
    };
    for (const auto& c : cases)
    {
        Owner owner;
        // The position is taken from positionOf, as the selector would store it.
        owner.current = { c.current, KeyPopupMenu::positionOf (c.current) };
        KeyPopupMenu menu (&owner, {});
        menu.setSize (339, 276);
        SCOPED_TRACE (KeyComboBox::describe (c.current));
        // The accidental switch is on only for sharp keys, and the cells then use sharp spellings.
        // Flat and natural keys show the flat table.
        EXPECT_EQ (menu.getAccidentalSwitch().getToggleState(), c.sharpOn);
        EXPECT_EQ (menu.getModeSwitch().getToggleState(), c.majorOn);
        EXPECT_EQ (cellNames (menu), c.cells);
        for (int i = 0; i < 12; ++i)
            EXPECT_EQ (menu.getCell (i).isSelected(), i == c.inverted) << i;
    }
}

TEST (KeyPopupMenu, SwitchesGiveTheOtherSpellingOrTheRelativeKeyAndStayOpen)
{
    struct Case
    {
        Key from;
        bool modeSwitch; // else the accidental switch
        Key expected;
        int position;
    };
    const Case cases[] = {
        { key (Key::Note::C, none, Maj), true, key (Key::Note::A, none, Min), 9 },
        { key (Key::Note::A, none, Min), true, key (Key::Note::C, none, Maj), 0 },
        { key (Key::Note::E, flat, Maj), false, key (Key::Note::D, sharp, Maj), 3 },
        { key (Key::Note::B, flat, Min), false, key (Key::Note::A, sharp, Min), 10 },
        { key (Key::Note::B, flat, Maj), true, key (Key::Note::G, none, Min), 7 },
        { key (Key::Note::F, sharp, Min), true, key (Key::Note::A, none, Maj), 9 },
        { key (Key::Note::C, flat, Maj), true, key (Key::Note::A, flat, Min), 8 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (KeyComboBox::describe (c.from));
        Owner owner;
        owner.current = { c.from, KeyPopupMenu::positionOf (c.from) };
        KeyPopupMenu menu (&owner, {});
        menu.addListener (&owner);
        menu.setSize (339, 276);
        clickButton (c.modeSwitch ? menu.getModeSwitch() : menu.getAccidentalSwitch());
        ASSERT_EQ (owner.sent.size(), 1u);
        EXPECT_EQ (KeyComboBox::describe (owner.sent[0].first.key), KeyComboBox::describe (c.expected));
        EXPECT_EQ (owner.sent[0].first.key, c.expected);
        EXPECT_EQ (owner.sent[0].first.position, c.position);
        // The switches send with keep-open set, so the menu stays up.
        EXPECT_TRUE (owner.sent[0].second);
        // The cells now show the new table, with the new key inverted.
        EXPECT_TRUE (menu.getCell (c.position).isSelected());
    }
}

TEST (KeyPopupMenu, ACellSendsItsKeyOnceAndClosesEvenWhenAlreadyCurrent)
{
    Owner owner;
    KeyPopupMenu menu (&owner, {});
    menu.addListener (&owner);
    menu.setSize (339, 276);
    // The default current key is C major, so clicking cell 0 re-sends that same key and still
    // counts once.
    clickButton (menu.getCell (0));
    clickButton (menu.getCell (7));
    ASSERT_EQ (owner.sent.size(), 2u);
    EXPECT_EQ (owner.sent[0].first.key, key (Key::Note::C, none, Maj));
    // A cell sends with keep-open cleared, which closes the menu.
    EXPECT_FALSE (owner.sent[0].second);
    EXPECT_EQ (owner.sent[1].first.key, key (Key::Note::G, none, Maj));
    EXPECT_EQ (owner.sent[1].first.position, 7);
}

TEST (KeyPopupMenu, LaysOutLikeOneOctaveAt339By276)
{
    Owner owner;
    KeyPopupMenu menu (&owner, {});
    menu.setSize (339, 276);
    EXPECT_EQ (menu.getAccidentalSwitch().getBounds(), juce::Rectangle<int> (24, 24, 141, 24));
    EXPECT_EQ (menu.getRootNoteArea(), juce::Rectangle<int> (24, 80, 291, 16));
    EXPECT_EQ (menu.getChordTypeArea(), juce::Rectangle<int> (24, 211, 65, 16));
    EXPECT_EQ (menu.getModeSwitch().getBounds(), juce::Rectangle<int> (24, 231, 93, 21));
    // Adjacent natural keys sit 37 px apart (24, 61, 98, then 135 to 246 after the E–F step). Each
    // sharp sits 16 px right of the natural below it.
    const int xs[] = { 24, 40, 61, 77, 98, 135, 151, 172, 188, 209, 225, 246 };
    for (int i = 0; i < 12; ++i)
    {
        // Positions 1, 3, 6, 8 and 10 go in the upper row at y = 111. The naturals sit below at y
        // = 147.
        const bool upper = i == 1 || i == 3 || i == 6 || i == 8 || i == 10;
        EXPECT_EQ (menu.getCell (i).getBounds(), juce::Rectangle<int> (xs[i], upper ? 111 : 147, 33, 33)) << i;
    }
}

TEST (KeyPopupMenu, ReportsItsDismissalWhenHiddenAndWhenDeleted)
{
    Owner owner;
    int dismissals = 0;
    {
        KeyPopupMenu menu (&owner, [&] { ++dismissals; });
        menu.setVisible (true);
        EXPECT_EQ (dismissals, 0);
        menu.setVisible (false);
        EXPECT_EQ (dismissals, 1);
    }
    // Hiding reported one dismissal, and destroying the menu reported a second.
    EXPECT_EQ (dismissals, 2);
}

TEST (KeyComboBox, ShowsItsKeyAndTellsListenersOnlyForMenuChoices)
{
    KeyComboBox box;
    EXPECT_EQ (KeyComboBox::describe (box.getSelectedEntry().key), "C Maj");
    // The button text stays empty until a choice is made in the menu.
    EXPECT_TRUE (box.getButtonText().isEmpty());

    struct L : KeyComboBox::Listener
    {
        int calls = 0;
        void keyChanged (KeyComboBox*) override { ++calls; }
    } listener;
    box.addListener (&listener);
    box.addListener (&listener);
    box.addListener (nullptr);

    // Setting the key directly updates the entry, here position 10 and "Bb min", but tells no
    // listener.
    box.setKey (key (Key::Note::B, flat, Min));
    EXPECT_EQ (listener.calls, 0);
    EXPECT_EQ (box.getSelectedEntry().position, 10);
    EXPECT_EQ (KeyComboBox::describe (box.getSelectedEntry().key), "Bb min");

    // A menu choice is reported to listeners and also sets the button text.
    box.menuEntrySelected ({ key (Key::Note::F, sharp, Min), 6 }, true);
    EXPECT_EQ (listener.calls, 1);
    EXPECT_EQ (box.getButtonText(), "F# min");
    box.removeListener (&listener);
}
