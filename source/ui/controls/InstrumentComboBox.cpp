/*
 * Runs the top bar's set selector. A click lends the menu member to a fresh popup viewport.
 * Picking a row updates the shown item, tells this selector's listeners and asks the processor's
 * sample kit manager to load the set. A failed load falls back to the active set and reports the
 * error once the click is over. selectEntry and setCurrentSetName let other code change the shown
 * set, and selectEntry notifies only on a real change.
 */
#include "ui/controls/InstrumentComboBox.h"
#include "ui/controls/ListenerWalk.h"

#include "foundation/ServiceEnvironment.h"
#include "processor/AudioPluginAudioProcessor.h"
#include "ui/editor/AlertDialog.h"
#include "ui/editor/CustomLookAndFeel.h"
#include "ui/editor/MainViewActions.h"

#include <cmath>

namespace
{
// The popup is this much wider than the selector; showPopup also uses half of it, 21 px, when
// placing the popup's left edge.
constexpr int extraPopupWidth = 42;
constexpr int popupGap = 8;
constexpr float cornerSize = 6.0f;

void drawChevron (juce::Graphics& g, float stripLeft, float height, juce::Colour colour)
{
    const auto cx = stripLeft + 8.0f, cy = height / 2.0f;
    juce::Path chevron;
    chevron.startNewSubPath (cx - 4.0f, cy - 2.0f);
    chevron.lineTo (cx, cy + 2.0f);
    chevron.lineTo (cx + 4.0f, cy - 2.0f);
    g.setColour (colour);
    g.strokePath (chevron, juce::PathStrokeType (1.6f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
}
} // namespace

//==============================================================================
InstrumentPopupMenuViewport::InstrumentPopupMenuViewport (std::function<void()> callback)
    : onDismiss (std::move (callback)) {}

InstrumentPopupMenuViewport::~InstrumentPopupMenuViewport()
{
    // Also runs on destruction, so hiding and then deleting the viewport calls the callback twice;
    // the callback has to bear a repeat call.
    if (onDismiss)
        onDismiss();
}

void InstrumentPopupMenuViewport::visibilityChanged()
{
    if (! isVisible() && onDismiss)
        onDismiss();
}

//==============================================================================
InstrumentComboBox::InstrumentComboBox (AudioPluginAudioProcessor& p, MainViewActions& view)
    : menu (this), processor (p), mainView (view), currentItem (InstrumentPopupMenu::getEmptyItem())
{
    menu.addListener (this);
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
}

InstrumentComboBox::~InstrumentComboBox()
{
    menu.removeListener (this);
    closePopup();
}

void InstrumentComboBox::clicked()
{
    showPopup();
}

void InstrumentComboBox::detachMenu()
{
    // The menu is lent to one viewport at a time: two viewports showing it would each move it
    // in answer to the other.
    if (auto* viewport = menu.findParentComponentOfClass<juce::Viewport>())
        viewport->setViewedComponent (nullptr, false);
}

void InstrumentComboBox::showPopup()
{
    detachMenu();
    auto viewport = std::make_unique<InstrumentPopupMenuViewport> (popup.begin());
    // The viewport shows the menu without owning it (false), because the menu is a member of this
    // selector and must outlive any viewport.
    viewport->setViewedComponent (&menu, false);
    viewport->setScrollBarsShown (true, false);

    const auto width = getWidth() + extraPopupWidth;
    const auto height = menu.getPreferredHeight();
    menu.setSize (width, height);
    viewport->setSize (width, height);

    const auto target = getScreenBounds();
    // Worked example with a 200 px wide button: the popup is 242 px wide, and x = left + (200 -
    // 242) / 2 - 21 = left - 42.
    const auto x = (float) target.getX() + (float) (target.getWidth() - width) / 2.0f - (float) (extraPopupWidth / 2);
    // The terms reduce to the button's bottom plus the gap. For a 32 px button and a 300 px menu,
    // y = top - 134 + 150 + 16 + 8 = top + 40, which is 8 px below the button.
    const auto y = (float) target.getY() + (float) (target.getHeight() - height) / 2.0f + (float) (height / 2)
                   + (float) (getHeight() / 2) + (float) popupGap;
    popup.open (std::move (viewport), target, { SelectorPopup::halfUp (x), SelectorPopup::halfUp (y), width, height });
}

void InstrumentComboBox::closePopup()
{
    if (popup.getBox() != nullptr)
        detachMenu();
    popup.close();
}

void InstrumentComboBox::paintButton (juce::Graphics& g, bool, bool)
{
    const auto bounds = getLocalBounds().toFloat();
    // Inset by half a pixel so the 0.8 px outline sits on pixel centres and is not clipped at the
    // component's edges.
    const juce::Rectangle<float> frame (0.5f, 0.5f, juce::jmax (0.0f, bounds.getWidth() - 1.0f), juce::jmax (0.0f, bounds.getHeight() - 1.0f));
    // The chevron strip is the rightmost 24 px, or the whole width when the button is narrower;
    // the text area starts at x 10 and ends 10 px before the strip.
    const auto stripWidth = juce::jmin (bounds.getWidth(), 24.0f);
    const auto stripLeft = bounds.getWidth() - stripWidth;
    auto& lf = getLookAndFeel();

    // Three looks, in priority order: an open popup fills light, hover or press fills white at
    // about 15 % alpha, and the resting state draws only a white outline at about 25 %.
    if (popup.isShown())
    {
        g.setColour (juce::Colour (0xFFE1E4EA));
        g.fillRoundedRectangle (frame, cornerSize);
    }
    else if (getState() != buttonNormal)
    {
        g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x26));
        g.fillRoundedRectangle (frame, cornerSize);
    }
    else
    {
        g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x40));
        g.drawRoundedRectangle (frame, cornerSize, 0.8f);
    }

    const auto arrowColour = popup.isShown() ? juce::Colour (0xFF10151E)
                                        : lf.findColour (juce::ComboBox::arrowColourId)
                                              .withAlpha ((juce::uint8) (isEnabled() ? 0xE6 : 0x33));
    drawChevron (g, stripLeft, bounds.getHeight(), arrowColour);

    g.setColour (popup.isShown() ? juce::Colour (0xFF10151E) : lf.findColour (juce::ComboBox::textColourId));
    g.setFont (CustomLookAndFeel::getRegularFont (16.0f));
    const auto textWidth = juce::roundToInt (stripLeft);
    const auto textHeight = juce::roundToInt (bounds.getHeight());
    g.drawFittedText (currentItem.displayName, { 10, 0, juce::jmax (0, textWidth - 20), textHeight },
                      juce::Justification::centredLeft, 1, 1.0f);
}

void InstrumentComboBox::menuEntrySelected (const InstrumentPopupMenu::Item& chosen)
{
    const auto item = chosen; // the row may go while the listeners are told
    currentItem = item;
    setButtonText (item.displayName);
    closePopup();

    // A listener may delete this selector; the safe pointer turns that case into an early return
    // before the processor is used.
    juce::Component::SafePointer<InstrumentComboBox> self (this);
    notifyListeners();
    if (self == nullptr)
        return;

    auto& kits = processor.getSampleKitManager();
    if (kits.loadSampleKitById (item.id, true) != nullptr)
        return;

    const auto error = kits.getLastError();
    processor.logger.log (Logger::Error, Logger::App, "InstrumentComboBox::menuEntrySelected",
                          "SampleKitManager", "Load kit failed", error);

    // The chosen set is not playing: show what is, and say why once the click is done.
    showActiveSet();
    // Deferred to the message loop so the dialog opens after the click handling returns; the safe
    // pointer skips it if the selector is gone by then.
    juce::MessageManager::callAsync ([self, error]
    {
        if (self != nullptr)
            AlertDialog::show ("Error", "Could not load the set. " + juce::String::fromUTF8 (error.c_str()), "OK", self.getComponent());
    });
}

void InstrumentComboBox::showActiveSet()
{
    // Starts from the placeholder and fills in the active kit's name and id. A menu row with the
    // same id then replaces the whole item, and the last such row wins, so the shown index and
    // colour come from that row.
    const auto active = processor.getSampleKitManager().getActiveKit();
    auto shown = InstrumentPopupMenu::getEmptyItem();
    if (active != nullptr)
    {
        shown.displayName = juce::String::fromUTF8 (active->name.c_str());
        if (shown.displayName.isEmpty())
            shown.displayName = InstrumentPopupMenu::getEmptyItem().displayName;
        shown.id = active->id;
        shown.name = active->name;
        for (auto* entry : menu.getEntries())
            if (entry->getItem().id == active->id)
                shown = entry->getItem();
    }
    currentItem = shown;
    setButtonText (shown.displayName);
    repaint();
}

void InstrumentComboBox::browseSetsRequested (bool downloaded)
{
    closePopup();
    if (downloaded)
        mainView.showDownloadedSets();
    else
        mainView.showBrowseAt (juce::URL (getWebBaseUrl()).withParameter ("activeTab", "kits").toString (true));
}

void InstrumentComboBox::selectEntry (int index)
{
    const auto& rows = menu.getEntries();
    if (! juce::isPositiveAndBelow (index, rows.size()))
        return;

    const auto previousIndex = currentItem.index;
    const auto& placeholder = InstrumentPopupMenu::getEmptyItem();
    const auto wasPlaceholder = currentItem.displayName == placeholder.displayName && currentItem.index == placeholder.index;

    currentItem = rows[index]->getItem();
    repaint();
    // Listeners hear only of a real change. With the placeholder shown (index 0), selectEntry (0)
    // still notifies, but calling selectEntry (2) twice notifies only once.
    if (index == previousIndex && ! wasPlaceholder)
        return;
    notifyListeners();
}

void InstrumentComboBox::setCurrentSetName (const std::string& name)
{
    const auto shownName = juce::String::fromUTF8 (name.c_str());
    for (auto* entry : menu.getEntries())
    {
        // Matched by display name; the first matching row wins, and selectEntry decides whether to
        // notify.
        if (entry->getItem().displayName == shownName)
        {
            selectEntry (entry->getItem().index);
            return;
        }
    }
    // When no row matches, only the shown text changes: the old id and index stay, and no listener
    // is told.
    currentItem.displayName = shownName;
    repaint();
}

void InstrumentComboBox::notifyListeners()
{
    callListenersNewestFirst (*this, listeners, [&] (auto& listener) { listener.instrumentComboBoxChanged(); });
}

void InstrumentComboBox::addListener (Listener* listener)
{
    if (listener != nullptr)
        listeners.addIfNotAlreadyThere (listener);
}

void InstrumentComboBox::removeListener (Listener* listener)
{
    listeners.removeFirstMatchingValue (listener);
}
