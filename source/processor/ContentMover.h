#pragma once

#include "foundation/Context.h"

#include <juce_core/juce_core.h>
#include <juce_events/juce_events.h>

#include <atomic>
#include <memory>

class ContentMoveGate;
class ContentMoveLock;
class Logger;

namespace async
{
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

// Moves the downloaded content to a new download folder. There is one per process, shared by
// every instance: the move goes on to its end when the editor that asked for it closes, every
// instance's downloads and updates wait for it, and every instance's libraries follow the
// content once it is in the new folder. The files, the saved "downloadLocation" and the
// libraries always agree: the location switches only once every set has arrived, and the old
// files go only after that. A move that the process did not see to its end is settled when the
// next process makes its mover.
class ContentMover
{
public:
    struct Outcome
    {
        bool moved = false;            // the content is in the new folder and the libraries point there
        bool cancelled = false;        // the move stopped before the switch; nothing changed
        bool locationNotSaved = false; // the switch failed: the settings could not be saved
        juce::StringArray notMoved;    // names of the files that could not move; nothing changed
        juce::StringArray notRemoved;  // full paths of old files that are still there after the move
        int totalUnits = 0;
        juce::String contentFolder; // where the content is now, the saved location
    };

    // Message thread.
    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void contentMoveProgress (int current, int total) = 0;
        virtual void contentMoveFinished (const Outcome& outcome) = 0;
    };

    // An instance's libraries and folder watcher; told on the move's thread when the content
    // is in place in its new folder, before any old file goes.
    class Follower
    {
    public:
        virtual ~Follower() = default;
        virtual void followContentFolder (const juce::File& folder) = 0;
    };

    // The process's mover, made when the first instance asks for it; an interrupted move is
    // settled first. It lives until the last instance lets go of it.
    static std::shared_ptr<ContentMover> getShared();

    // Stops a running move; waits for at most the file under way. A move stopped before its
    // switch leaves everything as it was; one stopped after leaves its record for the next start.
    ~ContentMover();

    // Starts moving the content the libraries list into the destination. False, with nothing
    // started, when a move already runs (here or in another process) or the settings file
    // cannot be written. Message thread.
    bool start (const juce::String& destination, std::shared_ptr<samplekit::SampleKitManager> kits,
                std::shared_ptr<moodkit::MoodKitManager> moods, std::shared_ptr<Logger> logger);

    // Any thread.
    bool isRunning() const noexcept;
    // The last progress reported by the running move, {0, 0} before the first. Message thread.
    std::pair<int, int> getProgress() const;

    std::shared_ptr<ContentMoveGate> shareGate() const { return gate; }

    // Message thread.
    void addListener (Listener* listener);
    void removeListener (Listener* listener);
    // Any thread; once removeFollower returns the follower is not called any more.
    void addFollower (Follower* follower);
    void removeFollower (Follower* follower);

    // Finishes a move the record names that was switched, or clears the copies of one that was
    // not. Does nothing while another process holds the move lock.
    static void settleInterruptedMove();

private:
    ContentMover();
    struct State;

    // Its own thread: no instance's tasks wait for a move, and a move does not end with the
    // instance that started it.
    async::Context context { 1, 1 };
    std::shared_ptr<ContentMoveGate> gate;
    std::shared_ptr<State> state;
    std::shared_ptr<async::Executor> executor;

    JUCE_DECLARE_NON_COPYABLE (ContentMover)
};
