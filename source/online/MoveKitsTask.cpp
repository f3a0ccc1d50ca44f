#include "online/MoveKitsTask.h"

#include "foundation/Context.h"

#include <filesystem>

namespace MoveKits
{
namespace fs = std::filesystem;

Task::Task (async::Context& taskContext, std::shared_ptr<Options> opts, Completion callback)
    : async::Task<Task, void> (taskContext, "MoveKits", "MoveKits", std::move (callback)),
      options (std::move (opts))
{
}

bool Task::moveFile (const juce::File& source, const juce::File& destinationFolder)
{
    std::error_code error;
    const fs::path from (source.getFullPathName().toStdString());
    const fs::path to (destinationFolder.getChildFile (source.getFileName()).getFullPathName().toStdString());

    if (! fs::is_regular_file (from, error))
        return false;

    // The same file seen through another path (the same folder, a symlink, a bind mount):
    // it is already where it should be, and deleting the "source" would delete the only copy.
    if (fs::exists (to, error) && fs::equivalent (from, to, error))
        return true;

    // Copied next to the target first and renamed over it, so an existing target is replaced
    // only by a complete copy.
    const auto temporary = destinationFolder.getNonexistentChildFile ("." + source.getFileName() + "-moving", ".partial", false);
    const fs::path staged (temporary.getFullPathName().toStdString());
    if (! fs::copy_file (from, staged, fs::copy_options::overwrite_existing, error)
        || fs::file_size (staged, error) != fs::file_size (from, error) || error)
    {
        fs::remove (staged, error);
        return false;
    }

    fs::rename (staged, to, error);
    if (error)
    {
        fs::remove (staged, error);
        return false;
    }

    // A source that cannot be deleted leaves the file in both folders; that is no failure.
    fs::remove (from, error);
    return true;
}

void Task::run()
{
    const auto& files = options->files;
    const auto total = files.size();
    if (total == 0)
    {
        postResult();
        return;
    }

    juce::StringArray failed;
    for (int i = 0; i < total; ++i)
    {
        if (cancelled.load())
        {
            postCancelled();
            return;
        }

        if (auto progress = options->onProgress)
            async::Context::callAsync ([progress, current = i + 1, total] { progress (current, total); });

        if (cancelled.load())
        {
            postCancelled();
            return;
        }

        const juce::File source (files[i]);
        if (! moveFile (source, options->destination))
            failed.add (source.getFileName());
    }

    if (cancelled.load())
        postCancelled();
    else if (failed.isEmpty())
        postResult();
    else
        postError (make_error_code (TaskErrorCode::CopyFileFailed), failed.joinIntoString (",").toStdString());
}
} // namespace MoveKits
