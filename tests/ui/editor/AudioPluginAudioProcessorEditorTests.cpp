#include "XServerReadBack.h"
#include "processor/AudioPluginAudioProcessor.h"
#include "support/Contrast.h"
#include "support/ContentService.h"
#include "support/TestEnvironment.h"
#include "ui/editor/AlertDialog.h"
#include "ui/editor/AudioPluginAudioProcessorEditor.h"
#include "ui/editor/CustomLookAndFeel.h"
#include "ui/editor/MainContentComponent.h"

#include <gtest/gtest.h>
#include <map>

TEST (AudioPluginAudioProcessorEditor, OpensAt945By770AndResizesOnlyAlongItsRatio)
{
    testing_support::ContentService::shared(); // the editor's online checks stay on this machine
    AudioPluginAudioProcessor processor;
    std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditor());
    ASSERT_NE (editor, nullptr);
    EXPECT_EQ (editor->getWidth(), 945);
    EXPECT_EQ (editor->getHeight(), 770);
    EXPECT_TRUE (editor->isResizable());

    auto* constrainer = editor->getConstrainer();
    ASSERT_NE (constrainer, nullptr);
    EXPECT_EQ (constrainer->getMinimumWidth(), 864);
    EXPECT_EQ (constrainer->getMinimumHeight(), 704);
    EXPECT_EQ (constrainer->getMaximumWidth(), 1080);
    EXPECT_EQ (constrainer->getMaximumHeight(), 880);
    EXPECT_NEAR (constrainer->getFixedAspectRatio(), 1080.0 / 880.0, 1.0e-6);

    // The host asks for sizes outside the limits or off the ratio: the editor keeps both.
    for (const auto& wanted : { juce::Rectangle<int> (2000, 2000), juce::Rectangle<int> (100, 100), juce::Rectangle<int> (1000, 700) })
    {
        auto bounds = editor->getBounds().withSize (wanted.getWidth(), wanted.getHeight());
        constrainer->checkBounds (bounds, editor->getBounds(), {}, false, false, true, true);
        EXPECT_GE (bounds.getWidth(), 864);
        EXPECT_LE (bounds.getWidth(), 1080);
        EXPECT_NEAR ((double) bounds.getWidth() / bounds.getHeight(), 1080.0 / 880.0, 0.01);
    }

    // The main view fills the window (beside it only the resize corner).
    MainContentComponent* mainView = nullptr;
    for (auto* child : editor->getChildren())
        if (auto* view = dynamic_cast<MainContentComponent*> (child))
            mainView = view;
    ASSERT_NE (mainView, nullptr);
    EXPECT_TRUE (mainView->isVisible());
    EXPECT_EQ (mainView->getBounds(), editor->getLocalBounds());
}

TEST (AudioPluginAudioProcessorEditor, EditorsShareOneLookAndFeelThatOutlivesThem)
{
    testing_support::ContentService::shared();
    AudioPluginAudioProcessor first, second;
    std::unique_ptr<juce::AudioProcessorEditor> a (first.createEditor());
    auto* installed = &juce::LookAndFeel::getDefaultLookAndFeel();
    EXPECT_NE (dynamic_cast<CustomLookAndFeel*> (installed), nullptr);

    std::unique_ptr<juce::AudioProcessorEditor> b (second.createEditor());
    EXPECT_EQ (&juce::LookAndFeel::getDefaultLookAndFeel(), installed);

    a.reset();
    EXPECT_EQ (&juce::LookAndFeel::getDefaultLookAndFeel(), installed);
    EXPECT_EQ (installed->findColour (juce::ResizableWindow::backgroundColourId), juce::Colour (0xFF10151E));
}

TEST (AudioPluginAudioProcessorEditor, ClosingClosesOnlyWhatThisEditorOpened)
{
    testing_support::ContentService::shared();
    AudioPluginAudioProcessor first, second;
    std::unique_ptr<juce::AudioProcessorEditor> a (first.createEditor());
    std::unique_ptr<juce::AudioProcessorEditor> b (second.createEditor());
    auto mainViewOf = [] (juce::AudioProcessorEditor& editor)
    {
        for (auto* child : editor.getChildren())
            if (auto* view = dynamic_cast<MainContentComponent*> (child))
                return view;
        return static_cast<MainContentComponent*> (nullptr);
    };
    auto* viewA = mainViewOf (*a);
    auto* viewB = mainViewOf (*b);
    ASSERT_TRUE (viewA != nullptr && viewB != nullptr);
    a->addToDesktop (0);
    b->addToDesktop (0);
    a->setVisible (true);
    b->setVisible (true);

    // Another instance has a dialog open; this one its own set popup.
    juce::Component othersDialog;
    int othersResult = -1;
    othersDialog.enterModalState (false, juce::ModalCallbackFunction::create ([&] (int r) { othersResult = r; }));
    viewA->getTopBar().getInstrumentComboBox().showPopup();
    ASSERT_TRUE (viewA->getTopBar().getInstrumentComboBox().isPopupShown());

    a.reset();
    EXPECT_TRUE (testing_support::pumpUntil ([] { return juce::Component::getNumCurrentlyModalComponents() == 1; }, 10000));
    testing_support::pumpMessages (50); // for a closing that should not come
    EXPECT_TRUE (othersDialog.isCurrentlyModal());
    EXPECT_EQ (othersResult, -1);

    othersDialog.exitModalState (0);
    b.reset();
    testing_support::pumpMessages (50);
}

TEST (AlertDialog, IsAsTallAsItsMessagePlus195)
{
    juce::AttributedString oneLine;
    oneLine.append ("Could not connect to server.", CustomLookAndFeel::getRegularFont (14.0f));
    oneLine.setLineSpacing (1.5f);
    juce::TextLayout layout;
    layout.createLayout (oneLine, 360.0f, 1.0e7f);

    const auto size = AlertDialog::sizeForMessage ("Could not connect to server.");
    EXPECT_EQ (size.getWidth(), 360);
    EXPECT_EQ (size.getHeight(), (int) layout.getHeight() + 195);

    // A message that wraps makes a taller dialog.
    const auto longer = AlertDialog::sizeForMessage (juce::String::repeatedString ("Could not connect to server. ", 12));
    EXPECT_GT (longer.getHeight(), size.getHeight());
}

// The Standalone's window shows JUCE's own menu ("Options") with no component to take a look
// from, so it draws with the default look and feel the editor installed. Read back from the X
// server, each of its entries stands out from the menu's background.
TEST (AudioPluginAudioProcessorEditor, JuceOwnMenusStayReadableUnderTheInstalledLookAndFeel)
{
    if (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isEmpty())
        GTEST_SKIP() << "needs an X display (scripts/with-display.sh)";
    // The look and feel every editor installs (an editor here would also start its page
    // helper, whose window may take the focus the menu needs).
    juce::LookAndFeel::setDefaultLookAndFeel (GlobalLookAndFeelAccess::getInstance());

    // A focused window stands in for the Standalone's: JUCE closes the menus of a process none
    // of whose windows has the focus. Unmanaged, so the window manager's focus rule (twm's
    // follows the pointer) leaves it the focus it takes.
    juce::Component standaloneWindow;
    standaloneWindow.setBounds (60, 60, 400, 300);
    standaloneWindow.addToDesktop (juce::ComponentPeer::windowIsTemporary);
    standaloneWindow.setVisible (true);
    standaloneWindow.toFront (true);
    ASSERT_TRUE (testing_support::pumpUntil ([&] { return standaloneWindow.getPeer() != nullptr && standaloneWindow.getPeer()->isFocused(); }));

    juce::PopupMenu options;
    options.addItem (1, "Audio/MIDI Settings...");
    options.addSeparator();
    options.addItem (2, "Save current state...");
    options.addItem (3, "Load a saved state...");
    options.addSeparator();
    options.addItem (4, "Reset to default state");
    options.showMenuAsync (juce::PopupMenu::Options().withTargetScreenArea ({ 80, 80, 1, 1 }));

    juce::Component::SafePointer<juce::Component> window;
    ASSERT_TRUE (testing_support::pumpUntil ([&]
    {
        for (int i = 0; i < juce::Desktop::getInstance().getNumComponents(); ++i)
            if (auto* c = juce::Desktop::getInstance().getComponent (i); c->getName() == "menu" && c->isShowing())
                window = c;
        return window != nullptr;
    }));
    ASSERT_TRUE (xserver_testing::paintedOnServer (*window)) << (window == nullptr ? "the menu closed by itself" : "not painted");
    const auto server = xserver_testing::readBack (*window);
    juce::PopupMenu::dismissAllActiveMenus();
    standaloneWindow.removeFromDesktop();
    ASSERT_FALSE (server.pixels.empty());

    // The background is the colour most pixels have; a line of text is a run of rows whose
    // strongest pixel stands out from it (separators are single rows).
    std::map<juce::uint32, int> counts;
    for (auto p : server.pixels)
        ++counts[p & 0xFFFFFF];
    const auto background = juce::Colour (std::max_element (counts.begin(), counts.end(),
                                                            [] (auto& a, auto& b) { return a.second < b.second; })->first)
                                .withAlpha (1.0f);
    const auto w = server.screenBounds.getWidth(), h = server.screenBounds.getHeight();
    std::vector<double> lines; // the strongest contrast of each line of text
    int run = 0;
    double strongest = 0.0;
    for (int y = 0; y <= h; ++y)
    {
        double rowMax = 1.0;
        for (int x = 0; y < h && x < w; ++x)
            rowMax = std::max (rowMax, testing_support::contrastRatio (juce::Colour (server.at (x, y) & 0xFFFFFF).withAlpha (1.0f), background));
        if (y < h && rowMax > 1.5)
        {
            ++run;
            strongest = std::max (strongest, rowMax);
            continue;
        }
        if (run >= 5)
            lines.push_back (strongest);
        run = 0;
        strongest = 0.0;
    }
    ASSERT_EQ (lines.size(), 4u) << "one line of text per entry";
    for (auto contrast : lines)
        EXPECT_GE (contrast, 4.5) << "an entry's text against the menu background " << background.toDisplayString (false);
}
