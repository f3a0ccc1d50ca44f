#include "webview/HelperProcess.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/eventfd.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>
#include <vector>

extern char** environ;

namespace
{
void closeFd (int& fd)
{
    if (fd >= 0)
        ::close (fd);
    fd = -1;
}

// Waits for helpers in the background so neither the caller nor the host ever waits, and no
// zombie is left behind. The waiting threads are joined, never detached: when the plug-in's
// code is unloaded (or the process ends) every helper still lingering is killed at once and
// its thread joined, so no thread of ours runs in code that is gone.
struct Reapers
{
    std::mutex lock;
    std::condition_variable wake;
    bool hurry = false;
    std::vector<std::pair<std::thread, std::shared_ptr<std::atomic<bool>>>> threads;

    ~Reapers()
    {
        {
            const std::lock_guard<std::mutex> guard (lock);
            hurry = true;
        }
        wake.notify_all();
        for (auto& entry : threads)
            entry.first.join();
    }

    void reap (int pid, int graceMs)
    {
        const std::lock_guard<std::mutex> guard (lock);

        // Threads whose helper has gone are joined here, so the list stays short.
        for (auto it = threads.begin(); it != threads.end();)
        {
            if (it->second->load())
            {
                it->first.join();
                it = threads.erase (it);
            }
            else
            {
                ++it;
            }
        }

        auto finished = std::make_shared<std::atomic<bool>> (false);
        threads.emplace_back (std::thread ([this, pid, graceMs, finished]
                                           {
                                               wait (pid, graceMs);
                                               finished->store (true);
                                           }),
                              finished);
    }

    void wait (int pid, int graceMs)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds (graceMs);
        while (std::chrono::steady_clock::now() < deadline)
        {
            int status = 0;
            const auto result = ::waitpid (pid, &status, WNOHANG);
            if (result == pid || (result < 0 && errno != EINTR))
                return;

            std::unique_lock<std::mutex> guard (lock);
            if (wake.wait_for (guard, std::chrono::milliseconds (10), [this] { return hurry; }))
                break;
        }
        ::kill (pid, SIGKILL);
        while (::waitpid (pid, nullptr, 0) < 0 && errno == EINTR) {}
    }
};

Reapers& reapers()
{
    static Reapers instance;
    return instance;
}

void reapInBackground (int pid, int graceMs)
{
    reapers().reap (pid, graceMs);
}
} // namespace

HelperProcess::HelperProcess (const juce::File& exe, const juce::StringArray& args, Callbacks cb)
    : executable (exe), arguments (args), callbacks (std::move (cb))
{
}

HelperProcess::~HelperProcess()
{
    lifetime.invalidate();

    {
        std::lock_guard<std::mutex> lock (queueLock);
        stopping = true;
    }
    queueChanged.notify_all();
    if (wakeFd >= 0)
    {
        const std::uint64_t one = 1;
        [[maybe_unused]] const auto written = ::write (wakeFd, &one, sizeof (one));
    }

    if (writer.joinable())
        writer.join();
    if (reader.joinable())
        reader.join();

    closeFd (toHelper); // the helper quits on the end of its input
    closeFd (fromHelper);
    closeFd (wakeFd);

    if (pid > 0)
        reapInBackground (pid, exitGraceMs);
}

std::vector<std::string> HelperProcess::helperEnvironment (const char* const* host)
{
    std::vector<std::string> result;
    for (auto entry = host; entry != nullptr && *entry != nullptr; ++entry)
    {
        const std::string text (*entry);
        const auto name = text.substr (0, text.find ('='));
        if (name == "LD_PRELOAD" || name == "LD_LIBRARY_PATH" || name == "GDK_BACKEND")
            continue;
        result.push_back (text);
    }
    result.push_back ("GDK_BACKEND=x11");
    return result;
}

bool HelperProcess::start (juce::String& error)
{
    jassert (pid < 0);

    if (! executable.existsAsFile())
    {
        error = "Web page helper not found: " + executable.getFullPathName();
        return false;
    }

    int inPipe[2] = { -1, -1 };
    int outPipe[2] = { -1, -1 };
    if (::pipe2 (inPipe, O_CLOEXEC) != 0 || ::pipe2 (outPipe, O_CLOEXEC) != 0)
    {
        error = "Cannot make pipes for the web page helper: " + juce::String (std::strerror (errno));
        for (auto fd : { inPipe[0], inPipe[1], outPipe[0], outPipe[1] })
            if (fd >= 0)
                ::close (fd);
        return false;
    }

    std::vector<std::string> argvText { executable.getFullPathName().toStdString() };
    for (const auto& argument : arguments)
        argvText.push_back (argument.toStdString());
    std::vector<char*> argv;
    for (auto& text : argvText)
        argv.push_back (text.data());
    argv.push_back (nullptr);

    auto envText = helperEnvironment (environ);
    std::vector<char*> envp;
    for (auto& text : envText)
        envp.push_back (text.data());
    envp.push_back (nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init (&actions);
    posix_spawn_file_actions_adddup2 (&actions, inPipe[0], 0);
    posix_spawn_file_actions_adddup2 (&actions, outPipe[1], 1);
    // The host's own descriptors (sockets, audio devices, files without O_CLOEXEC) stay behind.
    posix_spawn_file_actions_addclosefrom_np (&actions, 3);

    posix_spawnattr_t attributes;
    posix_spawnattr_init (&attributes);
    sigset_t none, all;
    sigemptyset (&none);
    sigfillset (&all);
    posix_spawnattr_setsigmask (&attributes, &none);
    posix_spawnattr_setsigdefault (&attributes, &all);
    posix_spawnattr_setflags (&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    pid_t child = -1;
    const auto result = ::posix_spawn (&child, argv[0], &actions, &attributes, argv.data(), envp.data());
    posix_spawn_file_actions_destroy (&actions);
    posix_spawnattr_destroy (&attributes);

    ::close (inPipe[0]);
    ::close (outPipe[1]);

    if (result != 0)
    {
        ::close (inPipe[1]);
        ::close (outPipe[0]);
        error = "Cannot start the web page helper: " + juce::String (std::strerror (result));
        return false;
    }

    pid = child;
    toHelper = inPipe[1];
    fromHelper = outPipe[0];
    ::fcntl (toHelper, F_SETFL, ::fcntl (toHelper, F_GETFL) | O_NONBLOCK);
    wakeFd = ::eventfd (0, EFD_CLOEXEC | EFD_NONBLOCK);

    writer = std::thread ([this] { writerLoop(); });
    reader = std::thread ([this] { readerLoop(); });
    return true;
}

void HelperProcess::send (const HelperProtocol::Message& message)
{
    auto line = HelperProtocol::encode (message);
    {
        std::lock_guard<std::mutex> lock (queueLock);
        if (stopping)
            return;
        queue.push_back (std::move (line));
    }
    queueChanged.notify_all(); // the reader may wait on it too
}

std::size_t HelperProcess::getLargestBacklog() const
{
    std::lock_guard<std::mutex> lock (const_cast<std::mutex&> (queueLock));
    return largestBacklog;
}

std::size_t HelperProcess::getLargestBacklogBytes() const
{
    std::lock_guard<std::mutex> lock (const_cast<std::mutex&> (queueLock));
    return largestBacklogBytes;
}

// Reader thread: waits while the message thread is behind, so a flooding page fills the pipe and
// blocks the helper instead of the host's memory.
void HelperProcess::receive (Inbound inbound)
{
    bool postDelivery = false;
    {
        std::unique_lock<std::mutex> lock (queueLock);
        queueChanged.wait (lock, [this] { return stopping || (inbox.size() < maxPendingMessages && inboxBytes < maxPendingBytes); });
        if (stopping)
            return;
        inboxBytes += inbound.bytes;
        inbox.push_back (std::move (inbound));
        largestBacklog = std::max (largestBacklog, inbox.size());
        largestBacklogBytes = std::max (largestBacklogBytes, inboxBytes);
        postDelivery = ! std::exchange (deliveryPosted, true);
    }
    if (postDelivery)
        post ([] (HelperProcess& self) { self.deliverPending(); });
}

// Message thread: a share of the waiting messages per turn. A request repeated back to back
// within the turn runs once (a page that fires the same request in a loop does not run it
// hundreds of times).
void HelperProcess::deliverPending()
{
    std::vector<Inbound> batch;
    bool more = false;
    {
        std::lock_guard<std::mutex> lock (queueLock);
        // Anything but a request ends the turn: what its callback posts (a page load's theme
        // reset) then runs before the messages after it, as it would with one post per message.
        while (! inbox.empty() && batch.size() < messagesPerTurn)
        {
            inboxBytes -= inbox.front().bytes;
            batch.push_back (std::move (inbox.front()));
            inbox.pop_front();
            const auto& last = batch.back();
            if (last.kind != Inbound::Kind::message || last.message.type != "request")
                break;
        }
        more = ! inbox.empty();
        deliveryPosted = more;
    }
    queueChanged.notify_all();

    const auto token = lifetime.token();
    const HelperProtocol::Message* lastRequest = nullptr;
    for (const auto& inbound : batch)
    {
        if (! token.isAlive())
            return; // a callback destroyed this object

        switch (inbound.kind)
        {
            case Inbound::Kind::message:
                if (inbound.message.type == "request")
                {
                    if (lastRequest != nullptr && *lastRequest == inbound.message)
                        continue;
                    lastRequest = &inbound.message;
                }
                else
                    lastRequest = nullptr;
                if (callbacks.onMessage)
                    callbacks.onMessage (inbound.message);
                break;
            case Inbound::Kind::badLine:
                lastRequest = nullptr;
                if (callbacks.onBadLine)
                    callbacks.onBadLine (inbound.problem);
                break;
            case Inbound::Kind::exit:
                if (callbacks.onExit)
                    callbacks.onExit();
                return;
        }
    }

    if (more)
        post ([] (HelperProcess& self) { self.deliverPending(); });
}

void HelperProcess::post (std::function<void (HelperProcess&)> call)
{
    juce::MessageManager::callAsync ([token = lifetime.token(), this, call = std::move (call)]
                                     { token.ifAlive ([&] { call (*this); }); });
}

void HelperProcess::writerLoop()
{
    // A helper that went away must not kill the host: write() then fails with EPIPE instead.
    sigset_t pipeSignal;
    sigemptyset (&pipeSignal);
    sigaddset (&pipeSignal, SIGPIPE);
    pthread_sigmask (SIG_BLOCK, &pipeSignal, nullptr);

    for (;;)
    {
        std::string line;
        {
            std::unique_lock<std::mutex> lock (queueLock);
            queueChanged.wait (lock, [this] { return stopping || ! queue.empty(); });
            // Lines sent before the close still go out (a "clear-data" just before the editor
            // closes must reach the helper); a helper that does not read them is not waited for.
            if (queue.empty())
                return;
            line = std::move (queue.front());
            queue.pop_front();
        }

        std::size_t done = 0;
        while (done < line.size())
        {
            const auto written = ::write (toHelper, line.data() + done, line.size() - done);
            if (written > 0)
            {
                done += (std::size_t) written;
                continue;
            }
            if (written < 0 && errno == EINTR)
                continue;
            if (written < 0 && errno == EAGAIN)
            {
                pollfd fds[2] = { { toHelper, POLLOUT, 0 }, { wakeFd, POLLIN, 0 } };
                ::poll (fds, 2, -1);
                if ((fds[1].revents & POLLIN) != 0)
                    return;
                continue;
            }

            // EPIPE: drop whatever is queued; the reader reports the helper's end.
            struct timespec zero {};
            siginfo_t info;
            while (sigtimedwait (&pipeSignal, &info, &zero) > 0) {}
            std::lock_guard<std::mutex> lock (queueLock);
            queue.clear();
            return;
        }
    }
}

void HelperProcess::readerLoop()
{
    HelperProtocol::LineSplitter splitter (
        [this] (const std::string& line)
        {
            std::string error;
            if (auto message = HelperProtocol::decode (line, error))
                receive ({ Inbound::Kind::message, std::move (*message), {}, line.size() });
            else
                receive ({ Inbound::Kind::badLine, {}, juce::String ("Malformed helper line: ") + error, line.size() });
        },
        [this]
        {
            receive ({ Inbound::Kind::badLine, {},
                       "Helper line longer than " + juce::String ((juce::int64) HelperProtocol::maxHelperLineBytes) + " bytes skipped" });
        },
        HelperProtocol::maxHelperLineBytes);

    std::vector<char> buffer (64 * 1024);
    for (;;)
    {
        pollfd fds[2] = { { fromHelper, POLLIN, 0 }, { wakeFd, POLLIN, 0 } };
        if (::poll (fds, 2, -1) < 0)
        {
            if (errno == EINTR)
                continue;
            break;
        }
        if ((fds[1].revents & POLLIN) != 0)
            return; // being destroyed: nobody wants the end reported

        const auto got = ::read (fromHelper, buffer.data(), buffer.size());
        if (got > 0)
        {
            splitter.feed (buffer.data(), (std::size_t) got);
            continue;
        }
        if (got < 0 && (errno == EINTR || errno == EAGAIN))
            continue;
        break; // end of file: the helper is gone
    }

    receive ({ Inbound::Kind::exit, {}, {} }); // after every message the helper sent
}
