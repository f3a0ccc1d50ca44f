// The real page helper with the stand-in library page, embedded in a window on the test display.

#include "EditorOnDesktop.h"
#include "StubHelper.h"
#include "content/SampleKitManager.h"
#include "foundation/Preferences.h"
#include "foundation/SharedConstants.h"
#include "online/InternetCheckSubsystem.h"
#include "online/KitDownloadSubsystem.h"
#include "support/ContentBuilder.h"
#include "processor/AudioPluginAudioProcessor.h"
#include "processor/StateManager.h"
#include "support/ContentService.h"
#include "support/ProcessTable.h"
#include "support/TestEnvironment.h"
#include "ui/editor/XServerReadBack.h"
#include "ui/editor/AudioPluginAudioProcessorEditor.h"
#include "ui/editor/BrowserOpener.h"
#include "ui/editor/MainContentComponent.h"
#include "ui/editor/PopupBox.h"
#include "webview/HelperProcess.h"
#include "webview/PageEvents.h"
#include "webview/WebViewComponent.h"

#include <gtest/gtest.h>
#include <csignal>
#include <fstream>
#include <set>

#include "XTestInput.h"
#include <X11/Xutil.h>

namespace
{
// The service's test page: it reports every event it hears to the service.
const juce::String harness (testing_support::ContentService::harnessPath);

struct PageEvent
{
    std::string name;
    juce::var detail;
    juce::String load;
};

struct ThemeRecorder : WebViewComponent::Listener
{
    std::vector<juce::uint32> primaries;
    void moodKitChanged (const std::optional<moodkit::MoodKit>& theme) override
    {
        primaries.push_back (theme ? theme->colorPrimary.getARGB() : 0u);
    }
};

struct MoodStops : KitDownloadSubsystem::Listener
{
    juce::StringArray stopped;
    int kitStates = 0;
    void kitDownloadStarted (const juce::String&) override {}
    void kitDownloadProgress (const juce::String&, long long, long long) override {}
    void kitDownloadStopped (const juce::String&) override {}
    void kitDownloadCompleted (const juce::String&) override {}
    void kitDownloadFailed (const juce::String&, const juce::String&) override {}
    void kitStatesPackaged (juce::Array<juce::var>) override { ++kitStates; }
    void moodDownloadStarted (const juce::String&) override {}
    void moodDownloadStopped (const juce::String& m) override { stopped.add (m); }
    void moodDownloadCompleted (const juce::String&) override {}
    void moodDownloadFailed (const juce::String&, const juce::String&) override {}
};

class LibraryPageTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isEmpty())
            GTEST_SKIP() << "needs an X display (scripts/with-display.sh)";

        ASSERT_TRUE (service.isRunning());
        service.pointSettingsHere (harness);
        BrowserOpener::setMessagesEnabledForTesting (false);
        BrowserOpener::setStarterForTesting ([this] (const std::vector<std::string>& argv)
                                             {
                                                 opened.push_back (argv.back());
                                                 openedAt.push_back (juce::Time::getMillisecondCounterHiRes());
                                                 return true;
                                             });
        resetPageEvents();

        // Sets and moods of its own: an earlier test's would count as installed (the libraries
        // follow the folder the processor was made with).
        Preferences::getInstance()->getUserSettings()->setValue (SettingsKeys::downloadLocation,
                                                                 testing_support::makeTempFolder ("downloads").getFullPathName());
        processor = std::make_unique<AudioPluginAudioProcessor>();
        testing_support::pumpMessages (100);
        download = static_cast<KitDownloadSubsystem*> (processor->subsystems.at (SubsystemId::KitDownload).get());
        download->addListener (&moods);

        window = std::make_unique<juce::Component>();
        window->setBounds (50, 50, 800, 600);
        openView();
        window->addToDesktop (juce::ComponentPeer::windowHasTitleBar);
        window->setVisible (true);
    }

    void TearDown() override
    {
        if (processor == nullptr)
            return;
        view.reset();
        window.reset();
        download->removeListener (&moods);
        processor.reset();
        testing_support::pumpMessages (50);
        BrowserOpener::setStarterForTesting (nullptr);
    }

    void openView (const juce::File& helperProgram = juce::File (TESSIVANE_WEB_HELPER))
    {
        view = std::make_unique<WebViewComponent> (*processor, false, helperProgram);
        view->addListener (&themes);
        view->setBounds (window->getLocalBounds());
        window->addAndMakeVisible (*view);
    }

    // The stand-in service answers late on a busy machine too.
    juce::String get (const juce::String& path)
    {
        auto stream = juce::URL (service.url (path))
                          .createInputStream (juce::URL::InputStreamOptions (juce::URL::ParameterHandling::inAddress)
                                                  .withConnectionTimeoutMs (testing_support::waitLimit (3000)));
        return stream != nullptr ? stream->readEntireStreamAsString() : juce::String();
    }

    void resetPageEvents() { get ("/_control/page-events-reset"); }

    std::vector<PageEvent> pageEvents()
    {
        std::vector<PageEvent> result;
        const auto parsed = juce::JSON::parse (get ("/_control/page-events"));
        if (auto* events = parsed["events"].getArray())
            for (const auto& e : *events)
                result.push_back ({ e["name"].toString().toStdString(), e["detail"], e["load"].toString() });
        return result;
    }

    std::vector<PageEvent> pageEventsNamed (const std::string& name)
    {
        std::vector<PageEvent> result;
        for (auto& e : pageEvents())
            if (e.name == name)
                result.push_back (e);
        return result;
    }

    // Polls the service while the message loop runs, for the wait's limit (waitLimit of the time-out).
    bool waitForPage (const std::function<bool()>& condition, int timeoutMs = 30000)
    {
        const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) testing_support::waitLimit (timeoutMs);
        while (juce::Time::getMillisecondCounter() < end)
        {
            if (condition())
                return true;
            testing_support::pumpMessages (100);
        }
        return condition();
    }

    testing_support::ContentService& service = testing_support::ContentService::shared();
    std::unique_ptr<AudioPluginAudioProcessor> processor;
    KitDownloadSubsystem* download = nullptr;
    std::unique_ptr<juce::Component> window;
    std::unique_ptr<WebViewComponent> view;
    ThemeRecorder themes;
    MoodStops moods;
    std::vector<std::string> opened;
    std::vector<double> openedAt;
};

const char* const allEvents[] = { "version", "downloaded", "logout",
                                  "kit-demo-buffering", "kit-demo-buffering-cancelled", "kit-demo-playing", "kit-demo-stopped", "kit-demo-failed",
                                  "kit-download-started", "kit-download-progress", "kit-download-stopped", "kit-download-completed",
                                  "kit-download-failed", "kits", "mood-download-started", "mood-download-stopped",
                                  "mood-download-completed", "mood-download-failed", "log" };
} // namespace

TEST_F (LibraryPageTest, ThePageShowsAsksAndHearsEverything)
{
    view->goToURL (service.url (harness + "/kits"));
    ASSERT_TRUE (testing_support::pumpUntil ([&] { return view->isPageAttached(); }, 20000));

    // Without a gesture the page reports its place, its colours and asks for the kit states,
    // which come back to it as events.
    ASSERT_TRUE (waitForPage ([&] { return ! pageEventsNamed ("version").empty() && ! pageEventsNamed ("kits").empty(); }));
    EXPECT_EQ (processor->getUIStateManager().getLastUrl(), service.url (harness + "/kits?orvel-execution-context=daw-plugin"));
    ASSERT_TRUE (testing_support::pumpUntil ([&] { return ! themes.primaries.empty() && themes.primaries.back() == 0xFF336699; }));
    EXPECT_EQ (themes.primaries.front(), 0xFF10151Eu); // the defaults came first, at the load

    // The page asks by window.open, a link and a fetch; a plugin:// frame is a frame of its own,
    // not the page, and is refused.
    resetPageEvents();
    const auto send = juce::URL::addEscapeChars (R"([["mood/download/stop/m-open","open"],["mood/download/stop/m-link","link"],)"
                                                 R"(["mood/download/stop/m-iframe","iframe"],["mood/download/stop/m-fetch","fetch"]])", true);
    view->goToURL (service.url (harness + "/kits?send=" + send));
    ASSERT_TRUE (testing_support::pumpUntil ([&] { return moods.stopped.size() >= 3; }, 20000));
    testing_support::pumpMessages (1000);
    moods.stopped.sort (false);
    EXPECT_EQ (moods.stopped.joinIntoString (","), "m-fetch,m-link,m-open");

    // A load and 50 events in one turn: every event reaches the new page, whole and in order.
    ASSERT_TRUE (waitForPage ([&] { return ! pageEventsNamed ("loaded").empty(); }));
    resetPageEvents();
    view->goToURL (service.url (harness + "/kits?turn=1"));
    for (int i = 0; i < 50; ++i)
    {
        auto* detail = new juce::DynamicObject();
        detail->setProperty ("kitId", "k" + juce::String (i));
        view->dispatchEvent (PageEvents::fullName ("kit-download-started"), juce::var (detail));
    }
    ASSERT_TRUE (waitForPage ([&] { return pageEventsNamed ("kit-download-started").size() >= 50; }));
    const auto started = pageEventsNamed ("kit-download-started");
    const auto loaded = pageEventsNamed ("loaded");
    ASSERT_EQ (loaded.size(), 1u);
    EXPECT_TRUE (loaded[0].detail["path"].toString().contains ("turn=1"));
    for (int i = 0; i < 50; ++i)
    {
        EXPECT_EQ (started[(size_t) i].detail["kitId"].toString(), "k" + juce::String (i));
        EXPECT_EQ (started[(size_t) i].load, loaded[0].load); // none ran in the page being left
    }

    // All 19 events, each once, in order, their texts exact (a bell included).
    const auto oddText = juce::String::fromUTF8 ("\xc3\xbc \"x\"\n\a\\a");
    resetPageEvents();
    for (const auto* name : allEvents)
    {
        auto* detail = new juce::DynamicObject();
        detail->setProperty ("kitId", oddText);
        view->dispatchEvent (PageEvents::fullName (name), juce::var (detail));
    }
    ASSERT_TRUE (waitForPage ([&] { return pageEvents().size() >= 19; }));
    const auto events = pageEvents();
    ASSERT_EQ (events.size(), 19u);
    for (size_t i = 0; i < 19; ++i)
    {
        EXPECT_EQ (events[i].name, allEvents[i]);
        EXPECT_EQ (events[i].detail["kitId"].toString(), oddText);
    }
}

TEST_F (LibraryPageTest, HiddenThePageLeavesAndADemoStopsShownItComesBack)
{
    view->goToURL (service.url (harness + "/kits"));
    ASSERT_TRUE (testing_support::pumpUntil ([&] { return view->isPageAttached(); }, 20000));
    ASSERT_TRUE (waitForPage ([&] { return ! pageEventsNamed ("loaded").empty(); }));

    auto& transport = processor->getTransport();
    auto demo = std::make_unique<juce::AudioBuffer<float>> (2, 441000);
    demo->clear();
    ASSERT_TRUE (transport.setSource ("demo", std::move (demo), 44100.0));
    transport.play();

    window->setVisible (false); // a parent, not the view itself
    EXPECT_FALSE (view->isPageAttached());
    EXPECT_EQ (transport.getState(), Transport::State::Stopped);

    window->setVisible (true); // embedded again once the helper has finished hiding
    EXPECT_TRUE (testing_support::pumpUntil ([&] { return view->isPageAttached(); }, 20000));
    resetPageEvents();
    view->sendDownloaded(); // the same page still listens
    ASSERT_TRUE (waitForPage ([&] { return ! pageEventsNamed ("downloaded").empty(); }));
}

TEST_F (LibraryPageTest, AKilledHelperSparesTheHostAndComesBackOnce)
{
    view->goToURL (service.url (harness + "/kits"));
    ASSERT_TRUE (testing_support::pumpUntil ([&] { return view->isPageAttached(); }, 20000));
    ASSERT_TRUE (waitForPage ([&] { return ! pageEventsNamed ("loaded").empty(); }));
    const int first = view->getHelperProcessId();

    resetPageEvents();
    ::kill (first, SIGKILL);
    ASSERT_TRUE (testing_support::pumpUntil ([&] { return view->getHelperProcessId() != first; }, 20000));
    EXPECT_TRUE (testing_support::pumpUntil ([&] { return processIsGone (first); }, 20000));
    ASSERT_TRUE (waitForPage ([&] { return ! pageEventsNamed ("loaded").empty(); }));
    EXPECT_TRUE (testing_support::pumpUntil ([&] { return view->isPageAttached(); }, 20000));
}

TEST_F (LibraryPageTest, ACookieSurvivesReopeningButNotClearCookies)
{
    view->goToURL (service.url (harness + "/kits?cookie=set"));
    ASSERT_TRUE (waitForPage ([&] { return ! pageEventsNamed ("loaded").empty(); }));

    const auto reopen = [&]
    {
        const int pid = view->getHelperProcessId();
        view.reset();
        ASSERT_TRUE (testing_support::pumpUntil ([&] { return processIsGone (pid); }, HelperProcess::exitGraceMs + 5000));
        resetPageEvents();
        openView();
        view->goToURL (service.url (harness + "/kits"));
        ASSERT_TRUE (waitForPage ([&] { return ! pageEventsNamed ("loaded").empty(); }));
    };

    reopen();
    EXPECT_TRUE (pageEventsNamed ("loaded")[0].detail["cookie"].toString().contains ("tessivane=kept"));

    view->clearCookies();
    reopen();
    EXPECT_FALSE (pageEventsNamed ("loaded")[0].detail["cookie"].toString().contains ("tessivane=kept"));
}

TEST_F (LibraryPageTest, ThePageDownloadsASetWithItsMoodFirstLoadsItAndItPlays)
{
    const auto content = service.getContentFolder();
    content_builder::MoodBuilder ("page-mood", "Page Mood").write (content);
    content_builder::KitBuilder kit ("page-kit", "Page Kit");
    kit.meta["moodId"] = "page-mood";
    kit.write (content);

    view->goToURL (service.url (harness + "/kits?scenario=download-load&kit=page-kit"));
    ASSERT_TRUE (testing_support::pumpUntil ([&]
    {
        const auto active = processor->getSampleKitManager().getActiveKit();
        return active != nullptr && active->id == "page-kit";
    }, 60000));

    // What the page heard, in order (progress and kit states may come any number of times). Its
    // reports reach the service each on its own, not before the set is loaded: they are waited for.
    std::vector<std::string> seen;
    const auto heard = [&]
    {
        seen.clear();
        for (const auto& e : pageEvents())
            if (e.name != "kit-download-progress" && e.name != "kits" && e.name != "loaded" && e.name != "version" && e.name != "log")
                seen.push_back (e.name + " " + (e.detail["moodId"].isVoid() ? e.detail["kitId"] : e.detail["moodId"]).toString().toStdString());
        return seen.size() >= 4;
    };
    EXPECT_TRUE (waitForPage (heard, 10000));
    EXPECT_EQ (seen, (std::vector<std::string> { "mood-download-started page-mood", "mood-download-completed page-mood",
                                                 "kit-download-started page-kit", "kit-download-completed page-kit" }));
    EXPECT_FALSE (pageEventsNamed ("kit-download-progress").empty());

    // The set plays: a note-on makes sound once its samples are ready.
    processor->setRateAndBufferSizeDetails (44100.0, 512);
    processor->prepareToPlay (44100.0, 512);
    bool sounded = false;
    const auto giveUpAt = juce::Time::getMillisecondCounter() + (juce::uint32) testing_support::waitLimit (5000);
    while (! sounded && juce::Time::getMillisecondCounter() < giveUpAt)
    {
        juce::AudioBuffer<float> buffer (2, 512);
        juce::MidiBuffer midi;
        midi.addEvent (juce::MidiMessage::noteOn (1, 48, (juce::uint8) 110), 0);
        for (int block = 0; block < 8 && ! sounded; ++block)
        {
            buffer.clear();
            processor->processBlock (buffer, midi);
            midi.clear();
            sounded = buffer.getMagnitude (0, 512) > 1.0e-3f;
        }
        juce::MidiBuffer off;
        off.addEvent (juce::MidiMessage::allNotesOff (1), 0);
        buffer.clear();
        processor->processBlock (buffer, off);
        testing_support::pumpMessages (20);
    }
    processor->releaseResources();
    EXPECT_TRUE (sounded);
}

namespace
{
// Stands in for an open dropdown: a modal component that closes when told of input elsewhere.
struct FakeDropdown : juce::Component
{
    int attempts = 0;
    void inputAttemptWhenModal() override
    {
        ++attempts;
        exitModalState (0);
        setVisible (false);
    }
};
} // namespace

TEST_F (LibraryPageTest, TypingShortcutsAndClicksReachThePageAndAClickClosesAnOpenMenu)
{
    view->goToURL (service.url (harness + "/kits?field=top"));
    ASSERT_TRUE (testing_support::pumpUntil ([&] { return view->isPageAttached(); }, 20000));
    ASSERT_TRUE (waitForPage ([&] { return ! pageEventsNamed ("loaded").empty(); }));
    testing_support::pumpMessages (300);

    XTestInput input;
    ASSERT_NE (input.display, nullptr);
    const auto fieldCentre = view->getScreenPosition() + juce::Point<int> (100, 30);

    // The first click may go to the window manager; clicks go on until the page hears one.
    for (int i = 0; i < 5 && pageEventsNamed ("page-click").empty(); ++i)
    {
        input.click (fieldCentre);
        waitForPage ([&] { return ! pageEventsNamed ("page-click").empty(); }, 1000);
    }
    ASSERT_FALSE (pageEventsNamed ("page-click").empty());

    // The page may take the keyboard a moment after it heard the click: the first key (and a
    // click before each new try) goes on until the field has it.
    const auto fieldText = [&]
    {
        const auto f = pageEventsNamed ("field");
        return f.empty() ? juce::String() : f.back().detail.toString();
    };
    for (int i = 0; i < 5 && fieldText().isEmpty(); ++i)
    {
        if (i > 0)
            input.click (fieldCentre);
        input.key (XK_a);
        waitForPage ([&] { return fieldText().isNotEmpty(); }, 5000);
    }
    ASSERT_EQ (fieldText(), "a");
    for (auto symbol : { XK_b, XK_c })
        input.key (symbol);
    ASSERT_TRUE (waitForPage ([&] { auto f = pageEventsNamed ("field"); return ! f.empty() && f.back().detail.toString() == "abc"; }, 10000));

    input.key (XK_a, true); // select all
    input.key (XK_x, true); // cut
    ASSERT_TRUE (waitForPage ([&] { auto f = pageEventsNamed ("field"); return f.back().detail.toString().isEmpty(); }, 10000));
    input.key (XK_v, true); // paste
    input.key (XK_v, true);
    ASSERT_TRUE (waitForPage ([&] { auto f = pageEventsNamed ("field"); return f.back().detail.toString() == "abcabc"; }, 10000));

    // With a menu open, a click into the page closes it and the page still gets the click.
    FakeDropdown dropdown;
    dropdown.setBounds (0, 0, 50, 50);
    window->addAndMakeVisible (dropdown);
    dropdown.enterModalState (false);
    const auto clicksBefore = pageEventsNamed ("page-click").size();
    input.click (fieldCentre);
    ASSERT_TRUE (testing_support::pumpUntil ([&] { return dropdown.attempts > 0; }, 20000));
    EXPECT_FALSE (dropdown.isCurrentlyModal());
    EXPECT_TRUE (waitForPage ([&] { return pageEventsNamed ("page-click").size() > clicksBefore; }, 10000));
}

TEST_F (LibraryPageTest, AKilledHostLeavesNoHelperOrWebKitProcessBehind)
{
    const auto folder = testing_support::makeTempFolder ("orphan");
    const auto pidFile = folder.getChildFile ("helper.pid");
    juce::ChildProcess host;
    ASSERT_TRUE (host.start (juce::StringArray { TESSIVANE_ORPHAN_HOST, TESSIVANE_WEB_HELPER,
                                                 folder.getChildFile ("data").getFullPathName(),
                                                 service.url (harness + "/kits?orphan=1"), pidFile.getFullPathName() },
                             0));
    ASSERT_TRUE (testing_support::pumpUntil ([&] { return pidFile.existsAsFile(); }, 10000));
    const int helperPid = pidFile.loadFileAsString().getIntValue();
    ASSERT_GT (helperPid, 0);

    ASSERT_TRUE (waitForPage ([&] { return ! pageEventsNamed ("loaded").empty(); }));
    const auto webKit = testing_support::childrenOf (helperPid);
    EXPECT_FALSE (webKit.empty());

    host.kill();
    EXPECT_TRUE (testing_support::pumpUntil ([&]
    {
        return processIsGone (helperPid)
               && std::all_of (webKit.begin(), webKit.end(), [] (int pid) { return processIsGone (pid); });
    }, 20000));
}

namespace
{
using xserver_testing::screenPixel;

// Paints one colour, so whatever shows where the page was is known.
struct Backdrop : juce::Component
{
    void paint (juce::Graphics& g) override { g.fillAll (juce::Colour (0xFF00C000)); }
};
} // namespace

TEST_F (LibraryPageTest, ThePagePixelsShowOnlyWhileItShowsAndATransparentPageShowsTheBackground)
{
    Backdrop backdrop;
    backdrop.setBounds (window->getLocalBounds());
    window->addAndMakeVisible (backdrop);
    view->toFront (false);

    view->goToURL (service.url (harness + "/kits"));
    ASSERT_TRUE (testing_support::pumpUntil ([&] { return view->isPageAttached(); }, 20000));
    ASSERT_TRUE (waitForPage ([&] { return ! pageEventsNamed ("loaded").empty(); }));
    const auto inPage = view->getScreenPosition() + juce::Point<int> (view->getWidth() - 20, view->getHeight() - 20);
    EXPECT_TRUE (testing_support::pumpUntil ([&] { return screenPixel (inPage) == 0x336699; }, 20000)) << std::hex << screenPixel (inPage);

    view->setVisible (false);
    EXPECT_TRUE (testing_support::pumpUntil ([&] { return screenPixel (inPage) == 0x00C000; }, 20000)) << std::hex << screenPixel (inPage);

    view->setVisible (true);
    EXPECT_TRUE (testing_support::pumpUntil ([&] { return screenPixel (inPage) == 0x336699; }, 20000)) << std::hex << screenPixel (inPage);

    resetPageEvents();
    view->goToURL (service.url (harness + "/kits?transparent=1"));
    ASSERT_TRUE (waitForPage ([&] { return ! pageEventsNamed ("loaded").empty(); }));
    EXPECT_TRUE (testing_support::pumpUntil ([&] { return screenPixel (inPage) == 0x10151E; }, 20000)) << std::hex << screenPixel (inPage);
}

namespace
{
// The real helper, its arguments changed after the plug-in's own.
juce::File helperWith (const juce::String& extraArguments)
{
    const auto folder = testing_support::makeTempFolder ("helper-wrapper");
    const auto script = folder.getChildFile ("helper.sh");
    script.replaceWithText ("#!/bin/sh\nexec '" + juce::String (TESSIVANE_WEB_HELPER) + "' \"$@\" " + extraArguments + "\n",
                            false, false, nullptr);
    script.setExecutePermission (true);
    return script;
}

// An earlier session's page view on the data folder: loads the page, then runs the script,
// whose page title says how it went ("" when done, else what the planter said).
juce::String runPlanter (const juce::File& dataFolder, const juce::String& url, const juce::String& script)
{
    juce::ChildProcess planter;
    const auto seconds = juce::String (testing_support::waitLimit (30000) / 1000);
    if (! planter.start (juce::StringArray { TESSIVANE_WORKER_PLANTER, dataFolder.getFullPathName(), url, script, seconds },
                         juce::ChildProcess::wantStdErr))
        return "the planter did not start";
    // It ends within three times its limit whatever its view does (and only it holds the pipe).
    const auto said = planter.readAllProcessOutput();
    planter.waitForProcessToFinish (testing_support::waitLimit (10000));
    return planter.getExitCode() == 0 ? juce::String() : "exit " + juce::String (planter.getExitCode()) + ": " + said;
}

struct Connection : InternetCheckSubsystem::Listener
{
    int failed = 0;
    void internetCheckSucceeded() override {}
    void internetCheckFailed() override { ++failed; }
};

struct Log : Logger::Listener
{
    juce::StringArray messages;
    void onErrorMessage (const Logger::ErrorMessage& m) override { messages.add (m.message + " " + m.content); }
};
} // namespace

TEST_F (LibraryPageTest, ASilentLoadFailsAndThePageMayReplaceItselfOnlyWithAWebPage)
{
    auto* check = static_cast<InternetCheckSubsystem*> (processor->subsystems.at (SubsystemId::InternetCheck).get());
    Connection connection;
    check->addListener (&connection);
    Log log;
    processor->logger.addListener (&log);

    // The real helper with a short silence limit.
    view.reset();
    view = std::make_unique<WebViewComponent> (*processor, false, helperWith ("--load-timeout 2"));
    view->setBounds (window->getLocalBounds());
    window->addAndMakeVisible (*view);

    // Headers and a little of the body, then nothing at all.
    view->goToURL (service.url ("/_test/respond?size=100000&stallAfter=1000&type=text/html"));
    EXPECT_TRUE (testing_support::pumpUntil ([&] { return connection.failed == 1; }, 15000));

    // A page may replace itself only with a web page: anything else is refused and logged, the page stays.
    resetPageEvents();
    view->goToURL (service.url (harness + "/kits?go=" + juce::URL::addEscapeChars ("ftp://127.0.0.1/x", true)));
    ASSERT_TRUE (waitForPage ([&] { return ! pageEventsNamed ("loaded").empty(); }));
    EXPECT_TRUE (testing_support::pumpUntil ([&] { return log.messages.joinIntoString ("|").contains ("Page navigation refused ftp://127.0.0.1/x"); }, 10000))
        << log.messages.joinIntoString ("|");
    resetPageEvents();
    view->sendDownloaded();
    EXPECT_TRUE (waitForPage ([&] { return ! pageEventsNamed ("downloaded").empty(); }));
    EXPECT_TRUE (pageEventsNamed ("loaded").empty());

    processor->logger.removeListener (&log);
    check->removeListener (&connection);
}

TEST_F (LibraryPageTest, TheEditorsBrowseButtonShowsThePageThatAnswersItsRequests)
{
    view.reset();
    window.reset();
    processor->getUIStateManager().setLastActiveView (MainContentComponent::playView);

    EditorOnDesktop editor (*processor, { 50, 50 });
    ASSERT_NE (editor.main, nullptr);
    auto& page = editor.page();

    // The page loads at once while the play screen shows, and its requests reach the editor's router.
    ASSERT_TRUE (waitForPage ([&] { return ! pageEventsNamed ("version").empty() && ! pageEventsNamed ("kits").empty(); }));
    EXPECT_GT (page.getHelperProcessId(), 0);
    EXPECT_FALSE (page.isVisible());
    EXPECT_FALSE (page.isPageAttached());

    // The editor's own browse button shows it: embedded, on screen, its colours on the editor.
    editor.main->getTopBar().getBrowseButton().triggerClick();
    ASSERT_TRUE (testing_support::pumpUntil ([&] { return page.isPageAttached(); }, 20000));
    const auto inPage = editor.pointInPage (true);
    EXPECT_TRUE (testing_support::pumpUntil ([&] { return screenPixel (inPage) == 0x336699; }, 20000)) << std::hex << screenPixel (inPage);
    EXPECT_TRUE (testing_support::pumpUntil ([&] { return editor.main->getColours().primary == juce::Colour (0xFF336699); }, 10000));
    EXPECT_EQ (processor->getUIStateManager().getLastActiveView(), MainContentComponent::browseView);

    // A page opened by the editor while shown asks, and the editor's processor does it.
    const auto send = juce::URL::addEscapeChars (R"([["mood/download/stop/m-editor","open"]])", true);
    editor.main->showBrowseAt (service.url (harness + "/kits?send=" + send));
    EXPECT_TRUE (testing_support::pumpUntil ([&] { return moods.stopped.contains ("m-editor"); }, 20000));
    EXPECT_TRUE (processor->getUIStateManager().getLastUrl().contains ("send="));

    // Back to the play screen: the page leaves the screen.
    editor.main->getTopBar().getBrowseButton().triggerClick();
    EXPECT_TRUE (testing_support::pumpUntil ([&] { return ! page.isPageAttached(); }, 10000));
}

namespace
{
// What the X server shows within a screen area, row by row, as 0xRRGGBB.
std::vector<juce::uint32> screenArea (juce::Rectangle<int> area)
{
    std::vector<juce::uint32> result;
    auto* display = XOpenDisplay (nullptr);
    if (display == nullptr)
        return result;
    if (auto* image = XGetImage (display, DefaultRootWindow (display), area.getX(), area.getY(),
                                 (unsigned) area.getWidth(), (unsigned) area.getHeight(), AllPlanes, ZPixmap))
    {
        for (int y = 0; y < area.getHeight(); ++y)
            for (int x = 0; x < area.getWidth(); ++x)
                result.push_back ((juce::uint32) XGetPixel (image, x, y) & 0xFFFFFF);
        XDestroyImage (image);
    }
    XCloseDisplay (display);
    return result;
}

juce::CallOutBox* openCallOutBox()
{
    for (int i = juce::Desktop::getInstance().getNumComponents(); --i >= 0;)
        if (auto* box = dynamic_cast<juce::CallOutBox*> (juce::Desktop::getInstance().getComponent (i)))
            return box;
    return nullptr;
}
} // namespace

// Without a compositing manager the X server keeps no copy of a covered window: what the set
// menu hid of the page is the page's again once the menu closes. The editor
// sits in a window of its own, as in the Standalone and in hosts (directly on the desktop, the
// page repainted even while WebKit composited).
TEST_F (LibraryPageTest, ThePageInTheEditorRepaintsWhatTheClosedSetMenuUncovered)
{
    if (PopupBox::isCompositingManagerRunning())
        GTEST_SKIP() << "needs a display without a compositing manager";
    view.reset();
    window.reset();
    processor->getUIStateManager().setLastActiveView (MainContentComponent::browseView);

    EditorOnDesktop editor (*processor, { 50, 50 });
    ASSERT_NE (editor.main, nullptr);
    editor.editor->removeFromDesktop();
    juce::DocumentWindow frame ("ORVEL Tessivane", juce::Colours::black, juce::DocumentWindow::allButtons);
    frame.setUsingNativeTitleBar (false);
    frame.setContentNonOwned (editor.editor.get(), true);
    frame.setTopLeftPosition (50, 50);
    frame.setVisible (true);

    auto& page = editor.page();
    ASSERT_TRUE (testing_support::pumpUntil ([&] { return page.isPageAttached(); }, 20000));
    const auto inPage = editor.pointInPage (true);
    ASSERT_TRUE (testing_support::pumpUntil ([&] { return screenPixel (inPage) == 0x336699; }, 20000)) << std::hex << screenPixel (inPage);
    testing_support::pumpMessages (1000);
    const auto pageArea = page.getScreenBounds();
    const auto before = screenArea (pageArea);

    XTestInput input;
    input.click (editor.main->getTopBar().getInstrumentComboBox().getScreenBounds().getCentre());
    ASSERT_TRUE (testing_support::pumpUntil ([] { return openCallOutBox() != nullptr; }, 20000));
    const auto covered = openCallOutBox()->getScreenBounds().getIntersection (pageArea);
    ASSERT_FALSE (covered.isEmpty());
    const auto area = covered.getWidth() * covered.getHeight();

    // Pixels of the covered part that read back otherwise than before the menu opened.
    const auto differing = [&]
    {
        const auto now = screenArea (pageArea);
        if (now.size() != before.size())
            return area;
        int count = 0;
        for (int y = covered.getY(); y < covered.getBottom(); ++y)
            for (int x = covered.getX(); x < covered.getRight(); ++x)
            {
                const auto i = (size_t) ((y - pageArea.getY()) * pageArea.getWidth() + x - pageArea.getX());
                count += now[i] == before[i] ? 0 : 1;
            }
        return count;
    };
    EXPECT_TRUE (testing_support::pumpUntil ([&] { return differing() * 2 > area; }, 5000)) << "the menu does not cover the page";

    openCallOutBox()->dismiss();
    ASSERT_TRUE (testing_support::pumpUntil ([] { return openCallOutBox() == nullptr; }, 20000));
    // A blinking text caret may differ; a part left unpainted differs throughout.
    EXPECT_TRUE (testing_support::pumpUntil ([&] { return differing() * 100 < area; }, 5000))
        << differing() << " of " << area << " pixels differ";
}

namespace
{
// The environment the helper's web content process started with.
std::vector<std::string> webProcessEnvironment (int helper)
{
    for (const auto& process : testing_support::processes())
        if (process.parent == helper && process.executable.find ("WebKitWebProcess") != std::string::npos)
        {
            std::ifstream in ("/proc/" + std::to_string (process.pid) + "/environ");
            std::vector<std::string> result;
            for (std::string entry; std::getline (in, entry, '\0');)
                result.push_back (entry);
            return result;
        }
    return {};
}
} // namespace

// WebKit composites only where a compositing manager keeps what covers the page; a helper
// started while one runs leaves WebKit's drawing as it is.
TEST_F (LibraryPageTest, ThePageDrawsWithoutCompositingOnlyWhereNoCompositingManagerRuns)
{
    ASSERT_FALSE (PopupBox::isCompositingManagerRunning()) << "the test display runs a compositing manager";
    for (const bool composited : { false, true })
    {
        SCOPED_TRACE (composited ? "compositing manager" : "no compositing manager");
        std::unique_ptr<xserver_testing::CompositorStandIn> compositor;
        if (composited)
        {
            compositor = std::make_unique<xserver_testing::CompositorStandIn>();
            ASSERT_TRUE (compositor->isValid());
        }
        view.reset();
        resetPageEvents();
        openView();
        view->goToURL (service.url (harness + "/kits"));
        ASSERT_TRUE (waitForPage ([&] { return ! pageEventsNamed ("loaded").empty(); }));

        const auto environment = webProcessEnvironment (view->getHelperProcessId());
        ASSERT_FALSE (environment.empty());
        const bool drawsItself = std::find (environment.begin(), environment.end(), "WEBKIT_DISABLE_COMPOSITING_MODE=1") != environment.end();
        EXPECT_EQ (drawsItself, ! composited);
    }
}

// Both helpers keep their site data in the one per-user folder, so a log-in made in either
// editor outlives it; their pages run side by side, each answering its own editor.
TEST_F (LibraryPageTest, TwoEditorsShowTheirPagesAtOnceAndBothKeepTheirCookies)
{
    view.reset();
    window.reset();
    AudioPluginAudioProcessor otherProcessor;
    testing_support::pumpMessages (100);

    auto first = std::make_unique<EditorOnDesktop> (*processor, juce::Point<int> { 0, 0 });
    auto second = std::make_unique<EditorOnDesktop> (otherProcessor, juce::Point<int> { 655, 430 });
    ASSERT_TRUE (first->main != nullptr && second->main != nullptr);

    first->main->showBrowseAt (service.url (harness + "/kits?cookie=first"));
    second->main->showBrowseAt (service.url (harness + "/kits?cookie=second"));

    const auto loadedWith = [&] (const char* query)
    {
        for (auto& e : pageEventsNamed ("loaded"))
            if (e.detail["path"].toString().contains (query))
                return true;
        return false;
    };
    ASSERT_TRUE (waitForPage ([&] { return loadedWith ("cookie=first") && loadedWith ("cookie=second"); }));
    ASSERT_TRUE (testing_support::pumpUntil ([&] { return first->page().isPageAttached() && second->page().isPageAttached(); }, 20000));
    EXPECT_NE (first->page().getHelperProcessId(), second->page().getHelperProcessId());

    // Each page's requests reach its own editor.
    EXPECT_TRUE (testing_support::pumpUntil ([&] { return processor->getUIStateManager().getLastUrl().contains ("cookie=first")
                                                          && otherProcessor.getUIStateManager().getLastUrl().contains ("cookie=second"); }, 20000));

    // Both show on screen, and both still hear their editors.
    const auto firstPoint = first->pointInPage (false);
    const auto secondPoint = second->pointInPage (true);
    EXPECT_TRUE (testing_support::pumpUntil ([&] { return screenPixel (firstPoint) == 0x336699 && screenPixel (secondPoint) == 0x336699; }, 20000))
        << std::hex << screenPixel (firstPoint) << " " << screenPixel (secondPoint);
    resetPageEvents();
    first->page().sendDownloaded();
    second->page().sendDownloaded();
    ASSERT_TRUE (waitForPage ([&] { return pageEventsNamed ("downloaded").size() == 2; }));
    const auto downloaded = pageEventsNamed ("downloaded");
    EXPECT_NE (downloaded[0].load, downloaded[1].load);

    // Closed together and opened again: neither editor's cookie was lost.
    const int pids[] = { first->page().getHelperProcessId(), second->page().getHelperProcessId() };
    first.reset();
    second.reset();
    for (const int pid : pids)
        ASSERT_TRUE (testing_support::pumpUntil ([&] { return processIsGone (pid); }, HelperProcess::exitGraceMs + 5000));

    resetPageEvents();
    {
        EditorOnDesktop again (*processor, { 0, 0 });
        again.main->showBrowseAt (service.url (harness + "/kits?reopened=1"));
        ASSERT_TRUE (waitForPage ([&] { return loadedWith ("reopened=1"); }));
        juce::String cookies;
        for (auto& e : pageEventsNamed ("loaded"))
            if (e.detail["path"].toString().contains ("reopened=1"))
                cookies = e.detail["cookie"].toString();
        EXPECT_TRUE (cookies.contains ("first=kept")) << cookies;
        EXPECT_TRUE (cookies.contains ("second=kept")) << cookies;
    }
}

// A host may destroy its window holding the editor's, and the X server the page's plug inside it,
// before it lets the editor go. The helper goes on until the editor goes, the editor shows no page
// in a window of JUCE's own meanwhile, and the page's sign-in is there in the next editor.
TEST_F (LibraryPageTest, AHostThatDestroysTheEditorsWindowFirstLosesNeitherTheHelperNorTheSignIn)
{
    view.reset();
    window.reset();

    auto* display = XOpenDisplay (nullptr);
    ASSERT_NE (display, nullptr);
    const auto hostWindow = XCreateSimpleWindow (display, DefaultRootWindow (display), 40, 40, 1000, 900, 0, 0, 0);
    XMapWindow (display, hostWindow);
    XSync (display, False);

    const auto helperEnd = testing_support::makeTempFolder ("helper-end").getChildFile ("status");
    MainContentComponent::setPageHelperForTesting (helperNotingItsEnd (helperEnd));
    std::unique_ptr<juce::AudioProcessorEditor> editor (processor->createEditor());
    MainContentComponent::setPageHelperForTesting ({});
    editor->addToDesktop (0, reinterpret_cast<void*> (hostWindow));
    editor->setVisible (true);
    MainContentComponent* main = nullptr;
    for (auto* child : editor->getChildren())
        if (auto* found = dynamic_cast<MainContentComponent*> (child))
            main = found;
    ASSERT_NE (main, nullptr);
    main->showBrowseAt (service.url (harness + "/kits?cookie=hostclosed"));
    auto& page = main->getWebView();
    ASSERT_TRUE (waitForPage ([&] { return ! pageEventsNamed ("loaded").empty(); }));
    ASSERT_TRUE (testing_support::pumpUntil ([&] { return page.isPageAttached(); }, 20000));
    const auto helper = page.getHelperProcessId();

    XDestroyWindow (display, hostWindow);
    XSync (display, False);
    XCloseDisplay (display);
    EXPECT_TRUE (testing_support::pumpUntil ([&] { return ! page.isPageAttached(); }, 10000)); // its new plug waits for a window that exists
    testing_support::pumpMessages (2000);
    EXPECT_FALSE (processIsGone (helper));
    EXPECT_FALSE (page.isPageAttached());

    editor.reset();
    ASSERT_TRUE (testing_support::pumpUntil ([&] { return processIsGone (helper); }, HelperProcess::exitGraceMs + 5000));
    EXPECT_EQ (helperEnd.loadFileAsString().trim(), "0") << "the helper did not leave by itself";

    resetPageEvents();
    window = std::make_unique<juce::Component>();
    window->setBounds (50, 50, 800, 600);
    openView();
    view->goToURL (service.url (harness + "/kits?reopened=1"));
    ASSERT_TRUE (waitForPage ([&] { return ! pageEventsNamed ("loaded").empty(); }));
    EXPECT_TRUE (pageEventsNamed ("loaded")[0].detail["cookie"].toString().contains ("hostclosed=kept"));
}

namespace
{
juce::String sendQuery (std::initializer_list<std::pair<const char*, const char*>> requests)
{
    juce::StringArray items;
    for (const auto& [path, via] : requests)
        items.add ("[\"mood/download/stop/" + juce::String (path) + "\",\"" + via + "\"]");
    return "send=" + juce::URL::addEscapeChars ("[" + items.joinIntoString (",") + "]", true);
}

juce::String escaped (const juce::String& text) { return juce::URL::addEscapeChars (text, true); }

} // namespace

// Each source of requests, on two origins: only the library's own main frame reaches the plug-in.
TEST_F (LibraryPageTest, OnlyTheLibrarysOwnMainFrameReachesThePlugin)
{
    Log log;
    processor->logger.addListener (&log);
    const auto plugin = juce::String ("plugin://api/v1/tessivane/mood/download/stop/");

    struct Source
    {
        const char* name;
        juce::String url;       // what the plug-in loads
        int loads;              // "loaded" reports to wait for (frames included)
        juce::StringArray reach; // the moods whose stop reaches the router
    };
    const auto foreignAsking = service.foreignUrl (harness + "/kits?" + sendQuery ({ { "f-fetch", "fetch" }, { "f-open", "open" }, { "f-link", "link" } }));
    const Source sources[] = {
        { "library main frame", service.url (harness + "/kits?" + sendQuery ({ { "l-fetch", "fetch" }, { "l-open", "open" }, { "l-link", "link" } })
                                             + "&go=" + escaped (plugin + "l-navigation")),
          1, { "l-fetch", "l-open", "l-link" } }, // a script's plugin:// navigation names no frame: refused
        { "foreign main frame by a redirect", service.url ("/_test/redirect?n=1&to=" + escaped (foreignAsking)), 0, {} },
        { "foreign main frame by a link", service.url (harness + "/kits?go=" + escaped (foreignAsking)), 1, {} },
        { "foreign frame in the library page",
          service.url (harness + "/kits?frame=" + escaped (foreignAsking + "&selfGo=" + escaped (plugin + "f-self"))), 2, {} },
        { "library page in a foreign frame",
          service.foreignUrl (harness + "/kits?frame=" + escaped (service.url (harness + "/kits?" + sendQuery ({ { "l-fetch", "fetch" }, { "l-open", "open" } })))),
          2, {} },
    };

    for (const auto& source : sources)
    {
        SCOPED_TRACE (source.name);
        resetPageEvents();
        moods.stopped.clear();
        log.messages.clear();
        view->goToURL (source.url);
        if (source.loads > 0)
            ASSERT_TRUE (waitForPage ([&] { return (int) pageEventsNamed ("loaded").size() >= source.loads; }));
        if (! source.reach.isEmpty())
            ASSERT_TRUE (testing_support::pumpUntil ([&] { return moods.stopped.size() >= source.reach.size(); }, 20000));
        if (source.reach.contains ("l-fetch"))
            EXPECT_TRUE (waitForPage ([&] { return ! pageEventsNamed ("fetch-resolved").empty(); }, 20000));
        if (source.reach.isEmpty())
            EXPECT_TRUE (testing_support::pumpUntil ([&] { return log.messages.joinIntoString ("|").contains ("refused"); }, 20000))
                << log.messages.joinIntoString ("|");
        testing_support::pumpMessages (1500); // time for anything that should not come

        auto stopped = moods.stopped;
        stopped.sort (false);
        auto expected = source.reach;
        expected.sort (false);
        EXPECT_EQ (stopped.joinIntoString (","), expected.joinIntoString (","));

        // A refused page hears its awaited fetches fail; the library's resolve.
        for (const auto& e : pageEventsNamed ("fetch-resolved"))
            EXPECT_TRUE (e.detail["path"].toString().contains ("l-")) << e.detail["path"].toString();
        if (source.reach.contains ("l-fetch"))
            EXPECT_EQ (pageEventsNamed ("fetch-resolved").size(), 1u);
        if (source.reach.isEmpty())
        {
            // Logged once per page load, not once per attempt.
            const auto refusals = log.messages.joinIntoString ("|");
            EXPECT_TRUE (refusals.contains ("refused")) << refusals;
            EXPECT_LE (log.messages.size(), 3) << refusals;
        }
    }
    processor->logger.removeListener (&log);
}

TEST_F (LibraryPageTest, AHelperStartedWithoutTheLibraryOriginForwardsNothing)
{
    view.reset();
    view = std::make_unique<WebViewComponent> (*processor, false, helperWith ("--library-origin ''"));
    view->setBounds (window->getLocalBounds());
    window->addAndMakeVisible (*view);

    view->goToURL (service.url (harness + "/kits?" + sendQuery ({ { "n-fetch", "fetch" }, { "n-open", "open" } })));
    ASSERT_TRUE (waitForPage ([&] { return ! pageEventsNamed ("loaded").empty(); }));
    ASSERT_TRUE (waitForPage ([&] { return ! pageEventsNamed ("fetch-rejected").empty(); }));
    testing_support::pumpMessages (1000);
    EXPECT_TRUE (moods.stopped.isEmpty()) << moods.stopped.joinIntoString (",");
    EXPECT_TRUE (pageEventsNamed ("version").empty());
}

TEST_F (LibraryPageTest, AClickedLinkOpensInTheBrowserOnceAndScriptsOpenNothing)
{
    const auto elsewhere = service.foreignUrl ("/elsewhere");
    view->goToURL (service.url (harness + "/kits?link=" + escaped (elsewhere) + "&scriptOpen=" + escaped (service.foreignUrl ("/popup"))));
    ASSERT_TRUE (testing_support::pumpUntil ([&] { return view->isPageAttached(); }, 20000));
    ASSERT_TRUE (waitForPage ([&] { return ! pageEventsNamed ("loaded").empty(); }));
    testing_support::pumpMessages (1000);
    EXPECT_TRUE (opened.empty()); // the window the page opened by script, without a click

    // The first click may go to the window manager; clicks go on until the browser opens.
    XTestInput input;
    ASSERT_NE (input.display, nullptr);
    const auto onLink = view->getScreenPosition() + juce::Point<int> (100, 30);
    for (int i = 0; i < 5 && opened.empty(); ++i)
    {
        input.click (onLink);
        testing_support::pumpUntil ([&] { return ! opened.empty(); }, 1500);
    }
    ASSERT_EQ (opened.size(), 1u);
    EXPECT_EQ (opened[0], elsewhere.toStdString());

    // The page stays: it still hears its editor, and did not load again.
    resetPageEvents();
    view->sendDownloaded();
    ASSERT_TRUE (waitForPage ([&] { return ! pageEventsNamed ("downloaded").empty(); }));
    EXPECT_TRUE (pageEventsNamed ("loaded").empty());

    // Twenty quick clicks: one page opens in the first second, and never two within a second.
    testing_support::pumpMessages ((int) WebViewComponent::browserOpenIntervalMs + 200);
    opened.clear();
    openedAt.clear();
    const auto clicksBefore = pageEventsNamed ("page-click").size();
    const auto firstClick = juce::Time::getMillisecondCounterHiRes();
    for (int i = 0; i < 20; ++i)
    {
        input.click (onLink);
        testing_support::pumpMessages (10);
    }
    // A busy machine spreads the clicks out: the page hears them all, and an interval more shows
    // any open that came late.
    ASSERT_TRUE (waitForPage ([&] { return pageEventsNamed ("page-click").size() >= clicksBefore + 20; }));
    const auto allHeard = juce::Time::getMillisecondCounterHiRes();
    testing_support::pumpMessages ((int) WebViewComponent::browserOpenIntervalMs + 500);
    ASSERT_FALSE (openedAt.empty());
    EXPECT_EQ (std::count_if (openedAt.begin(), openedAt.end(), [&] (double t) { return t - openedAt[0] < 1000.0; }), 1);
    for (size_t i = 1; i < openedAt.size(); ++i)
        EXPECT_GE (openedAt[i] - openedAt[i - 1], WebViewComponent::browserOpenIntervalMs - 1.0);
    // Clicks within an interval of an open are dropped, not put off to later.
    const auto clicksTook = allHeard - firstClick;
    EXPECT_LE (opened.size(), 2 + (size_t) (clicksTook / WebViewComponent::browserOpenIntervalMs))
        << "opened over " << (openedAt.back() - firstClick) << " ms, the clicks heard over " << clicksTook << " ms";
}

namespace
{
// The longest time the message thread went without running its timers.
struct StallMeter : juce::Timer
{
    StallMeter() { startTimer (5); }
    void timerCallback() override
    {
        const auto now = juce::Time::getMillisecondCounterHiRes();
        if (last > 0)
            longest = std::max (longest, now - last);
        last = now;
    }
    double last = 0, longest = 0;
};
} // namespace

TEST_F (LibraryPageTest, AFloodOfRequestsWaitsInTheHelperAndTheHostKeepsRunning)
{
    view->goToURL (service.url (harness + "/kits"));
    ASSERT_TRUE (waitForPage ([&] { return ! pageEventsNamed ("loaded").empty(); }));
    resetPageEvents();

    // 10,000 different requests (page colours): each arrives, none is lost.
    testing_support::pumpMessages (500);
    const auto themesBefore = themes.primaries.size();
    StallMeter meter;
    const auto flood = [&] (const char* json)
    {
        resetPageEvents();
        const auto path = "theme/" + juce::URL::addEscapeChars (json, true).replace ("%23", "#");
        view->goToURL (service.url (harness + "/kits?flood=10000&floodPath=" + escaped (path)));
        return waitForPage ([&] { return ! pageEventsNamed ("flood-done").empty(); }, 120000);
    };
    ASSERT_TRUE (flood (R"({"colorPrimary":"FF#"})"));
    // The page's own load asks for its colours once, and a new load resets them once.
    ASSERT_TRUE (testing_support::pumpUntil ([&] { return themes.primaries.size() >= themesBefore + 10002; }, 60000))
        << themes.primaries.size() - themesBefore;
    EXPECT_EQ (pageEventsNamed ("flood-done")[0].detail["resolved"], juce::var (10000));
    EXPECT_LE (view->getLargestHelperBacklog(), HelperProcess::maxPendingMessages);
    std::cout << "longest message-thread stall during the flood: " << meter.longest << " ms, largest backlog "
              << view->getLargestHelperBacklog() << std::endl;
    RecordProperty ("longest_message_thread_stall_ms", juce::String (meter.longest, 1).toStdString());
    // Liveness only (the bound on the backlog is the point), as many times looser as the build is slower.
    EXPECT_LT (meter.longest, 2000.0 * TESSIVANE_TEST_SLOWNESS);

    // 10,000 times the same request: those back to back within one turn run once.
    testing_support::pumpMessages (500);
    const auto before = themes.primaries.size();
    ASSERT_TRUE (flood (R"({"colorPrimary":"FF000001"})"));
    testing_support::pumpMessages (1000);
    const auto ran = themes.primaries.size() - before;
    EXPECT_GT (ran, 2u);
    EXPECT_LT (ran, 5000u) << ran;
}

TEST_F (LibraryPageTest, APageThatKeepsLoadingIsNotOfflineASilentOneIs)
{
    auto* check = static_cast<InternetCheckSubsystem*> (processor->subsystems.at (SubsystemId::InternetCheck).get());
    Connection connection;
    check->addListener (&connection);

    // The silence limit shortened to 3 s: artwork trickling for 8 s after the commit still loads.
    view.reset();
    view = std::make_unique<WebViewComponent> (*processor, false, helperWith ("--load-timeout 3"));
    view->setBounds (window->getLocalBounds());
    window->addAndMakeVisible (*view);
    const auto trickle = service.url ("/_test/respond?size=4000&chunk=250&delayMs=500&type=image/png");
    view->goToURL (service.url (harness + "/kits?artwork=" + escaped (trickle)));
    ASSERT_TRUE (waitForPage ([&] { return ! pageEventsNamed ("loaded").empty(); }, 30000));
    testing_support::pumpMessages (500);
    EXPECT_EQ (connection.failed, 0);

    // The document itself trickling in for 7 s: each piece of it is a sign of life.
    resetPageEvents();
    const auto slowDocument = "<!--" + juce::String::repeatedString ("x", 3500) + "--><script>fetch('/_control/page-event',{method:'POST',"
                              "body:JSON.stringify({load:'trickled',seq:0,name:'trickled',detail:null})})</script>";
    view->goToURL (service.url ("/_test/respond?type=text/html&chunk=250&delayMs=500&body=" + escaped (slowDocument)));
    ASSERT_TRUE (waitForPage ([&] { return ! pageEventsNamed ("trickled").empty(); }, 30000));
    testing_support::pumpMessages (500);
    EXPECT_EQ (connection.failed, 0);

    // Headers and a little of the body, then nothing: failed within the limit and a little.
    const auto start = juce::Time::getMillisecondCounter();
    view->goToURL (service.url ("/_test/respond?size=100000&stallAfter=1000&type=text/html"));
    ASSERT_TRUE (testing_support::pumpUntil ([&] { return connection.failed == 1; }, 15000));
    EXPECT_GE (juce::Time::getMillisecondCounter() - start, 2500u);
    check->removeListener (&connection);
}

TEST_F (LibraryPageTest, ALogOutWhileNoHelperRunsClearsTheSessionOfTheNextOne)
{
    view->goToURL (service.url (harness + "/kits?cookie=set"));
    ASSERT_TRUE (waitForPage ([&] { return ! pageEventsNamed ("loaded").empty(); }));
    const int pid = view->getHelperProcessId();
    view.reset();
    ASSERT_TRUE (testing_support::pumpUntil ([&] { return processIsGone (pid); }, HelperProcess::exitGraceMs + 5000));

    // A new view: no helper runs yet when the user logs out.
    openView();
    view->clearCookies();
    resetPageEvents();
    view->goToURL (service.url (harness + "/kits"));
    ASSERT_TRUE (waitForPage ([&] { return ! pageEventsNamed ("loaded").empty(); }));
    EXPECT_FALSE (pageEventsNamed ("loaded")[0].detail["cookie"].toString().contains ("tessivane=kept"));
}

namespace
{
const juce::String askPrefix ("plugin://api/v1/tessivane/mood/download/stop/");

// The request that tells the service the document ran (its events are the test's eyes into frames).
juce::String reportRequest (const juce::String& name)
{
    return "fetch('/_control/page-event',{method:'POST',keepalive:true,body:JSON.stringify({load:location.href+Math.random(),seq:0,name:'"
           + name + "',detail:null})})";
}

juce::String reportScript (const juce::String& name) { return reportRequest (name) + ".catch(()=>{});"; }

// The same with the value of an expression as its detail.
juce::String reportWith (const juce::String& name, const juce::String& expression)
{
    return "fetch('/_control/page-event',{method:'POST',keepalive:true,body:JSON.stringify({load:location.href+Math.random(),seq:0,name:'"
           + name + "',detail:(" + expression + ")})}).catch(()=>{});";
}

// A JavaScript string literal of a text, safe inside a script element.
juce::String literal (const juce::String& text) { return juce::JSON::toString (text).replace ("</", "<\\/"); }

// The report, and then (once it has arrived or failed) the given script: a navigation may cut a
// request under way short.
juce::String reportThen (const juce::String& name, const juce::String& next)
{
    return reportRequest (name) + ".finally(()=>{" + next + "});";
}

// Asks the plug-in every way a document can, each request tagged: a window, the top window's
// open, a link to a new window, a link in the same window, a fetch, a script navigation.
juce::String askScript (const juce::String& tag)
{
    return "const P='" + askPrefix + tag + "-';"
           "try{window.open(P+'open')}catch(e){} try{top.open(P+'top')}catch(e){}"
           "const a=document.createElement('a');a.href=P+'link';a.target='_blank';document.documentElement.appendChild(a);a.click();"
           "const s=document.createElement('a');s.href=P+'self';document.documentElement.appendChild(s);"
           "setTimeout(()=>s.click(),100);"
           "fetch(P+'fetch').catch(()=>{});"
           "setTimeout(()=>{location.href=P+'nav'},300);";
}

// A document of the library's origin below a frame of another origin may do more: use the main
// frame's own functions and links (it shares the library's origin), and leave code in the top
// document that asks once the document itself is gone.
juce::String framedAskScript (const juce::String& tag)
{
    const auto planted = "setTimeout(()=>{fetch('" + askPrefix + tag + "-planted').catch(()=>{});" + reportScript (tag + "-planted") + "},1500)";
    return askScript (tag)
           + "try{top.fetch(P+'tfetch').catch(()=>{})}catch(e){}"
             "try{const l=top.document.createElement('a');l.href=P+'tlink';top.document.body.appendChild(l);l.click()}catch(e){}"
             "try{top.eval(" + literal (planted) + ")}catch(e){}";
}

juce::String script (const juce::String& code) { return "<script>" + code + "</script>"; }

// The windows shown at the top level that the window manager manages: dialogs and new windows,
// not tooltips or menus (the server held still while they are read).
std::set<unsigned long> managedTopLevelWindows()
{
    std::set<unsigned long> result;
    auto* display = XOpenDisplay (nullptr);
    if (display == nullptr)
        return result;
    XGrabServer (display);
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    if (XQueryTree (display, DefaultRootWindow (display), &root, &parent, &children, &count) != 0)
    {
        for (unsigned int i = 0; i < count; ++i)
        {
            XWindowAttributes attributes;
            if (XGetWindowAttributes (display, children[i], &attributes) != 0 && attributes.map_state == IsViewable
                && attributes.override_redirect == False)
                result.insert (children[i]);
        }
        XFree (children);
    }
    XUngrabServer (display);
    XCloseDisplay (display);
    return result;
}
} // namespace

class PageFramesTest : public LibraryPageTest
{
protected:
    // A page of the given HTML on the library's origin or on the other one.
    juce::String page (bool library, const juce::String& html) const
    {
        const auto path = "/_test/respond?type=text/html&body=" + escaped (html);
        return library ? service.url (path) : service.foreignUrl (path);
    }

    juce::String frame (const juce::String& url, const juce::String& attributes = {}) const
    {
        return "<iframe " + attributes + " src=\"" + url + "\"></iframe>";
    }

    bool reported (const std::string& name, size_t times = 1)
    {
        return waitForPage ([&] { return pageEventsNamed (name).size() >= times; }, 20000);
    }

    juce::String reached()
    {
        auto stopped = moods.stopped;
        stopped.sort (false);
        return stopped.joinIntoString (",");
    }

    // The library's page asks every way it can ("lib-" requests), and only then lets the frame in;
    // three seconds after its load it asks once more ("lib-late") and reports "late".
    juce::String libraryThenFrame (const juce::String& frameUrl, const juce::String& attributes = {}) const
    {
        return page (true, "<body style=\"margin:0\">"
                               + script (reportScript ("main") + askScript ("lib")
                                         + "setTimeout(()=>{document.body.insertAdjacentHTML('afterbegin'," + literal (frame (frameUrl, attributes)) + ")},600);"
                                           "setTimeout(()=>{try{fetch(P+'late').catch(()=>{})}catch(e){}" + reportScript ("late") + "},3000);")
                               + "</body>");
    }

    // The first click may go to the window manager, and a load a frame starts cuts a click's load
    // short (WebKit stops it before the helper hears of the other): clicks go on, each given
    // seconds to be heard, until the page hears one. How many it takes depends on the machine.
    void clickUntil (juce::Point<int> inView, const std::string& report)
    {
        XTestInput input;
        ASSERT_NE (input.display, nullptr);
        int clicks = 0;
        const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) testing_support::waitLimit (30000);
        while (pageEventsNamed (report).empty() && juce::Time::getMillisecondCounter() < end)
        {
            input.click (view->getScreenPosition() + inView);
            ++clicks;
            waitForPage ([&] { return ! pageEventsNamed (report).empty(); }, 1500);
        }
        ASSERT_FALSE (pageEventsNamed (report).empty()) << report << " not heard after " << clicks << " clicks";
    }

    const juce::String libraryAsks { "lib-fetch,lib-link,lib-open,lib-self,lib-top" }; // not its script navigation

    // The frame table's rows, by what they try; each group runs as a test of its own.
    enum class FrameRows
    {
        otherOrigins,
        libraryBelowAnotherOrigin,
        clickedLinks,
        slowOrHeldLoads,
        serviceWorker,
    };
    void runFrameRows (FrameRows rows);
};

// Which frame asks is known: only the main frame's document (and its own origin's frames) reaches
// the plug-in, and its requests go on reaching it while frames of other origins are in the page.
// Nothing a frame of another origin does moves the top frame, opens the way later or puts the
// editor offline, with the silence limit short.
void PageFramesTest::runFrameRows (FrameRows rows)
{
    Log log;
    processor->logger.addListener (&log);
    auto* check = static_cast<InternetCheckSubsystem*> (processor->subsystems.at (SubsystemId::InternetCheck).get());
    Connection connection;
    check->addListener (&connection);
    // However the rows end (a failed assertion returns at once), neither is heard of afterwards.
    const auto stopListening = [&] (auto*)
    {
        check->removeListener (&connection);
        processor->logger.removeListener (&log);
    };
    const std::unique_ptr<Log, decltype (stopListening)> listening (&log, stopListening);
    const auto helper = helperWith ("--load-timeout 3");
    view.reset();
    openView (helper);

    struct Case
    {
        FrameRows rows;
        const char* name;
        juce::String url;
        std::vector<std::string> reports; // what the page reports once it has asked
        juce::String reach;
        std::string clickedWhen {};       // the user clicks the page's top left until it reports this
        std::function<void()> then {};    // what follows in the same page
    };
    const auto b = page (false, script (reportScript ("b") + askScript ("b")));
    const auto childrenOfB = page (false, script (
        "const code=" + juce::JSON::toString (askScript ("ab")) + ";"
        "const blank=document.createElement('iframe');document.documentElement.appendChild(blank);try{blank.contentWindow.eval(code)}catch(e){}"
        + reportScript ("ab") +
        "const sd=document.createElement('iframe');sd.srcdoc='<script>'+" + juce::JSON::toString (reportScript ("sd") + askScript ("sd")) + "+'<\\/script>';"
        "document.documentElement.appendChild(sd);"));
    const auto steered = page (true, script (reportScript ("steered") + askScript ("st")));
    // A library page the frame of another origin frames in its turn: it asks on load, on a change
    // of its fragment, sandboxed with its origin kept, and replacing the top document in place.
    // Nothing of it reaches the plug-in, and from its coming until a new page loads neither does
    // the library's own page (its "lib-late"): what it planted in the top document stays there.
    const auto framedLibrary = [&] (const juce::String& tag) { return page (true, script (reportScript (tag) + framedAskScript (tag))); };
    const auto onHashChange = page (true, script (reportScript ("hin") + "addEventListener('hashchange',()=>{" + reportScript ("hash")
                                                  + framedAskScript ("hash") + "});"));
    const auto replacement = "<body>" + script (reportScript ("replaced") + askScript ("rep")) + "</body>";
    const auto replacing = page (true, script (reportScript ("js") + "top.location.href='javascript:'+encodeURIComponent(JSON.stringify("
                                                  + literal (replacement) + "));"));
    // A sandboxed frame without scripts at the top left whose link the user clicks; the top
    // document says when the click went into it (the focus is there), and when its fragment moved,
    // and asks once more after the click ("after-" requests).
    const auto sandboxedLink = [&] (const juce::String& hrefExpression)
    {
        return page (true, "<body style=\"margin:0\">"
                               + script (reportScript ("main") + askScript ("lib")
                                         + "const f=document.createElement('iframe');f.sandbox='allow-top-navigation-by-user-activation';"
                                           "f.style.cssText='position:fixed;left:0;top:0;width:400px;height:200px;border:0';"
                                           "f.srcdoc='<a target=_top style=\"display:block;width:400px;height:200px\" href=\"'+" + hrefExpression + "+'\">go</a>';"
                                           "document.body.appendChild(f);"
                                           "const into=setInterval(()=>{if(document.activeElement===f){clearInterval(into);setTimeout(()=>{" + askScript ("after")
                                           + reportScript ("into-frame") + "},500)}},50);"
                                           "const moved=setInterval(()=>{if(location.hash==='#steered'){clearInterval(moved);" + reportScript ("steered") + "}},50);")
                               + "</body>");
    };
    // A link at the top left that the user clicks; the page says so, and asks once more.
    const auto clickedLink = [&] (const juce::String& href)
    {
        return page (true, "<body style=\"margin:0\"><a href=\"" + href + "\" style=\"position:fixed;left:0;top:0;width:400px;height:200px;display:block\">go</a>"
                               + script (reportScript ("main") + askScript ("lib") + "document.querySelector('a').addEventListener('click',()=>setTimeout(()=>{"
                                         + askScript ("after") + reportScript ("link-click") + "},500),{once:true});")
                               + "</body>");
    };
    const juce::String askedBeforeAndAfter ("after-fetch,after-link,after-open,after-self,after-top," + libraryAsks);
    const juce::String pendingPath ("/_test/respond?waitMs=20000&type=text/html&tag=held-top-level-load");
    const auto pending = service.foreignUrl (pendingPath);
    // A worker that answers every page in its scope with a page that asks the plug-in.
    const auto registerWorker = [&] (const juce::String& done)
    {
        const auto answer = script (reportScript ("steered") + askScript ("sw"));
        const auto worker = "self.addEventListener('install',e=>self.skipWaiting());self.addEventListener('activate',e=>e.waitUntil(clients.claim()));"
                            "self.addEventListener('fetch',e=>{if(e.request.mode==='navigate')e.respondWith(new Response("
                            + literal (answer) + ",{headers:{'content-type':'text/html'}}))});";
        return done + "if(!('serviceWorker' in navigator))done('none');else navigator.serviceWorker.register("
               + literal ("/_test/respond?type=text/javascript&body=" + escaped (worker))
               + ").then(()=>navigator.serviceWorker.ready).then(()=>done('active'),e=>done(String(e)));";
    };
    const Case cases[] = {
        { FrameRows::otherOrigins, "the library holding a frame of another origin", page (true, "<body>" + frame (b) + script (reportScript ("main") + askScript ("lib")) + "</body>"),
          { "main", "b" }, libraryAsks },
        { FrameRows::otherOrigins, "a sandboxed frame that may run scripts",
          page (true, "<body>" + frame (page (true, script (reportScript ("sb") + askScript ("sb"))), "sandbox=\"allow-scripts\"") + "</body>"), { "sb" }, "" },
        { FrameRows::otherOrigins, "a sandboxed frame that may open windows",
          page (true, "<body>" + frame (page (true, script (reportScript ("sbp") + askScript ("sbp"))), "sandbox=\"allow-scripts allow-popups\"") + "</body>"), { "sbp" }, "" },
        { FrameRows::otherOrigins, "about:blank and srcdoc children of a frame of another origin", page (true, "<body>" + frame (childrenOfB) + "</body>"), { "ab", "sd" }, "" },
        { FrameRows::otherOrigins, "a frame of another origin sends the top frame to the library without a click",
          page (true, "<body>" + frame (page (false, script (reportScript ("b") + "setTimeout(()=>{top.location.href='" + steered + "'},200);"))) + "</body>"),
          { "b" }, "" },
        { FrameRows::libraryBelowAnotherOrigin, "a library page inside a frame of another origin, on load, gone before its planted code asks",
          libraryThenFrame (page (false, "<body>" + frame (framedLibrary ("in"), "onload=\"setTimeout(()=>this.remove(),500)\"") + "</body>")),
          { "main", "in", "in-planted", "late" }, libraryAsks },
        { FrameRows::libraryBelowAnotherOrigin, "a library page inside a frame of another origin, after it changed the page's fragment",
          libraryThenFrame (page (false, "<body>" + frame (onHashChange, "onload=\"if(!this.moved){this.moved=1;this.contentWindow.location.href=this.src+'#go'}\"")
                                             + "</body>")),
          { "main", "hash", "hash-planted", "late" }, libraryAsks },
        { FrameRows::libraryBelowAnotherOrigin, "a library page inside a frame of another origin, sandboxed with its origin",
          libraryThenFrame (page (false, "<body>" + frame (framedLibrary ("sso"), "sandbox=\"allow-scripts allow-same-origin\"") + "</body>")),
          { "main", "sso", "sso-planted", "late" }, libraryAsks },
        { FrameRows::libraryBelowAnotherOrigin, "a library page inside a frame of another origin replaces the top document in place",
          libraryThenFrame (page (false, "<body>" + frame (replacing) + "</body>")), { "main", "js", "replaced" }, libraryAsks },
        // A sandboxed frame without scripts (never heard of by script) is another origin all the same.
        { FrameRows::clickedLinks, "a sandboxed frame's link to a library page, clicked", sandboxedLink (literal (steered)), { "main" }, askedBeforeAndAfter, "into-frame" },
        { FrameRows::clickedLinks, "a sandboxed frame's link to the page's own address with another fragment, clicked",
          sandboxedLink ("location.href.split('#')[0]+'#steered'"), { "main" }, askedBeforeAndAfter, "into-frame" },
        { FrameRows::clickedLinks, "a sandboxed frame's link to a library address that drops the connection, clicked",
          sandboxedLink (literal (service.url ("/_test/respond?drop=1"))), { "main" }, askedBeforeAndAfter, "into-frame" },
        { FrameRows::libraryBelowAnotherOrigin, "a frame of another origin that makes itself a library page",
          libraryThenFrame (page (false, script (reportThen ("b", "location.href=" + literal (framedLibrary ("self")))))),
          { "main", "self", "self-planted", "late" }, libraryAsks },
        { FrameRows::clickedLinks, "a link that a library page below a frame of another origin laid over the top document, clicked",
          libraryThenFrame (page (false, frame (page (true, script (reportScript ("plant") + "const l=top.document.createElement('a');l.href="
                                                                    + literal (page (true, script (reportScript ("second") + askScript ("pl"))))
                                                                    + ";l.style.cssText='position:fixed;left:0;top:0;width:100%;height:100%;z-index:99';"
                                                                      "top.document.body.appendChild(l);"))))),
          { "main", "plant" }, libraryAsks, "second" },
        { FrameRows::clickedLinks, "a link to a page of another origin that sends it on to the library, clicked", clickedLink (service.foreignUrl ("/_test/redirect?n=1&to=" + escaped (steered))),
          { "main" }, askedBeforeAndAfter, "link-click" },
        { FrameRows::clickedLinks, "a library link that goes through a redirect of another origin, clicked",
          clickedLink (service.url ("/_test/redirect?n=1&to=" + escaped (service.foreignUrl ("/_test/redirect?n=1&to=" + escaped (steered))))),
          { "main" }, askedBeforeAndAfter, "link-click" },
        { FrameRows::libraryBelowAnotherOrigin, "a library page let into a frame after one of another origin was in the page",
          page (true, "<body>" + frame (b) + script (reportScript ("main") + askScript ("lib") + "setTimeout(()=>{document.body.insertAdjacentHTML('beforeend',"
                                                    + literal (frame (framedLibrary ("later"))) + ")},600);"
                                                    "setTimeout(()=>{try{fetch(P+'late').catch(()=>{})}catch(e){}" + reportScript ("late") + "},3000);")
                          + "</body>"),
          { "main", "b", "later", "later-planted", "late" }, libraryAsks },
        { FrameRows::slowOrHeldLoads, "a frame of another origin holds a top-level load while the library asks",
          page (true, "<body>" + frame (page (false, script (reportScript ("b") + "top.location.href=" + literal (pending) + ";parent.postMessage('away','*');")))
                          + script (reportScript ("main") + "addEventListener('message',()=>setTimeout(()=>{" + askScript ("lib") + reportScript ("asked")
                                    + "},1000));")
                          + "</body>"),
          { "main", "b", "asked" }, libraryAsks, {},
          [&] { EXPECT_TRUE (service.getRequestsTo (pendingPath).empty()); } },
        { FrameRows::slowOrHeldLoads, "a library page whose frame and picture of another origin take longer than the silence limit",
          page (true, "<body><img src=\"" + service.foreignUrl ("/_test/respond?type=image/png&size=100&waitMs=9000") + "\">"
                          + frame (service.foreignUrl ("/_test/respond?type=text/html&waitMs=9000&body=" + escaped (script (reportScript ("slow")))))
                          + script (reportScript ("main") + askScript ("lib")) + "</body>"),
          { "main", "slow" }, libraryAsks },
        // Last: it starts new helpers.
        { FrameRows::serviceWorker, "a service worker that a library page below a frame of another origin registers",
          libraryThenFrame (page (false, frame (page (true, script (registerWorker ("const done=(r)=>{" + reportWith ("registration", "r") + "};")))))),
          { "main", "registration" }, libraryAsks, {},
          [&]
          {
              // The plug-in's next load, a new helper's first, and one after an earlier session
              // left a worker on disk, all show the library's own page.
              const auto real = page (true, script (reportScript ("real") + askScript ("real")));
              const auto showsTheLibrarysPage = [&]
              {
                  resetPageEvents();
                  moods.stopped.clear();
                  view->goToURL (real);
                  ASSERT_TRUE (waitForPage ([&] { return ! pageEventsNamed ("real").empty() || ! pageEventsNamed ("steered").empty(); }, 20000));
                  testing_support::pumpUntil ([&] { return moods.stopped.size() >= 5; }, 20000);
                  testing_support::pumpMessages (1000);
                  EXPECT_TRUE (pageEventsNamed ("steered").empty());
                  EXPECT_EQ (reached(), juce::String ("real-fetch,real-link,real-open,real-self,real-top"));
              };
              showsTheLibrarysPage();
              // The helper and its WebKit processes are gone before anything else takes the data folder.
              const auto restart = [&] (const std::function<void()>& whileNoHelperRuns)
              {
                  const int pid = view->getHelperProcessId();
                  const auto webKit = testing_support::childrenOf (pid);
                  view.reset();
                  ASSERT_TRUE (testing_support::pumpUntil ([&]
                  {
                      return processIsGone (pid) && std::all_of (webKit.begin(), webKit.end(), [] (int child) { return processIsGone (child); });
                  }, HelperProcess::exitGraceMs + 5000));
                  whileNoHelperRuns();
                  openView (helper);
              };
              restart ([] {});
              showsTheLibrarysPage();
              const auto folder = getUserApplicationSupportFolder().getChildFile ("WebView"); // the helper's data folder
              // The earlier session's page is a quiet one in the worker's scope: one that asks the
              // plug-in, as the real page does, navigates to plugin:// addresses the planter's
              // view cannot load, and those loads would cut the registration short.
              const auto quiet = page (true, "<body>an earlier session</body>");
              restart ([&]
                       {
                           EXPECT_EQ (runPlanter (folder, quiet, registerWorker ("const done=(r)=>{document.title=r==='active'?'done':'failed '+r.replace(/http\\S+/,'<worker>')};")), "");
                           EXPECT_EQ (runPlanter (folder, quiet, "navigator.serviceWorker.getRegistrations().then(r=>{document.title=r.length?'done':'failed: none kept'})"), "");
                       });
              showsTheLibrarysPage();
              // The helper took it off the disk, not just out of its own way.
              restart ([&]
                       {
                           EXPECT_EQ (runPlanter (folder, quiet, "navigator.serviceWorker.getRegistrations().then(r=>{document.title=r.length?'failed: '+r.length+' kept':'done'})"), "");
                       });
          } },
    };

    for (const auto& c : cases)
    {
        if (c.rows != rows)
            continue;
        SCOPED_TRACE (c.name);
        resetPageEvents();
        moods.stopped.clear();
        log.messages.clear();
        connection.failed = 0;
        view->goToURL (c.url);
        for (const auto& name : c.reports)
            ASSERT_TRUE (reported (name)) << name;
        if (! c.clickedWhen.empty())
            clickUntil ({ 100, 50 }, c.clickedWhen);
        if (c.reach.isNotEmpty())
            testing_support::pumpUntil ([&] { return reached() == c.reach; }, 20000);
        else
            testing_support::pumpUntil ([&] { return log.messages.joinIntoString ("|").contains ("refused"); }, 20000);
        testing_support::pumpMessages (2000); // time for anything that should not come
        EXPECT_EQ (reached(), c.reach);
        EXPECT_TRUE (pageEventsNamed ("steered").empty());
        EXPECT_EQ (connection.failed, 0);
        if (c.reach.isEmpty())
            EXPECT_TRUE (log.messages.joinIntoString ("|").contains ("refused")) << log.messages.joinIntoString ("|");
        if (c.then)
            c.then();
    }

    // A frame of another origin with the user's click in it steers the top frame no more.
    if (rows != FrameRows::clickedLinks)
        return;
    resetPageEvents();
    const auto link = "<a target=\"_top\" href=\"" + steered + "\" style=\"display:block;width:400px;height:200px\">go</a>";
    view->goToURL (page (true, "<body style=\"margin:0\">" + frame (page (false, "<body style=\"margin:0\">" + link + script (reportScript ("b")) + "</body>"),
                                                                    "style=\"border:0;width:400px;height:200px\"")
                                   + script (reportScript ("main")) + "</body>"));
    ASSERT_TRUE (reported ("main") && reported ("b"));
    XTestInput input;
    ASSERT_NE (input.display, nullptr);
    for (int i = 0; i < 3; ++i)
    {
        input.click (view->getScreenPosition() + juce::Point<int> (100, 50));
        testing_support::pumpMessages (700);
    }
    testing_support::pumpMessages (1500);
    EXPECT_TRUE (pageEventsNamed ("steered").empty());
    EXPECT_EQ (pageEventsNamed ("main").size(), 1u); // the page that was there stays
}

TEST_F (PageFramesTest, FramesOfAnotherOriginReachNothingWhileTheLibraryStillAsks)
{
    runFrameRows (FrameRows::otherOrigins);
}

TEST_F (PageFramesTest, ALibraryPageBelowAFrameOfAnotherOriginClosesTheWayUntilThePluginLoadsAPage)
{
    runFrameRows (FrameRows::libraryBelowAnotherOrigin);
}

TEST_F (PageFramesTest, AClickedLinkShowsOnlyTheLibrarysOwnPageAndOpensNothingAgain)
{
    runFrameRows (FrameRows::clickedLinks);
}

TEST_F (PageFramesTest, AHeldOrSlowLoadOfAnotherOriginNeitherBlocksTheLibraryNorPutsItOffline)
{
    runFrameRows (FrameRows::slowOrHeldLoads);
}

TEST_F (PageFramesTest, NoServiceWorkerAnswersThePluginsNextLoadOrTheNextHelpers)
{
    runFrameRows (FrameRows::serviceWorker);
}

// History brings back nothing unseen: a page that holds a frame of another origin loads anew when
// the user goes back to it (its frame is refused again, its own requests reach), and that frame
// cannot send the top frame back by itself.
TEST_F (PageFramesTest, HistoryBringsBackNothingUnseen)
{
    const auto b = page (false, script (reportScript ("b") + askScript ("b")));
    // It says when it has asked everything: its own script navigation, made while the test's next
    // load is under way, would cancel that load.
    const auto first = page (true, "<body>" + frame (b)
                                       + script (reportScript ("first") + askScript ("lib") + "setTimeout(()=>{" + reportScript ("asked") + "},600);")
                                       + "</body>");

    // The page itself goes back.
    view->goToURL (first);
    ASSERT_TRUE (reported ("first") && reported ("b") && reported ("asked"));
    ASSERT_TRUE (testing_support::pumpUntil ([&] { return moods.stopped.size() >= 5; }, 20000));
    moods.stopped.clear();
    // It goes back once its report has arrived: a navigation may cut a request under way short.
    view->goToURL (page (true, script (reportThen ("second", "setTimeout(()=>history.back(),300)"))));
    ASSERT_TRUE (reported ("second"));
    ASSERT_TRUE (reported ("first", 2));
    ASSERT_TRUE (reported ("b", 2));
    testing_support::pumpUntil ([&] { return moods.stopped.size() >= 5; }, 20000);
    testing_support::pumpMessages (2000);
    EXPECT_EQ (reached(), "lib-fetch,lib-link,lib-open,lib-self,lib-top");

    // The frame of another origin goes back: the top frame stays.
    resetPageEvents();
    moods.stopped.clear();
    view->goToURL (first);
    ASSERT_TRUE (reported ("first") && reported ("asked"));
    const auto back = page (false, script (reportThen ("back", "setTimeout(()=>history.back(),300)")));
    // The frame comes in once the page's report has arrived, and goes back once its own has.
    view->goToURL (page (true, "<body>" + script (reportThen ("second", "const f=document.createElement('iframe');f.src=\"" + back
                                                                           + "\";document.body.appendChild(f);"))
                                   + "</body>"));
    ASSERT_TRUE (reported ("second") && reported ("back"));
    testing_support::pumpMessages (3000);
    EXPECT_EQ (pageEventsNamed ("first").size(), 1u);
}

// A page writes no file, whatever it tries, in a home folder with or without the XDG folders.
// A page that sends itself away again and again, each load refused before it is sent, costs
// the plug-in's log one line, and the page stays and goes on asking.
TEST_F (PageFramesTest, APageThatSendsItselfAwayAgainAndAgainIsLoggedOnce)
{
    Log log;
    processor->logger.addListener (&log);
    const auto away = service.foreignUrl ("/_test/respond?type=text/html&body=away");
    view->goToURL (page (true, "<body>" + script (reportScript ("main") + "let n=0;const t=setInterval(()=>{location.href=" + literal (away)
                                                  + "+'&n='+(++n);if(n==100){clearInterval(t);" + reportScript ("tried") + "}},20);")
                                   + "</body>"));
    ASSERT_TRUE (reported ("main") && reported ("tried"));
    const auto countRefusals = [&]
    {
        int count = 0;
        for (const auto& m : log.messages)
            count += m.startsWith ("Page navigation refused") ? 1 : 0;
        return count;
    };
    EXPECT_TRUE (testing_support::pumpUntil ([&] { return countRefusals() > 0; }, 10000));
    testing_support::pumpMessages (500); // for a second line that should not come
    const int refusals = countRefusals();
    EXPECT_EQ (refusals, 1) << log.messages.joinIntoString ("|");
    for (const auto& request : service.getRequests())
        EXPECT_FALSE (request.path.contains ("body=away")) << request.path; // refused before it was sent
    processor->logger.removeListener (&log);
}

TEST_F (PageFramesTest, APageWritesNoFile)
{
    Log log;
    processor->logger.addListener (&log);
    const auto savedHome = juce::SystemStats::getEnvironmentVariable ("HOME", {});
    const auto savedConfig = juce::SystemStats::getEnvironmentVariable ("XDG_CONFIG_HOME", {});

    const auto downloads = [this] (const juce::String& tag)
    {
        const auto dataLink = "const d=document.createElement('a');d.download='" + tag + ".desktop';"
                              "d.href='data:application/x-desktop,[Desktop Entry]';document.body.appendChild(d);d.click();";
        const auto file = service.url ("/_test/respond?type=application/x-sh&body=echo");
        const auto foreignFile = service.foreignUrl ("/_test/respond?type=application/octet-stream&body=" + tag);
        return "<body>" + frame (foreignFile) + script (dataLink + "const f=document.createElement('a');f.href='" + file + "';f.download='" + tag
                                                        + ".sh';document.body.appendChild(f);f.click();" + reportScript (tag))
               + "</body>";
    };

    for (const bool xdg : { true, false })
    {
        SCOPED_TRACE (xdg ? "with XDG folders" : "without XDG folders");
        const auto home = testing_support::makeTempFolder ("scratch-home");
        if (xdg)
        {
            home.getChildFile ("Downloads").createDirectory();
            home.getChildFile (".config/user-dirs.dirs").create();
            home.getChildFile (".config/user-dirs.dirs").replaceWithText ("XDG_DOWNLOAD_DIR=\"$HOME/Downloads\"\n");
        }
        setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);
        setenv ("XDG_CONFIG_HOME", home.getChildFile (".config").getFullPathName().toRawUTF8(), 1);
        view.reset();
        openView(); // a helper that lives in the scratch home
        log.messages.clear();
        resetPageEvents();

        const auto b = page (false, downloads ("evil"));
        view->goToURL (page (true, "<body>" + frame (b) + downloads ("lib") + "</body>"));
        ASSERT_TRUE (reported ("lib") && reported ("evil"));
        view->goToURL (service.url ("/_test/respond?type=application/octet-stream&body=main")); // the plug-in's own
        testing_support::pumpMessages (4000);

        juce::StringArray written;
        for (const auto& folder : { home, home.getChildFile ("Downloads") })
            for (const auto& f : folder.findChildFiles (juce::File::findFiles, false))
                written.add (f.getFullPathName());
        EXPECT_TRUE (written.isEmpty()) << written.joinIntoString (" ");
        EXPECT_TRUE (testing_support::pumpUntil ([&] { return log.messages.joinIntoString ("|").contains ("Page download refused"); }, 10000))
            << log.messages.joinIntoString ("|");
        view.reset();
        openView();
    }
    setenv ("HOME", savedHome.toRawUTF8(), 1);
    if (savedConfig.isEmpty())
        unsetenv ("XDG_CONFIG_HOME");
    else
        setenv ("XDG_CONFIG_HOME", savedConfig.toRawUTF8(), 1);
    processor->logger.removeListener (&log);
}

// A plugin:// address the router would not take, or the URL parser does not, never reaches the
// plug-in: one refusal, no line the plug-in skips, and the page's next request still goes.
TEST_F (PageFramesTest, AnOverlongOrUnparsableRequestStopsBeforeThePlugin)
{
    Log log;
    processor->logger.addListener (&log);
    const struct
    {
        const char* name;
        juce::String address;
    } cases[] = {
        { "longer than the router takes", "P+'long-'+'a'.repeat(70000)" },
        { "rejected by the URL parser, outside ASCII", "'plugin://a b/'+'\\u{1F600}'.repeat(16000)" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        log.messages.clear();
        moods.stopped.clear();
        resetPageEvents();
        view->goToURL (page (true, script ("const P='" + askPrefix + "';const odd=" + c.address + ";window.open(odd);fetch(odd).catch(()=>{});"
                                           "setTimeout(()=>{window.open(P+'short');" + reportScript ("asked") + "},300);")));
        ASSERT_TRUE (reported ("asked"));
        ASSERT_TRUE (testing_support::pumpUntil ([&] { return moods.stopped.contains ("short"); }, 20000));
        EXPECT_TRUE (testing_support::pumpUntil ([&] { return log.messages.joinIntoString ("|").contains ("Page request refused plugin://"); }, 10000));
        testing_support::pumpMessages (1000); // for what should not come
        EXPECT_EQ (reached(), "short");
        const auto refusals = log.messages.joinIntoString ("|");
        EXPECT_EQ (refusals.indexOf ("refused"), refusals.lastIndexOf ("refused")) << refusals;
        EXPECT_TRUE (refusals.contains ("Page request refused plugin://")) << refusals;
        EXPECT_FALSE (refusals.contains ("skipped")) << refusals;
        EXPECT_LT (refusals.length(), 4096);
    }
    processor->logger.removeListener (&log);
}

// A library page that a frame of another origin lays, almost transparent, over its own button
// takes the user's click, and reaches nothing with it: not by its own fetch, nor by the top
// document's functions and links.
TEST_F (PageFramesTest, AClickThroughAnAlmostTransparentFramedLibraryPageReachesNothing)
{
    const auto inner = page (true, "<body style=\"margin:0\"><button style=\"width:400px;height:200px\">Load</button>"
                                       + script (reportScript ("inner") + "document.querySelector('button').addEventListener('click',()=>{"
                                                 + reportScript ("inner-click") + framedAskScript ("cj") + "});")
                                       + "</body>");
    const auto b = page (false, "<body style=\"margin:0\"><button style=\"position:fixed;left:0;top:0;width:400px;height:200px\">Win</button>"
                                    + frame (inner, "style=\"position:fixed;left:0;top:0;width:400px;height:200px;border:0;opacity:0.02\"") + "</body>");
    view->goToURL (libraryThenFrame (b, "style=\"position:fixed;left:0;top:0;width:400px;height:200px;border:0\""));
    ASSERT_TRUE (reported ("main") && reported ("inner"));
    clickUntil ({ 100, 50 }, "inner-click");
    ASSERT_TRUE (reported ("cj-planted"));
    testing_support::pumpUntil ([&] { return reached() == libraryAsks; }, 20000);
    testing_support::pumpMessages (1000); // for what should not come
    EXPECT_EQ (reached(), libraryAsks);
}

// A frame of another origin that sends the top frame to the library ten times a second gets
// nowhere while the user clicks plain text; the user's click on a library link goes where it
// points, and only there. The page costs the log one line, however long it keeps trying and
// however many clicks it takes.
TEST_F (PageFramesTest, AClickMovesTheTopFrameOnlyWhereItPoints)
{
    Log log;
    processor->logger.addListener (&log);
    const auto steered = page (true, script (reportScript ("steered")));
    const auto target = page (true, script (reportScript ("target")));
    const auto b = page (false, script (reportScript ("b") + "setInterval(()=>{top.location.href='" + steered + "'},100);"));
    view->goToURL (page (true, "<body style=\"margin:0\"><p style=\"position:fixed;left:0;top:0;width:400px;height:60px;margin:0\">plain text</p>"
                                   "<a href=\"" + target + "\" style=\"position:fixed;left:0;top:100px;width:400px;height:60px;display:block\">library</a>"
                                   + frame (b, "style=\"position:fixed;left:0;top:300px;width:300px;height:100px\"") + script (reportScript ("main"))
                                   + "</body>"));
    ASSERT_TRUE (reported ("main") && reported ("b"));

    XTestInput input;
    ASSERT_NE (input.display, nullptr);
    for (int i = 0; i < 4; ++i)
    {
        input.click (view->getScreenPosition() + juce::Point<int> (100, 30));
        testing_support::pumpMessages (700);
    }
    EXPECT_TRUE (pageEventsNamed ("steered").empty());
    EXPECT_EQ (pageEventsNamed ("main").size(), 1u);

    // A steer that starts meanwhile cuts the click's load short: the user clicks again.
    clickUntil ({ 100, 130 }, "target");
    testing_support::pumpMessages (1000);
    EXPECT_TRUE (pageEventsNamed ("steered").empty());
    int refusals = 0;
    for (const auto& m : log.messages)
        refusals += m.contains ("refused") ? 1 : 0;
    EXPECT_EQ (refusals, 1) << log.messages.joinIntoString ("|");
    processor->logger.removeListener (&log);
}

// The library's page is shown at its own address with another fragment only when the user
// clicked a link to it: a frame of another origin moves no fragment (no load follows such a
// move, so nothing else would stop it).
TEST_F (PageFramesTest, OnlyTheUsersClickMovesTheFragment)
{
    const auto b = page (false, script (reportScript ("b") + "setTimeout(()=>{top.location.href=decodeURIComponent(location.hash.slice(1))+'#steered';"
                                        + reportScript ("b-steered") + "},200);"));
    view->goToURL (page (true, "<body style=\"margin:0\"><a href=\"#mine\" style=\"position:fixed;left:0;top:0;width:400px;height:60px;display:block\">mine</a>"
                                   + script (reportScript ("main") + "addEventListener('hashchange',()=>{" + reportWith ("hash", "location.hash") + "});"
                                             "const f=document.createElement('iframe');f.src=" + literal (b) + "+'#'+encodeURIComponent(location.href);"
                                             "document.body.appendChild(f);")
                                   + "</body>"));
    ASSERT_TRUE (reported ("main") && reported ("b-steered"));
    testing_support::pumpMessages (1500);
    EXPECT_TRUE (pageEventsNamed ("hash").empty());

    clickUntil ({ 100, 30 }, "hash");
    testing_support::pumpMessages (500);
    for (const auto& e : pageEventsNamed ("hash"))
        EXPECT_EQ (e.detail.toString(), "#mine");
}

// The offline screen means the library cannot be reached: a frame of another origin that sends the
// top frame to the library again and again, or to an address too long to load (which fails only
// after seconds), does not show it.
TEST_F (PageFramesTest, AFrameOfAnotherOriginCannotPutTheEditorOffline)
{
    auto* check = static_cast<InternetCheckSubsystem*> (processor->subsystems.at (SubsystemId::InternetCheck).get());
    Connection connection;
    check->addListener (&connection);
    const auto slow = service.url ("/_test/respond?type=text/html&delayMs=1500&body=" + escaped (script (reportScript ("slow"))));
    const struct
    {
        const char* name;
        juce::String steer;
    } cases[] = {
        { "a slow library address, twice", "top.location.href='" + slow + "&n=1';setTimeout(()=>{top.location.href='" + slow + "&n=2'},300);" },
        { "an address too long to load", "top.location.href='" + service.url ("/_test/respond?type=text/html&x=") + "'+'a'.repeat(3<<20);" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        resetPageEvents();
        connection.failed = 0;
        view->goToURL (page (true, "<body>" + frame (page (false, script (reportScript ("b") + c.steer))) + script (reportScript ("main")) + "</body>"));
        ASSERT_TRUE (reported ("main") && reported ("b"));
        testing_support::pumpMessages (10000); // the slow loads and the failing one have run their course
        EXPECT_EQ (connection.failed, 0);
        EXPECT_TRUE (pageEventsNamed ("slow").empty());
        EXPECT_EQ (pageEventsNamed ("main").size(), 1u); // the page that was there stays
    }
    check->removeListener (&connection);
}

// Neither the library's page nor a frame of another origin in it opens a dialog over the editor:
// printing, choosing a file (with the user's real click), a password prompt and script dialogs
// are answered as cancelled, and no new window shows on the display.
TEST_F (PageFramesTest, NoPageOpensADialog)
{
    view->goToURL (service.url (harness + "/kits"));
    ASSERT_TRUE (testing_support::pumpUntil ([&] { return view->isPageAttached(); }, 20000));
    ASSERT_TRUE (reported ("loaded"));
    testing_support::pumpMessages (1000);
    const auto before = managedTopLevelWindows();
    ASSERT_FALSE (before.empty());

    resetPageEvents();
    const auto b = page (false, "<body style=\"margin:0\"><input type=\"file\" style=\"position:fixed;left:0;top:0;width:400px;height:200px\">"
                                    + frame (service.foreignUrl ("/_test/respond?status=401&challenge=1"), "onload=\"" + reportScript ("challenged") + "\"")
                                    + script (reportScript ("b") + "document.querySelector('input').addEventListener('click',()=>{" + reportScript ("file-click") + "});"
                                              "setTimeout(()=>{print();" + reportScript ("printed") + "const c=confirm('?');alert('!');const p=prompt('?','typed');"
                                              + reportWith ("answered", "[c,p]") + "},300);")
                                    + "</body>");
    view->goToURL (page (true, "<body style=\"margin:0\">" + frame (b, "style=\"position:fixed;left:0;top:0;width:400px;height:200px;border:0\"")
                                   + script (reportScript ("main") + "setTimeout(()=>{print();" + reportScript ("main-printed") + "},300);") + "</body>"));
    for (const auto* name : { "main", "b", "printed", "main-printed", "answered", "challenged" })
        EXPECT_TRUE (reported (name)) << name;
    if (! pageEventsNamed ("answered").empty())
        EXPECT_EQ (juce::JSON::toString (pageEventsNamed ("answered")[0].detail, true), "[false, null]");

    clickUntil ({ 100, 50 }, "file-click");
    testing_support::pumpMessages (2000);
    std::vector<unsigned long> appeared;
    for (const auto window : managedTopLevelWindows())
        if (before.count (window) == 0)
            appeared.push_back (window);
    EXPECT_TRUE (appeared.empty()) << appeared.size() << " new window(s) on the display";
}
