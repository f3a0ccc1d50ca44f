// tessivane_snapshots <folder> [view ...]: writes <folder>/<view>.png for the named views, or for
// all of them; --list names them. Views are registered by the Views*.cpp files (SnapshotView.h).

#include "ContentBuilder.h"
#include "SnapshotView.h"

#include "foundation/Preferences.h"
#include "foundation/ServiceEnvironment.h"
#include "foundation/SharedConstants.h"
#include "processor/AudioPluginAudioProcessor.h"
#include "ui/editor/MainContentComponent.h"

#include <cstdlib>
#include <iostream>
#include <unistd.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace
{
// A private HOME (and config and temporary folders) before JUCE reads any of them, so the run
// never touches the user's own settings or content.
juce::File makeScratchHome()
{
    const char* base = std::getenv ("TMPDIR");
    std::string templ = std::string (base != nullptr ? base : "/tmp") + "/tessivane-snapshots-XXXXXX";
    // mkdtemp replaces the six X characters in templ in place, so from here on templ holds the
    // real folder path; on failure the empty File tells main to stop.
    if (mkdtemp (templ.data()) == nullptr)
        return {};

    const juce::File home (templ);
    home.getChildFile (".config").createDirectory();
    home.getChildFile ("tmp").createDirectory();
    // The last argument 1 makes setenv overwrite values already set, so the user's own HOME,
    // XDG_CONFIG_HOME and TMPDIR are always replaced for this process and its children.
    setenv ("HOME", templ.c_str(), 1);
    setenv ("XDG_CONFIG_HOME", home.getChildFile (".config").getFullPathName().toRawUTF8(), 1);
    setenv ("TMPDIR", home.getChildFile ("tmp").getFullPathName().toRawUTF8(), 1);
    return home;
}

juce::File findServiceScript()
{
    // The environment path is returned without checking that it exists; LocalService::start makes
    // that check and reports a missing script.
    if (const char* path = std::getenv ("TESSIVANE_CONTENT_SERVICE"))
        return juce::File (path);

    const juce::String relative ("tools/content-service/content_service.py");
    // Two starting points are searched: the running executable and the path this source was
    // compiled from. Each walks up through parent folders looking for the relative script path;
    // the loop stops before the filesystem root, so the root itself is never tried.
    for (auto start : { juce::File::getSpecialLocation (juce::File::currentExecutableFile),
                        juce::File (__FILE__) })
        for (auto dir = start.getParentDirectory(); ! dir.isRoot(); dir = dir.getParentDirectory())
            if (auto candidate = dir.getChildFile (relative); candidate.existsAsFile())
                return candidate;
    return {};
}

// The local content service, serving the demo library on 127.0.0.1 for the run.
class LocalService
{
public:
    bool start (const juce::File& content, const juce::File& scratch)
    {
        const auto script = findServiceScript();
        if (! script.existsAsFile())
        {
            std::cerr << "tessivane_snapshots: the content service script was not found\n";
            return false;
        }

        // The service writes its address into this JSON file; its appearance is what the wait
        // below polls for.
        const auto portFile = scratch.getChildFile ("content-service.json");
        // The child gets this process's id and a lifetime of 3600 as arguments; the service's
        // handling of them is its own.
        const juce::StringArray args { "python3", script.getFullPathName(), "--content", content.getFullPathName(),
                                       "--port-file", portFile.getFullPathName(), "--parent-pid", juce::String ((int) getpid()),
                                       "--max-lifetime", "3600" };
        // A stream flag of 0 means the child's output is not captured here.
        if (! process.start (args, 0))
        {
            std::cerr << "tessivane_snapshots: could not start python3 for the content service\n";
            return false;
        }

        // The poll runs in 20 ms steps for at most 20 s, and stops early once the file appears or
        // the child exits.
        const auto end = juce::Time::getMillisecondCounter() + 20000;
        while (! portFile.existsAsFile() && process.isRunning() && juce::Time::getMillisecondCounter() < end)
            juce::Thread::sleep (20);

        // If the file never appeared, loadFileAsString gives an empty string and the parse yields
        // no properties, so both bases stay empty and the error below is reported.
        const auto info = juce::JSON::parse (portFile.loadFileAsString());
        webBase = info.getProperty ("webBase", {}).toString();
        apiBase = info.getProperty ("apiBase", {}).toString();
        if (webBase.isEmpty() || apiBase.isEmpty())
        {
            std::cerr << "tessivane_snapshots: the content service did not report its address\n";
            return false;
        }
        return true;
    }

    // A service still running when the run ends is killed, so it does not outlive the program.
    ~LocalService()
    {
        if (process.isRunning())
            process.kill();
    }

    juce::String webBase, apiBase;

private:
    juce::ChildProcess process;
};

// Calls processBlock from a thread of its own, as a host does.
class HostThread : public juce::Thread
{
public:
    explicit HostThread (juce::AudioProcessor& p) : juce::Thread ("Snapshot host"), processor (p) {}
    ~HostThread() override { stopThread (2000); }

    void run() override
    {
        // At least two channels are allocated even if the processor reports fewer outputs, and
        // every block has 512 samples.
        juce::AudioBuffer<float> buffer (juce::jmax (2, processor.getTotalNumOutputChannels()), blockSize);
        juce::MidiBuffer midi;
        while (! threadShouldExit())
        {
            // Buffers are cleared each pass so the processor always sees silence and no MIDI.
            buffer.clear();
            midi.clear();
            processor.processBlock (buffer, midi);
            // The pause is 512 * 1000 / 48000 ms, which is 10 ms after integer division, so blocks
            // arrive at roughly the real-time rate.
            wait (blockSize * 1000 / sampleRate);
        }
    }

    static constexpr int sampleRate = 48000, blockSize = 512;

private:
    juce::AudioProcessor& processor;
};

// The page helper of the views without the real page: it reports each load as finished (so the
// editors stay online and draw what they would) and draws nothing. The build names the script's
// absolute path: __FILE__ is relative in cached builds.
juce::File stubPageHelper()
{
    // The static initialiser writes the script once per process; later calls return the same file.
    static const juce::File script = []
    {
        const juce::File stub (TESSIVANE_STUB_HELPER);
        // The folder name carries the current time in milliseconds, and it sits in the temp
        // directory that main has moved into the scratch home.
        const auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                                .getChildFile ("tessivane-snapshot-page-" + juce::String (juce::Time::currentTimeMillis()));
        folder.createDirectory();
        const auto file = folder.getChildFile ("helper.sh");
        // The script passes the stub a path for its received.log, the word page, and then every
        // argument it was called with; the paths are wrapped in single quotes so that spaces
        // survive the shell.
        file.replaceWithText ("#!/bin/sh\nexec /usr/bin/python3 '" + stub.getFullPathName() + "' '"
                              + folder.getChildFile ("received.log").getFullPathName() + "' page \"$@\"\n", false, false, nullptr);
        file.setExecutePermission (true);
        return file;
    }();
    return script;
}

void sendMouse (juce::Component& target, juce::Point<int> position, juce::ModifierKeys mods)
{
    auto* top = target.getTopLevelComponent();
    auto* peer = top->getPeer();
    if (peer == nullptr)
        return;

    // Event times are forced to grow by at least 20 ms per event, even when several events are
    // sent within the same millisecond, so a press and its release never share a timestamp.
    static juce::int64 lastTime = 0;
    lastTime = juce::jmax (lastTime + 20, juce::Time::currentTimeMillis());
    juce::Desktop::setMousePosition (target.localPointToGlobal (position));
    // The global modifier state is set too, so code that reads the current modifiers rather than
    // the event sees the same button state.
    juce::ModifierKeys::currentModifiers = mods;
    // The event goes to the top-level window's peer, at the target point converted into that
    // window's coordinates, as if the system had delivered it.
    peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, top->getLocalPoint (&target, position).toFloat(), mods,
                            juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation, lastTime);
}

class RunContext : public snapshots::Context
{
public:
    explicit RunContext (juce::StringArray ids) : setIds (std::move (ids)) {}
    // Destroying the context stops any processor and host thread still left from the last view.
    ~RunContext() override { stopProcessor(); }

    AudioPluginAudioProcessor& processor() override { return *proc; }
    juce::AudioProcessorEditor& editor() override { return *editorWindow; }
    juce::StringArray demoSetIds() const override { return setIds; }

    bool loadDemoSet (const juce::String& wanted) override
    {
        // An empty name means the first set id. The ids come sorted from main; if there are none,
        // setIds[0] is an empty string.
        const auto id = (wanted.isEmpty() ? setIds[0] : wanted).toStdString();
        auto& kits = proc->getSampleKitManager();
        // A set that is already active is not loaded again.
        if (auto active = kits.getActiveKit(); active == nullptr || active->id != id)
            kits.loadSampleKitById (id, true);
        if (! waitUntil ([&] { auto k = kits.getActiveKit(); return k != nullptr && k->id == id; }, "set " + juce::String (id) + " loaded"))
            return false;

        const auto moodId = kits.getActiveKit()->moodId;
        auto& moods = proc->getMoodKitManager();
        // The main view loads the set's mood when it hears of the set; do it here when it did not.
        if (! waitUntil ([&] { auto m = moods.getActiveMoodKit(); return m != nullptr && m->id == moodId; }, {}, 2000))
            moods.loadMoodKitById (moodId);
        // The earlier 2000 ms wait passes an empty description, so its timeout is silent and only
        // triggers the direct mood load; this second wait is the one that records a failure.
        return waitUntil ([&] { auto m = moods.getActiveMoodKit(); return m != nullptr && m->id == moodId; },
                          "mood " + juce::String (moodId) + " loaded");
    }

    // The window is placed at the editor's screen position plus the offset. For the top bar's
    // offset of {132, 770 + 12}, with the editor at (40, 40), it lands at (172, 822).
    void openBeside (juce::Component& component, juce::Point<int> offset) override
    {
        component.setTopLeftPosition (editorWindow->getScreenPosition() + offset);
        component.addToDesktop (0);
        component.setVisible (true);
        // Recorded so that close removes it from the desktop; the SafePointer turns null if the
        // window is deleted first.
        opened.add (&component);
        waitUntil ([&] { return component.isShowing(); }, "window beside the editor shown", 5000);
    }

    // Only one captured component is held; a new one replaces and deletes the previous one.
    void capture (std::unique_ptr<juce::Component> component) override { captured = std::move (component); }
    // Kept components live until close, which clears them before the editor and processor are
    // destroyed.
    void keepForView (std::unique_ptr<juce::Component> component) override { kept.push_back (std::move (component)); }

    bool waitUntil (const std::function<bool()>& condition, const juce::String& what, int timeoutMs = 10000) override
    {
        auto* mm = juce::MessageManager::getInstance();
        const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
        // Between checks the message loop runs in 5 ms slices, so UI updates and async callbacks
        // can make the condition true.
        while (! condition())
        {
            if (juce::Time::getMillisecondCounter() >= end)
            {
                // A last check after the deadline covers a condition that became true during the
                // final dispatch slice.
                if (condition())
                    return true;
                // An empty description makes a timeout silent and leaves failed unchanged, so
                // callers can use a short wait as a probe.
                if (what.isNotEmpty())
                {
                    std::cerr << "tessivane_snapshots: " << currentView << ": not reached within " << timeoutMs << " ms: " << what << "\n";
                    failed = true;
                }
                return false;
            }
            mm->runDispatchLoopUntil (5);
        }
        return true;
    }

    void moveMouseTo (juce::Component& target, juce::Point<int> position) override
    {
        sendMouse (target, position, {});
        settle();
    }

    // A click is three events: a move with no buttons, a press, and a release at the same point.
    // Components therefore get enter, down and up in order.
    void click (juce::Component& target, juce::Point<int> position) override
    {
        sendMouse (target, position, {});
        sendMouse (target, position, juce::ModifierKeys::leftButtonModifier);
        sendMouse (target, position, {});
        settle();
    }

    // Settling runs four 10 ms dispatch slices, about 40 ms, so repaints and queued async work
    // from the last action can complete.
    void settle() override
    {
        for (int i = 0; i < 4; ++i)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
    }

    // One view: a fresh processor (no set loaded, no view remembered from an earlier view) and
    // its editor at the view's size, the view's setup, its condition, the picture.
    bool run (const snapshots::View& view, const juce::File& target)
    {
        currentView = view.name;
        failed = false;

        // The page helper is chosen before the processor and editor exist. Views without the real
        // page get the stub script.
        MainContentComponent::setPageHelperForTesting (view.realPage ? juce::File (TESSIVANE_WEB_HELPER) : stubPageHelper());
        realPage = view.realPage;
        startProcessor();
        // The editor is owned here, not by the processor, and close destroys it before the
        // processor.
        editorWindow.reset (proc->createEditorIfNeeded());
        if (editorWindow == nullptr)
        {
            std::cerr << "tessivane_snapshots: " << view.name << ": the processor made no editor\n";
            return false;
        }
        editorWindow->setSize (view.editorSize.getWidth(), view.editorSize.getHeight());
        editorWindow->setTopLeftPosition (40, 40);
        editorWindow->addToDesktop (0);
        editorWindow->setVisible (true);
        waitUntil ([&] { return editorWindow->isShowing(); }, "editor window shown", 10000);
        // A second wait confirms the requested width has taken effect before any setup runs.
        waitUntil ([&] { return editorWindow->getBounds().getWidth() == view.editorSize.getWidth(); }, "editor at its size", 5000);

        // A failed set load marks the view as failed, but setup and the picture still go ahead so
        // there is output to inspect.
        if (view.set == snapshots::Set::demo && ! loadDemoSet ({}))
            failed = true;
        settle();

        if (view.setup != nullptr && ! view.setup (*this))
        {
            std::cerr << "tessivane_snapshots: " << view.name << ": setup failed\n";
            failed = true;
        }
        // Views using the real page get 30 s for their condition, others 10 s; a timeout marks the
        // view failed.
        if (view.condition != nullptr)
            waitUntil ([&] { return view.condition (*this); }, "the view's state", view.realPage ? 30000 : 10000);
        settle();

        const auto image = takePicture();
        bool written = false;
        // deleteFile also returns true when no file existed, so only an old picture that cannot be
        // removed blocks writing.
        if (target.deleteFile())
        {
            juce::FileOutputStream out (target);
            written = out.openedOk() && juce::PNGImageFormat().writeImageToStream (image, out);
        }
        if (! written)
        {
            std::cerr << "tessivane_snapshots: could not write " << target.getFullPathName() << "\n";
            failed = true;
        }

        // Close runs on every path after the picture, so the next view starts with no windows,
        // editor or processor left over.
        close();
        return ! failed;
    }

    juce::Image grabScreen (juce::Rectangle<int> area) override
    {
        // A display connection of its own is opened for each grab; an empty image comes back if
        // none can be opened.
        auto* display = XOpenDisplay (nullptr);
        if (display == nullptr || area.isEmpty())
            return {};
        juce::Image result;
        if (auto* grabbed = XGetImage (display, DefaultRootWindow (display), area.getX(), area.getY(),
                                       (unsigned) area.getWidth(), (unsigned) area.getHeight(), AllPlanes, ZPixmap))
        {
            result = juce::Image (juce::Image::RGB, area.getWidth(), area.getHeight(), false);
            juce::Image::BitmapData pixels (result, juce::Image::BitmapData::writeOnly);
            // Each pixel is read one by one, and its top byte is set to full alpha before it is
            // stored as a colour.
            for (int y = 0; y < area.getHeight(); ++y)
                for (int x = 0; x < area.getWidth(); ++x)
                    pixels.setPixelColour (x, y, juce::Colour ((juce::uint32) XGetPixel (grabbed, x, y) | 0xFF000000u));
            XDestroyImage (grabbed);
        }
        XCloseDisplay (display);
        return result;
    }

private:
    juce::Image takePicture()
    {
        // The look-and-feel background fills any part of the picture that no window covers.
        const auto background = editorWindow->getLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId);

        // The page is another process's window: only the X server has the whole picture.
        if (realPage)
        {
            settle();
            return grabScreen (editorWindow->getScreenBounds());
        }

        // A captured component is drawn alone at its own size, and desktop windows are then left
        // out.
        if (captured != nullptr)
        {
            auto sheet = captured->createComponentSnapshot (captured->getLocalBounds(), true, 1.0f);
            juce::Image image (juce::Image::RGB, sheet.getWidth(), sheet.getHeight(), true);
            juce::Graphics g (image);
            g.fillAll (background);
            g.drawImageAt (sheet, 0, 0);
            return image;
        }

        // The editor and every other visible window of the program, at their places on screen.
        std::vector<juce::Component*> windows { editorWindow.get() };
        // The picture's area grows to the union of the editor and every visible window. With the
        // editor at (40, 40, 945 x 770) and a 681 x 38 bar at (172, 822), the bottom moves from
        // 810 to 860, which gives an 820-pixel-tall picture that is still 945 wide.
        auto area = editorWindow->getScreenBounds();
        auto& desktop = juce::Desktop::getInstance();
        // Only visible windows with a nonzero width are added; each is drawn at its screen
        // position relative to the area's top left.
        for (int i = 0; i < desktop.getNumComponents(); ++i)
            if (auto* c = desktop.getComponent (i); c != editorWindow.get() && c->isVisible() && c->getWidth() > 0)
            {
                windows.push_back (c);
                area = area.getUnion (c->getScreenBounds());
            }

        juce::Image image (juce::Image::RGB, area.getWidth(), area.getHeight(), true);
        juce::Graphics g (image);
        g.fillAll (background);
        for (auto* window : windows)
        {
            const auto at = window->getScreenPosition() - area.getPosition();
            g.drawImageAt (window->createComponentSnapshot (window->getLocalBounds(), true, 1.0f), at.x, at.y);
        }
        return image;
    }

    void close()
    {
        // Modal components are dismissed from the last index down, so popups and menus close
        // before their windows are removed.
        for (int i = juce::Component::getNumCurrentlyModalComponents(); --i >= 0;)
            if (auto* modal = juce::Component::getCurrentlyModalComponent (i))
                modal->exitModalState (0);

        // Windows already deleted show up as null SafePointers and are skipped.
        for (auto& component : opened)
            if (component != nullptr && component->isOnDesktop())
                component->removeFromDesktop();
        opened.clear();
        captured.reset();
        kept.clear();
        editorWindow.reset();
        settle();
        // The processor goes last, after the editor and kept components that refer to it are gone
        // and a settle has run their pending callbacks.
        stopProcessor();
    }

    void startProcessor()
    {
        stopProcessor();
        proc = std::make_unique<AudioPluginAudioProcessor>();
        // The rate and block size match what HostThread feeds, and they are set before
        // prepareToPlay and before the thread's first processBlock.
        proc->setRateAndBufferSizeDetails (HostThread::sampleRate, HostThread::blockSize);
        proc->prepareToPlay (HostThread::sampleRate, HostThread::blockSize);
        host = std::make_unique<HostThread> (*proc);
        host->startThread();
    }

    void stopProcessor()
    {
        // The host thread stops before releaseResources and destruction, so processBlock is never
        // running on a released or deleted processor.
        if (host != nullptr)
            host->stopThread (2000);
        host.reset();
        if (proc != nullptr)
            proc->releaseResources();
        proc.reset();
        settle();
    }

    std::unique_ptr<AudioPluginAudioProcessor> proc;
    std::unique_ptr<HostThread> host;
    juce::StringArray setIds;
    std::unique_ptr<juce::AudioProcessorEditor> editorWindow;
    std::unique_ptr<juce::Component> captured;
    std::vector<std::unique_ptr<juce::Component>> kept;
    juce::Array<juce::Component::SafePointer<juce::Component>> opened;
    juce::String currentView;
    bool failed = false;
    bool realPage = false;
};

void printNames (std::ostream& out)
{
    for (const auto& view : snapshots::registry())
        out << view.name << "\n";
}

int usage()
{
    std::cerr << "usage: tessivane_snapshots <folder> [view ...]   writes <folder>/<view>.png (all views when none are named)\n"
                 "       tessivane_snapshots --list                 names the views\n";
    return 2;
}
} // namespace

int main (int argc, char* argv[])
{
    auto& views = snapshots::registry();
    // Sorting by name fixes the order of --list and of the all-views run.
    std::sort (views.begin(), views.end(), [] (const auto& a, const auto& b) { return a.name < b.name; });

    if (argc >= 2 && juce::String (argv[1]) == "--list")
    {
        printNames (std::cout);
        return 0;
    }
    // A first argument starting with a dash, other than --list, is taken as a misuse rather than a
    // folder name.
    if (argc < 2 || juce::String (argv[1]).startsWith ("-"))
        return usage();

    std::vector<const snapshots::View*> chosen;
    for (int i = 2; i < argc; ++i)
    {
        // Every named view is checked before any work starts; one unknown name exits with 2 and
        // lists the valid names.
        auto found = std::find_if (views.begin(), views.end(), [&] (const auto& v) { return v.name == argv[i]; });
        if (found == views.end())
        {
            std::cerr << "tessivane_snapshots: unknown view \"" << argv[i] << "\"; the views are:\n";
            printNames (std::cerr);
            return 2;
        }
        chosen.push_back (&*found);
    }
    if (chosen.empty())
        for (const auto& view : views)
            chosen.push_back (&view);

    // A relative folder is resolved against the working directory; createDirectory also succeeds
    // when the folder already exists.
    const auto folder = juce::File::getCurrentWorkingDirectory().getChildFile (juce::String (argv[1]));
    if (! folder.createDirectory() || ! folder.isDirectory() || ! folder.hasWriteAccess())
    {
        std::cerr << "tessivane_snapshots: cannot write into the folder " << folder.getFullPathName() << "\n";
        return 1;
    }

    const auto home = makeScratchHome();
    if (home == juce::File())
    {
        std::cerr << "tessivane_snapshots: cannot make a scratch home folder\n";
        return 1;
    }

    int status = 0;
    {
        juce::ScopedJuceInitialiser_GUI juce;

        const auto content = home.getChildFile ("Tessivane Content");
        content_builder::writeDemoLibrary (content);
        juce::StringArray setIds;
        // Set ids are the names of the .meta files directly inside the demo library, without their
        // extension.
        for (const auto& meta : content.findChildFiles (juce::File::findFiles, false, "*.meta"))
            setIds.add (meta.getFileNameWithoutExtension());
        // The argument false makes the sort case-sensitive, in ascending order.
        setIds.sort (false);

        LocalService service;
        if (! service.start (content, home))
            return 1;

        // Settings point the download location at the demo library and the custom addresses at the
        // local service, and they are saved before any processor is made.
        if (auto* settings = Preferences::getInstance()->getUserSettings())
        {
            settings->setValue (SettingsKeys::downloadLocation, content.getFullPathName());
            settings->setValue (SettingsKeys::customUrl, service.webBase);
            settings->setValue (SettingsKeys::customUrlApi, service.apiBase);
            settings->saveIfNeeded();
        }
        resetEnvironmentUrlsForTesting();

        {
            RunContext context (setIds);
            // One context runs every chosen view in turn, and a failing view does not stop the
            // ones after it.
            for (const auto* view : chosen)
            {
                const auto target = folder.getChildFile (view->name + ".png");
                // Any failed view makes the exit status 1.
                if (context.run (*view, target))
                    std::cout << "wrote " << target.getFullPathName() << "\n";
                else
                    status = 1;
            }
        }
        // A last 50 ms dispatch after the context is destroyed lets callbacks posted during
        // teardown run before JUCE shuts down.
        juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    }

    // Setting TESSIVANE_KEEP_SNAPSHOT_HOME leaves the scratch home, with its content, settings and
    // logs, in place after the run.
    if (std::getenv ("TESSIVANE_KEEP_SNAPSHOT_HOME") == nullptr)
        home.deleteRecursively();
    return status;
}
