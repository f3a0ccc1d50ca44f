/*
 * Exercises the Preferences singleton's user settings file. The tests cover where the file lives,
 * the defaults, the delayed save and the save on deletion, recovery from a corrupt file, the
 * all-users fallback, the singleton's lifetime, and how two processes saving the same file merge
 * their changes. The fixture deletes the singleton and the user file around every test and points
 * the all-users folder at a fresh temporary one. The two-process tests start this test program
 * again, filtered to PreferencesOtherProcess.ApplyChanges. They pass the config folder and a
 * script through environment variables, and that test skips itself in a normal run.
 */
#include "foundation/Preferences.h"
#include "foundation/SharedConstants.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>

namespace
{
class PreferencesTest : public ::testing::Test
{
protected:
    // Deleting the instance first keeps an earlier test's object, or its pending save, from
    // writing into this test's file.
    void SetUp() override
    {
        Preferences::deleteInstance();
        allUsersFolder = testing_support::makeTempFolder ("all-users");
        Preferences::setAllUsersSettingsFolder (allUsersFolder);
        userFile().deleteFile();
    }

    void TearDown() override
    {
        Preferences::deleteInstance();
        Preferences::setAllUsersSettingsFolder ({});
        userFile().deleteFile();
    }

    static juce::File userFile() { return Preferences::getUserSettingsFile(); }

    // Throws instead of dereferencing null, so a missing settings object fails the test rather
    // than crashing it.
    static juce::PropertiesFile& settings()
    {
        auto* file = Preferences::getInstance()->getUserSettings();
        if (file == nullptr)
            throw std::runtime_error ("no settings file");
        return *file;
    }

    // Writes with the same storage options and file name as the user file, so Preferences reads it
    // as the all-users file.
    void writeAllUsersFile (const juce::String& key, const juce::String& value)
    {
        juce::PropertiesFile::Options options = Preferences::makeStorageOptions();
        juce::PropertiesFile common (allUsersFolder.getChildFile ("ORVEL Tessivane.settings"), options);
        common.setValue (key, value);
        ASSERT_TRUE (common.save());
    }

    juce::File allUsersFolder;
};
} // namespace

TEST_F (PreferencesTest, SettingsFileLivesInTheUsersConfigFolderNotInHome)
{
    // The file sits in folders under XDG_CONFIG_HOME. ApplyChanges checks the same depth by
    // walking three parents up.
    const auto expected = juce::File (juce::String (std::getenv ("XDG_CONFIG_HOME")))
                              .getChildFile ("ORVEL/ORVEL Tessivane/ORVEL Tessivane.settings");
    EXPECT_EQ (userFile(), expected);
    EXPECT_EQ (settings().getFile(), expected);

    settings().setValue (SettingsKeys::lastLoadedKitLocation, "/somewhere");
    Preferences::deleteInstance();

    EXPECT_TRUE (expected.existsAsFile());
    // Nothing may be written under the scratch home folder or into the all-users folder.
    EXPECT_FALSE (testing_support::scratchFolder().getChildFile ("ORVEL").exists());
    EXPECT_FALSE (allUsersFolder.getChildFile ("ORVEL Tessivane.settings").exists());
}

TEST_F (PreferencesTest, WithNoFileEveryKeyReadsItsDefaultAndTheFileAppearsAfterTheSaveDelay)
{
    auto& s = settings();
    EXPECT_EQ (s.getValue (SettingsKeys::downloadLocation, SettingsKeys::defaultDownloadLocation()),
               SettingsKeys::defaultDownloadLocation());
    EXPECT_EQ (s.getValue (SettingsKeys::lastLoadedKitLocation, SettingsKeys::lastLoadedKitLocationDefault), "");
    EXPECT_EQ (s.getValue (SettingsKeys::env, SettingsKeys::envDefault), "");
    EXPECT_EQ (s.getValue (SettingsKeys::customUrl, SettingsKeys::customUrlDefault), "");
    EXPECT_EQ (s.getValue (SettingsKeys::customUrlApi, SettingsKeys::customUrlApiDefault), "");
    EXPECT_EQ (s.getValue (SettingsKeys::ode, SettingsKeys::odeDefault), "");
    // The numeric and boolean defaults are 10 and true. The string keys default to empty, except
    // the download location.
    EXPECT_EQ (s.getIntValue (SettingsKeys::numProgressEventsPerKit, SettingsKeys::numProgressEventsPerKitDefault), 10);
    EXPECT_TRUE (s.getBoolValue (SettingsKeys::onboardOnLaunch, SettingsKeys::onboardOnLaunchDefault));
    EXPECT_FALSE (userFile().exists());

    s.setValue (SettingsKeys::onboardOnLaunch, false);
    EXPECT_FALSE (userFile().exists()); // saving is delayed, not immediate
    // Waits up to 10 s of pumped messages for the delayed save to create the file.
    EXPECT_TRUE (testing_support::pumpUntil ([] { return userFile().existsAsFile(); }, 10000));

    Preferences::deleteInstance();
    // A new instance reads the saved false from disk, not the default true.
    EXPECT_FALSE (settings().getBoolValue (SettingsKeys::onboardOnLaunch, true));
}

TEST_F (PreferencesTest, DeletingWithPendingChangesSavesThem)
{
    settings().setValue (SettingsKeys::downloadLocation, "/music/loops");
    settings().setValue (SettingsKeys::numProgressEventsPerKit, 25);
    // deleteInstance writes pending changes, so both values are on disk without any wait.
    Preferences::deleteInstance();

    ASSERT_TRUE (userFile().existsAsFile());
    EXPECT_EQ (settings().getValue (SettingsKeys::downloadLocation), "/music/loops");
    EXPECT_EQ (settings().getIntValue (SettingsKeys::numProgressEventsPerKit, 10), 25);
}

TEST_F (PreferencesTest, CorruptFileReadsAsDefaultsAndTheNextSaveWritesAValidFile)
{
    // Covers truncated XML, text that isn't XML and binary bytes. Each reads as defaults, and the
    // next save must replace it with a parseable PROPERTIES document.
    for (const char* corrupt : { "<PROPERTIES><VALUE name=\"ode\" val=\"abc\"", "not xml at all", "\x01\x02\x03\xff" })
    {
        Preferences::deleteInstance();
        ASSERT_TRUE (userFile().getParentDirectory().createDirectory());
        ASSERT_TRUE (userFile().replaceWithText (corrupt));

        EXPECT_EQ (settings().getValue (SettingsKeys::ode, "none"), "none") << corrupt;
        EXPECT_EQ (settings().getIntValue (SettingsKeys::numProgressEventsPerKit, 10), 10);

        settings().setValue (SettingsKeys::env, "demo");
        Preferences::deleteInstance();

        auto xml = juce::parseXML (userFile());
        ASSERT_NE (xml, nullptr) << corrupt;
        EXPECT_TRUE (xml->hasTagName ("PROPERTIES"));
        EXPECT_EQ (settings().getValue (SettingsKeys::env), "demo");
    }
}

TEST_F (PreferencesTest, KeyOnlyInTheAllUsersFileIsReadFromThereUntilTheUserWritesIt)
{
    writeAllUsersFile (SettingsKeys::env, "partner");
    const auto allUsersText = allUsersFolder.getChildFile ("ORVEL Tessivane.settings").loadFileAsString();

    // With no user value, the read falls back to the all-users file. After the user writes the
    // key, the user file holds it, and the all-users file text stays byte for byte the same.
    EXPECT_EQ (settings().getValue (SettingsKeys::env, ""), "partner");

    settings().setValue (SettingsKeys::env, "dev");
    Preferences::deleteInstance();

    EXPECT_EQ (settings().getValue (SettingsKeys::env, ""), "dev");
    EXPECT_TRUE (settings().containsKey (SettingsKeys::env));
    EXPECT_EQ (allUsersFolder.getChildFile ("ORVEL Tessivane.settings").loadFileAsString(), allUsersText);
}

TEST_F (PreferencesTest, GetInstanceMakesOneObjectUntilItIsDeleted)
{
    auto* first = Preferences::getInstance();
    EXPECT_EQ (Preferences::getInstance(), first);
    Preferences::deleteInstance();
    // After deletion no object exists until getInstance makes a new one.
    EXPECT_EQ (Preferences::getInstanceWithoutCreating(), nullptr);
    EXPECT_NE (Preferences::getInstance(), nullptr);
}

namespace
{
// The other process of the tests below: this test program once more, running only
// PreferencesOtherProcess.ApplyChanges on the parent's settings file.
const char* const otherProcessConfig = "TESSIVANE_OTHER_PROCESS_CONFIG";
// Environment names that carry the parent's config folder and the script to the child.
const char* const otherProcessScript = "TESSIVANE_OTHER_PROCESS_SCRIPT";

// Script lines: "key=value" sets, "!key" removes, "save" writes at once.
class OtherProcess
{
public:
    // Sets the variables only around start so the child inherits them; unsetting them right after
    // keeps this process's own run of ApplyChanges skipping.
    explicit OtherProcess (const juce::StringArray& script)
    {
        setenv (otherProcessConfig, std::getenv ("XDG_CONFIG_HOME"), 1);
        setenv (otherProcessScript, script.joinIntoString ("\n").toRawUTF8(), 1);
        started = process.start (juce::StringArray { juce::File::getSpecialLocation (juce::File::currentExecutableFile).getFullPathName(),
                                                     "--gtest_filter=PreferencesOtherProcess.ApplyChanges" });
        unsetenv (otherProcessConfig);
        unsetenv (otherProcessScript);
    }

    // True when the script ran to its end.
    bool finish()
    {
        if (! started)
            return false;
        // All output is read before waiting. Success needs exit code 0 and gtest's one-test PASSED
        // line, so a skipped or filtered-out child doesn't count as done.
        output = process.readAllProcessOutput();
        process.waitForProcessToFinish (60000);
        return process.getExitCode() == 0 && output.contains ("[  PASSED  ] 1 test");
    }

    bool isRunning() { return started && process.isRunning(); }

    juce::String output;

private:
    juce::ChildProcess process;
    bool started = false;
};

// Reads the file through a fresh PropertiesFile with the same options, so the result shows what is
// on disk, independent of the singleton's in-memory values.
std::map<juce::String, juce::String> valuesOnDisk()
{
    juce::PropertiesFile reader (Preferences::getUserSettingsFile(), Preferences::makeStorageOptions());
    std::map<juce::String, juce::String> values;
    auto& all = reader.getAllProperties();
    for (int i = 0; i < all.size(); ++i)
        values[all.getAllKeys()[i]] = all.getAllValues()[i];
    return values;
}

// The three ways this process's changes reach the file; the answer of the save at once (the
// others answer true). After the delay, the change to "ode" is the one waited for.
enum class Save { atOnce, afterTheDelay, atDeletion };
// The at-once case returns saveIfNeeded's own answer. The delayed case pumps messages for up to 20
// s while polling the disk, and deletion relies on deleteInstance writing pending changes.
bool saveBy (Save save)
{
    if (save == Save::atOnce)
        return Preferences::getInstance()->getUserSettings()->saveIfNeeded();
    if (save == Save::afterTheDelay)
        EXPECT_TRUE (testing_support::pumpUntil ([] { return valuesOnDisk().count (SettingsKeys::ode) == 1; }, 20000));
    else
        Preferences::deleteInstance();
    return true;
}
} // namespace

TEST (PreferencesOtherProcess, ApplyChanges)
{
    const char* config = std::getenv (otherProcessConfig);
    const char* script = std::getenv (otherProcessScript);
    // A normal run has neither variable set, so this test does nothing there.
    if (config == nullptr || script == nullptr)
        GTEST_SKIP() << "the other process of the two-process settings tests";

    // The config home is redirected before Preferences is created, so the child opens the parent's
    // file. The child also gets its own all-users folder.
    setenv ("XDG_CONFIG_HOME", config, 1);
    Preferences::setAllUsersSettingsFolder (testing_support::makeTempFolder ("all-users"));
    auto* settings = Preferences::getInstance()->getUserSettings();
    ASSERT_NE (settings, nullptr);
    ASSERT_EQ (settings->getFile().getParentDirectory().getParentDirectory().getParentDirectory(), juce::File (config));

    // Applies each script line in order. A "save" must succeed, and the final deleteInstance
    // writes anything left.
    for (const auto& line : juce::StringArray::fromLines (juce::String::fromUTF8 (script)))
    {
        if (line == "save")
            ASSERT_TRUE (settings->saveIfNeeded());
        else if (line.startsWithChar ('!'))
            settings->removeValue (line.substring (1));
        else if (line.isNotEmpty())
            settings->setValue (line.upToFirstOccurrenceOf ("=", false, false), line.fromFirstOccurrenceOf ("=", false, false));
    }
    Preferences::deleteInstance();
}

// The Standalone beside a host: one process moves the content and saves the new location while
// the other, which read the file before, later saves its login token however its save comes.
TEST_F (PreferencesTest, ASaveKeepsTheLocationAnotherProcessSavedAfterThisOneReadTheFile)
{
    // For each way of saving, the parent saves three keys and then the child saves a moved
    // location and removes lastLoadedKitLocation. The parent then sets ode and removes env. The
    // file must keep the child's changes and the parent's, and lose both removed keys.
    for (const auto save : { Save::atOnce, Save::afterTheDelay, Save::atDeletion })
    {
        Preferences::deleteInstance();
        userFile().deleteFile();
        settings().setValue (SettingsKeys::downloadLocation, "/old/place");
        settings().setValue (SettingsKeys::lastLoadedKitLocation, "/kits");
        settings().setValue (SettingsKeys::env, "dev");
        ASSERT_TRUE (Preferences::getInstance()->saveIfNeeded());

        OtherProcess mover ({ "downloadLocation=/new/place", "!lastLoadedKitLocation", "save" });
        ASSERT_TRUE (mover.finish()) << mover.output;
        ASSERT_EQ (valuesOnDisk()[SettingsKeys::downloadLocation], "/new/place");
        // Until it saves, this process's in-memory value is still the one it read before the child
        // ran.
        EXPECT_EQ (settings().getValue (SettingsKeys::downloadLocation), "/old/place"); // not read yet

        settings().setValue (SettingsKeys::ode, "token");
        settings().removeValue (SettingsKeys::env);
        ASSERT_TRUE (saveBy (save));

        const std::map<juce::String, juce::String> expected { { SettingsKeys::downloadLocation, "/new/place" },
                                                              { SettingsKeys::ode, "token" } };
        EXPECT_EQ (valuesOnDisk(), expected) << (int) save;
        // Having saved, this process reads what the other one wrote.
        EXPECT_EQ (settings().getValue (SettingsKeys::downloadLocation), "/new/place") << (int) save;
        EXPECT_FALSE (settings().containsKey (SettingsKeys::lastLoadedKitLocation)) << (int) save;
    }
}

// Both processes save many times at once: no save reads the file while the other one is
// between its own read and write.
TEST_F (PreferencesTest, ProcessesSavingAtTheSameTimeLoseNoChange)
{
    constexpr int otherSaves = 200;
    juce::StringArray script;
    for (int i = 0; i < otherSaves; ++i)
        script.add ("other-" + juce::String (i) + "=" + juce::String (i)), script.add ("save");

    settings().setValue (SettingsKeys::env, "dev");
    ASSERT_TRUE (Preferences::getInstance()->saveIfNeeded());

    // This process saves for as long as the other one runs.
    OtherProcess other (script);
    int saves = 0;
    // Saves at least 20 times, and keeps saving for as long as the child runs, so the saves
    // overlap.
    for (; saves < 20 || other.isRunning(); ++saves)
    {
        settings().setValue ("this-" + juce::String (saves), saves);
        ASSERT_TRUE (Preferences::getInstance()->saveIfNeeded());
    }
    ASSERT_TRUE (other.finish()) << other.output;

    const auto values = valuesOnDisk();
    // Each of this process's keys, each of the child's 200 keys, plus env must all be present.
    EXPECT_EQ (values.size(), (size_t) (saves + otherSaves + 1));
    for (int i = 0; i < saves; ++i)
        EXPECT_EQ (values.count ("this-" + juce::String (i)), 1u) << i;
    for (int i = 0; i < otherSaves; ++i)
        EXPECT_EQ (values.count ("other-" + juce::String (i)), 1u) << i;
}

// This process holds a download location of its own, unsaved (an undo whose save failed); the
// other one's move saves a newer one meanwhile. However this process's save comes, the newer
// one stays, and this process follows it.
TEST_F (PreferencesTest, AnUnsavedLocationNeverGoesBackOverOneAnotherProcessSaved)
{
    for (const auto save : { Save::atOnce, Save::afterTheDelay, Save::atDeletion })
    {
        Preferences::deleteInstance();
        userFile().deleteFile();
        settings().setValue (SettingsKeys::downloadLocation, "/old/place");
        ASSERT_TRUE (Preferences::getInstance()->saveIfNeeded());

        // The unsaved "/older/place" is this process's own change, made before the child saves
        // "/new/place".
        settings().setValue (SettingsKeys::downloadLocation, "/older/place");
        settings().setValue (SettingsKeys::ode, "token");
        OtherProcess mover ({ "downloadLocation=/new/place", "save" });
        ASSERT_TRUE (mover.finish()) << mover.output;

        // Only the at-once save reports false, because the location change was left out. The
        // delayed and deletion paths answer true.
        EXPECT_EQ (saveBy (save), save != Save::atOnce) << "a change left out is no save";

        const std::map<juce::String, juce::String> expected { { SettingsKeys::downloadLocation, "/new/place" },
                                                              { SettingsKeys::ode, "token" } };
        EXPECT_EQ (valuesOnDisk(), expected) << (int) save;
        EXPECT_EQ (settings().getValue (SettingsKeys::downloadLocation), "/new/place") << (int) save;
    }
}
