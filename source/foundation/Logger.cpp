/*
 * Builds Logger entries and hands them to listeners on the message thread. log() takes the
 * Logger's own 0-based severity and source numbers, while logError() derives the same text fields
 * from an async::ErrorResult's error code. Both stamp the time and pass the entry to dispatch,
 * which posts it through callAsync. The LifetimeGuard token turns a posted entry into a no-op once
 * the destructor has invalidated the guard.
 */
#include "foundation/Logger.h"

#include "foundation/ErrorCategory.h"
#include "foundation/Task.h"

#include <sys/time.h>

namespace
{
// Maps the async enum to the same words log() uses, so listeners see one vocabulary whichever
// entry point was called.
std::string severityTextOf (async::ErrorSeverity severity)
{
    switch (severity)
    {
        case async::ErrorSeverity::Fatal:   return "Fatal";
        case async::ErrorSeverity::Error:   return "Error";
        case async::ErrorSeverity::Warning: return "Warning";
        case async::ErrorSeverity::Notice:  return "Notice";
        case async::ErrorSeverity::Debug:   return "Debug";
        case async::ErrorSeverity::Unknown: break;
    }
    return "Unknown";
}

// "App", not the category's own "Application": the page knows the short form.
std::string sourceTextOf (async::ErrorSource source)
{
    switch (source)
    {
        case async::ErrorSource::User:        return "User";
        case async::ErrorSource::System:      return "System";
        case async::ErrorSource::Application: return "App";
        case async::ErrorSource::Network:     return "Network";
        case async::ErrorSource::Unknown:     break;
    }
    return "Unknown";
}
} // namespace

// Invalidating first waits for a delivery already running and stops queued ones before the
// listener list and other members are destroyed.
Logger::~Logger()
{
    lifetime.invalidate();
}

std::string Logger::severityText (int severity)
{
    // Numbers outside 0 to 4, such as 5 or -1, give "Unknown" rather than failing.
    switch (severity)
    {
        case Fatal:   return "Fatal";
        case Error:   return "Error";
        case Warning: return "Warning";
        case Notice:  return "Notice";
        case Debug:   return "Debug";
        default:      return "Unknown";
    }
}

std::string Logger::sourceText (int source)
{
    switch (source)
    {
        case User:    return "User";
        case System:  return "System";
        case App:     return "App";
        case Network: return "Network";
        default:      return "Unknown";
    }
}

std::int64_t Logger::currentTimestamp()
{
    timeval now {};
    gettimeofday (&now, nullptr);
    // Whole seconds times 1000 plus microseconds divided by 1000: tv_sec 2 and tv_usec 345678 give
    // 2345 ms.
    return (std::int64_t) now.tv_sec * 1000 + (std::int64_t) now.tv_usec / 1000;
}

void Logger::log (int severity, int source,
                  const std::string& context, const std::string& section,
                  const std::string& message, const std::string& content)
{
    ErrorMessage entry;
    entry.timestamp = currentTimestamp();
    entry.context = context;
    entry.section = section;
    entry.message = message;
    entry.content = content;
    entry.severity = severityText (severity);
    entry.source = sourceText (source);
    dispatch (std::move (entry));
}

void Logger::logError (const char* context, const async::ErrorResult& result)
{
    // A zero code is success, so neither it nor a cancellation is logged.
    if (result.code.value() == 0 || async::isCancelled (result.code))
        return;

    ErrorMessage entry;
    entry.timestamp = currentTimestamp();
    entry.context = context != nullptr ? context : "";
    // The category's name becomes the section and the code's own text the message, while the
    // result's message becomes the detail.
    entry.section = result.code.category().name();
    entry.message = result.code.message();
    entry.content = result.message;
    entry.severity = severityTextOf (async::getErrorSeverity (result.code));
    entry.source = sourceTextOf (async::getErrorSource (result.code));
    dispatch (std::move (entry));
}

void Logger::dispatch (ErrorMessage entry)
{
    // callAsync drops the entry itself when there is no message manager or it is quitting.
    juce::MessageManager::callAsync ([this, token = lifetime.token(), entry = std::move (entry)]
    {
        // The entry is captured by value, so it outlives the caller; this is touched only inside
        // ifAlive, after the guard shows the logger still exists.
        token.ifAlive ([&]
        {
            // Newest listener first; the list skips listeners removed during the walk.
            listeners.call ([&] (Listener& l) { l.onErrorMessage (entry); });
        });
    });
}
