// A set in the download folder: its metadata file and its archive ("samples.json",
// "parameters.json", the audio entries) through the reader the kit manager uses.
// Input: see fuzzing::splitTwoParts (metadata, then archive).
#include "FuzzEnvironment.h"
#include "content/SampleKitReader.h"

namespace
{
juce::File metaFile, kitFile;
}

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    const auto folder = fuzzing::makeScratchHome().getChildFile ("kits");
    folder.createDirectory();
    metaFile = folder.getChildFile ("fuzzkit.kitmeta");
    kitFile = folder.getChildFile ("fuzzkit.kit");
    samplekit::loadSchemas();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    const auto parts = fuzzing::splitTwoParts (data, size);
    fuzzing::writeFile (metaFile, parts.first, parts.firstSize);
    fuzzing::writeFile (kitFile, parts.second, parts.secondSize);
    try
    {
        const auto kit = samplekit::readSampleKit (metaFile, kitFile);
    }
    catch (const samplekit::SampleKitException&)
    {
    }
    return 0;
}
