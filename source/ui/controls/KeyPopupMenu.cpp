/*
 * Builds the key popup: two toggle switches plus twelve cells, each holding a fixed pitch-class
 * position 0 to 11. updateEntries relabels every cell from one of four key tables, chosen by the
 * switch states. buttonClicked routes switch and cell clicks to the listeners as an Item plus a
 * keepOpen flag. The Owner supplies the current item, which sets the initial switch states, the
 * position used when a switch flips, and which cell is drawn as selected. onDismiss runs when the
 * menu is hidden and again when it is destroyed.
 */
#include "ui/controls/KeyPopupMenu.h"
#include "ui/controls/ListenerWalk.h"

#include "ui/controls/PopupLinks.h"
#include "ui/editor/CustomLookAndFeel.h"

namespace
{
// Margin around all content, then the size of a key cell and the gap between cells, in pixels.
constexpr int inset = 24;
constexpr int cellSize = 33;
constexpr int cellGap = 4;
} // namespace

const KeyPopupMenu::Item& KeyPopupMenu::getDefaultItem()
{
    // A function-local static, built on first use, so every caller gets a reference to the same C
    // major item.
    static const Item item { Key (Key::Note::C, Key::Accidental::None, Key::Mode::Major), 0 };
    return item;
}

int KeyPopupMenu::positionOf (const Key& key)
{
    // Starts from the note's enum value, adds one for sharp or subtracts one for flat, then wraps
    // into 0..11. For example, -1 becomes ((-1 % 12) + 12) % 12 = 11 and 12 becomes 0.
    auto p = (int) key.getNote();
    if (key.getAccidental() == Key::Accidental::Sharp)
        ++p;
    else if (key.getAccidental() == Key::Accidental::Flat)
        --p;
    return ((p % 12) + 12) % 12;
}

Key KeyPopupMenu::keyAt (bool major, bool sharp, int position)
{
    const auto* table = Key::getKeys (major, sharp);
    // A missing table or an out-of-range position falls back to C major instead of indexing out of
    // bounds.
    if (table == nullptr || ! juce::isPositiveAndBelow (position, 12))
        return getDefaultItem().key;
    return table[position];
}

KeyPopupMenu::KeyPopupMenu (Owner* o, std::function<void()> dismissed)
    : accidentalSwitch (popuplinks::makeSwitch ("Sharp keys", "Flat keys")),
      modeSwitch (popuplinks::makeSwitch ("Major", "Minor")),
      owner (o),
      onDismiss (std::move (dismissed))
{
    for (auto* b : { accidentalSwitch.get(), modeSwitch.get() })
    {
        b->addListener (this);
        b->setMouseCursor (juce::MouseCursor::PointingHandCursor);
        addAndMakeVisible (b);
    }

    // The switches are set from the owner's key with dontSendNotification, so building the menu
    // does not fire buttonClicked. Without an owner, C major is used.
    const auto current = owner != nullptr ? owner->getSelectedEntry() : getDefaultItem();
    accidentalSwitch->setToggleState (current.key.isSharp(), juce::dontSendNotification);
    modeSwitch->setToggleState (current.key.isMajor(), juce::dontSendNotification);

    for (int i = 0; i < 12; ++i)
    {
        cells[(size_t) i] = std::make_unique<KeyPopupMenuEntry>();
        auto& cell = *cells[(size_t) i];
        // Cells are first labelled from the sharp major table; updateEntries then relabels them
        // according to the switch states just set.
        cell.setItem ({ keyAt (true, true, i), i });
        cell.addListener (this);
        cell.setMouseCursor (juce::MouseCursor::PointingHandCursor);
        addAndMakeVisible (cell);
    }
    updateEntries();
}

KeyPopupMenu::~KeyPopupMenu()
{
    accidentalSwitch->removeListener (this);
    modeSwitch->removeListener (this);
    for (auto& cell : cells)
        cell->removeListener (this);
    if (onDismiss)
        onDismiss();
}

KeyPopupMenuEntry& KeyPopupMenu::getCell (int position)
{
    // The position is clamped, so -3 returns cell 0 and 15 returns cell 11.
    return *cells[(size_t) juce::jlimit (0, 11, position)];
}

void KeyPopupMenu::updateEntries()
{
    // A mode switch that is on means major and an accidental switch that is on means sharp. Each
    // cell keeps its position; only the key it shows changes.
    const auto major = modeSwitch->getToggleState();
    const auto sharp = accidentalSwitch->getToggleState();
    for (auto& cell : cells)
    {
        auto item = cell->getItem();
        item.key = keyAt (major, sharp, item.position);
        cell->setItem (item);
    }
}

void KeyPopupMenu::visibilityChanged()
{
    if (! isVisible() && onDismiss)
        onDismiss();
}

void KeyPopupMenu::paint (juce::Graphics& g)
{
    g.setColour (juce::Colour (0xFF10151E));
    g.setFont (juce::Font (14.0f));
    g.drawFittedText ("Root note", rootNoteArea, juce::Justification::centredLeft, 1, 1.0f);
    g.drawFittedText ("Chord type", chordTypeArea, juce::Justification::centredLeft, 1, 1.0f);
}

void KeyPopupMenu::resized()
{
    // Content is stacked top to bottom: 24 px accidental switch, 32 px gap, 16 px label, 15 px
    // gap, 32 px upper row, 4 px gap, 32 px lower row, 32 px gap, then a 61 px block. The block
    // holds a 16 px label, a 4 px gap and the 24 px mode switch.
    auto content = getLocalBounds().reduced (inset);
    const auto cw = content.getWidth();

    accidentalSwitch->setBounds (content.removeFromTop (24).withWidth (juce::jmin (cw, 141)));
    content.removeFromTop (32);
    rootNoteArea = content.removeFromTop (16);
    content.removeFromTop (15);
    auto upperRow = content.removeFromTop (cellSize - 1);
    content.removeFromTop (cellGap);
    auto lowerRow = content.removeFromTop (cellSize - 1);
    content.removeFromTop (32);
    auto block = content.removeFromTop (61);
    chordTypeArea = block.removeFromTop (16).withWidth (juce::jmin (cw, 65));
    block.removeFromTop (4);
    modeSwitch->setBounds (block.removeFromTop (24).withWidth (juce::jmin (cw, 93)));

    // Upper row starts 16 pixels right of the lower one; after D# it skips one cell.
    auto upper = upperRow.withTrimmedLeft (16);
    auto lower = lowerRow;
    for (int position = 0; position < 12; ++position)
    {
        const auto onUpper = position != 0
                             && std::find (blackPositions.begin(), blackPositions.end(), position) != blackPositions.end();
        auto& row = onUpper ? upper : lower;
        const auto x = row.getX();
        // Width is clamped to what is left of the row. Height is always cellSize, one pixel taller
        // than the row rectangle.
        const auto w = juce::jmin (cellSize, row.getWidth());
        cells[(size_t) position]->setBounds (x, row.getY(), w, cellSize);
        row.removeFromLeft (cellSize);
        row.removeFromLeft (cellGap);
        if (onUpper && position == 3)
            row.removeFromLeft (cellSize + cellGap);
    }
}

void KeyPopupMenu::buttonClicked (juce::Button* button)
{
    // Switch changes start from the owner's current position, clamped to 0..11.
    const auto current = owner != nullptr ? owner->getSelectedEntry() : getDefaultItem();
    const auto position = juce::jlimit (0, 11, current.position);

    if (button == accidentalSwitch.get())
    {
        // The cells are relabelled first. Listeners then receive the same position spelled with
        // the new accidental, with keepOpen true.
        updateEntries();
        notifyListeners ({ keyAt (modeSwitch->getToggleState(), accidentalSwitch->getToggleState(), position), position }, true);
        return;
    }

    if (button == modeSwitch.get())
    {
        // The relative key: minor a minor third below a major key, major above a minor one.
        const auto toMinor = current.key.isMajor();
        // Worked example: C major at position 0 gives (0 + 9) % 12 = 9, which is A minor. A minor
        // at position 9 gives (9 + 3) % 12 = 0, which is C major.
        const auto p = (position + (toMinor ? 9 : 3)) % 12;
        const Item item { keyAt (! toMinor, accidentalSwitch->getToggleState(), p), p };
        // A listener may delete this menu while it is being notified. The SafePointer lets the
        // cells be relabelled only if the menu still exists.
        juce::Component::SafePointer<KeyPopupMenu> self (this);
        notifyListeners (item, true);
        if (self != nullptr)
            updateEntries();
        return;
    }

    for (auto& cell : cells)
    {
        if (cell.get() == button)
        {
            const auto item = cell->getItem();
            // A cell click sends keepOpen false, so the owner closes the popup.
            notifyListeners (item, false);
            return;
        }
    }
}

void KeyPopupMenu::notifyListeners (const Item& item, bool keepOpen)
{
    callListenersNewestFirst (*this, listeners, [&] (auto& listener) { listener.menuEntrySelected (item, keepOpen); });
}

void KeyPopupMenu::addListener (Listener* listener)
{
    // Null pointers are ignored and duplicates are added only once.
    if (listener != nullptr)
        listeners.addIfNotAlreadyThere (listener);
}

//==============================================================================
KeyPopupMenuEntry::KeyPopupMenuEntry() : item (KeyPopupMenu::getDefaultItem()) {}

void KeyPopupMenuEntry::setItem (const KeyPopupMenu::Item& newItem)
{
    item = newItem;
    // Cell labels show only the note and accidental; the mode switch shows the mode.
    setButtonText (Key::toString (item.key, Key::styleShort, Key::showNote | Key::showAccidental));
    repaint();
}

bool KeyPopupMenuEntry::isSelected() const
{
    // Keys are compared with the owner's current key, not positions. A cell outside a
    // KeyPopupMenu, or in a menu with no owner, is never selected.
    if (auto* menu = dynamic_cast<KeyPopupMenu*> (getParentComponent()))
        if (auto* owner = menu->getOwner())
            return owner->getSelectedEntry().key == item.key;
    return false;
}

void KeyPopupMenuEntry::paintButton (juce::Graphics& g, bool, bool)
{
    auto& lf = getLookAndFeel();
    const auto selected = isSelected();
    const auto w = (float) getWidth(), h = (float) getHeight();
    // The circle is inset 1 px on each side so the 1 px outline is not clipped, and its size is
    // clamped at zero for tiny cells.
    const juce::Rectangle<float> circle (1.0f, 1.0f, juce::jmax (0.0f, w - 2.0f), juce::jmax (0.0f, h - 2.0f));

    // A selected cell swaps the fill and text colours, giving a filled circle with text in the
    // background colour.
    g.setColour (lf.findColour (selected ? textColourId : backgroundColourId));
    g.fillEllipse (circle);
    g.setColour (lf.findColour (textColourId));
    g.drawEllipse (circle, 1.0f);

    g.setColour (lf.findColour (selected ? backgroundColourId : textColourId));
    g.setFont (selected ? CustomLookAndFeel::getBoldFont (14.0f) : CustomLookAndFeel::getMediumFont (14.0f));
    g.drawFittedText (getButtonText(), juce::Rectangle<int> (1, 1, getWidth() - 2, getHeight() - 2),
                      juce::Justification::centred, 1, 1.0f);
}
