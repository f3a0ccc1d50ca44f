#include "XServerReadBack.h"
#include "ui/editor/TopBarTestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>

using namespace topbar_testing;
using testing_support::pumpMessages;
using testing_support::pumpUntil;
using xserver_testing::clientPlacement;
using xserver_testing::normalHintsAskForStaticGravity;
using xserver_testing::publishFrameExtents;

// The editor in a window with JUCE's own title bar, as the Standalone shows it. Under a window
// manager that frames the window without publishing the frame (twm's title bars), every move of
// the window by JUCE used to land one title height lower. The run under such a manager sets
// TESSIVANE_EXPECT_WINDOW_FRAME, so that a display without the frame cannot pass for one.
class EditorWindow : public ::testing::Test
{
protected:
    void SetUp() override
    {
        makeDownloadFolder();
        pumpMessages (50);
        editor.reset (processor.createEditor());
        window.setUsingNativeTitleBar (false);
        window.setResizable (true, false);
        window.setContentNonOwned (editor.get(), true);
        window.setTopLeftPosition (120, 90);
        window.setVisible (true);
        ASSERT_TRUE (pumpUntil ([&] { return window.isShowing() && window.getPeer() != nullptr; }, 20000));
        // Mapped, placed where JUCE has it and painted, as late as the machine is busy; then a
        // moment more for a move that should not come.
        pumpUntil ([&] { return clientPlacement (window).position == window.getPosition(); }, 20000);
        xserver_testing::paintedOnServer (window);
        pumpMessages (1500);

        if (std::getenv ("TESSIVANE_EXPECT_WINDOW_FRAME") != nullptr)
            ASSERT_GT (clientPlacement (window).offsetInFrame.y, 0) << "the window manager drew no title bar";
    }

    void TearDown() override
    {
        window.clearContentComponent();
        editor.reset();
        pumpMessages (50);
    }

    AudioPluginAudioProcessor processor;
    std::unique_ptr<juce::AudioProcessorEditor> editor;
    juce::DocumentWindow window { "ORVEL Tessivane", juce::Colours::black,
                                  juce::DocumentWindow::minimiseButton | juce::DocumentWindow::closeButton };
};

TEST_F (EditorWindow, StaysWhereItIsThroughPaintsAfterIdleSeconds)
{
    const auto start = clientPlacement (window);
    for (int round = 0; round < 2; ++round)
    {
        pumpMessages (3600);
        // What a hover or a click in the header does: a paint.
        editor->repaint();
        pumpMessages (600);
        EXPECT_EQ (clientPlacement (window).position.toString(), start.position.toString()) << "after idle paint " << round;
    }
}

// A drag of JUCE's title bar and a resize by an edge both end in the window's setBounds; the
// client has to land where that asked, and JUCE has to read back what it asked for.
TEST_F (EditorWindow, LandsWhereMovedOrResized)
{
    struct Case
    {
        const char* what;
        int dx, dy, dw, dh;
    };
    const Case cases[] = {
        { "drag by (40, 40)", 40, 40, 0, 0 },
        { "drag by (-25, -30)", -25, -30, 0, 0 },
        { "resize by the top edge", 0, -38, 0, 38 },
        { "resize by the left edge", -30, 0, 30, 0 },
        { "resize by the bottom right corner", 0, 0, 24, 31 },
        { "drag by (0, 5) after the resizes", 0, 5, 0, 0 },
    };

    for (const auto& c : cases)
    {
        const auto before = window.getBounds();
        const auto asked = juce::Rectangle<int> (before.getX() + c.dx, before.getY() + c.dy,
                                                 before.getWidth() + c.dw, before.getHeight() + c.dh);
        if (c.dw == 0 && c.dh == 0)
            window.setTopLeftPosition (asked.getPosition());
        else
            window.setBounds (asked);
        // Once the window manager has placed it, and a moment later for a second move that
        // should not come.
        pumpUntil ([&] { return clientPlacement (window).position == asked.getPosition() && window.getBounds() == asked; }, 20000);
        pumpMessages (400);

        EXPECT_EQ (clientPlacement (window).position.toString(), asked.getPosition().toString()) << c.what;
        EXPECT_EQ (window.getBounds().toString(), asked.toString()) << c.what;
    }
}

// The gravity is asked for only while the manager publishes no frame: where it does, JUCE places
// the window by the published frame and a client-placing gravity would count the frame twice.
TEST_F (EditorWindow, AsksForStaticGravityOnlyWhileNoFrameIsPublished)
{
    const auto move = [&] (int dy)
    {
        window.setTopLeftPosition (window.getPosition().translated (0, dy));
        pumpMessages (400);
    };

    move (10);
    EXPECT_TRUE (normalHintsAskForStaticGravity (window)) << "framed, no extents published";

    publishFrameExtents (window, { 19, 1, 1, 1 });
    pumpMessages (200);
    move (10);
    EXPECT_FALSE (normalHintsAskForStaticGravity (window)) << "extents published";

    publishFrameExtents (window, {}, false);
    pumpMessages (200);
    move (-20);
    EXPECT_TRUE (normalHintsAskForStaticGravity (window)) << "extents taken away";
}
