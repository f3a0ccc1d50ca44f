/*
 * Opens a GET and accepts it only with a status from 1 to 399 and a Content-Length that equals the
 * stream's total length. It then hands the connected stream and a promise to a task whose thread
 * moves the body into a pre-sized memory block or a temporary file. The caller's DownloadResult
 * carries the promise's future from the start. Every failure before a task exists fulfils the
 * promise with false on the spot. Afterwards the task fulfils it once through fulfil, either when
 * run ends or when its destructor stops the transfer.
 */
#include "foundation/HttpDownload.h"

#include <limits>

namespace http
{
namespace
{
    // Value 0 converts to false, so callers test result.error for failure.
    std::error_code success() { return std::error_code (0, std::system_category()); }

    template <typename T>
    DownloadResult<T> failedOpening (ErrorCode code, int status, std::promise<bool>& promise)
    {
        DownloadResult<T> result;
        result.error = make_error_code (code);
        result.statusCode = status;
        // Fulfilling here keeps the returned future from ever waiting on a transfer that will not
        // start.
        promise.set_value (false);
        return result;
    }

    // Unique name in the temporary folder: "temp_" + UUID hex + a random hex number + ".temp".
    juce::File makeTempFile()
    {
        // A generator of its own: the system Random is shared by the process and not thread-safe,
        // and every other caller of it would have to take the same lock.
        const auto randomNumber = juce::Random().nextInt();
        const auto name = "temp_" + juce::Uuid().toString() + juce::String::toHexString (randomNumber);
        return juce::File::getSpecialLocation (juce::File::tempDirectory)
            .getNonexistentChildFile (name, ".temp", true);
    }
} // namespace

bool parseContentLength (const juce::String& text, std::uint64_t& value)
{
    auto p = text.getCharPointer();
    while (*p == '0')
        ++p;

    // After the zeros the next character must be a digit: "0" and "" fail here, while "007"
    // continues with 7.
    if (! juce::CharacterFunctions::isDigit (*p))
        return false;

    std::uint64_t result = 0;
    constexpr auto max = std::numeric_limits<std::uint64_t>::max();
    while (juce::CharacterFunctions::isDigit (*p))
    {
        const auto digit = static_cast<std::uint64_t> (*p - '0');
        // Rejects a digit that would take result * 10 + digit past 2^64 - 1, so
        // "18446744073709551616" fails on its last digit.
        if (result > (max - digit) / 10)
            return false;
        result = result * 10 + digit;
        ++p;
    }

    if (result == 0)
        return false;

    value = result;
    return true;
}

template <typename T>
DownloadResult<T> openDownloadStream (const Request& request,
                                      const juce::String& subPath,
                                      std::promise<bool>& promise,
                                      std::unique_ptr<juce::WebInputStream>& stream,
                                      std::uint64_t& contentLength)
{
    // Throws std::future_error when the future was taken before: a programming error.
    auto future = promise.get_future();

    // An empty sub-path uses the request URL unchanged, which keeps downloadWithAuth's unparsed
    // URL intact.
    auto url = subPath.isEmpty() ? request.url : withSubPath (request.url, subPath);
    auto opened = std::make_unique<juce::WebInputStream> (url, false);
    opened->withExtraHeaders (formatHeaders (request.headers)).withConnectionTimeout (connectionTimeoutMs);

    DownloadResult<T> result;
    if (! opened->connect (nullptr) || opened->isError())
        result = failedOpening<T> (ErrorCode::ConnectionFailed, 0, promise);
    else if (const auto status = opened->getStatusCode(); status <= 0 || status > 399)
        result = failedOpening<T> (ErrorCode::StatusFailed, status, promise);
    else
    {
        const auto header = opened->getResponseHeaders().getValue ("Content-Length", "0");
        std::uint64_t length = 0;
        const auto total = opened->getTotalLength();

        // The header must be present, non-zero and equal to the stream's total length: a missing
        // header reads as "0" and fails, as does 1000 against a total of -1 or 999.
        if (header == "0" || ! parseContentLength (header, length) || total < 0
            || static_cast<std::uint64_t> (total) != length)
        {
            result = failedOpening<T> (ErrorCode::NoContentLength, status, promise);
        }
        else
        {
            result.error = success();
            result.statusCode = status;
            // The out-parameters are set only on success; on failure stream stays empty and the
            // caller returns the error.
            contentLength = length;
            stream = std::move (opened);
        }
    }

    result.finished = std::move (future);
    result.finishedValue = -1;
    return result;
}

// Instantiated here for the two result types the download functions use, since the template is
// defined only in this file.
template DownloadResult<juce::MemoryBlock> openDownloadStream<juce::MemoryBlock> (const Request&, const juce::String&, std::promise<bool>&,
                                                                                  std::unique_ptr<juce::WebInputStream>&, std::uint64_t&);
template DownloadResult<juce::File> openDownloadStream<juce::File> (const Request&, const juce::String&, std::promise<bool>&,
                                                                    std::unique_ptr<juce::WebInputStream>&, std::uint64_t&);

//==============================================================================
MemoryDownloadTask::MemoryDownloadTask (std::promise<bool>&& promiseToKeep,
                                        std::unique_ptr<juce::WebInputStream> connectedStream,
                                        std::uint64_t length,
                                        ProgressCallback progressCallback)
    : StreamDownloadTaskBase (std::move (promiseToKeep), std::move (connectedStream), length, std::move (progressCallback))
{
    // Sized before the thread starts, as run reads each chunk straight into this block at its
    // offset.
    block.setSize (static_cast<size_t> (length), false);
    startTransfer();
}

MemoryDownloadTask::~MemoryDownloadTask()
{
    // Waits for the thread before block is destroyed, so run never writes into freed memory.
    stopTransfer();
}

void MemoryDownloadTask::run()
{
    download (static_cast<char*> (block.getData()), {});
    // Nothing can refuse a chunk here, so success depends only on the byte count, the stream's
    // state and cancellation.
    finishTransfer (true);
}

//==============================================================================
FileDownloadTask::FileDownloadTask (std::promise<bool>&& promiseToKeep,
                                    std::unique_ptr<juce::WebInputStream> connectedStream,
                                    std::uint64_t length,
                                    std::unique_ptr<juce::FileOutputStream> output,
                                    const juce::File& target,
                                    ProgressCallback progressCallback)
    : FileDownloadTask (std::move (promiseToKeep), std::move (connectedStream), length, std::move (output),
                        target, std::move (progressCallback), true)
{
}

FileDownloadTask::FileDownloadTask (std::promise<bool>&& promiseToKeep,
                                    std::unique_ptr<juce::WebInputStream> connectedStream,
                                    std::uint64_t length,
                                    std::unique_ptr<juce::FileOutputStream> output,
                                    const juce::File& target,
                                    ProgressCallback progressCallback,
                                    bool startNow)
    : StreamDownloadTaskBase (std::move (promiseToKeep), std::move (connectedStream), length, std::move (progressCallback)),
      fileStream (std::move (output)),
      file (target)
{
    if (startNow)
        startTransfer();
}

FileDownloadTask::~FileDownloadTask()
{
    // A subclass that has already stopped the transfer clears stopOnDestroy, so it is not stopped
    // a second time.
    if (stopOnDestroy)
        stopTransfer();
}

void FileDownloadTask::run()
{
    download (nullptr, [this] (const char* data, int count)
    {
        // A false return marks the transfer failed and ends the loop.
        return fileStream->write (data, static_cast<size_t> (count));
    });

    // A failed final flush (a full disk) must not pass as a finished download.
    fileStream->flush();
    const bool kept = fileStream->getStatus().wasOk();
    // The file is closed before the promise is fulfilled, so a consumer woken by the future finds
    // it complete on disk.
    fileStream.reset();
    finishTransfer (kept);
}

TempFileDownloadTask::TempFileDownloadTask (std::promise<bool>&& promiseToKeep,
                                            std::unique_ptr<juce::WebInputStream> connectedStream,
                                            std::uint64_t length,
                                            std::unique_ptr<juce::FileOutputStream> output,
                                            const juce::File& target,
                                            ProgressCallback progressCallback)
    : FileDownloadTask (std::move (promiseToKeep), std::move (connectedStream), length, std::move (output),
                        target, std::move (progressCallback), false)
{
    startTransfer();
}

TempFileDownloadTask::~TempFileDownloadTask()
{
    // The thread is stopped here, before the file is deleted, and the base destructor is told not
    // to repeat it.
    stopOnDestroy = false;
    stopTransfer();

    fileStream.reset();
    // Up to five tries 10 ms apart, about 50 ms in all; stops as soon as the file is gone or
    // deleted.
    for (int attempt = 0; attempt < 5; ++attempt)
    {
        if (! file.exists() || file.deleteFile())
            break;
        juce::Thread::sleep (10);
    }
}

//==============================================================================
DownloadResult<juce::MemoryBlock> downloadToMemory (const Request& request, const juce::String& subPath, ProgressCallback progress)
{
    std::promise<bool> promise;
    std::unique_ptr<juce::WebInputStream> stream;
    std::uint64_t length = 0;
    auto result = openDownloadStream<juce::MemoryBlock> (request, subPath, promise, stream, length);
    if (result.error)
        return result;

    // Checked before the task's constructor allocates that many bytes; refused lengths reuse the
    // NoContentLength code.
    if (length > maxMemoryDownloadBytes)
    {
        stream.reset();
        promise.set_value (false);
        result.error = make_error_code (ErrorCode::NoContentLength);
        return result;
    }

    // The promise moves into the task, which from now on is the only one to fulfil it.
    result.download = std::make_unique<MemoryDownloadTask> (std::move (promise), std::move (stream), length, std::move (progress));
    return result;
}

DownloadResult<juce::MemoryBlock> downloadToMemory (const Request& request, ProgressCallback progress)
{
    return downloadToMemory (request, {}, std::move (progress));
}

DownloadResult<juce::File> downloadToTempFile (const Request& request, ProgressCallback progress)
{
    std::promise<bool> promise;
    std::unique_ptr<juce::WebInputStream> stream;
    std::uint64_t length = 0;
    auto result = openDownloadStream<juce::File> (request, {}, promise, stream, length);
    if (result.error)
        return result;

    const auto file = makeTempFile();
    auto output = std::make_unique<juce::FileOutputStream> (file, downloadChunkBytes);
    // No task exists yet, so the stream, promise and file path are all dealt with here.
    if (output->failedToOpen())
    {
        output.reset();
        stream.reset();
        promise.set_value (false);
        file.deleteFile();
        result.error = make_error_code (ErrorCode::NoContentLength);
        return result;
    }

    // From here the task owns the file and deletes it when destroyed.
    result.download = std::make_unique<TempFileDownloadTask> (std::move (promise), std::move (stream), length,
                                                              std::move (output), file, std::move (progress));
    return result;
}
} // namespace http
