#pragma once

#include <juce_core/juce_core.h>
#include <juce_events/juce_events.h>

#include <atomic>
#include <memory>

class ContentMoveGate;
class Logger;

namespace async
{
class Context;
class Executor;
} // namespace async

namespace samplekit
{
class SampleKitManager;
}

namespace moodkit
{
class MoodKitManager;
}

// Moves the instance's downloaded content to a new download folder. The move belongs to the
// instance, not to the editor that asked for it: it runs to its end when the editor closes,
// downloads wait for it, and only when it ends do the libraries follow the content, so the
// files, the saved "downloadLocation" and both libraries agree. Message thread.
class ContentMover
{
public:
    struct Outcome
    {
        bool moved = false;     // every set and mood arrived; the libraries point at the new folder
        bool cancelled = false; // the instance went before the move ended; the content went back
        int failedUnits = 0;    // sets and moods that could not move
        int totalUnits = 0;
        juce::String contentFolder; // where the content is now, the saved location
    };

    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void contentMoveProgress (int current, int total) = 0;
        virtual void contentMoveFinished (const Outcome& outcome) = 0;
    };

    ContentMover (async::Context& context, std::shared_ptr<Logger> logger,
                  std::shared_ptr<samplekit::SampleKitManager> kits, std::shared_ptr<moodkit::MoodKitManager> moods,
                  std::shared_ptr<ContentMoveGate> gate);
    // Cancels a running move, which puts the content back into the old folder.
    ~ContentMover();

    // Saves the destination as the download location and starts moving the content there; the
    // content is listed when the move begins. False, with nothing started, when a move already
    // runs or the settings could not be saved.
    bool start (const juce::String& destination);

    // Any thread.
    bool isRunning() const noexcept;
    // The last progress reported by the running move, {0, 0} before the first.
    std::pair<int, int> getProgress() const;

    void addListener (Listener* listener);
    void removeListener (Listener* listener);

private:
    struct State;

    async::Context& context;
    std::shared_ptr<Logger> logger;
    std::shared_ptr<samplekit::SampleKitManager> kits;
    std::shared_ptr<moodkit::MoodKitManager> moods;
    std::shared_ptr<ContentMoveGate> gate;
    std::shared_ptr<State> state;
    std::shared_ptr<async::Executor> executor;

    JUCE_DECLARE_NON_COPYABLE (ContentMover)
};
