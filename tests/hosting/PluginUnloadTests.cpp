// A host unloads the built VST3 while a web page it opened is still being handed to the browser.

#include "HostedPlugin.h"
#include "WindowProcess.h"
#include "support/ProcessTable.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <csignal>
#include <map>
#include <unistd.h>

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

namespace
{
// The process's threads by id, with their names.
std::map<int, juce::String> threadsOfThisProcess()
{
    std::map<int, juce::String> threads;
    for (const auto& task : juce::File ("/proc/self/task").findChildFiles (juce::File::findDirectories, false))
        threads[task.getFileName().getIntValue()] = task.getChildFile ("comm").loadFileAsString().trim();
    return threads;
}

juce::String describe (const std::map<int, juce::String>& threads)
{
    juce::StringArray names;
    for (const auto& [id, name] : threads)
        names.add (juce::String (id) + " " + name);
    return names.joinIntoString (", ");
}

// Clicks and top-level windows of this process, through the X server as a user's clicks arrive.
class Desktop
{
public:
    Desktop() : display (XOpenDisplay (nullptr)) {}
    ~Desktop()
    {
        if (display != nullptr)
            XCloseDisplay (display);
    }

    bool isOpen() const { return display != nullptr; }

    void click (juce::Point<int> at)
    {
        XTestFakeMotionEvent (display, -1, at.x, at.y, CurrentTime);
        XTestFakeButtonEvent (display, 1, True, CurrentTime);
        XTestFakeButtonEvent (display, 1, False, CurrentTime);
        XFlush (display);
    }

    // The screen bounds of this process's mapped top-level windows.
    std::vector<juce::Rectangle<int>> ownWindows()
    {
        std::vector<juce::Rectangle<int>> found;
        collect (DefaultRootWindow (display), found, 3);
        return found;
    }

private:
    // Window managers put a frame around top-level windows: look a level or two below the root.
    void collect (Window window, std::vector<juce::Rectangle<int>>& found, int depth)
    {
        XWindowAttributes attributes {};
        if (! XGetWindowAttributes (display, window, &attributes) || attributes.map_state != IsViewable)
            return;
        if (hosting::windowProcess (display, window) == (int) getpid())
        {
            int x = 0, y = 0;
            Window child = None;
            XTranslateCoordinates (display, window, DefaultRootWindow (display), 0, 0, &x, &y, &child);
            found.emplace_back (x, y, attributes.width, attributes.height);
            return;
        }
        if (depth == 0)
            return;
        Window root = None, parent = None;
        Window* children = nullptr;
        unsigned int count = 0;
        if (XQueryTree (display, window, &root, &parent, &children, &count))
        {
            for (unsigned int i = 0; i < count; ++i)
                collect (children[i], found, depth - 1);
            if (children != nullptr)
                XFree (children);
        }
    }


    Display* display;
};

// The top bar's help button, from the editor's layout: right of the header, left of the settings
// button; lower by the banner's height when a banner shows above the header.
juce::Point<int> helpButtonCentre (const juce::Component& editor, bool belowBanner)
{
    const auto width = editor.getWidth();
    const auto right = width - (int) (32.0f * (float) width / 1080.0f);
    return editor.getScreenPosition() + juce::Point<int> (right - 59, (belowBanner ? 48 : 0) + 43);
}

// The help menu's box: a new window of ours about the menu's size.
std::optional<juce::Rectangle<int>> newMenuBox (Desktop& desktop, const std::vector<juce::Rectangle<int>>& before)
{
    for (const auto& window : desktop.ownWindows())
        if (std::find (before.begin(), before.end(), window) == before.end() && window.getWidth() >= 208
            && window.getWidth() < 400 && window.getHeight() >= 256 && window.getHeight() < 400)
            return window;
    return std::nullopt;
}
} // namespace

TEST (PluginUnload, ALinkOpenedJustBeforeTheHostUnloadsThePluginLeavesNoThreadOfOursBehind)
{
    if (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isEmpty())
        GTEST_SKIP() << "needs an X display (scripts/with-display.sh)";

    // A stand-in xdg-open that, like one handing over to a browser, stays on after the click:
    // here until the test ends it (five minutes at most, should the test die first).
    const auto folder = testing_support::makeTempFolder ("lingering-browser");
    const auto record = folder.getChildFile ("pid.txt");
    auto stub = folder.getChildFile ("xdg-open");
    stub.replaceWithText ("#!/bin/sh\necho \"$$\" > '" + record.getFullPathName() + ".part'\n"
                          "mv '" + record.getFullPathName() + ".part' '" + record.getFullPathName() + "'\nexec sleep 300\n",
                          false, false, "\n");
    ASSERT_TRUE (stub.setExecutePermission (true));
    const auto oldPath = juce::SystemStats::getEnvironmentVariable ("PATH", "/usr/bin:/bin");
    ASSERT_EQ (setenv ("PATH", (folder.getFullPathName() + ":" + oldPath).toRawUTF8(), 1), 0);

    Desktop desktop;
    ASSERT_TRUE (desktop.isOpen());
    const auto threadsBefore = threadsOfThisProcess();

    auto plugin = hosting::loadPlugin (hosting::Format::vst3);
    ASSERT_NE (plugin, nullptr);
    plugin->prepareToPlay (48000.0, 256);
    std::unique_ptr<juce::AudioProcessorEditor> editor (plugin->createEditorIfNeeded());
    ASSERT_NE (editor, nullptr);
    editor->setTopLeftPosition (50, 50);
    editor->addToDesktop (0);
    editor->setVisible (true);
    ASSERT_TRUE (testing_support::pumpUntil ([&] { return editor->isShowing() && editor->getPeer() != nullptr; }, 20000));
    testing_support::pumpMessages (1500);

    // Help, then its first row, as a person clicks them.
    std::optional<juce::Rectangle<int>> box;
    const auto windowsBefore = desktop.ownWindows();
    for (const bool belowBanner : { false, true })
    {
        desktop.click (helpButtonCentre (*editor, belowBanner));
        if (testing_support::pumpUntil ([&] { return (box = newMenuBox (desktop, windowsBefore)).has_value(); }, 3000))
            break;
    }
    ASSERT_TRUE (box.has_value()) << "the help menu did not open";
    // The menu sits centred in its box; its first row starts 8 below the top and is 34 high.
    desktop.click ({ box->getCentreX(), box->getY() + (box->getHeight() - 256) / 2 + 8 + 17 });
    ASSERT_TRUE (testing_support::pumpUntil ([&] { return record.existsAsFile(); }, 20000)) << "no browser was started";
    const auto browser = record.loadFileAsString().trim().getIntValue();
    ASSERT_GT (browser, 0);

    // The host closes the editor and the instance, then drops the module at once, the way JUCE's
    // hosting does when its module cache goes: the factory is released, ModuleExit called and the
    // library closed. Whether the loader then unmaps it is up to the build (a library with GNU
    // unique symbols stays mapped), so the check is that no thread of ours runs once it is closed.
    hosting::deleteEditor (*plugin, editor);
    plugin.reset();
    juce::DeletedAtShutdown::deleteAll();
    // In the report: only an unmapped library makes the wait below a test for a crash.
    ::testing::Test::RecordProperty ("libraryUnmapped",
                                     ! juce::File ("/proc/self/maps").loadFileAsString().contains (TESSIVANE_VST3_PATH));

    const auto leftAt = [&]
    {
        std::map<int, juce::String> added;
        for (const auto& [id, name] : threadsOfThisProcess())
            if (threadsBefore.count (id) == 0)
                added[id] = name;
        return added;
    };
    EXPECT_EQ (::kill (browser, 0), 0) << "the stand-in browser should still be running";
    // The page helper is reaped by a thread that a still-mapped library keeps until the helper
    // has gone (an unmapped one killed and joined it): on a busy machine the helper's exit
    // takes a while, so the count starts once no page helper of this process is left.
    const auto helpers = []
    {
        juce::StringArray found;
        for (const auto& p : testing_support::processes())
            if (p.parent == (int) ::getpid() && ! p.name.empty() && juce::String ("TessivaneWebHelper").startsWith (p.name))
                found.add (juce::String (p.pid) + " (" + p.state + ")");
        return found.joinIntoString (", ");
    };
    EXPECT_TRUE (testing_support::pumpUntil ([&] { return helpers().isEmpty(); }, 30000)) << "the page helper did not end: " << helpers();
    const auto rightAfter = leftAt();
    EXPECT_TRUE (rightAfter.empty()) << "threads left when the library was closed: " << describe (rightAfter);

    // Then the browser ends; nothing of ours wakes up in code that is gone. It is not our child
    // (the opener detaches it), so its end shows as its going from the process table, or as a
    // zombie where a subreaper adopted it.
    ASSERT_EQ (::kill (browser, SIGTERM), 0);
    const auto browserEnded = [browser]
    {
        for (const auto& p : testing_support::processes())
            if (p.pid == browser)
                return p.state == "Z";
        return true;
    };
    EXPECT_TRUE (testing_support::pumpUntil (browserEnded, 10000)) << "the stand-in browser did not end";
    // A second for anything its end would wake to show itself (nothing left passes either way).
    juce::Thread::sleep (1000);
    const auto later = leftAt();
    EXPECT_TRUE (later.empty()) << "threads left once the browser ended: " << describe (later);
    ::kill (browser, SIGKILL);
    setenv ("PATH", oldPath.toRawUTF8(), 1);
}
