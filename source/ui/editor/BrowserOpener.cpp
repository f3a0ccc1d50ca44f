#include "ui/editor/BrowserOpener.h"

#include "foundation/Logger.h"
#include "ui/editor/AlertDialog.h"

#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <mutex>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace
{
std::mutex starterMutex;
BrowserOpener::Starter& customStarter()
{
    static BrowserOpener::Starter starter;
    return starter;
}
std::atomic<bool> messagesEnabled { true };

bool start (const std::vector<std::string>& argv)
{
    BrowserOpener::Starter starter;
    {
        const std::lock_guard<std::mutex> lock (starterMutex);
        starter = customStarter();
    }
    return starter ? starter (argv) : BrowserOpener::spawnDetached (argv);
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

bool BrowserOpener::open (const juce::String& url, Logger* logger)
{
    if (openQuietly (url, logger))
        return true;
    if (messagesEnabled.load())
        AlertDialog::show ("Error", "Could not open the web page.", "OK");
    return false;
}

void BrowserOpener::setStarterForTesting (Starter starter)
{
    const std::lock_guard<std::mutex> lock (starterMutex);
    customStarter() = std::move (starter);
}

void BrowserOpener::setMessagesEnabledForTesting (bool enabled)
{
    messagesEnabled.store (enabled);
}

bool BrowserOpener::spawnDetached (const std::vector<std::string>& argv)
{
    if (argv.empty())
        return false;

    std::vector<char*> args;
    args.reserve (argv.size() + 1);
    for (auto& a : argv)
        args.push_back (const_cast<char*> (a.c_str()));
    args.push_back (nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    posix_spawn_file_actions_init (&actions);
    posix_spawnattr_init (&attributes);

    // The child gets /dev/null for its standard streams, default signal handling and an
    // empty signal mask; every other descriptor of the host is closed before exec.
    posix_spawn_file_actions_addopen (&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen (&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen (&actions, 2, "/dev/null", O_WRONLY, 0);
   #if defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 34))
    posix_spawn_file_actions_addclosefrom_np (&actions, 3);
   #endif

    sigset_t none, all;
    sigemptyset (&none);
    sigfillset (&all);
    posix_spawnattr_setsigmask (&attributes, &none);
    posix_spawnattr_setsigdefault (&attributes, &all);
    posix_spawnattr_setflags (&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    pid_t pid = 0;
    const int result = posix_spawnp (&pid, args[0], &actions, &attributes, args.data(), environ);
    posix_spawn_file_actions_destroy (&actions);
    posix_spawnattr_destroy (&attributes);

    if (result != 0)
        return false;

    // xdg-open returns at once after handing the URL on; reap it off the message thread.
    std::thread ([pid]
                 {
                     int status = 0;
                     while (waitpid (pid, &status, 0) < 0 && errno == EINTR) {}
                 })
        .detach();
    return true;
}
