#include "processor/ContentMover.h"

#include "content/MoodKitManager.h"
#include "content/SampleKitManager.h"
#include "foundation/ErrorCategory.h"
#include "foundation/Executor.h"
#include "foundation/Logger.h"
#include "foundation/Preferences.h"
#include "foundation/TaskPool.h"
#include "foundation/SharedConstants.h"
#include "online/ContentMoveGate.h"
#include "online/ContentMoveLock.h"
#include "online/ContentMoveRecord.h"
#include "online/MoveKitsTask.h"

#include <condition_variable>
#include <mutex>
#include <sys/stat.h>
#include <thread>
#include <tuple>
#include <vector>

namespace
{
std::atomic<int> watchIntervalMs { 1000 };

SettingsFile* userSettings()
{
    auto* preferences = Preferences::getInstance();
    return preferences != nullptr ? preferences->getUserSettings() : nullptr;
}

juce::File asFolder (const juce::String& path)
{
    return juce::File::isAbsolutePath (path) ? juce::File (path) : juce::File();
}

// The download location as the settings file holds it now, whoever wrote it: what every
// process reads, and what a move and the settling of an interrupted one go by.
juce::File readSavedLocation()
{
    auto* preferences = Preferences::getInstance();
    return asFolder (preferences != nullptr ? preferences->readSavedDownloadLocation() : SettingsKeys::defaultDownloadLocation());
}

// The same, unless this process could not save the folder it keeps: where its libraries and
// its writers go.
juce::File readLocation()
{
    auto* preferences = Preferences::getInstance();
    return asFolder (preferences != nullptr ? preferences->readDownloadLocation() : SettingsKeys::defaultDownloadLocation());
}

// Writes the location to disk at once, also when the settings named it already. On failure
// the settings are left as they were, or, with `keepOnFailure`, this process keeps the new
// value and saves it with its next save.
bool saveDownloadLocation (const juce::File& folder, bool keepOnFailure)
{
    auto* settings = userSettings();
    if (settings == nullptr)
        return false;

    settings->refresh();
    const auto hadValue = settings->containsKey (SettingsKeys::downloadLocation);
    const auto storedValue = settings->getValue (SettingsKeys::downloadLocation);
    settings->setValue (SettingsKeys::downloadLocation, folder.getFullPathName());
    if (settings->save())
        return true;

    // Another writer's newer location stands, and this process holds it now.
    if (keepOnFailure || settings->droppedAChange())
        return false;
    if (hadValue)
        settings->setValue (SettingsKeys::downloadLocation, storedValue);
    else
        settings->removeValue (SettingsKeys::downloadLocation);
    return false;
}

// The files of every set and mood the libraries hold, as their last scans saw them.
juce::StringArray listContent (const samplekit::SampleKitManager& kits, const moodkit::MoodKitManager& moods)
{
    juce::StringArray files;
    const auto addIfPresent = [&files] (const juce::File& file)
    {
        if (file.existsAsFile())
            files.add (file.getFullPathName());
    };
    for (const auto& kit : kits.getScannedKits())
    {
        addIfPresent (kits.getKitFile (kit.id));
        addIfPresent (kits.getMetaFile (kit.id));
    }
    for (const auto& mood : moods.getScannedMoodKits())
    {
        addIfPresent (moods.getMoodFile (mood.id));
        addIfPresent (moods.getMoodMetaFile (mood.id));
    }
    return files;
}

// What tells one version of a file from the next: a new file (a save replaces it) or new data.
using FileStamp = std::tuple<bool, ino_t, off_t, time_t, long>;
FileStamp stampOf (const juce::File& file)
{
    struct stat info {};
    if (::stat (file.getFullPathName().toRawUTF8(), &info) != 0)
        return {};
    return { true, info.st_ino, info.st_size, info.st_mtim.tv_sec, info.st_mtim.tv_nsec };
}

juce::String describe (const ContentMoveRecord& record, const juce::File& file)
{
    return "record " + file.getFullPathName() + ", from " + record.origin.getFullPathName() + " to "
           + record.destination.getFullPathName() + ", " + ContentMoveRecord::toString (record.state);
}
} // namespace

//==============================================================================
struct ContentMover::State
{
    juce::ListenerList<Listener> listeners; // message thread
    std::pair<int, int> progress;           // message thread
    std::atomic<bool> running { false };

    std::mutex followerLock;
    std::vector<Follower*> followers;
    juce::File lastLocation; // the folder the followers were last told of

    juce::String startProblem; // message thread

    std::mutex loggerLock;
    std::vector<std::weak_ptr<Logger>> loggers;
    std::vector<std::tuple<int, std::string, std::string>> unlogged; // before the first logger
    juce::String lastFailure; // a settling that fails the same way again is not logged again

    std::atomic<bool> stopping { false };
    std::mutex watchMutex;
    std::condition_variable watchWake;
    std::thread watcher;

    void follow (const juce::File& folder, bool rescan)
    {
        if (folder == juce::File())
            return;
        const std::lock_guard<std::mutex> lock (followerLock);
        lastLocation = folder;
        for (auto* follower : followers)
            follower->followContentFolder (folder, rescan);
    }

    // Another process's move changed the location: every library goes there.
    void followIfChanged (const juce::File& folder)
    {
        if (folder == juce::File())
            return;
        const std::lock_guard<std::mutex> lock (followerLock);
        if (folder == lastLocation)
            return;
        lastLocation = folder;
        for (auto* follower : followers)
            follower->followContentFolder (folder, false);
    }

    void report (int severity, const std::string& message, const juce::String& content)
    {
        const std::lock_guard<std::mutex> lock (loggerLock);
        if (severity == Logger::Notice)
            lastFailure = {};
        loggers.erase (std::remove_if (loggers.begin(), loggers.end(), [] (const auto& l) { return l.expired(); }), loggers.end());
        if (loggers.empty())
        {
            unlogged.emplace_back (severity, message, content.toStdString());
            return;
        }
        for (const auto& weak : loggers)
            if (auto logger = weak.lock())
                logger->log (severity, Logger::App, "ContentMover::settle", "ContentMoveRecord", message, content.toStdString());
    }

    bool reportFailure (const std::string& message, const juce::String& content)
    {
        {
            const std::lock_guard<std::mutex> lock (loggerLock);
            if (lastFailure == juce::String (message) + content)
                return false;
            lastFailure = juce::String (message) + content;
        }
        report (Logger::Error, message, content);
        return false;
    }

    void addLogger (const std::shared_ptr<Logger>& logger)
    {
        const std::lock_guard<std::mutex> lock (loggerLock);
        loggers.push_back (logger);
        for (const auto& [severity, message, content] : unlogged)
            logger->log (severity, Logger::App, "ContentMover::settle", "ContentMoveRecord", message, content);
        unlogged.clear();
    }

    // Takes both locks without waiting and settles what an earlier move left; nothing when
    // another move, settling or writer is at work (whoever holds the locks next settles).
    // False when a record stays that this could have settled, or the lock file cannot be used.
    bool trySettle()
    {
        ContentMoveLock lock (ContentMoveLock::getDefaultFile());
        auto attempt = lock.tryEnterMove();
        if (attempt)
            attempt = lock.tryEnterExclusive();
        if (attempt.kind == ContentMoveLock::Attempt::failed)
            return reportFailure ("Downloads cannot be locked", lock.getProblem());
        return ! attempt || settle();
    }

    // With the move lock and the content lock held. Finishes a move that switched, or undoes
    // one that did not, deciding by the location the settings file holds, and writes the
    // location it chose. A record that does not describe a move of content files between its
    // two folders, or that does not fit the location, is set aside and nothing is done on its
    // word. False when a record stays.
    bool settle()
    {
        const auto file = ContentMoveRecord::getDefaultFile();
        auto found = ContentMoveRecord::read (file);
        if (found.kind == ContentMoveRecord::Found::Kind::none)
            return true;
        if (found.kind == ContentMoveRecord::Found::Kind::damaged)
            return setAside (file, found.problem);

        auto& record = *found.record;
        const auto location = readSavedLocation();
        if (location != record.origin && location != record.destination)
            return setAside (file, "the download location " + location.getFullPathName() + " is neither its origin nor its destination");

        const auto forward = record.state == ContentMoveRecord::State::switched
                             || (record.state == ContentMoveRecord::State::copied && location == record.destination);
        if (! forward)
            return rollBack (record, file, location);

        record.state = ContentMoveRecord::State::switched;
        record.placeCopies();
        bool allInPlace = true, allSources = true;
        for (size_t i = 0; i < record.units.size(); ++i)
        {
            allInPlace = allInPlace && record.isInPlace (i);
            allSources = allSources && record.hasSources (i);
        }
        // The destination lost copies while no old file had gone yet: back to the old folder.
        if (! allInPlace && allSources)
            return rollBack (record, file, location);

        if (! saveDownloadLocation (record.destination, false) && location != record.destination)
            return reportFailure ("Interrupted move not settled", "could not save the download location; " + describe (record, file));

        // A unit whose copy went missing is copied again from its old files while they are whole.
        juce::StringArray left;
        for (size_t i = 0; i < record.units.size(); ++i)
        {
            if (! record.isInPlace (i) && record.hasSources (i) && record.stageUnit (i, stopping))
                record.placeCopies();
            left.addArray (record.removeSources (i));
        }
        if (! left.isEmpty())
            report (Logger::Error, "Old downloads left in the old folder", left.joinIntoString (","));

        follow (record.destination, true);
        if (! record.deleteIfOwn (file))
            return reportFailure ("Interrupted move not settled", "could not remove the " + describe (record, file));
        report (Logger::Notice, "Interrupted move finished", describe (record, file));
        return true;
    }

    bool rollBack (const ContentMoveRecord& record, const juce::File& file, const juce::File& location)
    {
        // The location goes back first: no copy goes while the settings still name its folder.
        // Should that fail, this process keeps the old folder, which holds every set.
        if (! saveDownloadLocation (record.origin, true) && location != record.origin)
            return reportFailure ("Interrupted move not settled", "could not save the download location; " + describe (record, file));

        record.removeCopies();
        follow (record.origin, true);
        if (! record.deleteIfOwn (file))
            return reportFailure ("Interrupted move not settled", "could not remove the " + describe (record, file));
        report (Logger::Notice, "Interrupted move undone", describe (record, file));
        return true;
    }

    bool setAside (const juce::File& file, const juce::String& problem)
    {
        const auto aside = ContentMoveRecord::setAside (file);
        if (aside == juce::File())
            return reportFailure ("Damaged move record not set aside", problem + ": " + file.getFullPathName());
        report (Logger::Error, "Damaged move record set aside", problem + ": " + file.getFullPathName() + " -> " + aside.getFullPathName());
        return true;
    }

    // Once an interval: a record left behind is settled (and while one stays unsettled, the
    // libraries stay where they are); a location another process saved is followed.
    void watch (int intervalMs)
    {
        const auto settingsFile = Preferences::getUserSettingsFile();
        const auto recordFile = ContentMoveRecord::getDefaultFile();
        auto seen = stampOf (settingsFile);
        for (;;)
        {
            {
                std::unique_lock<std::mutex> lock (watchMutex);
                watchWake.wait_for (lock, std::chrono::milliseconds (intervalMs), [this] { return stopping.load(); });
            }
            if (stopping.load())
                return;
            if (running.load())
                continue;
            if (recordFile.exists() && ! trySettle())
                continue;
            const auto now = stampOf (settingsFile);
            if (now == seen)
                continue;
            seen = now;
            followIfChanged (readLocation());
        }
    }
};

//==============================================================================
void ContentMover::setWatchIntervalForTesting (int milliseconds)
{
    watchIntervalMs = milliseconds;
}

std::shared_ptr<ContentMover> ContentMover::getShared()
{
    static std::mutex lock;
    static std::weak_ptr<ContentMover> current;

    const std::lock_guard<std::mutex> scoped (lock);
    if (auto mover = current.lock())
        return mover;

    // Made here, on the first instance's thread, before any thread of the mover asks for it.
    Preferences::getInstance();

    std::shared_ptr<ContentMover> mover (new ContentMover());
    mover->state->trySettle();
    {
        const std::lock_guard<std::mutex> followers (mover->state->followerLock);
        mover->state->lastLocation = readLocation();
    }
    if (const auto interval = watchIntervalMs.load(); interval > 0)
        mover->state->watcher = std::thread ([s = mover->state.get(), interval] { s->watch (interval); });

    current = mover;
    return mover;
}

//==============================================================================
ContentMover::ContentMover()
    : gate (std::make_shared<ContentMoveGate> (ContentMoveLock::getDefaultFile())),
      state (std::make_shared<State>())
{
    ContentMoveGate::WriterHooks hooks;
    hooks.beforeEntering = [weakState = std::weak_ptr<State> (state)]
    {
        if (auto s = weakState.lock(); s != nullptr && ContentMoveRecord::getDefaultFile().exists())
            s->trySettle();
    };
    hooks.entered = [weakState = std::weak_ptr<State> (state)]
    {
        const auto location = readLocation();
        if (auto s = weakState.lock())
            s->followIfChanged (location);
        return location;
    };
    gate->setWriterHooks (std::move (hooks));
}

ContentMover::~ContentMover()
{
    {
        const std::lock_guard<std::mutex> lock (state->watchMutex);
        state->stopping = true;
    }
    state->watchWake.notify_all();
    if (state->watcher.joinable())
        state->watcher.join();

    // The move sees the cancellation within one copied chunk; before the switch it removes its
    // copies, after it leaves its record. Then the thread stops. A move that does not stop in
    // time is let go and lets go of the move lock and the gate itself once it has ended.
    executor.reset();
    context.getPool().shutdown();
}

juce::String ContentMover::getStartProblem() const
{
    return state->startProblem;
}

bool ContentMover::isRunning() const noexcept
{
    return state->running.load();
}

std::pair<int, int> ContentMover::getProgress() const
{
    return state->progress;
}

void ContentMover::addListener (Listener* listener)
{
    state->listeners.add (listener);
}

void ContentMover::removeListener (Listener* listener)
{
    state->listeners.remove (listener);
}

void ContentMover::addFollower (Follower* follower)
{
    const std::lock_guard<std::mutex> lock (state->followerLock);
    if (std::find (state->followers.begin(), state->followers.end(), follower) == state->followers.end())
        state->followers.push_back (follower);
}

void ContentMover::removeFollower (Follower* follower)
{
    const std::lock_guard<std::mutex> lock (state->followerLock);
    state->followers.erase (std::remove (state->followers.begin(), state->followers.end(), follower), state->followers.end());
}

void ContentMover::addLogger (const std::shared_ptr<Logger>& logger)
{
    if (logger != nullptr)
        state->addLogger (logger);
}

ContentMover::StartResult ContentMover::start (const juce::String& destination, std::shared_ptr<samplekit::SampleKitManager> kits,
                                               std::shared_ptr<moodkit::MoodKitManager> moods, std::shared_ptr<Logger> logger)
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (isRunning())
        return StartResult::movingHere;
    if (! juce::File::isAbsolutePath (destination))
        return StartResult::invalidDestination;

    // The location is written only at the switch; a settings file that cannot be written now
    // would fail it then, after every set was copied.
    // (A save that dropped a stale change of this process's own wrote the file all the same.)
    auto* settings = userSettings();
    if (settings == nullptr || ! (settings->save() || settings->droppedAChange()))
        return StartResult::settingsNotWritable;

    // A settling of an interrupted move holds the move lock only for a moment; a move of
    // another process holds it to its end. A lock file that cannot be used is no other move.
    state->startProblem = {};
    auto lock = std::make_shared<ContentMoveLock> (ContentMoveLock::getDefaultFile());
    for (int attempt = 0;; ++attempt)
    {
        const auto taken = lock->tryEnterMove();
        if (taken)
            break;
        if (taken.kind == ContentMoveLock::Attempt::failed)
        {
            state->startProblem = lock->getProblem();
            if (logger != nullptr)
                logger->log (Logger::Error, Logger::App, "ContentMover::start", "ContentMoveLock", "Downloads cannot be locked",
                             state->startProblem.toStdString());
            return StartResult::lockUnavailable;
        }
        if (attempt >= 10)
            return StartResult::movingElsewhere;
        juce::Thread::sleep (25);
    }

    state->running = true;
    state->progress = {};
    gate->close();

    auto options = std::make_shared<MoveKits::Options>();
    options->destination = juce::File (destination);
    options->gate = gate;
    options->lock = lock;
    options->recordFile = ContentMoveRecord::getDefaultFile();
    options->settle = [s = state] { return s->settle(); };
    options->readLocation = [] { return readSavedLocation(); };
    options->saveLocation = [] (const juce::File& folder) { return saveDownloadLocation (folder, false); };
    options->restoreLocation = [] (const juce::File& folder) { return saveDownloadLocation (folder, true); };
    options->follow = [s = state] (const juce::File& folder, bool rescan) { s->follow (folder, rescan); };
    options->listFiles = [weakKits = std::weak_ptr<samplekit::SampleKitManager> (kits),
                          weakMoods = std::weak_ptr<moodkit::MoodKitManager> (moods)]() -> std::optional<juce::StringArray>
    {
        auto kitManager = weakKits.lock();
        auto moodManager = weakMoods.lock();
        if (kitManager == nullptr || moodManager == nullptr)
            return std::nullopt;
        // What another instance installed just before the move began is in no scan of these yet.
        kitManager->scan();
        moodManager->scan();
        return listContent (*kitManager, *moodManager);
    };
    options->onProgress = [weakState = std::weak_ptr<State> (state)] (int current, int total)
    {
        if (auto s = weakState.lock())
        {
            s->progress = { current, total };
            s->listeners.call ([current, total] (Listener& l) { l.contentMoveProgress (current, total); });
        }
    };

    auto task = std::make_shared<MoveKits::Task> (
        context, options,
        [weakState = std::weak_ptr<State> (state), weakLogger = std::weak_ptr<Logger> (logger), options] (const async::ErrorResult& error)
        {
            auto s = weakState.lock();
            if (s == nullptr)
                return;

            Outcome outcome;
            outcome.totalUnits = options->unitCount;
            outcome.moved = options->switched;
            outcome.cancelled = ! outcome.moved && async::isCancelled (error.code);
            outcome.locationNotSaved = options->locationNotSaved;
            outcome.notMoved = options->notMoved;
            outcome.notRemoved = options->notRemoved;
            outcome.refused = options->refused;
            const auto origin = options->origin != juce::File() ? options->origin : readLocation();
            outcome.contentFolder = (outcome.moved ? options->destination : origin).getFullPathName();

            if (auto log = weakLogger.lock())
            {
                if (! outcome.moved && ! outcome.cancelled)
                    log->log (Logger::Error, Logger::App, "ContentMover::start", error.code.category().name(),
                              "Move downloads failed", error.message);
                if (! outcome.notRemoved.isEmpty())
                    log->log (Logger::Error, Logger::App, "ContentMover::start", "MoveKits",
                              "Old downloads not removed", outcome.notRemoved.joinIntoString (",").toStdString());
            }

            s->running = false;
            s->listeners.call ([&outcome] (Listener& l) { l.contentMoveFinished (outcome); });
        });
    executor = context.run (task);
    return StartResult::started;
}
