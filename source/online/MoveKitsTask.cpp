#include "online/MoveKitsTask.h"

#include "foundation/Context.h"
#include "online/ContentMoveGate.h"
#include "online/ContentMoveLock.h"
#include "online/ContentMoveRecord.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <mutex>
#include <unistd.h>

namespace MoveKits
{
namespace fs = std::filesystem;

namespace
{
    using StepHook = std::function<void (Task::Step, int, const std::atomic<bool>&)>;
    std::mutex hookLock;
    StepHook& stepHook()
    {
        static StepHook hook;
        return hook;
    }

    void reach (Task::Step step, int unit, const std::atomic<bool>& cancelled)
    {
        StepHook hook;
        {
            const std::lock_guard<std::mutex> lock (hookLock);
            hook = stepHook();
        }
        if (hook)
            hook (step, unit, cancelled);
    }

    fs::path toPath (const juce::File& file) { return fs::path (file.getFullPathName().toStdString()); }

    // The same file seen through another path (the same folder, a symlink, a bind mount): it is
    // already where it should be, and deleting the "source" would delete the only copy.
    bool isItsOwnTarget (const juce::File& source, const juce::File& target)
    {
        std::error_code error;
        return fs::exists (toPath (target), error) && fs::equivalent (toPath (source), toPath (target), error) && ! error;
    }

    // Why no file can be made in the folder (the system's reason), or empty once one was made
    // there and removed again. Asked of the folder itself, so the answer holds for root as for
    // anyone: a read-only file system, an immutable folder, one this user may not write to.
    juce::String whyNotWritable (const juce::File& folder)
    {
        const auto probe = folder.getChildFile (".tessivane-write-check-" + juce::Uuid().toString());
        const auto fd = ::open (probe.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0)
            return juce::String::fromUTF8 (std::strerror (errno));
        ::close (fd);
        ::unlink (probe.getFullPathName().toRawUTF8());
        return {};
    }

    juce::StringArray fileNames (const juce::StringArray& paths)
    {
        juce::StringArray names;
        for (const auto& path : paths)
            names.add (juce::File (path).getFileName());
        return names;
    }
} // namespace

Task::Task (async::Context& taskContext, std::shared_ptr<Options> opts, Completion callback)
    : async::Task<Task, void> (taskContext, "MoveKits", "MoveKits", std::move (callback)),
      options (std::move (opts))
{
}

void Task::setStepHookForTesting (std::function<void (Step, int)> hook)
{
    const std::lock_guard<std::mutex> lock (hookLock);
    stepHook() = hook == nullptr ? StepHook() : StepHook ([h = std::move (hook)] (Step step, int unit, const std::atomic<bool>&) { h (step, unit); });
}

void Task::setBeforeUnitHookForTesting (std::function<void (int unit, const std::atomic<bool>& cancelled)> hook)
{
    const std::lock_guard<std::mutex> lock (hookLock);
    stepHook() = hook == nullptr ? StepHook() : StepHook ([h = std::move (hook)] (Step step, int unit, const std::atomic<bool>& cancelled)
    {
        if (step == Step::unit)
            h (unit, cancelled);
    });
}

bool Task::isReady()
{
    return options->gate == nullptr || options->gate->isClear() || cancelled.load();
}

std::vector<juce::StringArray> Task::groupIntoUnits (const juce::StringArray& files)
{
    std::vector<juce::StringArray> units;
    std::vector<bool> taken ((size_t) files.size(), false);

    for (int i = 0; i < files.size(); ++i)
    {
        if (taken[(size_t) i])
            continue;

        juce::StringArray unit { files[i] };
        const juce::File file (files[i]);
        const auto partner = ContentMoveRecord::partnerExtension (file.getFileExtension());
        if (partner.isNotEmpty())
        {
            const auto partnerPath = file.withFileExtension (partner).getFullPathName();
            for (int j = i + 1; j < files.size(); ++j)
            {
                if (! taken[(size_t) j] && files[j] == partnerPath)
                {
                    unit.add (files[j]);
                    taken[(size_t) j] = true;
                    break;
                }
            }
        }
        units.push_back (unit);
    }
    return units;
}

void Task::run()
{
    // Whatever ends the move, and however late: downloads may write again, into the folder the
    // settings name, and another move may begin. Not before, so that nothing of this move can
    // still be at work while another one begins.
    struct Ending
    {
        Options& options;
        ~Ending()
        {
            options.ended = true;
            // The gate first: the next move, which may begin once the lock is free, closes it.
            if (options.gate != nullptr)
                options.gate->open();
            if (options.lock != nullptr)
                options.lock->exit();
        }
    } ending { *options };

    runMove();
}

void Task::runMove()
{
    if (cancelled.load())
    {
        postCancelled();
        return;
    }

    // Writers of other processes finish what they are writing; no new one begins meanwhile.
    if (options->lock != nullptr)
    {
        for (;;)
        {
            const auto attempt = options->lock->tryEnterExclusive();
            if (attempt)
                break;
            if (attempt.kind == ContentMoveLock::Attempt::failed)
            {
                options->refused = options->lock->getProblem();
                postError (make_error_code (TaskErrorCode::NoWriteAccess), options->refused.toStdString());
                return;
            }
            if (cancelled.load())
            {
                postCancelled();
                return;
            }
            juce::Thread::sleep (20);
        }
    }

    // One record at a time: what an earlier move left is settled before this one writes its own.
    if (options->settle && ! options->settle())
    {
        postError (make_error_code (TaskErrorCode::DiskWriteFailed),
                   "An earlier move could not be settled: " + options->recordFile.getFullPathName().toStdString());
        return;
    }

    // From where the content is now, which another process's move may have changed.
    if (options->readLocation)
    {
        options->origin = options->readLocation();
        if (options->follow)
            options->follow (options->origin, false);
        if (options->origin != juce::File() && isItsOwnTarget (options->origin, options->destination))
        {
            // Already there (another window moved it there): nothing to copy.
            options->switched = true;
            postResult();
            return;
        }
    }

    std::optional<juce::StringArray> listed = options->files;
    if (options->listFiles)
        listed = options->listFiles();
    if (! listed.has_value())
    {
        postCancelled();
        return;
    }
    // A set the listing names twice (two metadata files declaring one id) moves once.
    auto files = *listed;
    files.removeDuplicates (false);
    const auto units = groupIntoUnits (files);
    const auto total = (int) units.size();
    options->unitCount = total;

    // An empty library too: its new folder must take the downloads that follow.
    if (const auto reason = whyNotWritable (options->destination); reason.isNotEmpty())
    {
        options->refused = "nothing can be written to " + options->destination.getFullPathName() + " (" + reason + ")";
        postError (make_error_code (TaskErrorCode::NoWriteAccess),
                   (options->destination.getFullPathName() + ": " + reason).toStdString());
        return;
    }

    ContentMoveRecord record;
    record.id = juce::Uuid().toDashedString();
    record.destination = options->destination;
    record.origin = options->origin != juce::File() ? options->origin
                  : ! files.isEmpty()                ? juce::File (files[0]).getParentDirectory()
                                                     : juce::File();
    for (const auto& unit : units)
    {
        ContentMoveRecord::Unit entries;
        for (const auto& path : unit)
        {
            const juce::File source (path);
            const auto target = options->destination.getChildFile (source.getFileName());
            if (isItsOwnTarget (source, target))
                continue;
            std::error_code error;
            const auto existed = fs::exists (fs::symlink_status (toPath (target), error));
            entries.push_back ({ source, ContentMoveRecord::stagedFileFor (source, options->destination), target, existed, {} });
        }
        record.units.push_back (std::move (entries));
    }

    const auto keepRecord = [this, &record]
    {
        return options->recordFile == juce::File() || record.write (options->recordFile);
    };
    // Only this move's own record: never one that another move wrote.
    const auto dropRecord = [this, &record]
    {
        if (options->recordFile != juce::File())
            record.deleteIfOwn (options->recordFile);
    };
    // Before the switch: the copies go, the old folder and the location were never changed.
    const auto undo = [&]
    {
        record.removeCopies();
        dropRecord();
    };

    // A record the next settling would set aside could not bring a killed move to an end.
    if (options->recordFile != juce::File())
    {
        if (const auto problem = record.problemOnceWritten(); problem.isNotEmpty())
        {
            options->refused = "the move cannot be recorded: " + problem;
            postError (make_error_code (TaskErrorCode::DiskWriteFailed), options->refused.toStdString());
            return;
        }
    }

    // Nothing is copied before the record says what this move makes.
    if (! keepRecord())
    {
        dropRecord();
        postError (make_error_code (TaskErrorCode::DiskWriteFailed), options->recordFile.getFullPathName().toStdString());
        return;
    }

    for (int i = 0; i < total; ++i)
    {
        if (cancelled.load())
            break;

        if (auto progress = options->onProgress)
            async::Context::callAsync ([progress, current = i + 1, total] { progress (current, total); });

        reach (Step::unit, i, cancelled);

        if (cancelled.load())
            break;

        if (! record.stageUnit ((size_t) i, cancelled))
        {
            if (cancelled.load())
                break;
            // The first unit that cannot go ends the move: copying the rest would only be undone.
            options->notMoved = fileNames (units[(size_t) i]);
            break;
        }
    }

    if (cancelled.load())
    {
        undo();
        postCancelled();
        return;
    }
    if (! options->notMoved.isEmpty())
    {
        undo();
        postError (make_error_code (TaskErrorCode::CopyFileFailed), options->notMoved.joinIntoString (",").toStdString());
        return;
    }

    record.state = ContentMoveRecord::State::copied;
    if (! keepRecord())
    {
        undo();
        postError (make_error_code (TaskErrorCode::DiskWriteFailed), options->recordFile.getFullPathName().toStdString());
        return;
    }
    reach (Step::copied, -1, cancelled);
    if (cancelled.load())
    {
        undo();
        postCancelled();
        return;
    }

    // The switch: from here on the settings name the destination.
    if (options->saveLocation && ! options->saveLocation (options->destination))
    {
        undo();
        options->locationNotSaved = true;
        postError (make_error_code (TaskErrorCode::DiskWriteFailed), "downloadLocation");
        return;
    }
    reach (Step::switched, -1, cancelled);
    record.state = ContentMoveRecord::State::switched;
    keepRecord(); // when this fails, "copied" with the new location saved still settles forward
    reach (Step::recorded, -1, cancelled);

    juce::StringArray notPlaced = record.placeCopies();
    for (size_t i = 0; i < record.units.size() && notPlaced.isEmpty(); ++i)
        if (! record.isInPlace (i))
            for (const auto& entry : record.units[i])
                notPlaced.add (entry.target.getFullPathName());

    if (! notPlaced.isEmpty())
    {
        // The destination changed under the move (removed, filled): no old file went yet. The
        // copies go, so any later settling of this record also goes back, and the location
        // names the old folder again. Should that save fail, the record stays for the next
        // settling, and the process keeps the old folder meanwhile.
        record.removeCopies();
        const auto& restore = options->restoreLocation ? options->restoreLocation : options->saveLocation;
        if (! restore || restore (record.origin))
            dropRecord();
        options->notMoved = fileNames (notPlaced);
        postError (make_error_code (TaskErrorCode::CopyFileFailed), options->notMoved.joinIntoString (",").toStdString());
        return;
    }

    options->switched = true;
    if (options->follow)
        options->follow (options->destination, true);
    reach (Step::placed, -1, cancelled);

    for (size_t i = 0; i < record.units.size(); ++i)
    {
        // The record stays: the next start deletes what is left.
        if (cancelled.load())
        {
            postResult();
            return;
        }
        options->notRemoved.addArray (record.removeSources (i));
        reach (Step::removed, (int) i, cancelled);
    }
    dropRecord();
    postResult();
}
} // namespace MoveKits
