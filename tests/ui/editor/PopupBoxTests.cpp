#include "XServerReadBack.h"
#include "ui/editor/PopupBox.h"
#include "ui/editor/TopBarTestSupport.h"

#include <gtest/gtest.h>

using namespace topbar_testing;
using testing_support::pumpMessages;
using testing_support::pumpUntil;
using namespace xserver_testing;

// The header's four popups, read back from the X server with and without a compositing
// manager: without one the window is exactly the box and opaque to its corners; with one
// the rounded corners stay see-through.
TEST (PopupBox, WindowsAreOpaqueBoxesWithoutACompositingManagerAndRoundedWithOne)
{
    makeDownloadFolder();
    ASSERT_FALSE (PopupBox::isCompositingManagerRunning()) << "the test display runs a compositing manager";
    const juce::uint32 boxColour = 0xE1E4EA;

    for (const bool composited : { false, true })
    {
        SCOPED_TRACE (composited ? "compositing manager" : "no compositing manager");
        std::unique_ptr<CompositorStandIn> compositor;
        if (composited)
        {
            compositor = std::make_unique<CompositorStandIn>();
            ASSERT_TRUE (compositor->isValid());
        }
        EXPECT_EQ (PopupBox::isCompositingManagerRunning(), composited);

        TopBarFixture f ({ 100, 100, 681, 38 });
        auto& bar = *f.bar;
        for (auto* button : std::initializer_list<juce::Component*> { &bar.getInstrumentComboBox(), &bar.getKeyComboBox(),
                                                                      &bar.getHelpButton(), &bar.getSettingsButton() })
        {
            SCOPED_TRACE (button->getName() + " " + juce::String (typeid (*button).name()));
            click (*button);
            ASSERT_TRUE (pumpUntil ([] { return findOpenCallOutBox() != nullptr; }, 20000));
            auto* box = findOpenCallOutBox();
            ASSERT_TRUE (paintedOnServer (*box));
            const auto server = readBack (*box);

            // The window is exactly the box, wherever it is drawn.
            EXPECT_EQ (server.screenBounds, box->getScreenBounds());
            ASSERT_EQ (server.pixels.size(), (size_t) (box->getWidth() * box->getHeight()));
            const auto w = server.screenBounds.getWidth(), h = server.screenBounds.getHeight();
            const juce::Point<int> corners[] { { 0, 0 }, { w - 1, 0 }, { 0, h - 1 }, { w - 1, h - 1 } };

            if (composited)
            {
                EXPECT_EQ (server.depth, 32);
                for (auto c : corners)
                    EXPECT_EQ (server.at (c.x, c.y) >> 24, 0u) << "corner " << c.toString() << " is not see-through";
            }
            else
            {
                EXPECT_EQ (server.depth, 24);
                // Opaque to its very corners, in the box's own colour; the menus' own
                // rows (drawn over the box) are what its middle shows.
                for (auto c : corners)
                    EXPECT_EQ (server.at (c.x, c.y) & 0xFFFFFF, boxColour) << "corner " << c.toString();
            }

            box->dismiss();
            ASSERT_TRUE (pumpUntil (noCallOutBoxLeft, 20000));
        }
    }
}
