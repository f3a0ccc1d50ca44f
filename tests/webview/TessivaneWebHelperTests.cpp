// The real page helper, spoken to directly and its plug embedded as the editor embeds it. A busy
// machine runs the helper late: it then finds the editor's commands and the X server's news about
// its window waiting together, which these tests bring about by holding the helper still. What
// the page shows is read back from the X server.

#include "StubHelper.h"
#include "support/ContentService.h"
#include "support/ProcessTable.h"
#include "support/TestEnvironment.h"
#include "ui/editor/XServerReadBack.h"
#include "webview/EmbeddedWindow.h"
#include "webview/ForeignWindowErrors.h"
#include "webview/HelperProcess.h"
#include "webview/PageEmbedding.h"

#include <gtest/gtest.h>

#include <csignal>
#include <optional>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace
{
const juce::String harness (testing_support::ContentService::harnessPath);

using xserver_testing::screenPixel;

HelperProtocol::Message command (const char* type, const juce::String& url = {}, const juce::String& text = {})
{
    HelperProtocol::Message message;
    message.type = type;
    message.url = url.toStdString();
    message.text = text.toStdString();
    return message;
}

HelperProtocol::Message paintPage (juce::uint32 colour)
{
    return command ("script", {}, "document.body.style.background = '#" + juce::String::toHexString ((int) colour).paddedLeft ('0', 6) + "';");
}

// One running helper and what it said. One that notes its end (see helperNotingItsEnd) tells
// whether it left by itself; its process is then the script's.
struct Helper
{
    Helper (const juce::File& dataFolder, bool notingItsEnd)
        : endNote (notingItsEnd ? testing_support::makeTempFolder ("helper-end").getChildFile ("status") : juce::File())
    {
        HelperProcess::Callbacks callbacks;
        callbacks.onMessage = [this] (const HelperProtocol::Message& m)
        {
            if (m.type == "ready")
                plug = (unsigned long) m.plug, ++plugs;
            else if (m.type == "shown")
            {
                // As the editor does: the embedding may not have acted on the plug's mapped flag yet.
                if (embedded)
                    EmbeddedWindow::ensureMapped (plug);
                ++shown;
            }
            else if (m.type == "hidden")
                ++hidden;
            else if (m.type == "load-finished")
                ++loaded;
        };
        callbacks.onExit = [this] { ended = true; };
        process.emplace (notingItsEnd ? helperNotingItsEnd (endNote) : juce::File (TESSIVANE_WEB_HELPER),
                         juce::StringArray { "--data-dir", dataFolder.getFullPathName(), "--background", "FF10151E" },
                         std::move (callbacks));
    }

    ~Helper()
    {
        if (process.has_value() && process->getProcessId() > 0)
            ::kill (process->getProcessId(), SIGCONT);
    }

    bool start()
    {
        juce::String error;
        return process->start (error);
    }

    void send (const HelperProtocol::Message& message) { process->send (message); }
    int pid() const { return process->getProcessId(); }

    // Closes its input, as an editor that goes; true once it has left by itself (not killed for
    // lingering), as far as it notes its end.
    bool close()
    {
        const auto id = pid();
        process.reset();
        if (! testing_support::pumpUntil ([id] { return processIsGone (id); }, HelperProcess::exitGraceMs + 5000))
            return false;
        return endNote == juce::File() || endNote.loadFileAsString().trim() == "0";
    }

    juce::File endNote;
    std::optional<HelperProcess> process;
    unsigned long plug = 0;
    bool embedded = false;
    int plugs = 0, shown = 0, hidden = 0, loaded = 0;
    bool ended = false;
};

class TessivaneWebHelper : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isEmpty())
            GTEST_SKIP() << "needs an X display (scripts/with-display.sh)";
        ASSERT_TRUE (service.isRunning());
        get ("/_control/page-events-reset");
        window.setBounds (60, 60, 420, 320);
        window.addAndMakeVisible (area);
        area.setBounds (window.getLocalBounds());
        window.addToDesktop (juce::ComponentPeer::windowHasTitleBar);
        window.setVisible (true);
    }

    void TearDown() override
    {
        embedding.reset();
        testing_support::pumpMessages (100);
    }

    juce::String get (const juce::String& path)
    {
        auto stream = juce::URL (service.url (path))
                          .createInputStream (juce::URL::InputStreamOptions (juce::URL::ParameterHandling::inAddress)
                                                  .withConnectionTimeoutMs (testing_support::waitLimit (3000)));
        return stream != nullptr ? stream->readEntireStreamAsString() : juce::String();
    }

    // The cookies the page saw at each of its loads with the given text in its address.
    juce::StringArray cookiesSeenBy (const juce::String& query)
    {
        juce::StringArray result;
        const auto parsed = juce::JSON::parse (get ("/_control/page-events"));
        if (auto* events = parsed["events"].getArray())
            for (const auto& e : *events)
                if (e["name"].toString() == "loaded" && e["detail"]["path"].toString().contains (query))
                    result.add (e["detail"]["cookie"].toString());
        return result;
    }

    // A helper with the page loaded, its plug known.
    std::unique_ptr<Helper> startHelper (const juce::String& page, const juce::File& dataFolder, bool notingItsEnd = false)
    {
        auto helper = std::make_unique<Helper> (dataFolder, notingItsEnd);
        if (! helper->start())
            return nullptr;
        helper->send (command ("load", service.url (page)));
        if (! testing_support::pumpUntil ([&] { return helper->plug != 0 && helper->loaded > 0; }, 30000))
            return nullptr;
        return helper;
    }

    void embed (Helper& helper)
    {
        embedding = std::make_unique<PageEmbedding> (area, helper.plug);
        helper.embedded = true;
    }

    void letGo (Helper& helper)
    {
        embedding.reset();
        helper.embedded = false;
    }

    juce::Point<int> pointInPage() const { return area.getScreenBounds().getCentre(); }

    bool pageShows (juce::uint32 colour, int timeoutMs = 20000)
    {
        return testing_support::pumpUntil ([&] { return screenPixel (pointInPage()) == colour; }, timeoutMs);
    }

    // Everything sent meanwhile reaches the helper at once when it goes on.
    static void whileHeld (Helper& helper, const std::function<void()>& work)
    {
        ::kill (helper.pid(), SIGSTOP);
        work();
        testing_support::pumpMessages (200); // the writer thread has put it all in the pipe
        ::kill (helper.pid(), SIGCONT);
    }

    testing_support::ContentService& service = testing_support::ContentService::shared();
    juce::Component window, area;
    std::unique_ptr<PageEmbedding> embedding;
};
} // namespace

// However the editor's commands and the X server's news about the plug come together, a shown page
// paints again: each round ends with the page given a new colour, read back from the X server.
TEST_F (TessivaneWebHelper, AShownPagePaintsWhateverOrderItsShowHideAndEmbeddingReachTheHelperIn)
{
    auto helper = startHelper (harness + "/kits?theme=FF336699", testing_support::makeTempFolder ("helper"));
    ASSERT_NE (helper, nullptr);
    embed (*helper);
    helper->send (command ("show"));
    ASSERT_TRUE (pageShows (0x336699)) << std::hex << screenPixel (pointInPage());

    struct Round
    {
        const char* what;
        std::function<void()> work;
    };
    const Round rounds[] = {
        { "hidden and shown again at once", [&]
          {
              helper->send (command ("hide"));
              helper->send (command ("show"));
          } },
        { "let go, hidden, embedded anew and shown, all at once", [&]
          {
              letGo (*helper);
              helper->send (command ("hide"));
              embed (*helper);
              helper->send (command ("show"));
          } },
        { "embedded anew and shown as the editor does, the moment the hide is answered", [&]
          {
              letGo (*helper);
              helper->send (command ("hide"));
              const auto answers = helper->hidden;
              ::kill (helper->pid(), SIGCONT);
              testing_support::pumpUntil ([&] { return helper->hidden > answers; }, 20000);
              ::kill (helper->pid(), SIGSTOP);
              embed (*helper);
              helper->send (command ("show"));
          } },
    };

    const juce::uint32 colours[] = { 0x996633, 0x339966, 0x663399 };
    for (size_t i = 0; i < std::size (rounds); ++i)
    {
        SCOPED_TRACE (rounds[i].what);
        const auto answers = helper->shown;
        whileHeld (*helper, rounds[i].work);
        ASSERT_TRUE (testing_support::pumpUntil ([&] { return helper->shown > answers; }, 20000));
        helper->send (paintPage (colours[i]));
        EXPECT_TRUE (pageShows (colours[i])) << std::hex << screenPixel (pointInPage());
    }
    EXPECT_FALSE (helper->ended);
}

// Until WebKit first paints the page (here its page process is held still), the plug shows the
// page's background colour, not the theme's light window colour.
TEST_F (TessivaneWebHelper, BeforeThePagePaintsThePlugShowsThePagesBackground)
{
    auto helper = startHelper (harness + "/kits?theme=FF336699", testing_support::makeTempFolder ("helper"));
    ASSERT_NE (helper, nullptr);
    std::vector<int> pageProcesses;
    for (const auto& process : testing_support::processes())
        if (process.parent == helper->pid() && process.executable.find ("WebKitWebProcess") != std::string::npos)
            pageProcesses.push_back (process.pid);
    ASSERT_FALSE (pageProcesses.empty());

    for (const auto pid : pageProcesses)
        ::kill (pid, SIGSTOP);
    embed (*helper);
    helper->send (command ("show"));
    const bool background = pageShows (0x10151E, 5000);
    const auto seen = screenPixel (pointInPage());
    for (const auto pid : pageProcesses)
        ::kill (pid, SIGCONT);
    EXPECT_TRUE (background) << std::hex << seen;
    EXPECT_TRUE (pageShows (0x336699)) << std::hex << screenPixel (pointInPage());
}

// A host may destroy its window holding the editor's, and the X server the plug inside it, before
// it lets the editor go. The helper neither ends nor loses the page: it hands over a new plug, which
// shows the page in the next window, and it leaves cleanly, the page's cookie kept, when told to.
TEST_F (TessivaneWebHelper, APlugDestroyedWithTheEditorsWindowMakesWayForANewOneAndTheHelperLeavesCleanly)
{
    const auto data = testing_support::makeTempFolder ("helper");
    auto helper = startHelper (harness + "/kits?theme=FF336699&cookie=kept-through", data, true);
    ASSERT_NE (helper, nullptr);

    // JUCE still asks about the window its host took away: those errors are expected.
    ForeignWindowErrors::Scope ignoringTheDestroyedWindows;
    auto* display = XOpenDisplay (nullptr);
    ASSERT_NE (display, nullptr);
    // Unmanaged, so it lies exactly there and above everything else.
    XSetWindowAttributes unmanaged {};
    unmanaged.override_redirect = True;
    const auto hostWindow = XCreateWindow (display, DefaultRootWindow (display), 520, 60, 420, 320, 0, CopyFromParent, InputOutput,
                                           CopyFromParent, CWOverrideRedirect, &unmanaged);
    XMapRaised (display, hostWindow);
    XSync (display, False);
    juce::Component hosted;
    hosted.setBounds (0, 0, 420, 320);
    hosted.addToDesktop (0, reinterpret_cast<void*> (hostWindow));
    hosted.setVisible (true);

    embedding = std::make_unique<PageEmbedding> (hosted, helper->plug);
    helper->embedded = true;
    helper->send (command ("show"));
    const juce::Point<int> inHosted (520 + 210, 60 + 160);
    ASSERT_TRUE (testing_support::pumpUntil ([&] { return screenPixel (inHosted) == 0x336699; }, 20000)) << std::hex << screenPixel (inHosted);

    const auto firstPlug = helper->plug;
    XDestroyWindow (display, hostWindow);
    XCloseDisplay (display);
    ASSERT_TRUE (testing_support::pumpUntil ([&] { return helper->plugs > 1 || helper->ended; }, 20000));
    EXPECT_FALSE (helper->ended);
    EXPECT_NE (helper->plug, firstPlug);

    letGo (*helper);
    embed (*helper);
    helper->send (command ("show"));
    helper->send (paintPage (0x996633));
    EXPECT_TRUE (pageShows (0x996633)) << std::hex << screenPixel (pointInPage());

    letGo (*helper);
    EXPECT_TRUE (helper->close());
    get ("/_control/page-events-reset");
    auto next = startHelper (harness + "/kits?reopened=1", data);
    ASSERT_NE (next, nullptr);
    ASSERT_TRUE (testing_support::pumpUntil ([&] { return ! cookiesSeenBy ("reopened=1").isEmpty(); }, 20000));
    EXPECT_TRUE (cookiesSeenBy ("reopened=1")[0].contains ("kept-through=kept"));
}

// Helpers share one cookie file (two editors in one song): pages that set many cookies at the
// same moment in two of them lose none, and the next helper hands them all to its page.
TEST_F (TessivaneWebHelper, TwoHelpersStoringCookiesAtOnceLoseNone)
{
    const auto data = testing_support::makeTempFolder ("helpers");
    auto first = startHelper (harness + "/kits?who=first", data, true);
    auto second = startHelper (harness + "/kits?who=second", data, true);
    ASSERT_TRUE (first != nullptr && second != nullptr);

    // Each page says when it has set its cookies: its report follows them to WebKit's store.
    constexpr int each = 150;
    const auto setCookies = [] (const char* prefix)
    {
        return command ("script", {}, "for (let i = 0; i < " + juce::String (each) + "; ++i) document.cookie = '" + prefix
                                          + "' + i + '=kept; max-age=86400; path=/';"
                                            "fetch('/_control/page-event', { method: 'POST', body: JSON.stringify({ load: 'cookies', seq: 0, name: 'cookies-"
                                          + prefix + "', detail: null }) })");
    };
    const auto reported = [&] (const char* name)
    {
        const auto parsed = juce::JSON::parse (get ("/_control/page-events"));
        if (auto* events = parsed["events"].getArray())
            for (const auto& e : *events)
                if (e["name"].toString() == name)
                    return true;
        return false;
    };
    first->send (setCookies ("a"));
    second->send (setCookies ("b"));
    ASSERT_TRUE (testing_support::pumpUntil ([&] { return reported ("cookies-a") && reported ("cookies-b"); }, 20000));
    EXPECT_TRUE (first->close());
    EXPECT_TRUE (second->close());

    auto next = startHelper (harness + "/kits?reopened=1", data);
    ASSERT_NE (next, nullptr);
    ASSERT_TRUE (testing_support::pumpUntil ([&] { return ! cookiesSeenBy ("reopened=1").isEmpty(); }, 20000));
    juce::StringArray names;
    names.addTokens (cookiesSeenBy ("reopened=1")[0], ";", {});
    names.trim();
    const auto count = [&] (const char* prefix)
    {
        int n = 0;
        for (int i = 0; i < each; ++i)
            n += names.contains (juce::String (prefix) + juce::String (i) + "=kept") ? 1 : 0;
        return n;
    };
    EXPECT_EQ (count ("a"), each);
    EXPECT_EQ (count ("b"), each);
}
