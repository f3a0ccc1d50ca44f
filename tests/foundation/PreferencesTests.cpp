#include "foundation/Preferences.h"
#include "foundation/SharedConstants.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

namespace
{
class PreferencesTest : public ::testing::Test
{
protected:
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

    static juce::PropertiesFile& settings()
    {
        auto* file = Preferences::getInstance()->getUserSettings();
        if (file == nullptr)
            throw std::runtime_error ("no settings file");
        return *file;
    }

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
    const auto expected = juce::File (juce::String (std::getenv ("XDG_CONFIG_HOME")))
                              .getChildFile ("ORVEL/ORVEL Tessivane/ORVEL Tessivane.settings");
    EXPECT_EQ (userFile(), expected);
    EXPECT_EQ (settings().getFile(), expected);

    settings().setValue (SettingsKeys::lastLoadedKitLocation, "/somewhere");
    Preferences::deleteInstance();

    EXPECT_TRUE (expected.existsAsFile());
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
    EXPECT_EQ (s.getIntValue (SettingsKeys::numProgressEventsPerKit, SettingsKeys::numProgressEventsPerKitDefault), 10);
    EXPECT_TRUE (s.getBoolValue (SettingsKeys::onboardOnLaunch, SettingsKeys::onboardOnLaunchDefault));
    EXPECT_FALSE (userFile().exists());

    s.setValue (SettingsKeys::onboardOnLaunch, false);
    EXPECT_FALSE (userFile().exists()); // saving is delayed, not immediate
    EXPECT_TRUE (testing_support::pumpUntil ([] { return userFile().existsAsFile(); }, 10000));

    Preferences::deleteInstance();
    EXPECT_FALSE (settings().getBoolValue (SettingsKeys::onboardOnLaunch, true));
}

TEST_F (PreferencesTest, DeletingWithPendingChangesSavesThem)
{
    settings().setValue (SettingsKeys::downloadLocation, "/music/loops");
    settings().setValue (SettingsKeys::numProgressEventsPerKit, 25);
    Preferences::deleteInstance();

    ASSERT_TRUE (userFile().existsAsFile());
    EXPECT_EQ (settings().getValue (SettingsKeys::downloadLocation), "/music/loops");
    EXPECT_EQ (settings().getIntValue (SettingsKeys::numProgressEventsPerKit, 10), 25);
}

TEST_F (PreferencesTest, CorruptFileReadsAsDefaultsAndTheNextSaveWritesAValidFile)
{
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
    EXPECT_EQ (Preferences::getInstanceWithoutCreating(), nullptr);
    EXPECT_NE (Preferences::getInstance(), nullptr);
}
