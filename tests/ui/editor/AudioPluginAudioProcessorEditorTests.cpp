#include "processor/AudioPluginAudioProcessor.h"
#include "support/ContentService.h"
#include "support/TestEnvironment.h"
#include "ui/editor/AlertDialog.h"
#include "ui/editor/AudioPluginAudioProcessorEditor.h"
#include "ui/editor/CustomLookAndFeel.h"
#include "ui/editor/MainContentComponent.h"

#include <gtest/gtest.h>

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
    testing_support::pumpMessages (50);
    EXPECT_EQ (juce::Component::getNumCurrentlyModalComponents(), 1);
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
