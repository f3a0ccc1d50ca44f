// A process that starts as a plug-in instance does and then either lists what its libraries
// hold, moves the content and stops dead at a chosen point for a test to kill it there, or
// serves as a second process beside the test's own.
//
//   tessivane_move_child list <report file>
//   tessivane_move_child move <destination> <step> <unit> <marker file>
//   tessivane_move_child serve <folder>
//
// The step is one of unit, copied, switched, recorded, placed, removed (see
// MoveKits::Task::Step); once the move reaches it the marker file is written and the process
// waits to be killed.
//
// Serving, the process runs the commands the test puts into the folder as "command-<n>" (n from
// 1), one at a time in order, and answers each with "answer-<n>" (both written whole, under a
// temporary name first). Commands, one line each:
//   list                  the libraries' folders, then "kit <id>" and "mood <id>" lines
//   download <kit id>     downloads the set as the page would; "completed", "stopped" or "failed <why>"
//   move <destination>    moves the content; "moved", "not moved <folder>", or "refused <why>"
//   quit
// Every answer but quit's ends with the listing.
#include "online/MoveKitsTask.h"
#include "processor/AudioPluginAudioProcessor.h"
#include "support/KitDownloadOutcome.h"

#include <cstdlib>
#include <thread>

namespace
{
juce::StringArray listing (AudioPluginAudioProcessor& processor)
{
    juce::StringArray lines;
    lines.add (processor.getSampleKitManager().getKitsDirectory().getFullPathName());
    lines.add (processor.getMoodKitManager().getMoodsDirectory().getFullPathName());
    for (const auto& kit : processor.getSampleKitManager().getScannedKits())
        lines.add ("kit " + juce::String (kit.id));
    for (const auto& mood : processor.getMoodKitManager().getScannedMoodKits())
        lines.add ("mood " + juce::String (mood.id));
    return lines;
}

bool writeWhole (const juce::File& file, const juce::String& text)
{
    const auto temporary = file.getSiblingFile ("." + file.getFileName() + ".new");
    return temporary.replaceWithText (text) && temporary.moveFileTo (file);
}

int list (const juce::File& report)
{
    auto processor = std::make_unique<AudioPluginAudioProcessor>();
    const auto lines = listing (*processor);
    processor.reset();
    return report.replaceWithText (lines.joinIntoString ("\n")) ? 0 : 1;
}

int move (const juce::File& destination, const juce::String& stepName, int unitIndex, const juce::File& marker)
{
    using Step = MoveKits::Task::Step;
    const std::map<juce::String, Step> steps { { "unit", Step::unit },         { "copied", Step::copied },
                                               { "switched", Step::switched }, { "recorded", Step::recorded },
                                               { "placed", Step::placed },     { "removed", Step::removed } };
    const auto found = steps.find (stepName);
    if (found == steps.end())
        return 2;

    MoveKits::Task::setStepHookForTesting ([stop = found->second, unitIndex, marker] (Step step, int unit)
    {
        if (step != stop || (unitIndex >= 0 && unit != unitIndex))
            return;
        marker.replaceWithText ("reached");
        for (;;)
            std::this_thread::sleep_for (std::chrono::seconds (1));
    });

    auto processor = std::make_unique<AudioPluginAudioProcessor>();
    auto& mover = processor->getContentMover();
    if (mover.start (destination.getFullPathName(), processor->shareSampleKitManager(), processor->shareMoodKitManager(),
                     processor->shareLogger())
        != ContentMover::StartResult::started)
        return 3;
    for (;;)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
}

// The outcome of one download or one move, as the serving loop waits for it.
struct Waiter : testing_support::KitDownloadOutcome, ContentMover::Listener
{
    void contentMoveProgress (int, int) override {}
    void contentMoveFinished (const ContentMover::Outcome& outcome) override
    {
        result = outcome.moved ? juce::String ("moved") : "not moved " + outcome.contentFolder;
    }
};

void pumpUntil (const std::function<bool()>& done)
{
    while (! done())
        juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
}

int serve (const juce::File& folder)
{
    auto processor = std::make_unique<AudioPluginAudioProcessor>();
    auto* downloads = static_cast<KitDownloadSubsystem*> (processor->subsystems.at (SubsystemId::KitDownload).get());
    Waiter waiter;
    downloads->addListener (&waiter);
    processor->getContentMover().addListener (&waiter);

    for (int n = 1;; ++n)
    {
        const auto command = folder.getChildFile ("command-" + juce::String (n));
        pumpUntil ([&command] { return command.existsAsFile(); });
        const auto words = juce::StringArray::fromTokens (command.loadFileAsString().trim(), " ", {});

        juce::StringArray answer;
        if (words[0] == "quit")
        {
            writeWhole (folder.getChildFile ("answer-" + juce::String (n)), "bye");
            break;
        }
        if (words[0] == "download")
        {
            waiter.kitId = words[1];
            waiter.result = {};
            downloads->downloadKit (words[1]);
            pumpUntil ([&waiter] { return waiter.result.isNotEmpty(); });
            answer.add (waiter.result);
        }
        else if (words[0] == "move")
        {
            waiter.result = {};
            const auto started = processor->getContentMover().start (words[1], processor->shareSampleKitManager(),
                                                                     processor->shareMoodKitManager(), processor->shareLogger());
            if (started == ContentMover::StartResult::started)
                pumpUntil ([&waiter] { return waiter.result.isNotEmpty(); });
            else
                waiter.result = "refused " + juce::String ((int) started);
            answer.add (waiter.result);
        }
        // Let the libraries' own notifications and rescans settle before they are read.
        juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
        answer.addArray (listing (*processor));
        writeWhole (folder.getChildFile ("answer-" + juce::String (n)), answer.joinIntoString ("\n"));
    }

    downloads->removeListener (&waiter);
    processor->getContentMover().removeListener (&waiter);
    processor.reset();
    return 0;
}
} // namespace

int main (int argc, char** argv)
{
    const juce::ScopedJuceInitialiser_GUI juce;
    const juce::StringArray args (argv + 1, argc - 1);
    int result = 2;
    if (args.size() == 2 && args[0] == "list")
        result = list (juce::File (args[1]));
    else if (args.size() == 5 && args[0] == "move")
        result = move (juce::File (args[1]), args[2], args[3].getIntValue(), juce::File (args[4]));
    else if (args.size() == 2 && args[0] == "serve")
        result = serve (juce::File (args[1]));
    // Nothing to clean up past this point; the test looks only at the files.
    std::fflush (nullptr);
    std::_Exit (result);
}
