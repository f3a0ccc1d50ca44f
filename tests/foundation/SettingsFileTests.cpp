#include "foundation/LockFile.h"
#include "foundation/Preferences.h"
#include "foundation/SettingsFile.h"
#include "support/ImmutableFlag.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <iostream>
#include <map>
#include <optional>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace
{
using Values = std::map<std::string, std::string>;

// The values on disk, read the way any other process would.
Values readValues (const juce::File& file)
{
    juce::PropertiesFile reader (file, Preferences::makeStorageOptions());
    Values values;
    auto& all = reader.getAllProperties();
    for (int i = 0; i < all.size(); ++i)
        values[all.getAllKeys()[i].toStdString()] = all.getAllValues()[i].toStdString();
    return values;
}

void writeValues (const juce::File& file, const Values& values)
{
    juce::PropertiesFile writer (file, Preferences::makeStorageOptions());
    for (const auto& [key, value] : values)
        writer.setValue (juce::String (key), juce::String (value));
    ASSERT_TRUE (writer.save());
}

std::unique_ptr<SettingsFile> open (const juce::File& file)
{
    return std::make_unique<SettingsFile> (file, Preferences::makeStorageOptions());
}

// How many lock requests wait for the file now, in any process (the kernel's lock table).
int waitersOn (const juce::File& file)
{
    struct stat info {};
    if (::stat (file.getFullPathName().toRawUTF8(), &info) != 0)
        return -1;
    const auto inode = ":" + std::to_string (info.st_ino);
    std::ifstream locks ("/proc/locks");
    int waiting = 0;
    for (std::string line; std::getline (locks, line);)
        if (line.find ("->") != std::string::npos && line.find (inode + " ") != std::string::npos)
            ++waiting;
    return waiting;
}

// A change one writer makes: a value, or a removal when there is none.
struct Change
{
    std::string key;
    std::optional<std::string> value;
};

void apply (SettingsFile& settings, const std::vector<Change>& changes)
{
    for (const auto& c : changes)
    {
        if (c.value.has_value())
            settings.setValue (juce::String (c.key), juce::String (*c.value));
        else
            settings.removeValue (juce::String (c.key));
    }
}
} // namespace

// Two writers read the same file; the first saves its changes, then the second, which never
// saw them, saves its own. A plain juce::PropertiesFile would write back the first one's
// old values.
TEST (SettingsFile, ASaveWritesOnlyItsOwnChangesOntoWhatAnotherWriterSavedMeanwhile)
{
    struct Case
    {
        const char* name;
        std::vector<Change> first, second;
        Values expected;
    };
    const Values start { { "downloadLocation", "/old" }, { "ode", "token-1" }, { "env", "dev" } };
    const std::vector<Case> cases {
        { "different keys",
          { { "downloadLocation", "/new" } }, { { "ode", "token-2" } },
          { { "downloadLocation", "/new" }, { "ode", "token-2" }, { "env", "dev" } } },
        { "a key the first removed stays removed",
          { { "env", std::nullopt } }, { { "ode", "token-2" } },
          { { "downloadLocation", "/old" }, { "ode", "token-2" } } },
        { "a key the second removed is removed",
          { { "downloadLocation", "/new" } }, { { "env", std::nullopt } },
          { { "downloadLocation", "/new" }, { "ode", "token-1" } } },
        { "a key the first added is kept",
          { { "lastLoadedKitLocation", "/kits" } }, { { "ode", "" } },
          { { "downloadLocation", "/old" }, { "ode", "" }, { "env", "dev" }, { "lastLoadedKitLocation", "/kits" } } },
        { "the same key: the later save wins",
          { { "downloadLocation", "/first" } }, { { "downloadLocation", "/second" } },
          { { "downloadLocation", "/second" }, { "ode", "token-1" }, { "env", "dev" } } },
        { "a value set back to what was read is no change",
          { { "downloadLocation", "/new" } }, { { "downloadLocation", "/elsewhere" }, { "downloadLocation", "/old" } },
          { { "downloadLocation", "/new" }, { "ode", "token-1" }, { "env", "dev" } } },
    };

    for (const auto& c : cases)
    {
        const auto file = testing_support::makeTempFolder ("settings").getChildFile ("shared.settings");
        writeValues (file, start);
        auto first = open (file);
        auto second = open (file);

        apply (*first, c.first);
        ASSERT_TRUE (first->saveIfNeeded()) << c.name;
        apply (*second, c.second);
        ASSERT_TRUE (second->saveIfNeeded()) << c.name;

        EXPECT_EQ (readValues (file), c.expected) << c.name;
        // The second writer now holds what the file holds.
        for (const auto& [key, value] : c.expected)
            EXPECT_EQ (second->getValue (juce::String (key), "(none)"), juce::String (value)) << c.name << ": " << key;
        EXPECT_EQ (second->getAllProperties().size(), (int) c.expected.size()) << c.name;

        // The first writer's next save keeps the second's changes in turn.
        first->setValue ("numProgressEventsPerKit", 12);
        ASSERT_TRUE (first->saveIfNeeded()) << c.name;
        auto withCount = c.expected;
        withCount["numProgressEventsPerKit"] = "12";
        EXPECT_EQ (readValues (file), withCount) << c.name;
    }
}

TEST (SettingsFile, TheDelayedSaveAndTheSaveAtDeletionMergeToo)
{
    const auto file = testing_support::makeTempFolder ("settings").getChildFile ("shared.settings");
    writeValues (file, { { "downloadLocation", "/old" } });

    auto stale = open (file);
    auto mover = open (file);
    mover->setValue ("downloadLocation", "/new");
    ASSERT_TRUE (mover->saveIfNeeded());

    stale->setValue ("ode", "token");
    EXPECT_TRUE (testing_support::pumpUntil ([&] { return readValues (file).count ("ode") == 1; }, 20000));
    EXPECT_EQ (readValues (file), (Values { { "downloadLocation", "/new" }, { "ode", "token" } }));
    EXPECT_EQ (stale->getValue ("downloadLocation"), "/new");

    mover->setValue ("downloadLocation", "/newer");
    ASSERT_TRUE (mover->saveIfNeeded());
    stale->setValue ("env", "demo");
    stale.reset();
    EXPECT_EQ (readValues (file), (Values { { "downloadLocation", "/newer" }, { "ode", "token" }, { "env", "demo" } }));
}

// Code holding the file as a juce::PropertiesFile saves through JUCE's own save, unmerged: a
// later change of the same key must still count as a change against what that save wrote.
TEST (SettingsFile, AValueWrittenByJucesOwnSaveAndThenSetBackIsSavedAsSetBack)
{
    const auto file = testing_support::makeTempFolder ("settings").getChildFile ("shared.settings");
    writeValues (file, { { "downloadLocation", "/old" } });
    auto settings = open (file);

    juce::PropertiesFile& plain = *settings;
    plain.setValue ("downloadLocation", "/new");
    ASSERT_TRUE (plain.saveIfNeeded());
    ASSERT_EQ (readValues (file), (Values { { "downloadLocation", "/new" } }));

    settings->setValue ("downloadLocation", "/old");
    ASSERT_TRUE (settings->saveIfNeeded());
    EXPECT_EQ (readValues (file), (Values { { "downloadLocation", "/old" } }));
}

// A file that cannot be read at the time of the save gives nothing to merge with: the writer's
// values all stay, none is dropped for being unchanged.
TEST (SettingsFile, AFileDamagedBeforeTheSaveIsReplacedWithEverythingThisWriterHolds)
{
    const auto file = testing_support::makeTempFolder ("settings").getChildFile ("shared.settings");
    writeValues (file, { { "downloadLocation", "/place" }, { "ode", "token" } });
    auto settings = open (file);

    ASSERT_TRUE (file.replaceWithText ("<PROPERTIES><VALUE name=\"ode\""));
    settings->setValue ("env", "demo");
    ASSERT_TRUE (settings->saveIfNeeded());
    EXPECT_EQ (readValues (file), (Values { { "downloadLocation", "/place" }, { "ode", "token" }, { "env", "demo" } }));

    // A file removed meanwhile was emptied on purpose: only this writer's change goes back.
    ASSERT_TRUE (file.deleteFile());
    settings->setValue ("env", "dev");
    ASSERT_TRUE (settings->saveIfNeeded());
    EXPECT_EQ (readValues (file), (Values { { "env", "dev" } }));
}

// Threads of one process saving through two objects: the inter-process lock alone would let
// both re-read the file before either writes it.
TEST (SettingsFile, ConcurrentSavesWithinOneProcessLoseNoChange)
{
    const auto file = testing_support::makeTempFolder ("settings").getChildFile ("shared.settings");
    auto one = open (file);
    auto two = open (file);
    constexpr int perWriter = 40;

    const auto write = [] (SettingsFile& settings, const juce::String& prefix)
    {
        for (int i = 0; i < perWriter; ++i)
        {
            settings.setValue (prefix + juce::String (i), i);
            settings.saveIfNeeded();
        }
    };
    std::thread other ([&] { write (*two, "two-"); });
    write (*one, "one-");
    other.join();

    const auto values = readValues (file);
    EXPECT_EQ (values.size(), (size_t) (2 * perWriter));
    for (int i = 0; i < perWriter; ++i)
    {
        EXPECT_EQ (values.count ("one-" + std::to_string (i)), 1u) << i;
        EXPECT_EQ (values.count ("two-" + std::to_string (i)), 1u) << i;
    }
}

// Another process saved while this writer holds unsaved changes of its own: a refresh takes in
// the other's values and removals, keeps its own changes pending, and tells the saved value of
// a key apart from its own.
TEST (SettingsFile, ARefreshTakesInWhatAnotherWriterSavedAndKeepsItsOwnUnsavedChanges)
{
    const auto file = testing_support::makeTempFolder ("settings").getChildFile ("shared.settings");
    writeValues (file, { { "downloadLocation", "/old" }, { "ode", "token-1" }, { "env", "dev" } });
    auto reader = open (file);
    auto other = open (file);

    reader->setValue ("lastLoadedKitLocation", "/kits"); // unsaved
    other->setValue ("downloadLocation", "/moved");
    other->removeValue ("env");
    ASSERT_TRUE (other->saveIfNeeded());
    EXPECT_EQ (reader->getValue ("downloadLocation"), "/old") << "nothing is read before the refresh";

    ASSERT_TRUE (reader->refresh());
    EXPECT_EQ (reader->getValue ("downloadLocation"), "/moved");
    EXPECT_FALSE (reader->containsKey ("env"));
    EXPECT_EQ (reader->getValue ("lastLoadedKitLocation"), "/kits");
    EXPECT_EQ (readValues (file), (Values { { "downloadLocation", "/moved" }, { "ode", "token-1" } })) << "a refresh writes nothing";

    // An own unsaved value of a key the other saved wins in memory; the saved one is still told.
    reader->setValue ("downloadLocation", "/kept");
    other->setValue ("downloadLocation", "/moved-again");
    ASSERT_TRUE (other->saveIfNeeded());
    ASSERT_TRUE (reader->refresh());
    EXPECT_EQ (reader->getValue ("downloadLocation"), "/kept");
    EXPECT_EQ (reader->getSavedValue ("downloadLocation", "(none)"), "/moved-again");
    EXPECT_EQ (reader->getSavedValue ("customUrl", "(none)"), "(none)");

    // Its changes still go with its next save, merged as ever.
    ASSERT_TRUE (reader->saveIfNeeded());
    EXPECT_EQ (readValues (file), (Values { { "downloadLocation", "/kept" }, { "ode", "token-1" }, { "lastLoadedKitLocation", "/kits" } }));
    EXPECT_EQ (reader->getSavedValue ("downloadLocation", "(none)"), "/kept");

    // A file that cannot be read changes nothing held.
    ASSERT_TRUE (file.replaceWithText ("<PROPERTIES><VALUE name=\"ode\""));
    EXPECT_FALSE (reader->refresh());
    EXPECT_EQ (reader->getValue ("downloadLocation"), "/kept");
    EXPECT_EQ (reader->getSavedValue ("downloadLocation", "(none)"), "/kept");
}

// Two copies of the plug-in in one host (a VST3 and an LV2) share nothing but the settings
// file: whatever one copy holds, the other copy's writers and every other process wait for.
// The first copy's lock is a lock object of its own here, as the other copy's code would make.
// The same holds for a lock file this user may only read (a run as root left it behind; an
// immutable one stands in for it, as the tests run as root).
TEST (SettingsFile, AWriterInThisProcessAndOneInAnotherWaitWhileAnotherCopyHoldsTheLock)
{
    for (const auto readOnly : { false, true })
    {
        SCOPED_TRACE (readOnly ? "a lock file that can only be read" : "a lock file of this user's");
        const auto file = testing_support::makeTempFolder ("settings").getChildFile ("shared.settings");
        writeValues (file, { { "downloadLocation", "/old" } });
        const auto lockFile = SettingsFile::getLockFile (file);
        std::unique_ptr<testing_support::ImmutableFlag> flag;
        if (readOnly)
        {
            ASSERT_TRUE (lockFile.create());
            flag = std::make_unique<testing_support::ImmutableFlag> (lockFile);
            if (! flag->isSet())
            {
                std::cout << "[ note ] no immutable flag here (" << flag->whyNot() << "): read-only lock file left out\n";
                continue;
            }
        }

        // The other process, made before the lock is taken (a child made later would share the
        // holder's open file and with it the lock), saves once told to.
        int go[2];
        ASSERT_EQ (::pipe (go), 0);
        const auto child = ::fork();
        if (child == 0)
        {
            char byte = 0;
            if (::read (go[0], &byte, 1) != 1)
                ::_exit (2);
            // No timer in the child: it saves at once, by itself.
            auto options = Preferences::makeStorageOptions();
            options.millisecondsBeforeSaving = -1;
            SettingsFile elsewhere (file, options);
            elsewhere.setValue ("env", "elsewhere");
            ::_exit (elsewhere.save() ? 0 : 1);
        }
        ASSERT_GT (child, 0);
        ::close (go[0]);

        LockFile otherCopy (lockFile);
        ASSERT_TRUE (otherCopy.lockWhole (false)) << otherCopy.getProblem();
        ASSERT_EQ (::write (go[1], "g", 1), 1);
        ::close (go[1]);

        auto here = open (file);
        std::atomic<int> savedHere { -1 };
        std::thread writer ([&]
        {
            here->setValue ("ode", "here");
            savedHere = here->saveIfNeeded() ? 1 : 0;
        });

        const auto bothWait = testing_support::pumpUntil ([&] { return waitersOn (lockFile) == 2; }, 20000);
        EXPECT_TRUE (bothWait) << waitersOn (lockFile) << " waiting";
        EXPECT_EQ (savedHere.load(), -1);
        EXPECT_EQ (readValues (file), (Values { { "downloadLocation", "/old" } }));

        otherCopy.close();
        writer.join();
        int status = 0;
        ::waitpid (child, &status, 0);
        EXPECT_EQ (savedHere.load(), 1);
        EXPECT_TRUE (WIFEXITED (status) && WEXITSTATUS (status) == 0);
        EXPECT_EQ (readValues (file), (Values { { "downloadLocation", "/old" }, { "ode", "here" }, { "env", "elsewhere" } }));
    }
}

// The download location only ever changes by a move, which saves it at once; a value this
// writer holds unsaved never goes back over one another writer saved since this one read it.
// A lock file that can be neither made nor read says why it could not be made, not that
// there is no such file.
TEST (SettingsFile, ALockFileThatCannotBeMadeSaysWhy)
{
    const auto folder = testing_support::makeTempFolder ("settings");
    const auto lockFile = SettingsFile::getLockFile (folder.getChildFile ("shared.settings"));
    testing_support::ImmutableFlag flag (folder);
    if (! flag.isSet())
    {
        std::cout << "[ note ] no immutable flag here (" << flag.whyNot() << "): left out\n";
        return;
    }
    LockFile lock (lockFile);
    EXPECT_FALSE (lock.lockWhole (false));
    EXPECT_EQ (lock.getReason(), juce::String (std::strerror (EPERM))) << lock.getProblem();
    EXPECT_TRUE (lock.getProblem().contains (lockFile.getFullPathName())) << lock.getProblem();
}

TEST (SettingsFile, AGuardedValueAnotherWriterSavedMeanwhileIsNeverWrittenBack)
{
    const auto file = testing_support::makeTempFolder ("settings").getChildFile ("shared.settings");
    writeValues (file, { { "downloadLocation", "/old" }, { "ode", "token" } });
    auto stale = open (file);
    auto mover = open (file);
    stale->guardKey ("downloadLocation");
    mover->guardKey ("downloadLocation");

    // A save: the change is dropped, the writer's other changes still go, and it holds theirs.
    stale->setValue ("downloadLocation", "/kept");
    stale->setValue ("env", "dev");
    mover->setValue ("downloadLocation", "/moved");
    ASSERT_TRUE (mover->saveIfNeeded());
    EXPECT_FALSE (stale->saveIfNeeded()) << "a change left out is no save";
    EXPECT_EQ (readValues (file), (Values { { "downloadLocation", "/moved" }, { "ode", "token" }, { "env", "dev" } }));
    EXPECT_EQ (stale->getValue ("downloadLocation"), "/moved");

    // A removal is a change too.
    stale->removeValue ("downloadLocation");
    mover->setValue ("downloadLocation", "/moved-again");
    ASSERT_TRUE (mover->saveIfNeeded());
    EXPECT_FALSE (stale->saveIfNeeded());
    EXPECT_EQ (readValues (file)["downloadLocation"], "/moved-again");

    // A refresh takes theirs in; nothing of the old change is left to save.
    stale->setValue ("downloadLocation", "/kept");
    mover->setValue ("downloadLocation", "/third");
    ASSERT_TRUE (mover->saveIfNeeded());
    ASSERT_TRUE (stale->refresh());
    EXPECT_EQ (stale->getValue ("downloadLocation"), "/third");
    EXPECT_TRUE (stale->saveIfNeeded());
    EXPECT_EQ (readValues (file)["downloadLocation"], "/third");

    // A change made over what the file holds is saved as ever; so is one the other writer
    // happened to save as well.
    stale->setValue ("downloadLocation", "/fourth");
    EXPECT_TRUE (stale->saveIfNeeded());
    EXPECT_EQ (readValues (file)["downloadLocation"], "/fourth");
    ASSERT_TRUE (mover->refresh());
    mover->setValue ("downloadLocation", "/same");
    stale->setValue ("downloadLocation", "/same");
    ASSERT_TRUE (mover->saveIfNeeded());
    EXPECT_TRUE (stale->saveIfNeeded());
    EXPECT_EQ (readValues (file)["downloadLocation"], "/same");
}
