/*
 * Tests the instrument popup menu and the instrument combo box in the top bar. The menu cases
 * check the empty-state layout, the rows built from a set list, the placeholder for nameless sets
 * and the check marks. The owner's current item decides which rows are checked. The combo box
 * cases count listener calls to show that only real selection changes are reported, and read
 * snapshot pixels for the outline, hover, open-popup and disabled looks.
 */
#include "ui/editor/TopBarTestSupport.h"

#include "ui/controls/InstrumentComboBox.h"
#include "ui/controls/InstrumentPopupMenu.h"

#include <gtest/gtest.h>

using namespace topbar_testing;

namespace
{
struct Owner : InstrumentPopupMenu::Owner
{
    // The menu asks this owner for the selected entry. It starts as the empty item, so check marks
    // follow whatever the test assigns here.
    InstrumentPopupMenu::Item current = InstrumentPopupMenu::getEmptyItem();
    const InstrumentPopupMenu::Item& getSelectedEntry() const override { return current; }
};

struct ChangeCounter : InstrumentComboBox::Listener
{
    int calls = 0;
    void instrumentComboBoxChanged() override { ++calls; }
};

std::vector<samplekit::SampleKitInfo> kits (std::initializer_list<const char*> names)
{
    std::vector<samplekit::SampleKitInfo> list;
    int i = 0;
    for (auto* n : names)
        list.push_back ({ "id-" + std::to_string (i++), n, 3, 1000 });
    return list;
}
} // namespace

TEST (InstrumentPopupMenu, EmptyStateLayoutAndRowsWithTheirCheckMarks)
{
    installLookAndFeel();
    Owner owner;
    InstrumentPopupMenu menu (&owner);
    menu.setEntries ({});
    // With no entries the preferred height is 126, and the browse button shows in place of rows.
    menu.setSize (252, menu.getPreferredHeight());
    EXPECT_EQ (menu.getHeight(), 126);
    EXPECT_EQ (menu.getEmptyTextArea(), juce::Rectangle<int> (31, 41, 190, 22));
    EXPECT_EQ (menu.getBrowseButton().getBounds(), juce::Rectangle<int> (31, 63, 190, 22));
    EXPECT_TRUE (menu.getBrowseButton().isVisible());
    EXPECT_FALSE (menu.getViewAllButton().isVisible());

    // A nameless set shows the placeholder; twins share the check mark.
    menu.setEntries (kits ({ "Twin", "", "Twin", "Solo" }));
    // The size is set again because the preferred height changes once there are rows.
    menu.setSize (252, menu.getPreferredHeight());
    ASSERT_EQ (menu.getEntries().size(), 4);
    EXPECT_EQ (menu.getEntries()[1]->getItem().displayName, "Select a set");
    EXPECT_EQ (menu.getEntries()[1]->getItem().colour, juce::Colour (0xFF0000FF));
    // Each item's index is its position in the list given to setEntries.
    EXPECT_EQ (menu.getEntries()[2]->getItem().index, 2);
    // The first row starts at y = 59 and is 49 px high.
    EXPECT_EQ (menu.getEntries()[0]->getBounds(), juce::Rectangle<int> (0, 59, 252, 49));
    EXPECT_FALSE (menu.getBrowseButton().isVisible());
    EXPECT_TRUE (menu.getViewAllButton().isVisible());

    // The placeholder current: only a row named like it has the mark.
    EXPECT_FALSE (menu.getEntries()[0]->isChecked());
    EXPECT_TRUE (menu.getEntries()[1]->isChecked());

    // The owner now holds the second "Twin", so the check marks follow the new current item
    // without calling setEntries again.
    owner.current = menu.getEntries()[2]->getItem();
    EXPECT_TRUE (menu.getEntries()[0]->isChecked());
    EXPECT_TRUE (menu.getEntries()[2]->isChecked());
    EXPECT_FALSE (menu.getEntries()[3]->isChecked());
}

TEST (InstrumentComboBox, SelectingEntriesAndNamesTellsListenersOnlyOfRealChanges)
{
    TopBarFixture f;
    auto& selector = f.bar->getInstrumentComboBox();
    ChangeCounter counter;
    selector.addListener (&counter);
    f.bar->setInstrumentList (kits ({ "One", "Two" }));

    // The first selection at start-up is told even for row 0, the placeholder's index.
    selector.selectEntry (0);
    EXPECT_EQ (counter.calls, 1);
    // Choosing the row that is already selected is not reported.
    selector.selectEntry (0);
    EXPECT_EQ (counter.calls, 1);
    // A name that matches a row selects that row and counts as a change.
    selector.setCurrentSetName ("Two");
    EXPECT_EQ (counter.calls, 2);
    EXPECT_EQ (selector.getSelectedEntry().id, "id-1");

    // A name no row has changes only the text; the next selection of the old row is silent.
    selector.setCurrentSetName ("Elsewhere");
    EXPECT_EQ (selector.getSelectedEntry().displayName, "Elsewhere");
    EXPECT_EQ (selector.getSelectedEntry().id, "id-1");
    EXPECT_EQ (counter.calls, 2);
    // The selected id is still id-1, so choosing row 1 again is not a change.
    selector.selectEntry (1);
    EXPECT_EQ (counter.calls, 2);
    selector.removeListener (&counter);
}

TEST (InstrumentComboBox, ButtonLooksFollowTheStateAndThePopup)
{
    TopBarFixture f;
    auto& selector = f.bar->getInstrumentComboBox();
    selector.setSize (100, 34);
    // Each call takes a fresh snapshot without child components, so the pixel reflects the state
    // at that moment.
    auto pixel = [&] (int x, int y) { return selector.createComponentSnapshot (selector.getLocalBounds(), false).getPixelAt (x, y); };

    EXPECT_GT (pixel (0, 17).getAlpha(), 0);  // the outline
    EXPECT_EQ (pixel (40, 4).getAlpha(), 0);  // no fill inside
    selector.setState (juce::Button::buttonOver);
    // Hovering adds a faint fill, with alpha 0x26 give or take 2.
    EXPECT_NEAR (pixel (40, 4).getAlpha(), 0x26, 2);
    selector.setState (juce::Button::buttonNormal);

    click (selector);
    ASSERT_TRUE (testing_support::pumpUntil ([&] { return selector.isPopupShown(); }, 20000));
    EXPECT_EQ (pixel (40, 4).getARGB(), 0xFFE1E4EAu);
    // Clicking opens the popup, which fills the button and gives the menu a width of 142.
    EXPECT_EQ (selector.getMenu().getWidth(), 142);

    // A disabled selector dims its arrow.
    selector.closePopup();
    selector.setEnabled (false);
    // The snapshot covers the right-hand 24 × 10 px of the 100 × 34 button.
    const auto arrowArea = selector.createComponentSnapshot ({ 76, 12, 24, 10 }, false);
    int strongest = 0;
    for (int y = 0; y < arrowArea.getHeight(); ++y)
        for (int x = 0; x < arrowArea.getWidth(); ++x)
            strongest = std::max (strongest, (int) arrowArea.getPixelAt (x, y).getAlpha());
    // The arrow must still be drawn (alpha above 0) but at no more than 0x34 alpha.
    EXPECT_LE (strongest, 0x34);
    EXPECT_GT (strongest, 0);
}
