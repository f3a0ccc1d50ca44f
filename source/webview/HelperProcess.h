#pragma once

#include "foundation/LifetimeGuard.h"
#include "webview/HelperProtocol.h"

#include <juce_core/juce_core.h>
#include <juce_events/juce_events.h>

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

// One running web page helper: started with posix_spawn, spoken to in JSON lines over two pipes.
// A writer thread sends (the message thread never blocks on a slow or stuck helper), a reader
// thread receives; every message, bad line and the helper's end reach the callbacks on the
// message thread, never after this object is gone. Destroying it closes the helper's input (the
// helper quits on that) and reaps it in the background, killing it when it lingers.
class HelperProcess
{
public:
    struct Callbacks
    {
        std::function<void (const HelperProtocol::Message&)> onMessage;
        std::function<void (const juce::String& problem)> onBadLine;
        std::function<void()> onExit;
    };

    HelperProcess (const juce::File& executable, const juce::StringArray& arguments, Callbacks callbacks);
    ~HelperProcess();

    // Starts the helper; false with the reason in error when it could not be started.
    bool start (juce::String& error);

    // Queues a message, also before start(); never blocks. Dropped once the helper has gone.
    void send (const HelperProtocol::Message& message);

    int getProcessId() const { return pid; }

    // The helper's messages waiting for the message thread. While this many wait, nothing more is
    // read: the helper then blocks writing, in its own process. Each turn of the message thread
    // takes at most messagesPerTurn of them, so the host keeps painting under a flood.
    static constexpr std::size_t maxPendingMessages = 256;
    static constexpr std::size_t messagesPerTurn = 32;
    // The helper's lines are at most HelperProtocol::maxHelperLineBytes; the waiting ones hold at
    // most this much of them together (one line more may come in over it).
    static constexpr std::size_t maxPendingBytes = 4 * 1024 * 1024;

    // For tests: the most messages that ever waited at once, and the most bytes of their lines.
    std::size_t getLargestBacklog() const;
    std::size_t getLargestBacklogBytes() const;

    // How long a helper may take to leave after its input closed before it is killed (a busy
    // machine can take seconds to finish a log-out's clearing).
    static constexpr int exitGraceMs = 5000;

    // The environment a helper gets: the host's, less the loader overrides, on X11.
    static std::vector<std::string> helperEnvironment (const char* const* hostEnvironment);

private:
    void readerLoop();
    void writerLoop();
    void post (std::function<void (HelperProcess&)> call);

    struct Inbound
    {
        enum class Kind { message, badLine, exit } kind;
        HelperProtocol::Message message;
        juce::String problem;
        std::size_t bytes = 0; // of the line it came in
    };
    void receive (Inbound inbound);
    void deliverPending();

    juce::File executable;
    juce::StringArray arguments;
    Callbacks callbacks;

    int pid = -1;
    int toHelper = -1;
    int fromHelper = -1;
    int wakeFd = -1;

    std::mutex queueLock;
    std::condition_variable queueChanged;
    std::deque<std::string> queue;
    bool stopping = false;
    std::deque<Inbound> inbox; // guarded by queueLock too
    std::size_t inboxBytes = 0;
    bool deliveryPosted = false;
    std::size_t largestBacklog = 0;
    std::size_t largestBacklogBytes = 0;

    std::thread reader;
    std::thread writer;
    core::LifetimeGuard lifetime;

    JUCE_DECLARE_NON_COPYABLE (HelperProcess)
};
