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

#include <mutex>
#include <vector>

struct ContentMover::State
{
    juce::ListenerList<Listener> listeners; // message thread
    std::pair<int, int> progress;           // message thread
    std::atomic<bool> running { false };

    std::mutex followerLock;
    std::vector<Follower*> followers;

    // Held while a move runs, so that no other process moves or settles at the same time.
    ContentMoveLock moveLock { ContentMoveLock::getDefaultFile() };

    void follow (const juce::File& folder)
    {
        const std::lock_guard<std::mutex> lock (followerLock);
        for (auto* follower : followers)
            follower->followContentFolder (folder);
    }
};

namespace
{
SettingsFile* userSettings()
{
    auto* preferences = Preferences::getInstance();
    return preferences != nullptr ? preferences->getUserSettings() : nullptr;
}

juce::File savedLocation()
{
    const auto* settings = userSettings();
    const auto path = settings != nullptr ? settings->getValue (SettingsKeys::downloadLocation, SettingsKeys::defaultDownloadLocation())
                                          : SettingsKeys::defaultDownloadLocation();
    return juce::File::isAbsolutePath (path) ? juce::File (path) : juce::File();
}

// Writes the location to disk at once; on failure the settings are left as they were.
bool saveDownloadLocation (const juce::File& folder)
{
    auto* settings = userSettings();
    if (settings == nullptr)
        return false;

    const auto hadValue = settings->containsKey (SettingsKeys::downloadLocation);
    const auto storedValue = settings->getValue (SettingsKeys::downloadLocation);
    settings->setValue (SettingsKeys::downloadLocation, folder.getFullPathName());
    if (settings->saveIfNeeded())
        return true;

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
} // namespace

//==============================================================================
std::shared_ptr<ContentMover> ContentMover::getShared()
{
    static std::mutex lock;
    static std::weak_ptr<ContentMover> current;

    const std::lock_guard<std::mutex> scoped (lock);
    if (auto mover = current.lock())
        return mover;

    settleInterruptedMove();
    std::shared_ptr<ContentMover> mover (new ContentMover());
    current = mover;
    return mover;
}

void ContentMover::settleInterruptedMove()
{
    ContentMoveLock lock (ContentMoveLock::getDefaultFile());
    if (! lock.tryEnter())
        return;

    const auto file = ContentMoveRecord::getDefaultFile();
    auto found = ContentMoveRecord::read (file);
    if (! found.has_value())
    {
        // Records are replaced whole: one that cannot be read is none of ours.
        file.deleteFile();
        return;
    }

    auto& record = *found;
    const auto location = savedLocation();
    const auto forward = record.state == ContentMoveRecord::State::switched
                         || (record.state == ContentMoveRecord::State::copied && location == record.destination);
    if (! forward)
    {
        // The location never named the destination: the copies go, the old folder is whole.
        record.removeCopies();
        file.deleteFile();
        return;
    }

    record.state = ContentMoveRecord::State::switched;
    record.placeCopies();

    bool allInPlace = true, allSources = true;
    for (size_t i = 0; i < record.units.size(); ++i)
    {
        allInPlace = allInPlace && record.isInPlace (i);
        allSources = allSources && record.hasSources (i);
    }

    if (! allInPlace && allSources)
    {
        // The destination lost copies while no old file had gone yet: back to the old folder.
        record.removeCopies();
        if (record.origin != juce::File() && (location == record.origin || saveDownloadLocation (record.origin)))
            file.deleteFile();
        return;
    }

    if (location != record.destination && ! saveDownloadLocation (record.destination))
        return; // the record stays; the next start tries again

    // A unit not in place keeps its old files: they are then the only copy.
    for (size_t i = 0; i < record.units.size(); ++i)
        record.removeSources (i);
    file.deleteFile();
}

//==============================================================================
ContentMover::ContentMover()
    : gate (std::make_shared<ContentMoveGate>()),
      state (std::make_shared<State>())
{
}

ContentMover::~ContentMover()
{
    // The move sees the cancellation within one copied chunk; before the switch it removes its
    // copies, after it leaves its record. Then the thread stops.
    executor.reset();
    context.getPool().shutdown();
    gate->open();
    state->moveLock.exit();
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

bool ContentMover::start (const juce::String& destination, std::shared_ptr<samplekit::SampleKitManager> kits,
                          std::shared_ptr<moodkit::MoodKitManager> moods, std::shared_ptr<Logger> logger)
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (isRunning() || ! juce::File::isAbsolutePath (destination))
        return false;

    // The location is written only at the switch; a settings file that cannot be written now
    // would fail it then, after every set was copied.
    auto* settings = userSettings();
    if (settings == nullptr || ! settings->save())
        return false;

    if (! state->moveLock.tryEnter())
        return false;

    state->running = true;
    state->progress = {};
    gate->close();

    auto options = std::make_shared<MoveKits::Options>();
    options->destination = juce::File (destination);
    options->origin = kits != nullptr ? kits->getKitsDirectory() : savedLocation();
    options->gate = gate;
    options->recordFile = ContentMoveRecord::getDefaultFile();
    options->saveLocation = [] (const juce::File& folder) { return saveDownloadLocation (folder); };
    options->follow = [s = state] (const juce::File& folder) { s->follow (folder); };
    options->listFiles = [weakKits = std::weak_ptr<samplekit::SampleKitManager> (kits),
                          weakMoods = std::weak_ptr<moodkit::MoodKitManager> (moods)]
    {
        auto kitManager = weakKits.lock();
        auto moodManager = weakMoods.lock();
        if (kitManager == nullptr || moodManager == nullptr)
            return juce::StringArray();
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
        [weakState = std::weak_ptr<State> (state), weakLogger = std::weak_ptr<Logger> (logger), options,
         origin = options->origin] (const async::ErrorResult& error)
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
            s->moveLock.exit();
            s->listeners.call ([&outcome] (Listener& l) { l.contentMoveFinished (outcome); });
        });
    executor = context.run (task);
    return true;
}
