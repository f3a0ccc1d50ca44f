#pragma once

#include "foundation/Context.h"

#include <juce_core/juce_core.h>
#include <juce_events/juce_events.h>

#include <atomic>
#include <memory>

class ContentMoveGate;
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
// files go only after that.
//
// Other processes (the stand-alone application beside a host, or two hosts) take part through
// the move lock (ContentMoveLock): their writers wait for a move and a move waits for them, a
// move starts from the location the settings file holds, and each process follows a location
// another one's move changed. A move that no process saw to its end leaves a record; whoever
// next holds the move lock (a new process, a move's start, a writer, or any running process
// once a second) settles it first, after checking it, so no set stays hidden.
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
        // Why the move was refused before anything changed (the destination cannot be written
        // to, the lock file cannot be used, the content cannot be recorded); empty otherwise.
        juce::String refused;
        int totalUnits = 0;
        juce::String contentFolder; // where the content is now, the saved location
    };

    enum class StartResult
    {
        started,
        movingHere,         // this process moves already
        movingElsewhere,    // another process (another window) moves, or settles a move
        lockUnavailable,    // the lock file cannot be used: getStartProblem() says why
        settingsNotWritable,
        invalidDestination
    };

    // Message thread.
    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void contentMoveProgress (int current, int total) = 0;
        virtual void contentMoveFinished (const Outcome& outcome) = 0;
    };

    // An instance's libraries and folder watcher; told on the mover's threads (or a writer's)
    // to point at a folder: when a move has put the content in place there, before any old
    // file goes, when a move begins from a folder the libraries did not name, when an
    // interrupted move was settled, and when another process changed the location. With
    // `rescan` the libraries also rescan when they already pointed there.
    class Follower
    {
    public:
        virtual ~Follower() = default;
        virtual void followContentFolder (const juce::File& folder, bool rescan) = 0;
    };

    // The process's mover, made when the first instance asks for it; an interrupted move is
    // settled first. It lives until the last instance lets go of it.
    static std::shared_ptr<ContentMover> getShared();

    // Stops a running move; waits for at most the file under way. A move stopped before its
    // switch leaves everything as it was; one stopped after leaves its record for the next
    // settling. A move that does not stop in time keeps the move lock until it has ended.
    ~ContentMover();

    // Starts moving the content the libraries list into the destination. Anything else, with
    // nothing started, when a move already runs (here or in another process), the lock file
    // or the settings file cannot be used or the destination is no absolute path. Message thread.
    StartResult start (const juce::String& destination, std::shared_ptr<samplekit::SampleKitManager> kits,
                       std::shared_ptr<moodkit::MoodKitManager> moods, std::shared_ptr<Logger> logger);
    // After start() answered lockUnavailable: the lock file and the system's reason. Message thread.
    juce::String getStartProblem() const;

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

    // Where what the mover does on its own (settling an interrupted move, a record set aside)
    // is logged: every logger still alive. What happened before the first one came is logged
    // to it. Any thread.
    void addLogger (const std::shared_ptr<Logger>& logger);

    // How often each mover looks at the settings file and for a record left behind; movers
    // made afterwards use it. 0 stops the looking (tests of the other ways in).
    static void setWatchIntervalForTesting (int milliseconds);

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
