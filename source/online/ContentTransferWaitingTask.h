#pragma once

#include "foundation/HttpDownload.h"
#include "foundation/Task.h"
#include "online/ContentMoveGate.h"
#include "online/DownloadFileWriter.h"

#include <juce_core/juce_core.h>
#include <chrono>
#include <future>
#include <optional>
#include <memory>
#include <string>
#include <utility>

// The last step a set download and a mood download share: waits in the queue, without a pool
// thread, until the transfer has ended; then checks that it completed whole and lets Impl put
// the files into its library with Impl::install (folder): into that folder, which the settings
// named when the writing began (an empty File: the library's own folder).
template <typename Impl, typename Options>
class ContentTransferWaitingTask : public async::Task<Impl, void>,
                                   public async::Restricted,
                                   public async::Conditional
{
public:
    using Completion = typename async::Task<Impl, void>::Completion;

    ContentTransferWaitingTask (async::Context* taskContext, std::string taskName, std::string taskDescription,
                                std::shared_ptr<Options> opts, http::DownloadResult<juce::File>&& transfer,
                                const juce::String& text, Completion callback)
        : async::Task<Impl, void> (taskContext, std::move (taskName), std::move (taskDescription), std::move (callback)),
          options (std::move (opts)),
          result (std::move (transfer)),
          metadata (text)
    {
    }

    // Ready once the transfer has ended (or never started) and no move of the content folder
    // runs, or when cancelled so that the task still gets to run and report.
    bool isReady() override
    {
        if (this->cancelled.load())
            return true;
        if (options->gate != nullptr && ! options->gate->isOpen())
            return false;
        if (! result.finished.valid())
            return true;
        return result.finished.wait_for (std::chrono::milliseconds (0)) == std::future_status::ready;
    }

    void run() override
    {
        if (this->cancelled.load())
        {
            if (result.download != nullptr)
                result.download->cancel();
            this->postCancelled();
            return;
        }

        auto* transfer = dynamic_cast<http::StreamDownloadTaskBase<juce::File>*> (result.download.get());
        if (! http::takeFinishedValue (result, 0) || transfer == nullptr || transfer->hasFailed())
        {
            this->postError (make_error_code (TaskErrorCode::DownloadFailed));
            return;
        }

        if (this->cancelled.load())
        {
            this->postCancelled();
            return;
        }

        // A move that began since this task was found ready, here or in another process, is
        // waited for: the files then go to the folder the settings name once it has ended.
        const auto gate = options->gate;
        if (gate == nullptr)
        {
            static_cast<Impl&> (*this).install (juce::File());
            return;
        }
        const auto entry = gate->enter ([this] { return this->cancelled.load(); });
        if (entry.problem.isNotEmpty())
        {
            // No move could be kept out while these files go in: nothing is written.
            this->postError (make_error_code (TaskErrorCode::NoWriteAccess), entry.problem.toStdString());
            return;
        }
        if (! entry.pass.has_value())
        {
            this->postCancelled();
            return;
        }
        static_cast<Impl&> (*this).install (entry.pass->getFolder());
    }

protected:
    // Creates `folder` and writes the downloaded archive and the metadata text as a pair; posts
    // DiskWriteFailed and answers false when they could not be written.
    bool writeFiles (const juce::File& folder, const juce::File& archiveFile, const juce::File& metaFile)
    {
        folder.createDirectory();
        if (DownloadFileWriter::writePair (result.download->getResult(), archiveFile, metadata, metaFile))
            return true;

        this->postError (make_error_code (TaskErrorCode::DiskWriteFailed));
        return false;
    }

    std::shared_ptr<Options> options;
    http::DownloadResult<juce::File> result;
    const juce::String metadata;
};
