#include "support/TestEnvironment.h"
#include "support/SanitizerBuild.h"

#include <dlfcn.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <atomic>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>

namespace testing_support
{
namespace
{
    std::string& scratchPath()
    {
        static std::string path;
        return path;
    }

    // Points HOME, XDG_CONFIG_HOME and TMPDIR at a private folder before JUCE reads them,
    // so no test ever touches the real user folders.
    void makeScratchHome()
    {
        const char* base = std::getenv ("TESSIVANE_TEST_TMP");
        std::string templ = std::string (base != nullptr ? base : "/tmp") + "/tessivane-test-XXXXXX";
        if (mkdtemp (templ.data()) == nullptr)
            std::abort();

        scratchPath() = templ;
        const auto config = templ + "/.config";
        const auto tmp = templ + "/tmp";
        juce::File (config).createDirectory();
        juce::File (tmp).createDirectory();
        // The plug-in's online library is a closed local port unless a test names its own
        // stand-in service: no test reaches beyond 127.0.0.1, not even for a name lookup.
        const auto settingsFolder = config + "/ORVEL/ORVEL Tessivane";
        juce::File (settingsFolder).createDirectory();
        std::ofstream (settingsFolder + "/ORVEL Tessivane.settings")
            << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PROPERTIES>\n"
               "  <VALUE name=\"customUrl\" val=\"http://127.0.0.1:9\"/>\n"
               "  <VALUE name=\"customUrlApi\" val=\"http://127.0.0.1:9/api\"/>\n</PROPERTIES>\n";
        setenv ("HOME", templ.c_str(), 1);
        setenv ("XDG_CONFIG_HOME", config.c_str(), 1);
        setenv ("TMPDIR", tmp.c_str(), 1);
    }

    class JuceEnvironment : public ::testing::Environment
    {
    public:
        void SetUp() override { initialiser = std::make_unique<juce::ScopedJuceInitialiser_GUI>(); }

        void TearDown() override
        {
            pumpMessages (50);
            initialiser.reset();
            if (std::getenv ("TESSIVANE_KEEP_TEST_FILES") == nullptr)
                juce::File (scratchPath()).deleteRecursively();
        }

    private:
        std::unique_ptr<juce::ScopedJuceInitialiser_GUI> initialiser;
    };
} // namespace

juce::File scratchFolder() { return juce::File (scratchPath()); }

void pumpMessages (int milliseconds)
{
    auto* mm = juce::MessageManager::getInstance();
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) milliseconds;
    // At least once: a thread kept off the processor for the whole time still runs what is queued.
    do
        mm->runDispatchLoopUntil (5);
    while (juce::Time::getMillisecondCounter() < end);
}

int waitLimit (int statedMilliseconds)
{
    // Two busy processes per core leave a test's threads about a third of a core each.
    constexpr int loadAllowance = 3;
    return statedMilliseconds * TESSIVANE_TEST_SLOWNESS * loadAllowance;
}

bool pumpUntil (const std::function<bool()>& predicate, int timeoutMilliseconds)
{
    auto* mm = juce::MessageManager::getInstance();
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) waitLimit (timeoutMilliseconds);
    while (! predicate())
    {
        if (juce::Time::getMillisecondCounter() >= end)
            return predicate();
        mm->runDispatchLoopUntil (5);
    }
    return true;
}

bool pumpUntilPostedMessagesRan (int timeoutMilliseconds)
{
    auto ran = std::make_shared<std::atomic<bool>> (false);
    if (! juce::MessageManager::callAsync ([ran] { *ran = true; }))
        return false;
    return pumpUntil ([&ran] { return ran->load(); }, timeoutMilliseconds);
}

bool waitUntil (const std::function<bool()>& predicate, int timeoutMilliseconds)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) waitLimit (timeoutMilliseconds);
    while (! predicate())
    {
        if (juce::Time::getMillisecondCounter() >= end)
            return predicate();
        juce::Thread::sleep (1);
    }
    return true;
}

juce::File makeTempFolder (const juce::String& prefix)
{
    auto folder = scratchFolder().getChildFile ("tmp").getNonexistentChildFile (prefix, {}, false);
    folder.createDirectory();
    return folder;
}
} // namespace testing_support

int main (int argc, char** argv)
{
   #if defined(TESSIVANE_ADDRESS_SANITIZER)
    // JUCE loads the X libraries itself and unloads them at shutdown, before the leak check:
    // what they keep (input-method and font caches) would then be reported from an unknown
    // module. Kept loaded, their leaks carry their names and the suppressions can match them.
    for (auto* name : { "libX11.so.6", "libXext.so.6", "libXcursor.so.1", "libXinerama.so.1",
                        "libXrender.so.1", "libXrandr.so.2" })
        dlopen (name, RTLD_LAZY | RTLD_NODELETE);
   #endif
    testing_support::makeScratchHome();
    ::testing::InitGoogleMock (&argc, argv);
    ::testing::AddGlobalTestEnvironment (new testing_support::JuceEnvironment());
    return RUN_ALL_TESTS();
}
