#pragma once

#include "foundation/HttpRequest.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <future>
#include <memory>

// The download side of the http layer: open and check a GET, then move the body on a
// thread of its own into memory or a temporary file, reporting progress as it goes.
namespace http
{
using ProgressCallback = std::function<void (unsigned long, unsigned long)>;

// Memory downloads are pre-sized from the announced length; anything above this is refused
// before allocating (far above any artwork or demo the service sends).
constexpr std::uint64_t maxMemoryDownloadBytes = 256ull * 1024 * 1024;

constexpr int downloadChunkBytes = 32768;

template <typename T>
class Download
{
public:
    virtual ~Download() = default;
    virtual T& getResult() = 0;
    // Asks the transfer to stop; does not wait.
    virtual void cancel() = 0;
};

template <typename T>
struct DownloadResult
{
    std::error_code error;
    int statusCode = 0;
    // Declared before the future, so the future's state is released first and the download last.
    std::unique_ptr<Download<T>> download;
    std::future<bool> finished;
    // -1 until a consumer takes the future's value and stores it here as 1 or 0.
    int finishedValue = -1;
};

// Reads "Content-Length": leading zeros skipped, then at least one digit, digits up to the
// first non-digit; no digit, 0 or more than 64 bits fail.
bool parseContentLength (const juce::String& text, std::uint64_t& value);

template <typename T>
class StreamDownloadTaskBase : public Download<T>,
                               public juce::Thread
{
public:
    StreamDownloadTaskBase (std::promise<bool>&& promiseToKeep,
                            std::unique_ptr<juce::WebInputStream> connectedStream,
                            std::uint64_t length,
                            ProgressCallback progressCallback)
        : juce::Thread ("StreamDownloadTaskBase"),
          progress (std::move (progressCallback)),
          contentLength (length),
          promise (std::move (promiseToKeep)),
          stream (std::move (connectedStream)),
          buffer (static_cast<size_t> (downloadChunkBytes))
    {
    }

    void cancel() override
    {
        signalThreadShouldExit();
        if (stream != nullptr)
            stream->cancel();
    }

    // Set when the transfer ended incomplete; read once the future is ready.
    bool hasFailed() const { return failed.load(); }
    std::uint64_t getBytesReceived() const { return bytesReceived.load(); }
    std::uint64_t getContentLength() const { return contentLength; }

protected:
    // Moves the body. `write` receives each chunk read into `target` and returns false when
    // it could not keep it; null means the bytes were read straight into their place.
    void download (char* target, const std::function<bool (const char*, int)>& write)
    {
        for (;;)
        {
            if (stream->isExhausted() || stream->isError() || threadShouldExit())
                break;

            const auto received = bytesReceived.load();
            if (progress)
                progress (static_cast<unsigned long> (received), static_cast<unsigned long> (contentLength));

            const auto wanted = static_cast<int> (std::min<std::uint64_t> (contentLength - received, downloadChunkBytes));
            char* destination = target != nullptr ? target + received : buffer.get();
            const auto count = stream->read (destination, wanted);

            if (count < 0 || threadShouldExit() || stream->isError())
                break;

            if (write && count > 0 && ! write (destination, count))
            {
                failed = true;
                break;
            }

            bytesReceived += static_cast<std::uint64_t> (count);
            if (bytesReceived.load() == contentLength)
                break;
        }
    }

    void finishTransfer (bool keptEverything)
    {
        if (threadShouldExit() || stream->isError() || bytesReceived.load() < contentLength || ! keptEverything)
            failed = true;
        fulfil (! failed.load());
    }

    void fulfil (bool value)
    {
        if (! fulfilled.exchange (true))
            promise.set_value (value);
    }

    // Ends the transfer from the owner's side: the thread is asked to exit, its blocked read is
    // cancelled, and this waits for it without a limit so the members outlive every use.
    void stopTransfer()
    {
        cancel();
        while (isThreadRunning())
            juce::Thread::sleep (2);
        if (! fulfilled.load())
            failed = true;
        fulfil (false);
    }

    // The download thread runs above normal priority (the service's "7 of 10").
    void startTransfer() { startThread (juce::Thread::Priority::high); }

    ProgressCallback progress;
    const std::uint64_t contentLength;
    std::atomic<std::uint64_t> bytesReceived { 0 };
    std::atomic<bool> failed { false };
    std::promise<bool> promise;
    std::atomic<bool> fulfilled { false };
    std::unique_ptr<juce::WebInputStream> stream;
    juce::HeapBlock<char> buffer;
};

class MemoryDownloadTask final : public StreamDownloadTaskBase<juce::MemoryBlock>
{
public:
    MemoryDownloadTask (std::promise<bool>&& promise,
                        std::unique_ptr<juce::WebInputStream> stream,
                        std::uint64_t contentLength,
                        ProgressCallback progress);
    ~MemoryDownloadTask() override;

    juce::MemoryBlock& getResult() override { return block; }
    void run() override;

private:
    juce::MemoryBlock block;
};

class FileDownloadTask : public StreamDownloadTaskBase<juce::File>
{
public:
    FileDownloadTask (std::promise<bool>&& promise,
                      std::unique_ptr<juce::WebInputStream> stream,
                      std::uint64_t contentLength,
                      std::unique_ptr<juce::FileOutputStream> fileStream,
                      const juce::File& file,
                      ProgressCallback progress);
    ~FileDownloadTask() override;

    juce::File& getResult() override { return file; }
    void run() override;

protected:
    // For subclasses: the thread is started by the most-derived constructor, once it is complete.
    FileDownloadTask (std::promise<bool>&& promise,
                      std::unique_ptr<juce::WebInputStream> stream,
                      std::uint64_t contentLength,
                      std::unique_ptr<juce::FileOutputStream> fileStream,
                      const juce::File& file,
                      ProgressCallback progress,
                      bool startNow);

    std::unique_ptr<juce::FileOutputStream> fileStream;
    juce::File file;
    bool stopOnDestroy = true;
};

// A file download whose file lives exactly as long as the download object.
class TempFileDownloadTask final : public FileDownloadTask
{
public:
    TempFileDownloadTask (std::promise<bool>&& promise,
                          std::unique_ptr<juce::WebInputStream> stream,
                          std::uint64_t contentLength,
                          std::unique_ptr<juce::FileOutputStream> fileStream,
                          const juce::File& file,
                          ProgressCallback progress);
    ~TempFileDownloadTask() override;
};

// Opens the request (with the sub-path as a child path when not empty) and checks status and
// length before any byte is read. On success `stream` holds the connected stream and
// `contentLength` the announced length; on failure the promise is fulfilled with false.
// The returned record carries the future and no download.
template <typename T>
DownloadResult<T> openDownloadStream (const Request& request,
                                      const juce::String& subPath,
                                      std::promise<bool>& promise,
                                      std::unique_ptr<juce::WebInputStream>& stream,
                                      std::uint64_t& contentLength);

DownloadResult<juce::MemoryBlock> downloadToMemory (const Request& request, const juce::String& subPath, ProgressCallback progress);
DownloadResult<juce::MemoryBlock> downloadToMemory (const Request& request, ProgressCallback progress);
DownloadResult<juce::File> downloadToTempFile (const Request& request, ProgressCallback progress);

// Takes the future's value once (waiting up to timeoutMs, -1 for no limit) and stores it in
// finishedValue; returns whether the transfer completed, false while it is still running.
template <typename T>
bool takeFinishedValue (DownloadResult<T>& result, int timeoutMs)
{
    if (result.finishedValue == -1 && result.finished.valid())
    {
        if (timeoutMs >= 0
            && result.finished.wait_for (std::chrono::milliseconds (timeoutMs)) != std::future_status::ready)
            return false;
        result.finishedValue = result.finished.get() ? 1 : 0;
    }
    return result.finishedValue == 1;
}
} // namespace http
