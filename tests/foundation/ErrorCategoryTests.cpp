/*
 * Checks how the task error categories classify codes: each code's category name, message, source
 * and severity, the names of the source and severity condition categories, how codes compare with
 * those conditions, and when `isCancelled` is true. The first test runs one table of expected rows
 * through a single loop. That table holds every named code of the "Task" and "Tasks" categories,
 * raw values without a name, and codes from the system, generic and a local foreign category. The
 * other tests check the condition categories directly.
 */
#include "foundation/ErrorCategory.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <system_error>

using async::ErrorSeverity;
using async::ErrorSource;

namespace
{
// One expected row: the code under test and the category name, message, source and severity the
// classification functions must give for it.
struct Classification
{
    std::error_code code;
    const char* categoryName;
    // Null skips the message check; the system and generic rows use it because their text comes
    // from the platform's C library.
    const char* message;
    ErrorSource source;
    ErrorSeverity severity;
};

// A category the task code knows nothing about, so its codes must come out with Unknown source and
// severity even though it has a name and message of its own.
class ForeignCategory : public std::error_category
{
public:
    const char* name() const noexcept override { return "http"; }
    std::string message (int) const override { return "foreign"; }
};

// A single instance at namespace scope, because standard error categories compare by address and
// an error_code stores a pointer to its category.
const ForeignCategory foreignCategory;

// Builds codes from raw integers so the table can reach values that have no enum name, such as 0
// and 7; `tasksCode` does the same for the "Tasks" category.
std::error_code taskCode (int value) { return { value, async::taskErrorCodeCategory() }; }
std::error_code tasksCode (int value) { return { value, taskErrorCategory() }; }
} // namespace

// One table: every code the system raises, plus codes without a row and codes of other categories.
TEST (ErrorCategory, EveryCodeHasItsMessageSourceAndSeverity)
{
    // Raw values 0, 16, 18, 31 and -1 in "Tasks" are all expected to give "Unrecognized error"
    // with Unknown source and severity, as are 0 and 7 in "Task". A system EACCES is still
    // expected to count as a System source.
    const Classification table[] = {
        { async::ErrorCode::Cancelled, "Task", "Cancelled", ErrorSource::User, ErrorSeverity::Warning },
        { async::ErrorCode::ExceptionThrown, "Task", "An exception was thrown", ErrorSource::System, ErrorSeverity::Fatal },
        { async::ErrorCode::UnknownError, "Task", "Unknown error", ErrorSource::Unknown, ErrorSeverity::Unknown },
        { taskCode (0), "Task", "Unrecognized error", ErrorSource::Unknown, ErrorSeverity::Unknown },
        { taskCode (7), "Task", "Unrecognized error", ErrorSource::Unknown, ErrorSeverity::Unknown },

        { TaskErrorCode::ConnectionFailed, "Tasks", "Connection failed", ErrorSource::Network, ErrorSeverity::Error },
        { TaskErrorCode::ParseResponseFailed, "Tasks", "Parse response body as json failed", ErrorSource::Network, ErrorSeverity::Error },
        { TaskErrorCode::RequestFailed, "Tasks", "Request failed", ErrorSource::Network, ErrorSeverity::Error },
        { TaskErrorCode::DownloadConnectionFailed, "Tasks", "Download connection failed", ErrorSource::Network, ErrorSeverity::Error },
        { TaskErrorCode::DownloadNoContentLength, "Tasks", "Download has no content length", ErrorSource::Network, ErrorSeverity::Error },
        { TaskErrorCode::DownloadRequestFailed, "Tasks", "Download request failed", ErrorSource::Network, ErrorSeverity::Error },
        { TaskErrorCode::DownloadFailed, "Tasks", "Download failed", ErrorSource::Network, ErrorSeverity::Error },
        { TaskErrorCode::AudioDownloadConnectionFailed, "Tasks", "Audio download connection failed", ErrorSource::Network, ErrorSeverity::Error },
        { TaskErrorCode::AudioDownloadRequestFailed, "Tasks", "Audio download http request failed", ErrorSource::Network, ErrorSeverity::Error },
        { TaskErrorCode::AudioDemoDownloadFailed, "Tasks", "Audio demo download failed", ErrorSource::Network, ErrorSeverity::Error },
        { TaskErrorCode::NoWriteAccess, "Tasks", "No write access", ErrorSource::System, ErrorSeverity::Notice },
        { TaskErrorCode::DiskWriteFailed, "Tasks", "Disk write failed", ErrorSource::System, ErrorSeverity::Notice },
        { TaskErrorCode::NotEnoughSpace, "Tasks", "Not enough space on disk", ErrorSource::System, ErrorSeverity::Notice },
        { TaskErrorCode::CreateDirectoryFailed, "Tasks", "Create directory failed", ErrorSource::System, ErrorSeverity::Notice },
        { TaskErrorCode::CopyFileFailed, "Tasks", "Could not copy file", ErrorSource::System, ErrorSeverity::Notice },
        { TaskErrorCode::NoContentAvailable, "Tasks", "No content available", ErrorSource::Application, ErrorSeverity::Warning },
        { TaskErrorCode::JsonValidationFailed, "Tasks", "Json validation failed", ErrorSource::Application, ErrorSeverity::Warning },
        { TaskErrorCode::AudioReaderFailed, "Tasks", "Audio reader failed", ErrorSource::Application, ErrorSeverity::Warning },
        { TaskErrorCode::NoMetadataAvailable, "Tasks", "No metadata available", ErrorSource::Application, ErrorSeverity::Warning },
        { TaskErrorCode::MetadataHasNoDemoUrl, "Tasks", "Metadata has no demoUrl", ErrorSource::Application, ErrorSeverity::Warning },
        { TaskErrorCode::NoMoodIdAvailable, "Tasks", "No mood id available", ErrorSource::Application, ErrorSeverity::Warning },
        { TaskErrorCode::MetadataHasNoDataArray, "Tasks", "Metadata has no data array", ErrorSource::Application, ErrorSeverity::Warning },
        { TaskErrorCode::MetadataArrayEmpty, "Tasks", "Metadata array is empty", ErrorSource::Application, ErrorSeverity::Warning },
        { TaskErrorCode::NoIdFound, "Tasks", "No id was found", ErrorSource::Application, ErrorSeverity::Warning },
        { tasksCode (0), "Tasks", "Unrecognized error", ErrorSource::Unknown, ErrorSeverity::Unknown },
        { tasksCode (16), "Tasks", "Unrecognized error", ErrorSource::Unknown, ErrorSeverity::Unknown },
        { tasksCode (18), "Tasks", "Unrecognized error", ErrorSource::Unknown, ErrorSeverity::Unknown },
        { tasksCode (31), "Tasks", "Unrecognized error", ErrorSource::Unknown, ErrorSeverity::Unknown },
        { tasksCode (-1), "Tasks", "Unrecognized error", ErrorSource::Unknown, ErrorSeverity::Unknown },

        { std::error_code (EACCES, std::system_category()), "system", nullptr, ErrorSource::System, ErrorSeverity::Unknown },
        { std::make_error_code (std::errc::no_space_on_device), "generic", nullptr, ErrorSource::Unknown, ErrorSeverity::Unknown },
        { std::error_code (3, foreignCategory), "http", "foreign", ErrorSource::Unknown, ErrorSeverity::Unknown },
    };

    for (const auto& row : table)
    {
        // Labels any failure with the category name and value, e.g. "Tasks 16", since every row
        // shares one set of assertions.
        SCOPED_TRACE (std::string (row.code.category().name()) + " " + std::to_string (row.code.value()));
        EXPECT_STREQ (row.code.category().name(), row.categoryName);
        // Messages of the system and generic rows depend on the platform, so only the other rows
        // have their text compared.
        if (row.message != nullptr)
            EXPECT_EQ (row.code.message(), row.message);
        EXPECT_EQ (async::getErrorSource (row.code), row.source);
        EXPECT_EQ (async::getErrorSeverity (row.code), row.severity);
    }
}

TEST (ErrorCategory, ConditionCategoriesNameTheirValues)
{
    const auto& sources = async::taskErrorSourceCategory();
    const auto& severities = async::taskErrorSeverityCategory();
    EXPECT_STREQ (sources.name(), "Task.Source");
    EXPECT_STREQ (severities.name(), "Task.Severity");

    // Index 0 and the one past the last named value both give the fallback text, so the loop
    // checks both edges of the range 1 to 5.
    const char* sourceTexts[] = { "Unrecognized error source", "User", "System", "Application", "Network", "Unknown",
                                  "Unrecognized error source" };
    for (int v = 0; v <= 6; ++v)
        EXPECT_EQ (sources.message (v), sourceTexts[v]) << v;

    // Severities have six named values, 1 to 6, so the fallback is expected at 0 and at 7.
    const char* severityTexts[] = { "Unrecognized error severity", "Fatal", "Error", "Warning", "Notice", "Debug",
                                    "Unknown", "Unrecognized error severity" };
    for (int v = 0; v <= 7; ++v)
        EXPECT_EQ (severities.message (v), severityTexts[v]) << v;
}

// Cancelled is also "Unknown" to Task.Severity; the fixed order of the tests makes it a Warning.
TEST (ErrorCategory, EquivalenceFollowsTheConditionTables)
{
    const std::error_code cancelled = async::ErrorCode::Cancelled;
    EXPECT_TRUE (cancelled == ErrorSeverity::Warning);
    EXPECT_TRUE (cancelled == ErrorSeverity::Unknown);
    EXPECT_TRUE (cancelled == ErrorSource::User);
    EXPECT_FALSE (cancelled == ErrorSource::System);

    // NotEnoughSpace is not tied to the standard `no_space_on_device` condition; it is expected to
    // match only its own Notice and System conditions.
    const std::error_code diskFull = TaskErrorCode::NotEnoughSpace;
    EXPECT_TRUE (diskFull == ErrorSeverity::Notice);
    EXPECT_TRUE (diskFull == ErrorSource::System);
    EXPECT_FALSE (diskFull == ErrorSeverity::Unknown);
    EXPECT_FALSE (diskFull == std::errc::no_space_on_device);

    // Task codes keep the default equivalence otherwise.
    EXPECT_TRUE (cancelled == std::error_condition (1, async::taskErrorCodeCategory()));
    // Value 1 in the "Tasks" category is a different condition, because default equivalence
    // compares both the category and the value.
    EXPECT_FALSE (cancelled == std::error_condition (1, taskErrorCategory()));
}

TEST (ErrorCategory, IsCancelledOnlyForTheTaskCancelledCode)
{
    // Only Cancelled in the "Task" category counts; the same value in "Tasks" or in the system
    // category does not.
    EXPECT_TRUE (async::isCancelled (async::ErrorCode::Cancelled));
    EXPECT_FALSE (async::isCancelled (async::ErrorCode::ExceptionThrown));
    EXPECT_FALSE (async::isCancelled (TaskErrorCode::ConnectionFailed)); // also value 1
    EXPECT_FALSE (async::isCancelled (std::error_code (1, std::system_category())));
    // A default error_code holds value 0 in the system category and is not a cancellation.
    EXPECT_FALSE (async::isCancelled (std::error_code()));
}
