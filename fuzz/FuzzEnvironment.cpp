#include "FuzzEnvironment.h"

#include <juce_events/juce_events.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace juce
{
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}

namespace fuzzing
{
juce::File makeScratchHome()
{
    const char* base = std::getenv ("TMPDIR");
    std::string templ = std::string (base != nullptr && *base != 0 ? base : "/tmp") + "/tessivane-fuzz-XXXXXX";
    if (mkdtemp (templ.data()) == nullptr)
        std::abort();
    const juce::File home (templ);
    home.getChildFile (".config").createDirectory();
    home.getChildFile ("tmp").createDirectory();
    setenv ("HOME", templ.c_str(), 1);
    setenv ("XDG_CONFIG_HOME", home.getChildFile (".config").getFullPathName().toRawUTF8(), 1);
    setenv ("TMPDIR", home.getChildFile ("tmp").getFullPathName().toRawUTF8(), 1);
    // The scratch folder goes when the process ends normally; a crashed run leaves it for study.
    std::atexit ([] { juce::File (juce::SystemStats::getEnvironmentVariable ("HOME", {})).deleteRecursively(); });
    return home;
}

void writeFile (const juce::File& file, const void* data, size_t size)
{
    // Plain stdio: JUCE's stream syncs the file to disk on every flush, a fifth of a run's time.
    std::FILE* out = std::fopen (file.getFullPathName().toRawUTF8(), "wb");
    if (out == nullptr)
        std::abort();
    if (size > 0 && std::fwrite (data, 1, size, out) != size)
        std::abort();
    std::fclose (out);
}

TwoParts splitTwoParts (const uint8_t* data, size_t size)
{
    TwoParts parts;
    if (size < 4)
        return parts;
    const auto declared = (size_t) juce::ByteOrder::littleEndianInt (data);
    parts.first = data + 4;
    parts.firstSize = std::min (declared, size - 4);
    parts.second = parts.first + parts.firstSize;
    parts.secondSize = size - 4 - parts.firstSize;
    return parts;
}

void drainMessages()
{
    while (juce::dispatchNextMessageOnSystemQueue (true))
    {
    }
}
} // namespace fuzzing
