#pragma once

#include "content/KitArtworkFile.h"
#include "foundation/LifetimeGuard.h"
#include "foundation/Task.h"

#include <juce_graphics/juce_graphics.h>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <system_error>
#include <unordered_map>

namespace async
{
class Context;
class Executor;
} // namespace async

namespace KitArtwork
{
// Keeps each set's artwork current in the artwork cache and hands it out. The service names
// an artwork URL and version per set; the image is downloaded when the cached copy is
// missing or older, written to "<kit id>.artwork" and delivered decoded.
class Manager
{
public:
    // The service's answer for one set; version -1 when it was not usable.
    struct ArtworkInfo
    {
        int version = -1;
        std::string url;
        std::string kitId;
    };

    using Callback = std::function<void (const async::ErrorResult&, juce::Image)>;

    // The version maps and the network steps, shared with running tasks so that a task which
    // outlives the manager (it is cancelled, but may be inside a request) never dangles.
    class State;

    // The background request: a valid image when a new one was downloaded, a null image when
    // the cached one is current.
    class Task : public async::Task<Task, juce::Image>
    {
    public:
        Task (async::Context* context, std::shared_ptr<State> state, std::string kitId, Completion onComplete);
        void run() override;

    private:
        bool checkCancelled();

        std::shared_ptr<State> state;
        const std::string kitId;
    };

    explicit Manager (async::Context& context);
    ~Manager();

    Manager (const Manager&) = delete;
    Manager& operator= (const Manager&) = delete;

    // "<artworks folder>/<kit id>.artwork"; an empty File for an id that cannot name a file.
    juce::File getCacheFile (const std::string& kitId) const;

    bool isUpToDate (const std::string& kitId);
    int getCachedVersion (const juce::File& cacheFile, const std::string& kitId);
    juce::Image loadCachedImage (const std::string& kitId, std::error_code& error);

    // Starts a background request unless one already runs for the kit (then the callback is
    // dropped: the running request answers). The callback is called on the message thread.
    void getImage (const std::string& kitId, Callback callback);

    // Blocking download into the cache, on the caller's thread.
    std::error_code downloadArtwork (const std::string& kitId);

    ArtworkInfo fetchArtworkInfo (const std::string& kitId);

    // Downloads, decodes and caches the image; a null image on any failure. A set `cancelled`
    // flag stops the transfer early.
    juce::Image downloadImage (const juce::File& cacheFile, const ArtworkInfo& info,
                               const std::atomic<bool>* cancelled = nullptr);

    // Reads "artistArtworkUrlVersion": integers as they are (negative ones become 0), decimal
    // strings read from their start; anything else (floats, booleans, ...) gives -1.
    static int parseVersion (const juce::var& value);

private:
    async::Context& context;
    std::shared_ptr<State> state; // expected and cached versions, each under its own lock
    // getImage runs on every thread that loads kits, the completion on the message thread.
    std::mutex runningTasksLock;
    std::unordered_map<std::string, std::shared_ptr<async::Executor>> runningTasks;
    core::LifetimeGuard lifetime;
};
} // namespace KitArtwork
