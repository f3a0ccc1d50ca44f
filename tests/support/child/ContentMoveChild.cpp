// A process that starts as a plug-in instance does and then either lists what its libraries
// hold or moves the content and stops dead at a chosen point, for a test to kill it there.
//
//   tessivane_move_child list <report file>
//   tessivane_move_child move <destination> <step> <unit> <marker file>
//
// The step is one of unit, copied, switched, placed, removed (see MoveKits::Task::Step); once
// the move reaches it the marker file is written and the process waits to be killed.
#include "online/MoveKitsTask.h"
#include "processor/AudioPluginAudioProcessor.h"

#include <cstdlib>
#include <thread>

namespace
{
int list (const juce::File& report)
{
    auto processor = std::make_unique<AudioPluginAudioProcessor>();
    juce::StringArray lines;
    lines.add (processor->getSampleKitManager().getKitsDirectory().getFullPathName());
    lines.add (processor->getMoodKitManager().getMoodsDirectory().getFullPathName());
    for (const auto& kit : processor->getSampleKitManager().getScannedKits())
        lines.add ("kit " + juce::String (kit.id));
    for (const auto& mood : processor->getMoodKitManager().getScannedMoodKits())
        lines.add ("mood " + juce::String (mood.id));
    processor.reset();
    return report.replaceWithText (lines.joinIntoString ("\n")) ? 0 : 1;
}

int move (const juce::File& destination, const juce::String& stepName, int unitIndex, const juce::File& marker)
{
    using Step = MoveKits::Task::Step;
    const std::map<juce::String, Step> steps { { "unit", Step::unit }, { "copied", Step::copied }, { "switched", Step::switched },
                                               { "placed", Step::placed }, { "removed", Step::removed } };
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
    if (! mover.start (destination.getFullPathName(), processor->shareSampleKitManager(), processor->shareMoodKitManager(),
                       processor->shareLogger()))
        return 3;
    for (;;)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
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
    // Nothing to clean up past this point; the test looks only at the files.
    std::fflush (nullptr);
    std::_Exit (result);
}
