/*
 * Takes one output folder (a relative path is resolved against the working directory), creates it
 * and writes the demo library into it. It then prints the counts of kits and moods and the bytes
 * written. It exits with 2 on bad arguments and 1 when the folder cannot be created.
 */
#include "ContentBuilder.h"

#include <juce_events/juce_events.h>
#include <iostream>

// tessivane_content_builder <folder>: writes the demo library into the folder.
int main (int argc, char* argv[])
{
    // An argument starting with "-" is taken as an option, not a folder, and gets the usage text.
    if (argc != 2 || juce::String (argv[1]).startsWith ("-"))
    {
        std::cerr << "usage: tessivane_content_builder <output folder>\n"
                     "Writes a few complete kits and moods with generated loops, artwork and demos.\n";
        return 2;
    }

    juce::ScopedJuceInitialiser_GUI juce;
    const auto folder = juce::File::getCurrentWorkingDirectory().getChildFile (juce::String (argv[1]));
    if (! folder.createDirectory())
    {
        std::cerr << "cannot create " << folder.getFullPathName() << "\n";
        return 1;
    }

    const auto result = content_builder::writeDemoLibrary (folder);
    std::cout << "wrote " << result.kits << " kits and " << result.moods << " moods (" << result.bytes
              << " bytes) to " << folder.getFullPathName() << "\n";
    return 0;
}
