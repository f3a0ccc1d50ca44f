/*
 * Keeps a per-kit artwork cache in step with the service. State holds two version maps: the
 * version the service last named for each kit, and the version found in each cache file. State
 * also makes the info request and the download. Task::run runs on the async context, compares
 * those versions, and answers either with a null image (the cache is current) or with a freshly
 * downloaded, cached and decoded image. Manager shares State with its tasks and keeps one executor
 * per kit in runningTasks, so a second getImage for a kit whose request is running starts nothing.
 * downloadArtwork does the same download, blocking on the caller's thread.
 */
#include "content/KitArtworkManager.h"
#include "content/ImageDecoder.h"

#include "content/ContentId.h"
#include "foundation/Context.h"
#include "foundation/Executor.h"
#include "foundation/Http.h"
#include "foundation/ServiceEnvironment.h"
#include "foundation/SharedConstants.h"

#include <charconv>
#include <cstdint>
#include <limits>

namespace KitArtwork
{
namespace
{
    // A zero value in the system category tests false, so a caller's `if (error)` reads it as
    // success.
    std::error_code success() { return std::error_code (0, std::system_category()); }

    // An id that cannot name a file gets no cache file at all.
    juce::File cacheFileFor (const std::string& kitId)
    {
        if (! content::ContentId::isSafe (kitId))
            return {};
        return juce::File (getArtworksDirectory()).getChildFile (kitId).withFileExtension (juce::String (ContentFileNames::artworkExtension));
    }

    juce::Image decode (const juce::MemoryBlock& bytes)
    {
        // An empty download gives a null image without calling the decoder, so callers treat it
        // like undecodable bytes.
        if (bytes.isEmpty())
            return {};
        return content::ImageDecoder::decode (bytes.getData(), bytes.getSize());
    }

    // Waits for the transfer; a set `cancelled` flag cancels it. True when every byte arrived.
    bool waitForTransfer (http::DownloadResult<juce::MemoryBlock>& result, const std::atomic<bool>* cancelled)
    {
        bool cancelRequested = false;
        // Polling every 50 ms lets the cancel flag be seen while the transfer runs. cancel() is
        // issued once, and the loop still waits until the transfer has finished.
        while (result.finished.wait_for (std::chrono::milliseconds (50)) != std::future_status::ready)
        {
            if (! cancelRequested && cancelled != nullptr && cancelled->load())
            {
                result.download->cancel();
                cancelRequested = true;
            }
        }

        const bool complete = http::takeFinishedValue (result, 0);
        auto* transfer = dynamic_cast<http::MemoryDownloadTask*> (result.download.get());
        // A memory transfer must also not report failure; a download of any other type is judged
        // by the finished value alone.
        return complete && (transfer == nullptr || ! transfer->hasFailed());
    }
} // namespace

//==============================================================================
class Manager::State
{
public:
    void rememberExpected (const std::string& kitId, int version)
    {
        // The expected version is only ever set from a complete fetchArtworkInfo answer. Each map
        // has its own lock, and no method holds both at once.
        std::lock_guard<std::recursive_mutex> lock (expectedVersionsLock);
        expectedVersions[kitId] = version;
    }

    int expected (const std::string& kitId)
    {
        std::lock_guard<std::recursive_mutex> lock (expectedVersionsLock);
        const auto found = expectedVersions.find (kitId);
        // -1 means the service has not yet given a usable answer for this kit.
        return found != expectedVersions.end() ? found->second : -1;
    }

    void rememberCached (const std::string& kitId, int version)
    {
        std::lock_guard<std::recursive_mutex> lock (cachedVersionsLock);
        cachedVersions[kitId] = version;
    }

    // Answers from the map when it can, otherwise reads the version from the cache file and
    // remembers it. A stored -1 counts as unknown and forces a read. A failed read gives -1 and
    // stores nothing, so the next call tries the file again.
    int getCachedVersion (const juce::File& cacheFile, const std::string& kitId)
    {
        {
            std::lock_guard<std::recursive_mutex> lock (cachedVersionsLock);
            const auto found = cachedVersions.find (kitId);
            if (found != cachedVersions.end() && found->second != -1)
                return found->second;
        }

        // The map lock was released above, so the file read holds up no other thread.
        std::error_code error;
        const auto version = readArtworkVersion (cacheFile, error);
        if (error || version == -1)
            return -1;

        rememberCached (kitId, version);
        return version;
    }

    ArtworkInfo fetchArtworkInfo (const std::string& kitId)
    {
        // Every early return leaves version -1 and an empty url, the one failure signal callers
        // test. Only a complete answer updates the expected version; for example a string url with
        // version "7" yields 7.
        ArtworkInfo info;
        info.kitId = kitId;

        const auto response = http::fetchKitArtwork (juce::String (kitId));
        if (response.error)
            return info;

        auto* object = response.body.getDynamicObject();
        if (object == nullptr || ! object->hasProperty ("artistArtworkUrl") || ! object->hasProperty ("artistArtworkUrlVersion"))
            return info;

        const auto url = object->getProperty ("artistArtworkUrl");
        if (! url.isString() || url.toString().isEmpty())
            return info;

        // parseVersion turns negative or out-of-range numbers into 0, so those pass as version 0.
        // Only types other than integers and strings are rejected here.
        const auto version = parseVersion (object->getProperty ("artistArtworkUrlVersion"));
        if (version < 0)
            return info;

        info.version = version;
        info.url = url.toString().toStdString();
        rememberExpected (kitId, version);
        return info;
    }

    juce::Image downloadImage (const juce::File& cacheFile, const ArtworkInfo& info, const std::atomic<bool>* cancelled)
    {
        auto result = http::downloadWithAuth (juce::String (info.url));
        // A null image when the request could not start, was cancelled, or did not deliver every
        // byte.
        if (result.error || result.download == nullptr || ! waitForTransfer (result, cancelled))
            return {};

        const auto& bytes = result.download->getResult();
        auto image = decode (bytes);
        // Decoding comes before writing, so bytes the decoder rejects are never cached.
        if (! image.isValid())
            return {};

        // writeArtworkFile returns an error_code, so the negation is true on a successful write,
        // and only then is the version recorded. With an empty cacheFile the image is still
        // returned, but nothing is written.
        if (cacheFile != juce::File() && ! writeArtworkFile (info.version, bytes.getData(), bytes.getSize(), cacheFile))
            rememberCached (info.kitId, info.version);
        return image;
    }

private:
    std::recursive_mutex expectedVersionsLock;
    std::unordered_map<std::string, int> expectedVersions;
    std::recursive_mutex cachedVersionsLock;
    // Kit id to the version read from or written to its cache file. Entries of -1 are treated as
    // absent.
    std::unordered_map<std::string, int> cachedVersions;
};

//==============================================================================
Manager::Task::Task (async::Context* taskContext, std::shared_ptr<State> sharedState, std::string forKit, Completion onComplete)
    : async::Task<Task, juce::Image> (taskContext, "Artwork", "FetchArtwork", std::move (onComplete)),
      state (std::move (sharedState)),
      kitId (std::move (forKit))
{
}

// Posts the cancellation itself, so after a true result the caller just returns and posts nothing
// else.
bool Manager::Task::checkCancelled()
{
    if (! cancelled.load())
        return false;
    postCancelled();
    return true;
}

void Manager::Task::run()
{
    // An unsafe id gives the empty File, which never exists, so it takes the no-cache path and
    // downloadImage skips writing.
    const auto cacheFile = cacheFileFor (kitId);
    const bool haveCache = cacheFile.existsAsFile();

    // Any road that ends without an image after a download was needed reports the same error.
    const auto postDownloaded = [this] (const juce::Image& image)
    {
        if (image.isValid())
            postResult (image);
        else
            postError (make_error_code (async::ErrorCode::UnknownError));
    };

    // With no cache there is nothing to compare, so info request and download run without the
    // intermediate cancel checks. The flag still stops the transfer.
    if (! haveCache)
    {
        const auto info = state->fetchArtworkInfo (kitId);
        if (info.version == -1)
            return postError (make_error_code (async::ErrorCode::UnknownError));
        return postDownloaded (state->downloadImage (cacheFile, info, &cancelled));
    }

    const auto expected = state->expected (kitId);
    // The expected version is known from an earlier answer, so a cache at least that new is
    // current without any network call. For example, with expected 3, cached 4 gives a null image;
    // cached 2 fetches and downloads.
    if (expected != -1)
    {
        const auto cached = state->getCachedVersion (cacheFile, kitId);
        if (cached != -1 && cached >= expected)
            return postResult (juce::Image());

        const auto info = state->fetchArtworkInfo (kitId);
        if (checkCancelled())
            return;
        if (info.version == -1)
            return postError (make_error_code (async::ErrorCode::UnknownError));
        const auto image = state->downloadImage (cacheFile, info, &cancelled);
        if (checkCancelled())
            return;
        return postDownloaded (image);
    }

    // The expected version is unknown, so the service is asked first, which also records it for
    // later runs. The test is equality: if the service says 5 and the cache holds 6, the image is
    // downloaded again.
    if (checkCancelled())
        return;
    const auto info = state->fetchArtworkInfo (kitId);
    if (checkCancelled())
        return;
    if (info.version == -1)
        return postError (make_error_code (async::ErrorCode::UnknownError));
    if (info.version == state->getCachedVersion (cacheFile, kitId))
        return postResult (juce::Image());
    if (checkCancelled())
        return;
    const auto image = state->downloadImage (cacheFile, info, &cancelled);
    if (checkCancelled())
        return;
    postDownloaded (image);
}

//==============================================================================
Manager::Manager (async::Context& taskContext)
    : context (taskContext),
      state (std::make_shared<State>())
{
}

Manager::~Manager()
{
    // Completions still queued on the message thread must not touch this object.
    lifetime.invalidate();

    // Dropping the executors cancels the requests; running ones keep only the shared state.
    std::unordered_map<std::string, std::shared_ptr<async::Executor>> running;
    {
        std::lock_guard<std::mutex> lock (runningTasksLock);
        // The executors move into a local map under the lock and are released when that map goes
        // out of scope, after the lock has been dropped.
        running.swap (runningTasks);
    }
}

juce::File Manager::getCacheFile (const std::string& kitId) const
{
    return cacheFileFor (kitId);
}

int Manager::getCachedVersion (const juce::File& cacheFile, const std::string& kitId)
{
    return state->getCachedVersion (cacheFile, kitId);
}

// Stays false until the service has answered for this kit, because the expected version is -1
// until then.
bool Manager::isUpToDate (const std::string& kitId)
{
    const auto cacheFile = getCacheFile (kitId);
    if (! cacheFile.existsAsFile())
        return false;

    const auto cached = getCachedVersion (cacheFile, kitId);
    const auto expected = state->expected (kitId);
    return cached != -1 && expected != -1 && cached >= expected;
}

// Reads synchronously. A missing file or an undecodable image gives Unknown; errors from
// readArtworkImage pass through. The version is recorded so later checks skip the file read.
juce::Image Manager::loadCachedImage (const std::string& kitId, std::error_code& error)
{
    const auto cacheFile = getCacheFile (kitId);
    if (! cacheFile.existsAsFile())
    {
        error = make_error_code (ErrorCode::Unknown);
        return {};
    }

    int version = -1;
    // Reset before the read, so a stale value passed in by the caller cannot survive a successful
    // read.
    error = {};
    auto image = readArtworkImage (cacheFile, error, version);
    if (error)
        return {};

    if (! image.isValid())
    {
        error = make_error_code (ErrorCode::Unknown);
        return {};
    }

    if (version != -1)
        state->rememberCached (kitId, version);
    return image;
}

void Manager::getImage (const std::string& kitId, Callback callback)
{
    std::lock_guard<std::mutex> lock (runningTasksLock);

    // An entry whose executor reports task id -1 counts as finished and is replaced by a new
    // request.
    if (const auto found = runningTasks.find (kitId);
        found != runningTasks.end() && found->second != nullptr && found->second->getTaskId() != -1)
        return; // the request already running answers

    // The completion removes exactly the entry of its own request.
    auto slot = std::make_shared<std::weak_ptr<async::Executor>>();
    auto completion = [this, token = lifetime.token(), slot, kitId, callback = std::move (callback)] (const async::ErrorResult& result, juce::Image&& image)
    {
        // ifAlive runs the block only while the manager exists. Once it is destroyed, the callback
        // is skipped too.
        const bool alive = token.ifAlive ([&]
        {
            std::lock_guard<std::mutex> guard (runningTasksLock);
            const auto found = runningTasks.find (kitId);
            if (found != runningTasks.end() && found->second == slot->lock())
                runningTasks.erase (found);
        });

        if (alive && callback)
            callback (result, std::move (image));
    };

    auto task = std::make_shared<Task> (&context, state, kitId, std::move (completion));
    auto executor = context.run (task);
    *slot = executor;
    runningTasks[kitId] = std::move (executor);
}

// Blocks until the transfer ends, with no cancel flag. Unusable info gives InvalidImageVersion, an
// incomplete transfer RequestFailed, undecodable bytes InvalidImage and an unsafe id Unknown;
// request and write errors pass through. The cached version is recorded only after a successful
// write.
std::error_code Manager::downloadArtwork (const std::string& kitId)
{
    const auto info = state->fetchArtworkInfo (kitId);
    if (info.version == -1)
        return make_error_code (ErrorCode::InvalidImageVersion);

    auto result = http::downloadWithAuth (juce::String (info.url));
    if (result.error)
        return result.error;

    if (result.download == nullptr || ! waitForTransfer (result, nullptr))
        return make_error_code (ErrorCode::RequestFailed);

    const auto& bytes = result.download->getResult();
    if (! decode (bytes).isValid())
        return make_error_code (ErrorCode::InvalidImage);

    const auto cacheFile = getCacheFile (kitId);
    if (cacheFile == juce::File())
        return make_error_code (ErrorCode::Unknown);
    if (const auto error = writeArtworkFile (info.version, bytes.getData(), bytes.getSize(), cacheFile))
        return error;

    state->rememberCached (kitId, info.version);
    return success();
}

Manager::ArtworkInfo Manager::fetchArtworkInfo (const std::string& kitId)
{
    return state->fetchArtworkInfo (kitId);
}

juce::Image Manager::downloadImage (const juce::File& cacheFile, const ArtworkInfo& info, const std::atomic<bool>* cancelled)
{
    return state->downloadImage (cacheFile, info, cancelled);
}

int Manager::parseVersion (const juce::var& value)
{
    if (value.isInt() || value.isInt64())
    {
        // A 64-bit value is cut to 32 bits first; negative results (-1 included) become 0.
        const juce::int64 wide = value;
        // Keeps the low 32 bits: 4294967301 (2^32 + 5) becomes 5, -3 becomes 0, and 7 stays 7.
        const auto cut = static_cast<std::int32_t> (wide);
        return cut < 0 ? 0 : cut;
    }

    if (value.isString())
    {
        const auto text = value.toString().toStdString();
        std::int32_t number = 0;
        // from_chars reads leading digits and stops at the first other character: "12abc" gives
        // 12. "abc", "", " 7", "+7" and out-of-range "99999999999" give 0. "-4" parses as -4 and
        // then becomes 0.
        const auto [end, error] = std::from_chars (text.data(), text.data() + text.size(), number);
        juce::ignoreUnused (end);
        if (error != std::errc() || number < 0)
            return 0;
        return number;
    }

    // Only doubles, booleans, void and other non-integer, non-string values reach -1, which
    // callers reject as unusable.
    return -1;
}
} // namespace KitArtwork
