/*
 * Second step of a set download. run starts the transfer, passing progress reports through a
 * ProgressThrottle, and reads the expected length. It refuses with NotEnoughSpace when the kits
 * folder's volume has fewer free bytes than requiredSpace asks for. Otherwise it hands the
 * transfer and the metadata on to DownloadTaskWaiting.
 */
#include "online/DownloadKitDownloadTask.h"

#include "content/SampleKitManager.h"
#include "foundation/Http.h"
#include "foundation/Preferences.h"
#include "foundation/SharedConstants.h"
#include "online/DownloadFileWriter.h"
#include "online/DownloadKitDownloadTaskWaiting.h"
#include "online/HttpTaskErrors.h"

#include <limits>

namespace DownloadKit
{
namespace
{
int progressSteps()
{
    // The default applies when there are no preferences or no user settings.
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

// Example: total 1000 with 10 steps gives step 100. The first report always passes, because its
// threshold is 0, and the nth forwarded report needs current ≥ 100 × (n − 1). passed rises by one
// per forwarded report, so a late jump passes several reports in a row until it catches up.
void DownloadTask::ProgressThrottle::operator() (unsigned long current, unsigned long total)
{
    // (total / steps) x passed, checked so that it cannot wrap for any length.
    const auto step = (std::uint64_t) total / steps;
    // A threshold that would not fit in 64 bits drops the report instead of wrapping.
    if (passed > 0 && step > std::numeric_limits<std::uint64_t>::max() / passed)
        return;
    if ((std::uint64_t) current < step * passed)
        return;

    ++passed;
    if (target)
        target ((long long) current, (long long) total);
}

DownloadTask::DownloadTask (async::Context* taskContext, std::shared_ptr<Options> opts, const juce::String& text, Completion callback)
    : async::Task<DownloadTask, void> (taskContext, "DownloadKit", "Download-" + opts->kitId.toStdString(), std::move (callback)),
      options (std::move (opts)),
      metadata (text)
{
}

void DownloadTask::run()
{
    auto result = http::downloadKit (options->kitId, ProgressThrottle (options->onProgress, progressSteps()));
    if (result.error)
    {
        const auto failure = HttpTaskErrors::forDownload (result.error, result.statusCode);
        postError (failure.code, failure.message);
        return;
    }

    // When the transfer is not a stream task, length stays 0 and only the metadata counts toward
    // the space needed.
    std::uint64_t length = 0;
    if (auto* transfer = dynamic_cast<http::StreamDownloadTaskBase<juce::File>*> (result.download.get()))
        length = transfer->getContentLength();

    const auto freeBytes = DownloadFileWriter::getFreeBytes (options->manager->getKitsDirectory());
    const auto needed = DownloadFileWriter::requiredSpace (length, (std::uint64_t) metadata.getNumBytesAsUTF8());
    // Zero free bytes means the size could not be found, so the check is skipped rather than
    // failing. Example: a 100 MB archive with 1 KB of metadata needs about 500 MB.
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
