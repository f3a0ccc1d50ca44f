// A file in the artwork cache, read back as the artwork manager does: header, version, image.
#include "FuzzEnvironment.h"
#include "content/KitArtworkFile.h"

namespace
{
juce::File cacheFile;
}

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    cacheFile = fuzzing::makeScratchHome().getChildFile ("artwork.cache");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    fuzzing::writeFile (cacheFile, data, size);
    std::error_code error;
    int version = -1;
    KitArtwork::readArtworkVersion (cacheFile, error);
    const auto image = KitArtwork::readArtworkImage (cacheFile, error, version);
    return 0;
}
