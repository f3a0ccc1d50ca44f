/*
 * Shows the current key on a button and, when clicked, opens a KeyPopupMenu inside a
 * SelectorPopup. The button acts as the menu's Owner, so the menu reads its current item to set
 * its switches and highlight a cell. It also acts as the menu's Listener: a choice from the menu
 * is stored, redrawn and passed on to this button's own listeners. setKey changes the shown key
 * without notifying anyone. The destructor closes the popup, because the open menu holds this
 * button as owner and listener.
 */
#include "ui/controls/KeyComboBox.h"
#include "ui/controls/ListenerWalk.h"

#include <cmath>

#include "ui/editor/CustomLookAndFeel.h"

namespace
{
constexpr float cornerSize = 6.0f;
} // namespace

// Starts at the menu's default item, C major at position 0, so the button has something to draw
// before any key is set.
KeyComboBox::KeyComboBox() : currentItem (KeyPopupMenu::getDefaultItem())
{
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
}

KeyComboBox::~KeyComboBox()
{
    // The open menu was given this object as its Owner and as a listener, so it is closed before
    // the members are torn down.
    closePopup();
}

juce::String KeyComboBox::describe (const Key& key)
{
    // Short style with note, accidental and mode, unlike the menu cells, which leave the mode out.
    return Key::toString (key, Key::styleShort, Key::showNote | Key::showAccidental | Key::showMode);
}

void KeyComboBox::clicked()
{
    showPopup();
}

void KeyComboBox::showPopup()
{
    // The menu receives this button as its Owner, which lets it read currentItem. It also receives
    // popup.begin() as the callback it runs when it is hidden or destroyed.
    auto menu = std::make_unique<KeyPopupMenu> (this, popup.begin());
    menu->setSize (popupWidth, popupHeight);
    menu->addListener (this);

    // The popup is centred on the button and then shifted by fixed offsets. For example, a button
    // at screen x 100 with width 200 gives 100 + (200 - 339) / 2 - (170 - 100) = -39.5.
    const auto target = getScreenBounds();
    const auto x = (float) target.getX() + (float) (target.getWidth() - popupWidth) / 2.0f
                   - ((float) 170 - (float) getWidth() / 2.0f);
    // getHeight() / 2 is integer division. For example, a button at screen y 50 with height 30
    // gives 50 + (30 - 276) / 2 + 15 + 146 = 88.
    const auto y = (float) target.getY() + (float) (target.getHeight() - popupHeight) / 2.0f
                   + (float) (getHeight() / 2) + 146.0f;
    popup.open (std::move (menu), target, { SelectorPopup::halfUp (x), SelectorPopup::halfUp (y), popupWidth, popupHeight });
}

void KeyComboBox::closePopup()
{
    popup.close();
}

void KeyComboBox::paintButton (juce::Graphics& g, bool, bool)
{
    const auto bounds = getLocalBounds().toFloat();
    const auto stripWidth = juce::jmin (bounds.getWidth(), 24.0f);
    const auto stripLeft = bounds.getWidth() - stripWidth;
    auto& lf = getLookAndFeel();

    // While the popup is open the background gets a solid fill. When the button is hovered or
    // pressed (any state other than normal) it gets the same colour at low alpha instead.
    if (popup.isShown())
    {
        g.setColour (juce::Colour (0xFFE1E4EA));
        g.fillRoundedRectangle (bounds, cornerSize);
    }
    else if (getState() != buttonNormal)
    {
        g.setColour (juce::Colour (0xFFE1E4EA).withAlpha ((juce::uint8) 0x26));
        g.fillRoundedRectangle (bounds, cornerSize);
    }

    // The chevron sits 8 px into the right-hand strip (at most 24 px wide). It is a V shape 8 px
    // wide and 4 px tall, centred vertically.
    const auto cx = stripLeft + 8.0f, cy = bounds.getHeight() / 2.0f;
    juce::Path chevron;
    chevron.startNewSubPath (cx - 4.0f, cy - 2.0f);
    chevron.lineTo (cx, cy + 2.0f);
    chevron.lineTo (cx + 4.0f, cy - 2.0f);
    g.setColour (popup.isShown() ? juce::Colour (0xFF10151E)
                            : lf.findColour (juce::ComboBox::arrowColourId).withAlpha ((juce::uint8) (isEnabled() ? 0xE6 : 0x33)));
    g.strokePath (chevron, juce::PathStrokeType (1.6f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));

    g.setColour (popup.isShown() ? juce::Colour (0xFF10151E) : lf.findColour (juce::ComboBox::textColourId));
    g.setFont (CustomLookAndFeel::getRegularFont (16.0f));
    // The text runs from x 12 to 24 px short of the strip, clamped at zero width. For example, a
    // width of 120 gives stripLeft 96 and a text box 72 px wide.
    g.drawFittedText (describe (currentItem.key),
                      { 12, 0, juce::jmax (0, juce::roundToInt (stripLeft) - 24), juce::roundToInt (bounds.getHeight()) },
                      juce::Justification::centredLeft, 1, 1.0f);
}

void KeyComboBox::menuEntrySelected (const KeyPopupMenu::Item& chosen, bool keepOpen)
{
    const auto item = chosen;
    // paintButton draws from currentItem, not from the button text, so storing the item here is
    // what changes the display.
    currentItem = item;
    setButtonText (describe (item.key));
    repaint();
    // Switch changes arrive with keepOpen true and leave the popup open. A cell click closes the
    // popup before the listeners hear of the change.
    if (! keepOpen)
        closePopup();

    callListenersNewestFirst (*this, listeners, [&] (auto& listener) { listener.keyChanged (this); });
}

void KeyComboBox::setKey (const Key& key)
{
    // The position is recomputed so that the menu's Owner queries see a position that matches the
    // key. Listeners are not notified.
    currentItem.key = key;
    currentItem.position = KeyPopupMenu::positionOf (key);
    repaint();
}

void KeyComboBox::addListener (Listener* listener)
{
    // Null pointers are ignored and duplicates are added only once.
    if (listener != nullptr)
        listeners.addIfNotAlreadyThere (listener);
}

void KeyComboBox::removeListener (Listener* listener)
{
    listeners.removeFirstMatchingValue (listener);
}
