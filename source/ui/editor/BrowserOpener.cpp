#include "ui/editor/BrowserOpener.h"

#include "foundation/Logger.h"
#include "ui/editor/AlertDialog.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <mutex>
#include <csignal>
#include <cstdlib>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
std::mutex starterMutex;
BrowserOpener::Starter& customStarter()
{
    static BrowserOpener::Starter starter;
    return starter;
}
std::atomic<bool> messagesEnabled { true };

// The intermediate child may only make async-signal-safe calls; fork() runs the atfork handlers
// of whatever the host loaded, which may wait on locks that threads gone in the child held.
pid_t forkFromChild()
{
    return _Fork();
}
std::atomic<BrowserOpener::Fork> detachingFork { &forkFromChild };

bool start (const std::vector<std::string>& argv)
{
    BrowserOpener::Starter starter;
    {
        const std::lock_guard<std::mutex> lock (starterMutex);
        starter = customStarter();
    }
    return starter ? starter (argv) : BrowserOpener::spawnDetached (argv);
}

// The program's full path, searched on PATH as execvp would; empty when it is not there.
std::string findOnPath (const std::string& name)
{
    if (name.find ('/') != std::string::npos)
        return access (name.c_str(), X_OK) == 0 ? name : std::string();

    const char* path = getenv ("PATH");
    std::string folders = path != nullptr ? path : "/usr/local/bin:/usr/bin:/bin";
    std::size_t start = 0;
    while (start <= folders.size())
    {
        const auto end = std::min (folders.find (':', start), folders.size());
        const auto folder = folders.substr (start, end - start);
        const auto candidate = (folder.empty() ? std::string (".") : folder) + "/" + name;
        if (access (candidate.c_str(), X_OK) == 0)
            return candidate;
        start = end + 1;
    }
    return {};
}

void logFailure (Logger* logger, const juce::String& message, const juce::String& url)
{
    if (logger != nullptr)
        logger->log (Logger::Error, Logger::System, "BrowserOpener::open", "Browser",
                     message.toStdString(), url.toStdString());
}
} // namespace

bool BrowserOpener::isOpenable (const juce::String& url)
{
    if (url.isEmpty() || url.length() > 8192)
        return false;

    // Printable ASCII only: control characters and spaces have no place in a URL we hand on.
    for (auto c : url)
        if (c <= 0x20 || c >= 0x7f)
            return false;

    const auto lower = url.toLowerCase();
    juce::String rest;
    if (lower.startsWith ("https://"))
        rest = url.substring (8);
    else if (lower.startsWith ("http://"))
        rest = url.substring (7);
    else
        return false;

    auto authority = rest.upToFirstOccurrenceOf ("/", false, false)
                         .upToFirstOccurrenceOf ("?", false, false)
                         .upToFirstOccurrenceOf ("#", false, false);
    if (authority.containsChar ('\\'))
        return false;
    auto host = authority.fromLastOccurrenceOf ("@", false, false);
    if (host.startsWithChar ('['))
        host = host.upToFirstOccurrenceOf ("]", true, false);
    else
        host = host.upToFirstOccurrenceOf (":", false, false);
    return host.isNotEmpty() && host != "[]";
}

bool BrowserOpener::openQuietly (const juce::String& url, Logger* logger)
{
    if (! isOpenable (url))
    {
        logFailure (logger, "Refused to open a URL", url);
        return false;
    }
    if (! start ({ "xdg-open", url.toStdString() }))
    {
        logFailure (logger, "Could not start the web browser", url);
        return false;
    }
    return true;
}

bool BrowserOpener::open (const juce::String& url, Logger* logger, const juce::Component* opener)
{
    if (openQuietly (url, logger))
        return true;
    if (messagesEnabled.load())
        AlertDialog::show ("Error", "Could not open the web page.", "OK", opener);
    return false;
}

void BrowserOpener::setStarterForTesting (Starter starter)
{
    const std::lock_guard<std::mutex> lock (starterMutex);
    customStarter() = std::move (starter);
}

void BrowserOpener::setDetachingForkForTesting (Fork fork)
{
    detachingFork.store (fork != nullptr ? fork : &forkFromChild);
}

void BrowserOpener::setMessagesEnabledForTesting (bool enabled)
{
    messagesEnabled.store (enabled);
}

bool BrowserOpener::spawnDetached (const std::vector<std::string>& argv)
{
    if (argv.empty())
        return false;

    // Everything the children need is made here: between fork and exec only async-signal-safe
    // calls are allowed in a threaded host.
    const auto program = findOnPath (argv[0]);
    if (program.empty())
        return false;

    std::vector<char*> args;
    args.reserve (argv.size() + 1);
    for (auto& a : argv)
        args.push_back (const_cast<char*> (a.c_str()));
    args.push_back (nullptr);

    const int devNull = ::open ("/dev/null", O_RDWR | O_CLOEXEC);
    if (devNull < 0)
        return false;

    struct rlimit limit {};
    const int maxDescriptor = getrlimit (RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY
                                  ? (int) std::min<rlim_t> (limit.rlim_cur, 65536)
                                  : 65536;

    // Reports the grandchild's exec failure: the pipe closes on a successful exec.
    int report[2] = { -1, -1 };
    if (pipe2 (report, O_CLOEXEC) != 0)
    {
        ::close (devNull);
        return false;
    }

    const auto forkInChild = detachingFork.load();
    const pid_t child = fork();
    if (child == 0)
    {
        const pid_t grandchild = forkInChild();
        if (grandchild == 0)
        {
            sigset_t none;
            sigemptyset (&none);
            for (int signal = 1; signal < NSIG; ++signal)
            {
                struct sigaction action {};
                action.sa_handler = SIG_DFL;
                sigaction (signal, &action, nullptr);
            }
            sigprocmask (SIG_SETMASK, &none, nullptr);
            setsid();

            dup2 (devNull, 0);
            dup2 (devNull, 1);
            dup2 (devNull, 2);
            for (int fd = 3; fd < maxDescriptor; ++fd)
                if (fd != report[1])
                    ::close (fd);

            execv (program.c_str(), args.data());
            const int error = errno;
            [[maybe_unused]] const auto written = write (report[1], &error, sizeof (error));
            _exit (127);
        }
        // The exit status tells the parent whether the program was started at all.
        _exit (grandchild > 0 ? 0 : 1);
    }

    ::close (report[1]);
    ::close (devNull);
    if (child < 0)
    {
        ::close (report[0]);
        return false;
    }

    // The intermediate child exits as soon as it has forked: this wait is immediate.
    int status = 0;
    while (waitpid (child, &status, 0) < 0 && errno == EINTR) {}

    // Ends at the grandchild's exec (or its failure), which follows at once.
    int execError = 0;
    ssize_t got = 0;
    while ((got = read (report[0], &execError, sizeof (execError))) < 0 && errno == EINTR) {}
    ::close (report[0]);

    return WIFEXITED (status) && WEXITSTATUS (status) == 0 && got == 0;
}
