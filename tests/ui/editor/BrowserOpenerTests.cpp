/*
 * Tests `BrowserOpener`: which URLs it accepts, the argument list it starts, how text reaches a
 * real program, how failures are logged and shown, and that the started process is detached. Test
 * hooks replace the starter and the fork, and each test restores them. Stub `xdg-open` shell
 * scripts are placed first on PATH through `ScopedPath`. They record what they receive by writing
 * a `.part` file and renaming it, so a test polling for the record never reads half of it.
 */
#include "ui/editor/AlertWatcher.h"
#include "support/TestEnvironment.h"
#include "foundation/Logger.h"
#include "ui/editor/BrowserOpener.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{
// Records every start instead of starting anything.
struct StarterRecorder
{
    // The hook is installed on construction and removed on destruction. It records each argument
    // list and reports success without starting anything. It captures `this`, so the recorder must
    // outlive every `open` made while it is installed.
    StarterRecorder()
    {
        BrowserOpener::setStarterForTesting ([this] (const std::vector<std::string>& argv)
        {
            starts.push_back (argv);
            return true;
        });
    }
    ~StarterRecorder() { BrowserOpener::setStarterForTesting (nullptr); }
    std::vector<std::vector<std::string>> starts;
};

// PATH for the duration of a test.
struct ScopedPath
{
    // An unset PATH is remembered as an empty string and restored as such.
    explicit ScopedPath (const juce::String& path) : previous (std::getenv ("PATH") != nullptr ? std::getenv ("PATH") : "")
    {
        setenv ("PATH", path.toRawUTF8(), 1);
    }
    ~ScopedPath() { setenv ("PATH", previous.c_str(), 1); }
    std::string previous;
};

struct LogRecorder : Logger::Listener
{
    std::vector<Logger::ErrorMessage> entries;
    void onErrorMessage (const Logger::ErrorMessage& m) override { entries.push_back (m); }
};
} // namespace

TEST (BrowserOpener, StartsXdgOpenWithTheUrlAloneAndRefusesAnythingButWebAddresses)
{
    struct Case
    {
        const char* url;
        bool opened;
    };
    // Only http and https addresses with a host and no spaces are accepted, and the scheme is
    // matched case-insensitively. An empty string, a bare scheme or a host-less URL is refused.
    const Case cases[] = {
        { "http://example.invalid/page", true },
        { "https://help.orvel.invalid/hc/en-us/requests/new?ticket_form_id=1500003255161", true },
        { "HTTPS://EXAMPLE.INVALID", true },
        { "file:///etc/passwd", false },
        { "javascript:alert(1)", false },
        { "help/page.html", false },
        { "/usr/bin/xterm", false },
        { "https://", false },
        { "https:///path-without-host", false },
        { "https://example.invalid/with space", false },
        { "", false },
    };

    // Messages are turned off for the loop below and turned back on after it.
    BrowserOpener::setMessagesEnabledForTesting (false);
    for (const auto& c : cases)
    {
        // A fresh recorder per case means `starts` holds only that case's starts.
        StarterRecorder recorder;
        EXPECT_EQ (BrowserOpener::open (c.url), c.opened) << c.url;
        if (c.opened)
        {
            ASSERT_EQ (recorder.starts.size(), 1u) << c.url;
            // The URL is passed unchanged as the only argument after `xdg-open`.
            EXPECT_EQ (recorder.starts[0], (std::vector<std::string> { "xdg-open", c.url }));
        }
        else
        {
            EXPECT_TRUE (recorder.starts.empty()) << c.url;
        }
    }
    BrowserOpener::setMessagesEnabledForTesting (true);
}

TEST (BrowserOpener, ShellTextInAUrlReachesTheBrowserAsOneUnchangedArgument)
{
    const auto folder = testing_support::makeTempFolder ("stub-browser");
    const auto record = folder.getChildFile ("args.txt");
    const auto marker = folder.getChildFile ("ran");
    auto stub = folder.getChildFile ("xdg-open");
    // The stub writes the argument count on its first line and the first argument, raw, on its
    // second.
    stub.replaceWithText ("#!/bin/sh\nprintf '%s\\n' \"$#\" > '" + record.getFullPathName() + ".part'\n"
                          "printf '%s' \"$1\" >> '" + record.getFullPathName() + ".part'\n"
                          "mv '" + record.getFullPathName() + ".part' '" + record.getFullPathName() + "'\n",
                          false, false, "\n");
    ASSERT_TRUE (stub.setExecutePermission (true));

    // The URL holds both forms of command substitution plus shell metacharacters. `${IFS}` stands
    // in for spaces, which the opener refuses. If any shell interpreted the URL, `touch` would
    // create the marker file.
    const juce::String url = "https://example.invalid/$(touch${IFS}" + marker.getFullPathName() + ")`touch${IFS}"
                             + marker.getFullPathName() + "`'\"&;|<>";
    ASSERT_TRUE (BrowserOpener::isOpenable (url));

    // Putting the folder first makes the stub the `xdg-open` found, while `/usr/bin` and `/bin`
    // keep `sh`, `printf` and `mv` reachable.
    ScopedPath path (folder.getFullPathName() + ":/usr/bin:/bin");
    ASSERT_TRUE (BrowserOpener::open (url));
    ASSERT_TRUE (testing_support::pumpUntil ([&] { return record.existsAsFile(); }, 20000));

    const auto lines = juce::StringArray::fromLines (record.loadFileAsString());
    ASSERT_EQ (lines.size(), 2);
    // A count of "1" shows that the whole URL arrived as a single argument.
    EXPECT_EQ (lines[0], "1");
    EXPECT_EQ (lines[1], url);
    // Pumping messages gives any stray `touch` time to run before the marker is checked.
    testing_support::pumpMessages (100);
    EXPECT_FALSE (marker.exists());
}

TEST (BrowserOpener, AMissingBrowserIsLoggedAndReportedInTheMessageBox)
{
    const auto empty = testing_support::makeTempFolder ("no-browser");
    // PATH names only an empty folder, so no `xdg-open` can be found.
    ScopedPath path (empty.getFullPathName());
    Logger logger;
    LogRecorder log;
    logger.addListener (&log);
    topbar_testing::AlertWatcher watcher;

    EXPECT_FALSE (BrowserOpener::open ("https://example.invalid/", &logger));
    // A refused URL fails in the same way: it is logged and shows the same message box. That is
    // why the test expects two of each.
    EXPECT_FALSE (BrowserOpener::open ("javascript:alert(1)", &logger));
    // The wait's result is not asserted; the size check below catches a time-out.
    testing_support::pumpUntil ([&] { return log.entries.size() == 2; }, 20000);

    EXPECT_EQ (watcher.alerts, (std::vector<std::string> { "Error|Could not open the web page.|OK", "Error|Could not open the web page.|OK" }));
    ASSERT_EQ (log.entries.size(), 2u);
    EXPECT_EQ (log.entries[0].context, "BrowserOpener::open");
    logger.removeListener (&log);
}

TEST (BrowserOpener, ABrowserThatStaysOpenIsNotOurChildAndNoThreadOfOursWaitsForIt)
{
    // A stand-in that, like xdg-open handing over to a browser, stays for a long time.
    const auto folder = testing_support::makeTempFolder ("lingering-browser");
    const auto record = folder.getChildFile ("pids.txt");
    auto stub = folder.getChildFile ("xdg-open");
    // The stub records its own pid and its parent's pid. Then `exec` makes `sleep` take over that
    // same pid for 10 seconds.
    stub.replaceWithText ("#!/bin/sh\necho \"$$ $PPID\" > '" + record.getFullPathName() + ".part'\n"
                          "mv '" + record.getFullPathName() + ".part' '" + record.getFullPathName() + "'\nexec sleep 10\n",
                          false, false, "\n");
    ASSERT_TRUE (stub.setExecutePermission (true));
    ScopedPath path (folder.getFullPathName() + ":/usr/bin:/bin");

    // Each directory under `/proc/self/task` is one thread of this process.
    const auto threads = [] { return juce::File ("/proc/self/task").getNumberOfChildFiles (juce::File::findDirectories); };
    const auto before = threads();
    ASSERT_TRUE (BrowserOpener::spawnDetached ({ "xdg-open", "https://example.invalid/" }));
    // The thread count is unchanged both right after the start and later, so no thread of ours
    // waits on the child.
    EXPECT_EQ (threads(), before);

    ASSERT_TRUE (testing_support::pumpUntil ([&] { return record.existsAsFile(); }, 20000));
    const auto pids = juce::StringArray::fromTokens (record.loadFileAsString().trim(), " ", {});
    ASSERT_EQ (pids.size(), 2);
    const auto browser = pids[0].getIntValue();
    // The stub's parent is not this process, so the program was not started as our direct child.
    EXPECT_NE (pids[1].getIntValue(), (int) getpid());
    // Signal 0 only tests that the process exists.
    EXPECT_EQ (::kill (browser, 0), 0) << "still running";
    EXPECT_EQ (threads(), before);
    ::kill (browser, SIGKILL);

    // A program that is not there is refused before anything starts.
    EXPECT_FALSE (BrowserOpener::spawnDetached ({ "no-such-browser-anywhere", "https://example.invalid/" }));
}

// The intermediate child cannot start the program (no process left, say): nothing starts, and
// the opening is a failure the user is told about, never a page reported as opened.
TEST (BrowserOpener, AFailedForkIsReportedAsAFailure)
{
    const auto folder = testing_support::makeTempFolder ("fork-fails");
    const auto record = folder.getChildFile ("runs.txt");
    auto stub = folder.getChildFile ("xdg-open");
    stub.replaceWithText ("#!/bin/sh\necho run >> '" + record.getFullPathName() + "'\n", false, false, "\n");
    ASSERT_TRUE (stub.setExecutePermission (true));
    ScopedPath path (folder.getFullPathName() + ":/usr/bin:/bin");

    Logger logger;
    LogRecorder log;
    logger.addListener (&log);
    topbar_testing::AlertWatcher watcher;

    // The replacement fork fails with EAGAIN for both calls below.
    BrowserOpener::setDetachingForkForTesting ([]() -> pid_t
    {
        errno = EAGAIN;
        return -1;
    });
    EXPECT_FALSE (BrowserOpener::spawnDetached ({ "xdg-open", "https://example.invalid/" }));
    EXPECT_FALSE (BrowserOpener::open ("https://example.invalid/", &logger));
    BrowserOpener::setDetachingForkForTesting (nullptr);

    testing_support::pumpUntil ([&] { return ! log.entries.empty() && ! watcher.alerts.empty(); }, 20000);
    ASSERT_EQ (log.entries.size(), 1u);
    EXPECT_EQ (log.entries[0].context, "BrowserOpener::open");
    // There is one log entry and one alert: `spawnDetached` on its own reported neither, and only
    // `open` logs the failure and shows the message box.
    EXPECT_EQ (watcher.alerts, (std::vector<std::string> { "Error|Could not open the web page.|OK" }));

    // With the real fork the same stand-in runs, once: the failed attempts started nothing.
    ASSERT_TRUE (BrowserOpener::spawnDetached ({ "xdg-open", "https://example.invalid/" }));
    // The shell makes the file before it writes the line: wait for the whole line, then a moment
    // for a second run that should not come.
    ASSERT_TRUE (testing_support::pumpUntil ([&] { return record.loadFileAsString().endsWith ("\n"); }, 20000));
    // The extra pumping leaves time for a second run to show up if either failed attempt had
    // started one.
    testing_support::pumpMessages (200);
    // Exactly one "run" line means only the real-fork start ran the stub.
    EXPECT_EQ (juce::StringArray::fromLines (record.loadFileAsString().trim()), juce::StringArray ("run"));
    logger.removeListener (&log);
}
