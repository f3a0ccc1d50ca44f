#pragma once

#include "foundation/LifetimeGuard.h"

#include <juce_core/juce_core.h>
#include <juce_events/juce_events.h>

#include <cstdint>
#include <string>

namespace async
{
struct ErrorResult;
}

// The event log. It writes no file and no console: every entry goes, on the message thread,
// to the registered listeners (the web page bridge forwards them to the page).
// log() and logError() may be called on any thread; listeners are added, removed and called
// on the message thread only.
class Logger
{
public:
    // First argument of log(). Starts at 0, unlike async::ErrorSeverity.
    enum Severity
    {
        Fatal = 0,
        Error = 1,
        Warning = 2,
        Notice = 3,
        Debug = 4
    };

    // Second argument of log(). Starts at 0, unlike async::ErrorSource.
    enum Source
    {
        User = 0,
        System = 1,
        App = 2,
        Network = 3
    };

    struct ErrorMessage
    {
        std::string context;   // the caller's own qualified name, e.g. "KitDownloadSubsystem::downloadKit"
        std::string section;   // the area; for logError the error category's name
        std::string source;    // "User", "System", "App", "Network" or "Unknown"
        std::string severity;  // "Fatal", "Error", "Warning", "Notice", "Debug" or "Unknown"
        std::string message;   // the short text
        std::string content;   // detail, may be empty
        std::int64_t timestamp = 0; // milliseconds since 1970-01-01 00:00 UTC
    };

    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void onErrorMessage (const ErrorMessage& message) = 0;
    };

    Logger() = default;
    ~Logger();

    void log (int severity, int source,
              const std::string& context, const std::string& section,
              const std::string& message, const std::string& content);

    // Logs a failed task result; a success or a cancellation logs nothing.
    void logError (const char* context, const async::ErrorResult& result);

    // A listener already registered is not added twice.
    void addListener (Listener* listener) { listeners.add (listener); }
    void removeListener (Listener* listener) { listeners.remove (listener); }

    static std::string severityText (int severity);
    static std::string sourceText (int source);
    static std::int64_t currentTimestamp();

private:
    // Posts the entry even on the message thread, so listeners never run inside the caller.
    void dispatch (ErrorMessage entry);

    juce::ListenerList<Listener> listeners;
    core::LifetimeGuard lifetime; // entries still queued when the logger dies are dropped

    JUCE_DECLARE_NON_COPYABLE (Logger)
};
