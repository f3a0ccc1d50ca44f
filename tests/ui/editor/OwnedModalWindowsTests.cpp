#include <gtest/gtest.h>

#include "MouseDriver.h"
#include "XServerReadBack.h"
#include "online/VersionUpdater.h"
#include "processor/AudioPluginAudioProcessor.h"
#include "support/ContentService.h"
#include "support/StubPageHelper.h"
#include "support/TestEnvironment.h"
#include "ui/editor/AlertDialog.h"
#include "ui/editor/MainContentComponent.h"
#include "ui/editor/SettingsDialog.h"

// After gtest and JUCE, whose names X's macros would take.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

using testing_support::pumpMessages;
using testing_support::pumpUntil;
using xserver_testing::stackingPlace;

namespace
{
template <typename Type>
Type* findChild (juce::Component& parent)
{
    for (auto* child : parent.getChildren())
    {
        if (auto* found = dynamic_cast<Type*> (child); found != nullptr && child->isVisible())
            return found;
        if (auto* found = findChild<Type> (*child))
            return found;
    }
    return nullptr;
}

// The pointer moves to a point of the screen and, for a click, the button goes down and up,
// as a person's do: through the X server's test extension.
bool pointerThroughServer (juce::Point<int> at, bool click)
{
    auto* display = XOpenDisplay (nullptr);
    if (display == nullptr)
        return false;
    XTestFakeMotionEvent (display, -1, at.x, at.y, CurrentTime);
    if (click)
    {
        XTestFakeButtonEvent (display, 1, True, CurrentTime);
        XTestFakeButtonEvent (display, 1, False, CurrentTime);
    }
    XSync (display, False);
    XCloseDisplay (display);
    return true;
}

juce::DialogWindow* modalSettingsWindow()
{
    auto* window = dynamic_cast<juce::DialogWindow*> (juce::Component::getCurrentlyModalComponent (0));
    return window != nullptr && dynamic_cast<SettingsDialog*> (window->getContentComponent()) != nullptr ? window : nullptr;
}

// Where the server stacks the editor, the settings dialog and the modal window over it
// (the settings dialog again when nothing is over it).
struct Places
{
    int editor = -1, settings = -1, top = -1;

    bool inOrder() const { return editor >= 0 && editor < settings && settings <= top; }
    std::string describe() const
    {
        return "editor " + std::to_string (editor) + ", settings dialog " + std::to_string (settings) + ", top window "
               + std::to_string (top) + " (0 the bottom)";
    }
};

class ModalWindowStacking : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isEmpty())
            GTEST_SKIP() << "needs an X display (scripts/with-display.sh)";
        testing_support::ContentService::shared(); // the editor's online checks stay on this machine
        MainContentComponent::setPageHelperForTesting (testing_support::stubPageHelper());
        processor = std::make_unique<AudioPluginAudioProcessor>();
        editor.reset (processor->createEditor());
        for (auto* child : editor->getChildren())
            if (auto* found = dynamic_cast<MainContentComponent*> (child))
                view = found;
        ASSERT_NE (view, nullptr);
        onDesktop = std::make_unique<editor_testing::OnDesktop> (*editor, juce::Rectangle<int> { 40, 40, 945, 770 });
        ASSERT_TRUE (pumpUntil ([this] { return editor->isShowing() && stackingPlace (*editor) >= 0; }, 10000));
    }

    void TearDown() override
    {
        onDesktop.reset();
        editor.reset();
        pumpMessages (30);
        processor.reset();
        pumpMessages (30);
        MainContentComponent::setPageHelperForTesting ({});
    }

    Places places (juce::Component* settings, juce::Component* top)
    {
        return { stackingPlace (*editor), settings != nullptr ? stackingPlace (*settings) : -1,
                 top != nullptr ? stackingPlace (*top) : -1 };
    }

    std::unique_ptr<AudioPluginAudioProcessor> processor;
    std::unique_ptr<juce::AudioProcessorEditor> editor;
    MainContentComponent* view = nullptr;
    std::unique_ptr<editor_testing::OnDesktop> onDesktop;
    VersionUpdater versionUpdater { "http://127.0.0.1:9/version.json" };
};
} // namespace

// JUCE restacks the modal windows whenever the user reaches for a window they block, or a
// modal component over them closes. Whatever it does, the server must end with the topmost
// modal window above the settings dialog, and that above the editor, also when the window
// manager had raised the editor over them first.
TEST_F (ModalWindowStacking, TheTopModalWindowStaysAboveTheWindowsItBlocks)
{
    enum class Over { alert, chooser, nothing };
    enum class Act { clickEditor, openAndCloseThePathList };
    struct Case
    {
        const char* what;
        Over over;
        Act act;
        bool editorRaisedFirst;
    };
    const Case cases[] = {
        { "an alert over the settings dialog, a click on the editor", Over::alert, Act::clickEditor, false },
        { "the folder chooser over the settings dialog, a click on the editor", Over::chooser, Act::clickEditor, false },
        { "the folder chooser's path list opened and closed", Over::chooser, Act::openAndCloseThePathList, false },
        { "the editor raised over the chooser and the dialog, a click on it", Over::chooser, Act::clickEditor, true },
        { "the editor raised over the settings dialog alone, a click on it", Over::nothing, Act::clickEditor, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        juce::Component::SafePointer<juce::Component> settingsWindow;
        Places afterAct, afterTopClosed;
        std::vector<std::string> failures;
        const auto giveUpAt = juce::Time::getMillisecondCounter() + (juce::uint32) testing_support::waitLimit (30000);
        // Waiting for a window that does not come: the test ends the loop it runs in.
        const auto waitedTooLong = [&] (const char* forWhat)
        {
            if (juce::Time::getMillisecondCounter() < giveUpAt)
                return false;
            failures.push_back (std::string ("timed out waiting for ") + forWhat);
            if (auto* modal = juce::Component::getCurrentlyModalComponent (0))
                modal->exitModalState (0);
            return true;
        };

        // Inside the loop of the topmost window: what the user does, then how the server stacks.
        const auto act = [&] (juce::Component& top)
        {
            if (! pumpUntil ([&] { return top.isShowing() && stackingPlace (top) > stackingPlace (*editor)
                                          && stackingPlace (top) >= stackingPlace (*settingsWindow); }, 10000))
                failures.push_back ("the top window never showed above the others");
            if (c.editorRaisedFirst)
            {
                // The pointer off every window first: under it, the raised editor would take the
                // focus (twm gives it to the window under the pointer), and JUCE would answer that
                // at once.
                pointerThroughServer ({ 1590, 1190 }, false);
                pumpMessages (200);
                xserver_testing::raiseFromOutside (*editor);
                if (! pumpUntil ([&] { return stackingPlace (*editor) > stackingPlace (top); }, 10000))
                    failures.push_back ("the window manager did not raise the editor");
            }
            if (c.act == Act::clickEditor)
            {
                auto mouse = juce::Desktop::getInstance().getMainMouseSource();
                const auto before = mouse.getLastMouseDownTime();
                if (! pointerThroughServer (editor->getScreenPosition() + juce::Point<int> (20, 20), true)
                    || ! pumpUntil ([&] { return mouse.getLastMouseDownTime() != before; }, 10000))
                    failures.push_back ("the click did not arrive");
            }
            else
            {
                auto* pathBox = findChild<juce::ComboBox> (top);
                if (pathBox == nullptr)
                    return failures.push_back ("the chooser has no path box");
                pathBox->showPopup();
                if (! pumpUntil ([&] { return juce::Component::getCurrentlyModalComponent (0) != &top; }, 10000))
                    failures.push_back ("the path list did not open");
                pumpMessages (200);
                juce::PopupMenu::dismissAllActiveMenus();
                if (! pumpUntil ([&] { return juce::Component::getCurrentlyModalComponent (0) == &top; }, 10000))
                    failures.push_back ("the path list did not close");
            }
            // The restacking the act brings comes as late as the machine is busy; once in order,
            // the window manager has its say before the order is read.
            pumpUntil ([&] { return places (settingsWindow, &top).inOrder(); }, 10000);
            pumpMessages (500);
            afterAct = places (settingsWindow, &top);
        };

        std::function<void()> inTopWindow = [&]
        {
            auto* top = juce::Component::getCurrentlyModalComponent (0);
            if (top == nullptr || top == settingsWindow || ! top->isShowing())
            {
                if (! waitedTooLong ("the top window"))
                    juce::Timer::callAfterDelay (20, inTopWindow);
                return;
            }
            act (*top);
            top->exitModalState (0);
        };

        std::function<void()> inSettingsDialog = [&]
        {
            auto* window = modalSettingsWindow();
            if (window == nullptr || ! window->isShowing())
            {
                if (! waitedTooLong ("the settings dialog"))
                    juce::Timer::callAfterDelay (20, inSettingsDialog);
                return;
            }
            settingsWindow = window;
            if (c.over == Over::nothing)
            {
                act (*window);
                window->exitModalState (0);
                return;
            }

            auto* dialog = dynamic_cast<SettingsDialog*> (window->getContentComponent());
            juce::Timer::callAfterDelay (20, inTopWindow);
            if (c.over == Over::alert)
                AlertDialog::show ("Error", "Over the settings dialog.", "OK", dialog);
            else
                dialog->fileBrowser.browse();

            // Back in the dialog's own loop.
            pumpUntil ([&] { return settingsWindow == nullptr || places (settingsWindow, settingsWindow).inOrder(); }, 10000);
            pumpMessages (300);
            if (settingsWindow != nullptr)
            {
                afterTopClosed = places (settingsWindow, settingsWindow);
                settingsWindow->exitModalState (0);
            }
        };
        juce::Timer::callAfterDelay (20, inSettingsDialog);

        SettingsDialog::launch (*processor, *view, versionUpdater, {}, std::nullopt);
        pumpUntil ([] { return juce::Component::getNumCurrentlyModalComponents() == 0; }, 10000);

        for (const auto& failure : failures)
            ADD_FAILURE() << failure;
        EXPECT_TRUE (afterAct.inOrder()) << afterAct.describe();
        if (c.over != Over::nothing)
            EXPECT_TRUE (afterTopClosed.inOrder()) << "once the top window closed: " << afterTopClosed.describe();
        EXPECT_EQ (juce::Component::getNumCurrentlyModalComponents(), 0);
    }
}
