#pragma once

#include "content/ContentId.h"
#include "foundation/HttpDownload.h"
#include "foundation/Task.h"
#include "online/DownloadFileWriter.h"
#include "online/HttpTaskErrors.h"

#include <juce_core/juce_core.h>
#include <atomic>
#include <optional>
#include <string>

// The steps a set download and a mood download share. Each helper takes the running task and
// posts its error or cancellation itself; a helper that answers false (or nothing) has posted,
// and the task's run() then simply returns.
namespace ContentDownloadSteps
{
// The metadata step: refuses an id that cannot name a file, fetches the metadata text and
// validates it. Answers the text when the chain may go on.
//   fetch:    http::Response<juce::String> (const juce::String& id)
//   validate: bool (const std::string& text, std::string& error)
template <typename Step, typename Fetch, typename Validate>
std::optional<juce::String> fetchValidMetadata (Step& task, const juce::String& id, const char* invalidIdText,
                                                Fetch&& fetch, Validate&& validate)
{
    // The id names files in the download folder: refuse it before any request or file work.
    if (! content::ContentId::isSafe (id.toStdString()))
    {
        task.postError (make_error_code (TaskErrorCode::RequestFailed), invalidIdText);
        return std::nullopt;
    }

    const auto response = fetch (id);
    if (response.error)
    {
        const auto failure = HttpTaskErrors::forRequest (response.error, response.statusCode);
        task.postError (failure.code, failure.message);
        return std::nullopt;
    }

    if (task.cancelled.load())
    {
        task.postCancelled();
        return std::nullopt;
    }

    std::string error;
    if (! validate (response.body.toStdString(), error))
    {
        task.postError (make_error_code (TaskErrorCode::JsonValidationFailed), error);
        return std::nullopt;
    }

    if (task.cancelled.load())
    {
        task.postCancelled();
        return std::nullopt;
    }

    return response.body;
}

// The waiting step's readiness: the transfer has ended (or never started), or the task was
// cancelled and must still get to run and report.
bool isTransferEnded (const http::DownloadResult<juce::File>& result, const std::atomic<bool>& cancelled);

// The waiting step's first part: answers whether the transfer completed whole and the task may
// go on to install it.
template <typename Step>
bool takeFinishedTransfer (Step& task, http::DownloadResult<juce::File>& result)
{
    if (task.cancelled.load())
    {
        if (result.download != nullptr)
            result.download->cancel();
        task.postCancelled();
        return false;
    }

    auto* transfer = dynamic_cast<http::StreamDownloadTaskBase<juce::File>*> (result.download.get());
    if (! http::takeFinishedValue (result, 0) || transfer == nullptr || transfer->hasFailed())
    {
        task.postError (make_error_code (TaskErrorCode::DownloadFailed));
        return false;
    }

    if (task.cancelled.load())
    {
        task.postCancelled();
        return false;
    }
    return true;
}

// Where a finished download's two files go; `folder` is created first.
struct InstallPlace
{
    juce::File folder;
    juce::File archive;
    juce::File metadata;
};

// The waiting step's install: creates the folder and writes the downloaded archive and its
// metadata text as a pair. Answers whether both files are in place.
template <typename Step>
bool install (Step& task, const http::DownloadResult<juce::File>& result, const juce::String& metadata,
              const InstallPlace& place)
{
    place.folder.createDirectory();
    if (DownloadFileWriter::writePair (result.download->getResult(), place.archive, metadata, place.metadata))
        return true;

    task.postError (make_error_code (TaskErrorCode::DiskWriteFailed));
    return false;
}
} // namespace ContentDownloadSteps
