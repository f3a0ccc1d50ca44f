#include "XServerReadBack.h"
#include "ui/editor/TopBarTestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>

using namespace topbar_testing;
using testing_support::pumpMessages;
using testing_support::pumpUntil;
using xserver_testing::clientPlacement;

// The editor in a window with JUCE's own title bar, as the Standalone shows it. Under a window
// manager that frames the window without publishing the frame (twm's title bars), every paint
// after a few idle seconds used to move the window down by the title height. The run under
// such a manager sets TESSIVANE_EXPECT_WINDOW_FRAME, so that a display without the frame
// cannot pass for one.
TEST (EditorWindow, StaysWhereItIsThroughPaintsAfterIdleSeconds)
{
    makeDownloadFolder();
    AudioPluginAudioProcessor processor;
    pumpMessages (50);
    std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditor());

    juce::DocumentWindow window ("ORVEL Tessivane", juce::Colours::black,
                                 juce::DocumentWindow::minimiseButton | juce::DocumentWindow::closeButton);
    window.setUsingNativeTitleBar (false);
    window.setContentNonOwned (editor.get(), true);
    window.setTopLeftPosition (120, 90);
    window.setVisible (true);
    ASSERT_TRUE (pumpUntil ([&] { return window.isShowing() && window.getPeer() != nullptr; }, 20000));
    pumpMessages (1500); // mapped, placed and painted

    const auto start = clientPlacement (window);
    if (std::getenv ("TESSIVANE_EXPECT_WINDOW_FRAME") != nullptr)
        ASSERT_GT (start.offsetInFrame.y, 0) << "the window manager drew no title bar";

    for (int round = 0; round < 2; ++round)
    {
        pumpMessages (3600);
        // What a hover or a click in the header does: a paint.
        editor->repaint();
        pumpMessages (600);
        EXPECT_EQ (clientPlacement (window).position.toString(), start.position.toString()) << "after idle paint " << round;
    }

    window.clearContentComponent();
    editor.reset();
    pumpMessages (50);
}
