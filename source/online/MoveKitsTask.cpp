#include "online/MoveKitsTask.h"

#include "foundation/Context.h"
#include "online/ContentMoveGate.h"

#include <filesystem>
#include <mutex>
#include <optional>

namespace MoveKits
{
namespace fs = std::filesystem;

namespace
{
    // The extension a file's partner carries, or empty for a file that moves alone.
    juce::String partnerExtension (const juce::String& extension)
    {
        if (extension == ".kit")
            return ".meta";
        if (extension == ".meta")
            return ".kit";
        if (extension == ".mood")
            return ".moodmeta";
        if (extension == ".moodmeta")
            return ".mood";
        return {};
    }

    std::mutex hookLock;
    std::function<void (int)>& beforeUnitHook()
    {
        static std::function<void (int)> hook;
        return hook;
    }

    fs::path toPath (const juce::File& file) { return fs::path (file.getFullPathName().toStdString()); }

    // Copies the source next to its target under a temporary name; the staged file, or none.
    std::optional<juce::File> stage (const juce::File& source, const juce::File& destinationFolder)
    {
        std::error_code error;
        const auto temporary = destinationFolder.getNonexistentChildFile ("." + source.getFileName() + "-moving", ".partial", false);
        const auto from = toPath (source);
        const auto staged = toPath (temporary);
        if (! fs::copy_file (from, staged, fs::copy_options::overwrite_existing, error)
            || fs::file_size (staged, error) != fs::file_size (from, error) || error)
        {
            fs::remove (staged, error);
            return std::nullopt;
        }
        return temporary;
    }
} // namespace

Task::Task (async::Context& taskContext, std::shared_ptr<Options> opts, Completion callback)
    : async::Task<Task, void> (taskContext, "MoveKits", "MoveKits", std::move (callback)),
      options (std::move (opts))
{
}

void Task::setBeforeUnitHookForTesting (std::function<void (int unit)> hook)
{
    const std::lock_guard<std::mutex> lock (hookLock);
    beforeUnitHook() = std::move (hook);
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
        const auto partner = partnerExtension (file.getFileExtension());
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

bool Task::moveFile (const juce::File& source, const juce::File& destinationFolder)
{
    return moveUnit ({ source.getFullPathName() }, destinationFolder);
}

bool Task::moveUnit (const juce::StringArray& unit, const juce::File& destinationFolder)
{
    std::error_code error;

    // Every file is checked before any is touched, so a unit that cannot go stays as it is.
    juce::Array<juce::File> sources;
    for (const auto& name : unit)
    {
        const juce::File source (name);
        const auto from = toPath (source);
        const auto to = toPath (destinationFolder.getChildFile (source.getFileName()));
        if (! fs::is_regular_file (from, error))
            return false;

        // The same file seen through another path (the same folder, a symlink, a bind mount):
        // it is already where it should be, and deleting the "source" would delete the only copy.
        if (fs::exists (to, error) && fs::equivalent (from, to, error))
            continue;
        sources.add (source);
    }

    // Complete copies first, next to their targets; then each replaces its target by a rename.
    juce::Array<juce::File> staged;
    const auto discard = [&error] (const juce::Array<juce::File>& files)
    {
        for (const auto& file : files)
            fs::remove (toPath (file), error);
    };
    for (const auto& source : sources)
    {
        const auto copy = stage (source, destinationFolder);
        if (! copy)
        {
            discard (staged);
            return false;
        }
        staged.add (*copy);
    }

    juce::Array<juce::File> placed;
    for (int i = 0; i < sources.size(); ++i)
    {
        const auto target = destinationFolder.getChildFile (sources[i].getFileName());
        fs::rename (toPath (staged[i]), toPath (target), error);
        if (error)
        {
            // The partner that arrived goes again: the sources are still whole.
            discard (placed);
            staged.removeRange (0, i);
            discard (staged);
            return false;
        }
        placed.add (target);
    }

    // A source that cannot be deleted leaves the file in both folders; that is no failure.
    for (const auto& source : sources)
        fs::remove (toPath (source), error);
    return true;
}

void Task::restore (const std::vector<juce::StringArray>& moved)
{
    for (auto unit = moved.rbegin(); unit != moved.rend(); ++unit)
    {
        juce::StringArray arrived;
        for (const auto& name : *unit)
            arrived.add (options->destination.getChildFile (juce::File (name).getFileName()).getFullPathName());

        const auto origin = juce::File ((*unit)[0]).getParentDirectory();
        if (! moveUnit (arrived, origin))
            options->notRestored.addArray (arrived);
    }
}

void Task::run()
{
    const auto files = options->listFiles ? options->listFiles() : options->files;
    const auto units = groupIntoUnits (files);
    const auto total = (int) units.size();
    options->unitCount = total;
    if (total == 0)
    {
        postResult();
        return;
    }

    juce::StringArray failed;
    std::vector<juce::StringArray> moved;
    for (int i = 0; i < total; ++i)
    {
        if (cancelled.load())
            break;

        if (auto progress = options->onProgress)
            async::Context::callAsync ([progress, current = i + 1, total] { progress (current, total); });

        std::function<void (int)> hook;
        {
            const std::lock_guard<std::mutex> lock (hookLock);
            hook = beforeUnitHook();
        }
        if (hook)
            hook (i);

        if (cancelled.load())
            break;

        const auto& unit = units[(size_t) i];
        if (moveUnit (unit, options->destination))
            moved.push_back (unit);
        else
        {
            ++options->failedUnitCount;
            for (const auto& name : unit)
                failed.add (juce::File (name).getFileName());
        }
    }

    // Every unit is tried, so the failure names all that cannot move; then, whole or nothing,
    // what arrived goes back, so no set is left in a folder nobody lists.
    const auto wasCancelled = cancelled.load();
    if (wasCancelled || failed.size() > 0)
        restore (moved);

    if (wasCancelled)
        postCancelled();
    else if (failed.isEmpty())
        postResult();
    else
        postError (make_error_code (TaskErrorCode::CopyFileFailed), failed.joinIntoString (",").toStdString());
}
} // namespace MoveKits
