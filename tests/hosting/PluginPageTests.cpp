// The library page inside the built plug-in's editor, opened by JUCE's own host on the test display.

#include "HostedPlugin.h"
#include "WindowProcess.h"
#include "support/ContentService.h"
#include "support/ProcessTable.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>
#include <csignal>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

using hosting::Format;

namespace
{
// The stand-in page paints its theme's primary colour, RGB.
constexpr juce::uint32 pageColour = 0x336699;

class PluginPage : public ::testing::TestWithParam<Format>
{
};

// The helper program the build copies beside the format's binary.
juce::File helperBesideBinary (Format format)
{
    const juce::File bundle (format == Format::vst3 ? TESSIVANE_VST3_PATH : TESSIVANE_LV2_PATH);
    const auto found = bundle.findChildFiles (juce::File::findFiles, true, "TessivaneWebHelper");
    return found.isEmpty() ? juce::File() : found.getFirst();
}

// The running children of this process started from the given program.
std::vector<int> ownChildrenRunning (const juce::File& program)
{
    std::vector<int> pids;
    for (const auto& p : testing_support::processes())
        if (p.parent == (int) getpid() && p.executable == program.getFullPathName().toStdString())
            pids.push_back (p.pid);
    return pids;
}

// Gone, not merely exited: a zombie nobody reaps still counts as left behind.
bool processIsGone (int pid) { return ::kill (pid, 0) != 0 && errno == ESRCH; }

// What the X server shows at a screen point: its colour and which process put up the window
// there, the innermost one that names its process (inside the given window only).
struct ScreenPoint
{
    juce::uint32 colour = 0xFFFFFFFF;
    int windowProcess = 0;
};

class ScreenProbe
{
public:
    ScreenProbe() : display (XOpenDisplay (nullptr)) {}
    ~ScreenProbe()
    {
        if (display != nullptr)
            XCloseDisplay (display);
    }

    bool isOpen() const { return display != nullptr; }

    ScreenPoint at (juce::Point<int> point, Window insideOf) const
    {
        ScreenPoint result;
        const auto root = DefaultRootWindow (display);
        if (auto* image = XGetImage (display, root, point.x, point.y, 1, 1, AllPlanes, ZPixmap))
        {
            result.colour = (juce::uint32) XGetPixel (image, 0, 0) & 0xFFFFFF;
            XDestroyImage (image);
        }

        // Down from the root through the windows at the point; those inside the given one count.
        bool inside = false;
        for (Window window = root;;)
        {
            int x = 0, y = 0;
            Window child = None;
            if (! XTranslateCoordinates (display, root, window, point.x, point.y, &x, &y, &child) || child == None)
                break;
            if (inside)
                if (const auto pid = hosting::windowProcess (display, child); pid > 0)
                    result.windowProcess = pid;
            inside = inside || child == insideOf;
            window = child;
        }
        return result;
    }

private:
    Display* display;
};
} // namespace

TEST_P (PluginPage, TheLibraryPageShowsInTheEditorAndItsHelperLeavesWithIt)
{
    if (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isEmpty())
        GTEST_SKIP() << "needs an X display (scripts/with-display.sh)";

    const auto helper = helperBesideBinary (GetParam());
    ASSERT_TRUE (helper.existsAsFile()) << "no page helper in " << (GetParam() == Format::vst3 ? TESSIVANE_VST3_PATH : TESSIVANE_LV2_PATH);

    testing_support::ContentService service (testing_support::makeTempFolder ("page-content"));
    ASSERT_TRUE (service.isRunning());
    if (! hosting::pointLibraryAt (service.getBaseUrl() + testing_support::ContentService::harnessPath, service.getApiBaseUrl()))
        GTEST_SKIP() << "an instance already read the settings in this process (ctest runs each test alone)";

    auto plugin = hosting::loadPlugin (GetParam());
    ASSERT_NE (plugin, nullptr);
    plugin->prepareToPlay (48000.0, 256);

    ScreenProbe screen;
    ASSERT_TRUE (screen.isOpen());
    std::unique_ptr<juce::AudioProcessorEditor> editor (plugin->createEditorIfNeeded());
    ASSERT_NE (editor, nullptr);
    editor->setTopLeftPosition (50, 50);
    editor->addToDesktop (juce::ComponentPeer::windowHasTitleBar);
    editor->setVisible (true);
    ASSERT_TRUE (testing_support::pumpUntil ([&] { return editor->isShowing() && editor->getPeer() != nullptr; }, 20000));

    // A fresh instance opens on the browse view: with no click, the page's helper starts beside
    // the plug-in's binary and the page's own window shows its colour in the editor's page area
    // (below the top bar), the window there the helper's own. The editor takes the page's theme
    // too, so the colour alone would prove nothing.
    std::vector<int> helpers;
    ScreenPoint seen;
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) testing_support::waitLimit (60000);
    while (juce::Time::getMillisecondCounter() < end)
    {
        helpers = ownChildrenRunning (helper);
        const auto inPage = editor->getScreenPosition() + juce::Point<int> (editor->getWidth() / 2, editor->getHeight() - 20);
        seen = screen.at (inPage, (Window) editor->getWindowHandle());
        if (helpers.size() == 1 && seen.windowProcess == helpers[0] && seen.colour == pageColour)
            break;
        testing_support::pumpMessages (100);
    }
    ASSERT_EQ (helpers.size(), 1u) << "helper processes beside " << helper.getFullPathName();
    EXPECT_EQ (seen.windowProcess, helpers[0]) << "the window at the page area is not the helper's";
    EXPECT_EQ (juce::String::toHexString (seen.colour).toStdString(), juce::String::toHexString (pageColour).toStdString());
    const auto webKit = testing_support::childrenOf (helpers[0]);

    hosting::render (*plugin, 2, 256);
    hosting::deleteEditor (*plugin, editor);

    // Closing the editor ends the helper and its WebKit processes.
    EXPECT_TRUE (testing_support::pumpUntil ([&]
    {
        return processIsGone (helpers[0]) && ownChildrenRunning (helper).empty()
               && std::all_of (webKit.begin(), webKit.end(), processIsGone);
    }, 15000)) << "a helper or WebKit process outlived the editor";
}

INSTANTIATE_TEST_SUITE_P (Formats, PluginPage, ::testing::Values (Format::vst3, Format::lv2),
                          [] (const auto& info) { return hosting::formatName (info.param).toStdString(); });
