/*
 * Builds the set menu from the kit list and routes its clicks. setEntries rebuilds one row button
 * per kit, shows at most ten, and switches between the list layout and the empty layout. resized
 * places the title, the rows and the view-all link from the top down. buttonClicked turns a click
 * on a link or a row into a call on each listener. Rows read their check mark state from the
 * menu's owner.
 */
#include "ui/controls/InstrumentPopupMenu.h"
#include "ui/controls/ListenerWalk.h"

#include "ui/editor/CustomLookAndFeel.h"
#include "ui/editor/Resources.h"
#include "ui/controls/PopupLinks.h"

namespace
{
constexpr int margin = 10;
// The title, each shown row and the view-all link each take one 49 px row below a 10 px top
// margin.
constexpr int rowHeight = 49;
constexpr int sideInset = 24;
constexpr int emptyBlockWidth = 190;
constexpr int emptyLineHeight = 22;
} // namespace

const InstrumentPopupMenu::Item& InstrumentPopupMenu::getEmptyItem()
{
    // Index 0 and a red colour mark the placeholder; InstrumentComboBox tells it apart from row 0
    // by also comparing the display name.
    static const Item item { "Select a set", {}, {}, 0, 0, juce::Colour (0xFFFF0000), 0 };
    return item;
}

InstrumentPopupMenu::InstrumentPopupMenu (Owner* o)
    : viewAllButton (popuplinks::makeLink ("View all downloaded sets", true)),
      browseButton (popuplinks::makeLink ("Browse new sets", false)),
      owner (o)
{
    titleLabel.setText ("RECENT SETS", juce::dontSendNotification);
    titleLabel.setFont (CustomLookAndFeel::getBoldFont (16.0f));
    titleLabel.setJustificationType (juce::Justification::centredLeft);
    titleLabel.setColour (juce::Label::textColourId, juce::Colour (0xFF000000));

    viewAllButton->addListener (this);
    browseButton->addListener (this);
    addAndMakeVisible (titleLabel);
    addAndMakeVisible (*viewAllButton);
    addAndMakeVisible (*browseButton);

    // Empty until the first list arrives.
    titleLabel.setVisible (false);
    viewAllButton->setVisible (false);
}

InstrumentPopupMenu::~InstrumentPopupMenu()
{
    for (auto* entry : entries)
        entry->removeListener (this);
    viewAllButton->removeListener (this);
    browseButton->removeListener (this);
    entries.clear();
}

void InstrumentPopupMenu::setEntries (const std::vector<samplekit::SampleKitInfo>& kits)
{
    for (auto* entry : entries)
        entry->removeListener (this);
    // The old rows are deleted here because the OwnedArray owns them, so any Item reference taken
    // from a row before this call dangles afterwards; this is why click handlers copy the item.
    for (int i = entries.size(); --i >= 0;)
        entries.remove (i);
    entries.clearQuick (true);
    entries.minimiseStorageOverheads();

    emptyState = kits.empty();
    titleLabel.setVisible (! emptyState);
    viewAllButton->setVisible (! emptyState);
    browseButton->setVisible (emptyState);

    for (size_t i = 0; i < kits.size(); ++i)
    {
        const auto& kit = kits[i];
        const auto name = juce::String::fromUTF8 (kit.name.c_str());
        // An unnamed kit shows the placeholder text; index i is the kit's position in kits, which
        // selectEntry uses to find the row again.
        Item item { name.isEmpty() ? getEmptyItem().displayName : name,
                    kit.id, kit.name, kit.version, kit.lastModified,
                    juce::Colour (0xFF0000FF), (int) i };

        auto* entry = entries.add (new InstrumentPopupMenuEntry());
        entry->setItem (std::move (item));
        entry->addListener (this);
        // Rows past the tenth exist in entries but are never made children, so they stay hidden,
        // have no parent and never show a check mark.
        if ((int) i < maxVisibleEntries)
            addAndMakeVisible (entry);
    }

    resized();
    repaint();
}

int InstrumentPopupMenu::getPreferredHeight() const
{
    if (emptyState)
        return 126;
    // Example with 3 kits: 116 + 49 * 3 = 263 px; from 10 kits on, the height stays at 606 px.
    return juce::jmax (143, 116 + rowHeight * juce::jmin (entries.size(), maxVisibleEntries));
}

void InstrumentPopupMenu::paint (juce::Graphics& g)
{
    if (! emptyState)
        return;
    g.setColour (juce::Colour (0xFF10151E));
    g.setFont (juce::Font (14.0f));
    g.drawFittedText ("You have no sets downloaded", emptyTextArea, juce::Justification::centred, 2);
}

void InstrumentPopupMenu::resized()
{
    const auto w = getWidth(), h = getHeight();
    if (emptyState)
    {
        // The text and the link form a 190 x 44 block centred in the menu; at 242 x 126 the text
        // sits at (26, 41) and the link right below it at y 63.
        emptyTextArea = { (w - emptyBlockWidth) / 2, (h - 2 * emptyLineHeight) / 2, emptyBlockWidth, emptyLineHeight };
        browseButton->setBounds (emptyTextArea.translated (0, emptyLineHeight));
    }

    // The list layout runs in both states; in the empty state the title and the view-all link are
    // hidden, so their bounds do not show.
    auto area = getLocalBounds();
    area.removeFromTop (margin);
    titleLabel.setBounds (area.removeFromTop (rowHeight).reduced (sideInset, 0));
    for (int i = 0; i < juce::jmin (entries.size(), maxVisibleEntries); ++i)
        entries[i]->setBounds (area.removeFromTop (rowHeight));
    viewAllButton->setBounds (area.removeFromTop (rowHeight).reduced (sideInset, 0));
}

template <typename Call>
void InstrumentPopupMenu::notifyListeners (Call call)
{
    callListenersNewestFirst (*this, listeners, [&] (auto& listener) { call (listener); });
}

void InstrumentPopupMenu::buttonClicked (juce::Button* button)
{
    if (button == viewAllButton.get())
    {
        notifyListeners ([] (Listener& l) { l.browseSetsRequested (true); });
        return;
    }
    if (button == browseButton.get())
    {
        notifyListeners ([] (Listener& l) { l.browseSetsRequested (false); });
        return;
    }
    for (auto* entry : entries)
    {
        if (entry == button)
        {
            // A copy: a listener may replace the rows while being told.
            const auto item = entry->getItem();
            notifyListeners ([&item] (Listener& l) { l.menuEntrySelected (item); });
            return;
        }
    }
}

void InstrumentPopupMenu::addListener (Listener* listener)
{
    if (listener != nullptr)
        listeners.addIfNotAlreadyThere (listener);
}

void InstrumentPopupMenu::removeListener (Listener* listener)
{
    listeners.removeFirstMatchingValue (listener);
}

//==============================================================================
InstrumentPopupMenuEntry::InstrumentPopupMenuEntry()
    : item (InstrumentPopupMenu::getEmptyItem())
{
    // May be null when the resource cannot be read; paintButton then skips the mark.
    checkMark = resources::checkMarkIcon();
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
}

InstrumentPopupMenuEntry::~InstrumentPopupMenuEntry() = default;

void InstrumentPopupMenuEntry::setItem (InstrumentPopupMenu::Item&& newItem)
{
    item = std::move (newItem);
    setButtonText (item.displayName);
    repaint();
}

bool InstrumentPopupMenuEntry::isChecked() const
{
    // The check mark needs the row to be a direct child of a menu that has an owner; otherwise the
    // row is never checked.
    if (auto* menu = dynamic_cast<InstrumentPopupMenu*> (getParentComponent()))
        if (auto* owner = menu->getOwner())
            return item.displayName == owner->getSelectedEntry().displayName;
    return false;
}

void InstrumentPopupMenuEntry::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    auto& lf = getLookAndFeel();
    g.fillAll (lf.findColour ((highlighted || down) ? juce::PopupMenu::highlightedBackgroundColourId
                                                     : juce::PopupMenu::backgroundColourId));

    const juce::Rectangle<int> textArea (24, 0, juce::jmax (0, getWidth() - 48), juce::jmax (0, getHeight()));
    g.setColour (juce::Colour (0xFF10151E));
    g.setFont (CustomLookAndFeel::getMediumFont (16.0f));
    g.drawFittedText (item.displayName, textArea, juce::Justification::centredLeft, 1, 1.0f);

    if (checkMark != nullptr && isChecked())
    {
        // The mark takes up to 15 px at the right end of the text area, and less when the row is
        // too narrow.
        const auto markWidth = juce::jmin (15, textArea.getWidth());
        checkMark->drawWithin (g, textArea.withLeft (textArea.getRight() - markWidth).toFloat(),
                               juce::RectanglePlacement::centred, 1.0f);
    }
}
