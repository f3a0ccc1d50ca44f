#include "foundation/SharedConstants.h"

#include <cstdlib>

juce::File getUserApplicationSupportFolder()
{
    // JUCE's user application data folder on Linux ignores the XDG_CONFIG_HOME variable
    // (it reads only ~/.config/user-dirs.dirs), so honour the variable here first.
    auto base = juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory);

   #if JUCE_LINUX || JUCE_BSD
    if (const char* xdg = std::getenv ("XDG_CONFIG_HOME"))
    {
        const auto path = juce::String::fromUTF8 (xdg);
        if (juce::File::isAbsolutePath (path))
            base = juce::File (path);
    }
   #elif JUCE_MAC
    base = base.getChildFile ("Application Support");
   #endif

    return base.getChildFile ("ORVEL").getChildFile ("ORVEL Tessivane");
}

namespace SettingsKeys
{
juce::String defaultDownloadLocation()
{
    return getUserApplicationSupportFolder().getChildFile ("Tessivane Content").getFullPathName();
}
} // namespace SettingsKeys
