/*
 * Tells a waiting step whether a content transfer is over: its future is missing or already ready,
 * checked without blocking, or the task was cancelled.
 */
#include "online/ContentDownloadSteps.h"

namespace ContentDownloadSteps
{
bool isTransferEnded (const http::DownloadResult<juce::File>& result, const std::atomic<bool>& cancelled)
{
    if (! result.finished.valid())
        return true;
    if (result.finished.wait_for (std::chrono::milliseconds (0)) == std::future_status::ready)
        return true;
    return cancelled.load();
}
} // namespace ContentDownloadSteps
