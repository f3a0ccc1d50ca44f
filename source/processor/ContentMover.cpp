#include "processor/ContentMover.h"

#include "content/MoodKitManager.h"
#include "content/SampleKitManager.h"
#include "foundation/Context.h"
#include "foundation/ErrorCategory.h"
#include "foundation/Executor.h"
#include "foundation/Logger.h"
#include "foundation/Preferences.h"
#include "foundation/SharedConstants.h"
#include "online/ContentMoveGate.h"
#include "online/MoveKitsTask.h"

struct ContentMover::State
{
    juce::ListenerList<Listener> listeners;
    std::atomic<bool> running { false };
    std::pair<int, int> progress;
};

namespace
{
juce::PropertiesFile* userSettings()
{
    auto* preferences = Preferences::getInstance();
    return preferences != nullptr ? preferences->getUserSettings() : nullptr;
}

// Writes the location to disk; on failure the settings are left as they were.
bool saveDownloadLocation (const juce::String& location)
{
    auto* settings = userSettings();
    if (settings == nullptr)
        return false;

    const auto hadValue = settings->containsKey (SettingsKeys::downloadLocation);
    const auto storedValue = settings->getValue (SettingsKeys::downloadLocation);
    settings->setValue (SettingsKeys::downloadLocation, location);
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

ContentMover::ContentMover (async::Context& taskContext, std::shared_ptr<Logger> log,
                            std::shared_ptr<samplekit::SampleKitManager> kitManager,
                            std::shared_ptr<moodkit::MoodKitManager> moodManager, std::shared_ptr<ContentMoveGate> moveGate)
    : context (taskContext),
      logger (std::move (log)),
      kits (std::move (kitManager)),
      moods (std::move (moodManager)),
      gate (std::move (moveGate)),
      state (std::make_shared<State>())
{
}

ContentMover::~ContentMover()
{
    executor.reset();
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

bool ContentMover::start (const juce::String& destination)
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (isRunning())
        return false;

    const auto previous = kits->getKitsDirectory().getFullPathName();

    // The new location is on disk before any file moves; a move that does not end whole puts
    // it back with the content.
    if (! saveDownloadLocation (destination))
        return false;

    state->running = true;
    state->progress = {};
    gate->close();

    auto options = std::make_shared<MoveKits::Options>();
    options->destination = juce::File (destination);
    options->gate = gate;
    options->listFiles = [kitManager = kits, moodManager = moods] { return listContent (*kitManager, *moodManager); };
    options->onProgress = [weakState = std::weak_ptr<State> (state)] (int current, int total)
    {
        if (auto s = weakState.lock())
        {
            s->progress = { current, total };
            s->listeners.call ([current, total] (Listener& l) { l.contentMoveProgress (current, total); });
        }
    };

    // Weak: a move ending after the instance went must not keep its libraries alive.
    std::weak_ptr<samplekit::SampleKitManager> weakKits = kits;
    std::weak_ptr<moodkit::MoodKitManager> weakMoods = moods;
    auto task = std::make_shared<MoveKits::Task> (
        context, options,
        [s = state, log = logger, moveGate = gate, weakKits, weakMoods, options, previous, destination] (const async::ErrorResult& error)
        {
            Outcome outcome;
            outcome.totalUnits = options->unitCount;
            outcome.moved = ! error.code;
            outcome.cancelled = async::isCancelled (error.code);

            auto kitManager = weakKits.lock();
            auto moodManager = weakMoods.lock();
            if (outcome.moved)
            {
                outcome.contentFolder = destination;
                if (kitManager != nullptr)
                    kitManager->setKitsDirectory (destination);
                if (moodManager != nullptr)
                    moodManager->setMoodsDirectory (destination);
            }
            else
            {
                // The task put back what had arrived: the content and the setting stay together.
                outcome.contentFolder = previous;
                saveDownloadLocation (previous);

                outcome.failedUnits = options->failedUnitCount;

                if (log != nullptr)
                {
                    if (! outcome.cancelled)
                        log->log (Logger::Error, Logger::App, "ContentMover::start", error.code.category().name(),
                                  "Move downloads failed", error.message);
                    if (! options->notRestored.isEmpty())
                        log->log (Logger::Error, Logger::App, "ContentMover::start", "MoveKits",
                                  "Moved downloads not put back", options->notRestored.joinIntoString (",").toStdString());
                }

                // The folder watcher's rescans wait during a move; the libraries catch up now.
                if (kitManager != nullptr)
                    kitManager->scan();
                if (moodManager != nullptr)
                    moodManager->scan();
            }

            s->running = false;
            moveGate->open();
            s->listeners.call ([&outcome] (Listener& l) { l.contentMoveFinished (outcome); });
        });
    executor = context.run (task);
    return true;
}
