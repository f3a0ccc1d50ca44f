#include "online/DownloadKitDownloadTask.h"

#include "content/SampleKitManager.h"
#include "foundation/Http.h"
#include "foundation/Preferences.h"
#include "foundation/SharedConstants.h"
#include "online/DownloadFileWriter.h"
#include "online/DownloadKitDownloadTaskWaiting.h"

namespace DownloadKit
{
namespace
{
int progressSteps()
{
    auto steps = SettingsKeys::numProgressEventsPerKitDefault;
    if (auto* preferences = Preferences::getInstance())
        if (auto* settings = preferences->getUserSettings())
            steps = settings->getIntValue (SettingsKeys::numProgressEventsPerKit, steps);
    // The throttle divides by it: a zero or negative setting counts as one event per set.
    return std::max (steps, 1);
}
} // namespace

DownloadTask::ProgressThrottle::ProgressThrottle (std::function<void (long long, long long)> t, int s)
    : target (std::move (t)), steps ((std::uint64_t) std::max (s, 1))
{
}

void DownloadTask::ProgressThrottle::operator() (unsigned long current, unsigned long total)
{
    // Widened so that (total / steps) x passed cannot wrap for any length.
    const auto threshold = (unsigned __int128) ((std::uint64_t) total / steps) * passed;
    if ((unsigned __int128) current < threshold)
        return;

    ++passed;
    if (target)
        target ((long long) current, (long long) total);
}

DownloadTask::DownloadTask (async::Context* context, std::shared_ptr<Options> opts, const juce::String& text, Completion callback)
    : async::Task<DownloadTask, void> (context, "DownloadKit", "Download-" + opts->kitId.toStdString(), std::move (callback)),
      options (std::move (opts)),
      metadata (text)
{
}

void DownloadTask::run()
{
    auto result = http::downloadKit (options->kitId, ProgressThrottle (options->onProgress, progressSteps()));
    if (result.error)
    {
        if (result.error == http::make_error_code (http::ErrorCode::ConnectionFailed))
            postError (make_error_code (TaskErrorCode::DownloadConnectionFailed), "Connection failed");
        else if (result.error == http::make_error_code (http::ErrorCode::NoContentLength))
            postError (make_error_code (TaskErrorCode::DownloadNoContentLength), "No content length");
        else
            postError (make_error_code (TaskErrorCode::DownloadRequestFailed), http::statusCodeToString (result.statusCode));
        return;
    }

    std::uint64_t length = 0;
    if (auto* transfer = dynamic_cast<http::StreamDownloadTaskBase<juce::File>*> (result.download.get()))
        length = transfer->getContentLength();

    const auto freeBytes = DownloadFileWriter::getFreeBytes (options->manager->getKitsDirectory());
    const auto needed = DownloadFileWriter::requiredSpace (length, (std::uint64_t) metadata.getNumBytesAsUTF8());
    if (freeBytes != 0 && freeBytes < needed)
    {
        // Dropping the result stops the transfer and deletes its temporary file.
        if (result.download != nullptr)
            result.download->cancel();
        postError (make_error_code (TaskErrorCode::NotEnoughSpace));
        return;
    }

    handOverTo<DownloadTaskWaiting> (options, std::move (result), metadata);
}
} // namespace DownloadKit
