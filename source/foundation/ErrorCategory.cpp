/*
 * Defines standard error categories for the framework's own codes and for the source and severity
 * conditions, plus a table-driven category for the application's "Tasks" codes. Comparing a code
 * with a condition, as in code == ErrorSource::Network, asks the equivalent overrides of both
 * categories. getErrorSource and getErrorSeverity test the conditions in a fixed order and fall
 * back to Unknown. Each category is a single function-local instance, because std::error_category
 * compares by address.
 */
#include "foundation/ErrorCategory.h"

namespace async
{
namespace
{
    bool isTaskCode (const std::error_code& code, ErrorCode value) noexcept
    {
        // Both the category instance and the value must match, so a "Tasks" code with value 1 is
        // not Cancelled.
        return code.category() == taskErrorCodeCategory() && code.value() == static_cast<int> (value);
    }
} // namespace

const char* TaskErrorCodeCategory::name() const noexcept { return "Task"; }

std::string TaskErrorCodeCategory::message (int value) const
{
    // Values outside the enum fall through the switch to the text after it.
    switch (static_cast<ErrorCode> (value))
    {
        case ErrorCode::Cancelled: return "Cancelled";
        case ErrorCode::ExceptionThrown: return "An exception was thrown";
        case ErrorCode::UnknownError: return "Unknown error";
    }
    return "Unrecognized error";
}

const char* TaskErrorSourceCategory::name() const noexcept { return "Task.Source"; }

std::string TaskErrorSourceCategory::message (int value) const
{
    switch (static_cast<ErrorSource> (value))
    {
        case ErrorSource::User: return "User";
        case ErrorSource::System: return "System";
        case ErrorSource::Application: return "Application";
        case ErrorSource::Network: return "Network";
        case ErrorSource::Unknown: return "Unknown";
    }
    return "Unrecognized error source";
}

bool TaskErrorSourceCategory::equivalent (const std::error_code& code, int condition) const noexcept
{
    // Among the framework codes, Cancelled maps to User, ExceptionThrown to System and
    // UnknownError to Unknown. Any system_category code also counts as System. Application and
    // Network match only through the table category's own equivalent.
    switch (static_cast<ErrorSource> (condition))
    {
        case ErrorSource::User: return isTaskCode (code, ErrorCode::Cancelled);
        case ErrorSource::System:
            return isTaskCode (code, ErrorCode::ExceptionThrown) || code.category() == std::system_category();
        case ErrorSource::Unknown: return isTaskCode (code, ErrorCode::UnknownError);
        case ErrorSource::Application:
        case ErrorSource::Network: return false;
    }
    return false;
}

const char* TaskErrorSeverityCategory::name() const noexcept { return "Task.Severity"; }

std::string TaskErrorSeverityCategory::message (int value) const
{
    switch (static_cast<ErrorSeverity> (value))
    {
        case ErrorSeverity::Fatal: return "Fatal";
        case ErrorSeverity::Error: return "Error";
        case ErrorSeverity::Warning: return "Warning";
        case ErrorSeverity::Notice: return "Notice";
        case ErrorSeverity::Debug: return "Debug";
        case ErrorSeverity::Unknown: return "Unknown";
    }
    return "Unrecognized error severity";
}

bool TaskErrorSeverityCategory::equivalent (const std::error_code& code, int condition) const noexcept
{
    // Unknown matches every Task, system or generic code, but getErrorSeverity never tests it, so
    // this matters only to direct comparisons.
    switch (static_cast<ErrorSeverity> (condition))
    {
        case ErrorSeverity::Fatal: return isTaskCode (code, ErrorCode::ExceptionThrown);
        case ErrorSeverity::Warning: return isTaskCode (code, ErrorCode::Cancelled);
        case ErrorSeverity::Unknown:
            return code.category() == taskErrorCodeCategory() || code.category() == std::system_category()
                   || code.category() == std::generic_category();
        case ErrorSeverity::Error:
        case ErrorSeverity::Notice:
        case ErrorSeverity::Debug: return false;
    }
    return false;
}

// Function-local statics: safe to use from other static initialisers.
const std::error_category& taskErrorCodeCategory() noexcept
{
    // Built on the first call; the reference stays valid for the rest of the program.
    static const TaskErrorCodeCategory category;
    return category;
}

const std::error_category& taskErrorSourceCategory() noexcept
{
    static const TaskErrorSourceCategory category;
    return category;
}

const std::error_category& taskErrorSeverityCategory() noexcept
{
    static const TaskErrorSeverityCategory category;
    return category;
}

// Found by argument-dependent lookup, so an ErrorCode converts implicitly to std::error_code.
std::error_code make_error_code (ErrorCode code) noexcept { return { static_cast<int> (code), taskErrorCodeCategory() }; }

// Lets a std::error_code be compared with an ErrorSource, which dispatches to the equivalent
// overrides.
std::error_condition make_error_condition (ErrorSource source) noexcept
{
    return { static_cast<int> (source), taskErrorSourceCategory() };
}

std::error_condition make_error_condition (ErrorSeverity severity) noexcept
{
    return { static_cast<int> (severity), taskErrorSeverityCategory() };
}

ErrorSource getErrorSource (const std::error_code& code) noexcept
{
    // Unknown is never tested here; it is only the fallback. Example: NoWriteAccess (11) has
    // source System in the table, so the second test matches.
    for (auto source : { ErrorSource::User, ErrorSource::System, ErrorSource::Application, ErrorSource::Network })
        if (code == source)
            return source;
    return ErrorSource::Unknown;
}

ErrorSeverity getErrorSeverity (const std::error_code& code) noexcept
{
    // Example: Cancelled fails Fatal and Error, then matches Warning. A system_category code
    // matches none of them and yields Unknown.
    for (auto severity : { ErrorSeverity::Fatal, ErrorSeverity::Error, ErrorSeverity::Warning, ErrorSeverity::Notice,
                           ErrorSeverity::Debug })
        if (code == severity)
            return severity;
    return ErrorSeverity::Unknown;
}

bool isCancelled (const std::error_code& code) noexcept { return isTaskCode (code, ErrorCode::Cancelled); }
} // namespace async

// Codes 16 to 18 have no row, so they read "Unrecognized error" and classify as Unknown. The row
// numbers must match the TaskErrorCode values.
const async::ErrorCategory<TaskErrorCode>& taskErrorCategory()
{
    using async::ErrorSeverity;
    using async::ErrorSource;
    using Row = async::ErrorCategory<TaskErrorCode>::Row;

    // Each message or comparison scans the 24 rows in order.
    static const async::ErrorCategory<TaskErrorCode> category (
        "Tasks",
        std::vector<Row> {
            { 1, ErrorSeverity::Error, ErrorSource::Network, "Connection failed" },
            { 2, ErrorSeverity::Error, ErrorSource::Network, "Parse response body as json failed" },
            { 3, ErrorSeverity::Error, ErrorSource::Network, "Request failed" },
            { 4, ErrorSeverity::Error, ErrorSource::Network, "Download connection failed" },
            { 5, ErrorSeverity::Error, ErrorSource::Network, "Download has no content length" },
            { 6, ErrorSeverity::Error, ErrorSource::Network, "Download request failed" },
            { 7, ErrorSeverity::Error, ErrorSource::Network, "Download failed" },
            { 8, ErrorSeverity::Error, ErrorSource::Network, "Audio download connection failed" },
            { 9, ErrorSeverity::Error, ErrorSource::Network, "Audio download http request failed" },
            { 10, ErrorSeverity::Error, ErrorSource::Network, "Audio demo download failed" },
            { 11, ErrorSeverity::Notice, ErrorSource::System, "No write access" },
            { 12, ErrorSeverity::Notice, ErrorSource::System, "Disk write failed" },
            { 13, ErrorSeverity::Notice, ErrorSource::System, "Not enough space on disk" },
            { 14, ErrorSeverity::Notice, ErrorSource::System, "Create directory failed" },
            { 15, ErrorSeverity::Notice, ErrorSource::System, "Could not copy file" },
            { 19, ErrorSeverity::Warning, ErrorSource::Application, "No content available" },
            { 20, ErrorSeverity::Warning, ErrorSource::Application, "Json validation failed" },
            { 21, ErrorSeverity::Warning, ErrorSource::Application, "Audio reader failed" },
            { 22, ErrorSeverity::Warning, ErrorSource::Application, "No metadata available" },
            { 23, ErrorSeverity::Warning, ErrorSource::Application, "Metadata has no demoUrl" },
            { 24, ErrorSeverity::Warning, ErrorSource::Application, "No mood id available" },
            { 25, ErrorSeverity::Warning, ErrorSource::Application, "Metadata has no data array" },
            { 26, ErrorSeverity::Warning, ErrorSource::Application, "Metadata array is empty" },
            { 27, ErrorSeverity::Warning, ErrorSource::Application, "No id was found" },
        });
    return category;
}

// Declared in the global namespace so that lookup finds it for the global TaskErrorCode enum.
std::error_code make_error_code (TaskErrorCode code) { return { static_cast<int> (code), taskErrorCategory() }; }
