#pragma once

#include <string>
#include <system_error>
#include <type_traits>
#include <vector>

namespace async
{
// The task framework's own codes: category "Task".
enum class ErrorCode
{
    Cancelled = 1,
    ExceptionThrown = 2,
    UnknownError = 3
};

// Where a failure comes from: condition category "Task.Source".
enum class ErrorSource
{
    User = 1,
    System = 2,
    Application = 3,
    Network = 4,
    Unknown = 5
};

// How grave a failure is: condition category "Task.Severity".
enum class ErrorSeverity
{
    Fatal = 1,
    Error = 2,
    Warning = 3,
    Notice = 4,
    Debug = 5,
    Unknown = 6
};

class TaskErrorCodeCategory : public std::error_category
{
public:
    const char* name() const noexcept override;
    std::string message (int value) const override;
};

class TaskErrorSourceCategory : public std::error_category
{
public:
    const char* name() const noexcept override;
    std::string message (int value) const override;
    bool equivalent (const std::error_code& code, int condition) const noexcept override;
};

class TaskErrorSeverityCategory : public std::error_category
{
public:
    const char* name() const noexcept override;
    std::string message (int value) const override;
    bool equivalent (const std::error_code& code, int condition) const noexcept override;
};

const std::error_category& taskErrorCodeCategory() noexcept;
const std::error_category& taskErrorSourceCategory() noexcept;
const std::error_category& taskErrorSeverityCategory() noexcept;

std::error_code make_error_code (ErrorCode code) noexcept;
std::error_condition make_error_condition (ErrorSource source) noexcept;
std::error_condition make_error_condition (ErrorSeverity severity) noexcept;

// Classification for the log: the first matching condition in a fixed order, else Unknown.
ErrorSource getErrorSource (const std::error_code& code) noexcept;
ErrorSeverity getErrorSeverity (const std::error_code& code) noexcept;

// True for async::ErrorCode::Cancelled (value 1 of "Task") only.
bool isCancelled (const std::error_code& code) noexcept;

// A code category driven by a table of rows: each known code has a text, a severity and a
// source; codes without a row read "Unrecognized error" and classify as Unknown.
template <typename Enum>
class ErrorCategory : public std::error_category
{
public:
    struct Row
    {
        int code;
        ErrorSeverity severity;
        ErrorSource source;
        const char* text;
    };

    ErrorCategory (std::string nameOfCategory, std::vector<Row> tableRows)
        : categoryName (std::move (nameOfCategory)), rows (std::move (tableRows))
    {
    }

    const char* name() const noexcept override { return categoryName.c_str(); }

    std::string message (int value) const override
    {
        if (const auto* row = find (value))
            return row->text;
        return "Unrecognized error";
    }

    bool equivalent (int value, const std::error_condition& condition) const noexcept override
    {
        const auto* row = find (value);

        if (condition.category() == taskErrorSeverityCategory())
            return condition.value() == static_cast<int> (row != nullptr ? row->severity : ErrorSeverity::Unknown);

        if (condition.category() == taskErrorSourceCategory())
            return condition.value() == static_cast<int> (row != nullptr ? row->source : ErrorSource::Unknown);

        return false;
    }

    const std::vector<Row>& getRows() const noexcept { return rows; }

private:
    const Row* find (int value) const noexcept
    {
        for (const auto& row : rows)
            if (row.code == value)
                return &row;
        return nullptr;
    }

    std::string categoryName;
    std::vector<Row> rows;
};
} // namespace async

// Task error codes: category "Tasks". The numbers are seen by the log and the web page.
enum class TaskErrorCode
{
    ConnectionFailed = 1,
    ParseResponseFailed = 2,
    RequestFailed = 3,
    DownloadConnectionFailed = 4,
    DownloadNoContentLength = 5,
    DownloadRequestFailed = 6,
    DownloadFailed = 7,
    AudioDownloadConnectionFailed = 8,
    AudioDownloadRequestFailed = 9,
    AudioDemoDownloadFailed = 10,
    NoWriteAccess = 11,
    DiskWriteFailed = 12,
    NotEnoughSpace = 13,
    CreateDirectoryFailed = 14,
    CopyFileFailed = 15,
    NoContentAvailable = 19,
    JsonValidationFailed = 20,
    AudioReaderFailed = 21,
    NoMetadataAvailable = 22,
    MetadataHasNoDemoUrl = 23,
    NoMoodIdAvailable = 24,
    MetadataHasNoDataArray = 25,
    MetadataArrayEmpty = 26,
    NoIdFound = 27
};

// The "Tasks" category, made on first use.
const async::ErrorCategory<TaskErrorCode>& taskErrorCategory();

std::error_code make_error_code (TaskErrorCode code);

namespace std
{
template <>
struct is_error_code_enum<async::ErrorCode> : true_type
{
};

template <>
struct is_error_code_enum<TaskErrorCode> : true_type
{
};

template <>
struct is_error_condition_enum<async::ErrorSource> : true_type
{
};

template <>
struct is_error_condition_enum<async::ErrorSeverity> : true_type
{
};
} // namespace std
