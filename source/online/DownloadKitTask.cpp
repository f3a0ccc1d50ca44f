/*
 * First step of a set download. run has ContentDownloadSteps fetch the set's metadata text and
 * check it with validateKitMetadata. Only when a value comes back does it hand the text and the
 * options on to DownloadTask.
 */
#include "online/DownloadKitTask.h"

#include "content/SampleKitReader.h"
#include "foundation/Http.h"
#include "online/ContentDownloadSteps.h"
#include "online/DownloadKitDownloadTask.h"

namespace DownloadKit
{
Task::Task (async::Context* taskContext, std::shared_ptr<Options> opts, Completion callback)
    : async::Task<Task, void> (taskContext, "DownloadKit", "FetchMetadata-" + opts->kitId.toStdString(), std::move (callback)),
      options (std::move (opts))
{
}

void Task::run()
{
    const auto metadata = ContentDownloadSteps::fetchValidMetadata (*this, options->kitId, "Invalid set id",
                                                                    http::fetchKitMetadata, samplekit::validateKitMetadata);
    if (metadata.has_value())
        handOverTo<DownloadTask> (options, *metadata);
}
} // namespace DownloadKit
