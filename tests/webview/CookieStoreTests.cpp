// The page helpers' shared cookie file, without WebKit.

#include "support/ImmutableFlag.h"
#include "support/TestEnvironment.h"
#include "webview/helper/CookieStore.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <atomic>
#include <thread>

namespace
{
CookieStore::Cookie cookie (const std::string& name, const std::string& value, const std::string& host = "127.0.0.1")
{
    CookieStore::Cookie c;
    c.name = name;
    c.value = value;
    c.host = host;
    c.path = "/";
    c.expiry = 4102444800; // 2100
    c.httpOnly = true;
    c.sameSite = 2;
    return c;
}

std::vector<CookieStore::Cookie> readAll (const std::string& file)
{
    CookieStore store (file);
    std::vector<CookieStore::Cookie> cookies;
    std::string error;
    EXPECT_TRUE (store.read (cookies, error)) << error;
    return cookies;
}

std::string fileIn (const char* prefix)
{
    return testing_support::makeTempFolder (prefix).getChildFile ("cookies.sqlite").getFullPathName().toStdString();
}
} // namespace

// A change writes over the cookie of the same name, host and path, a removal takes it out, and
// what another store wrote meanwhile stays.
TEST (CookieStore, ChangesReplaceByNameHostAndPathAndLeaveOthersCookiesAlone)
{
    const auto file = fileIn ("cookies");
    CookieStore first (file), second (file);
    std::string error;
    ASSERT_TRUE (first.update ({}, { cookie ("session", "a"), cookie ("theme", "dark") }, error)) << error;
    ASSERT_TRUE (second.update ({}, { cookie ("other", "b", ".example.org") }, error)) << error;
    ASSERT_TRUE (first.update ({ cookie ("theme", "dark") }, { cookie ("session", "c") }, error)) << error;

    const auto cookies = readAll (file);
    ASSERT_EQ (cookies.size(), 2u);
    EXPECT_TRUE (std::find (cookies.begin(), cookies.end(), cookie ("session", "c")) != cookies.end());
    EXPECT_TRUE (std::find (cookies.begin(), cookies.end(), cookie ("other", "b", ".example.org")) != cookies.end());
}

// Another process in the middle of writing: a change waits for it and lands, where libsoup's
// writer gave up and dropped the cookie.
TEST (CookieStore, AChangeWaitsForAnotherWriterAndLands)
{
    const auto file = fileIn ("busy");
    std::string error;
    ASSERT_TRUE (CookieStore (file).update ({}, { cookie ("first", "1") }, error)) << error;

    sqlite3* other = nullptr;
    ASSERT_EQ (sqlite3_open (file.c_str(), &other), SQLITE_OK);
    ASSERT_EQ (sqlite3_exec (other, "BEGIN IMMEDIATE; INSERT INTO moz_cookies (name, value, host, path, expiry) VALUES ('held', 'x', 'h', '/', 4102444800)",
                             nullptr, nullptr, nullptr),
               SQLITE_OK);
    // The other writer lets go half a second on. Should the change only start after that, it
    // lands at once and the test still holds; what it may not do is give up while it waits.
    std::atomic<bool> released { false };
    std::thread writer ([&]
                        {
                            std::this_thread::sleep_for (std::chrono::milliseconds (500));
                            released = true;
                            sqlite3_exec (other, "COMMIT", nullptr, nullptr, nullptr);
                        });

    CookieStore store (file, testing_support::waitLimit (5000));
    const bool written = store.update ({}, { cookie ("second", "2") }, error);
    EXPECT_TRUE (released.load());
    writer.join();
    sqlite3_close (other);
    ASSERT_TRUE (written) << error;
    EXPECT_EQ (readAll (file).size(), 3u);
}

// libsoup's file from before it knew SameSite, and a file nobody may change: the first is read and
// written, the second refused with a reason and left as it was.
TEST (CookieStore, AnOldFileIsReadAndAFileThatCannotChangeIsLeftAsItWas)
{
    const auto file = fileIn ("old");
    sqlite3* db = nullptr;
    ASSERT_EQ (sqlite3_open (file.c_str(), &db), SQLITE_OK);
    ASSERT_EQ (sqlite3_exec (db, "CREATE TABLE moz_cookies (id INTEGER PRIMARY KEY, name TEXT, value TEXT, host TEXT, path TEXT, expiry INTEGER, "
                                 "lastAccessed INTEGER, isSecure INTEGER, isHttpOnly INTEGER);"
                                 "INSERT INTO moz_cookies VALUES (NULL, 'old', 'v', '127.0.0.1', '/', 4102444800, NULL, 1, 0);",
                             nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close (db);

    auto cookies = readAll (file);
    ASSERT_EQ (cookies.size(), 1u);
    EXPECT_EQ (cookies[0].name, "old");
    EXPECT_TRUE (cookies[0].secure);
    std::string error;
    ASSERT_TRUE (CookieStore (file).update ({}, { cookie ("new", "n") }, error)) << error;
    EXPECT_EQ (readAll (file).size(), 2u);

    const juce::File folder = juce::File (file).getParentDirectory();
    testing_support::ImmutableFlag fileFlag { juce::File (file) };
    testing_support::ImmutableFlag folderFlag (folder);
    if (! fileFlag.isSet() || ! folderFlag.isSet())
        GTEST_SKIP() << "no immutable flag here: " << fileFlag.whyNot() << folderFlag.whyNot();
    CookieStore store (file, 200);
    EXPECT_FALSE (store.update ({ cookie ("old", "v") }, { cookie ("newer", "m") }, error));
    EXPECT_FALSE (error.empty());
    cookies.clear();
    EXPECT_TRUE (store.read (cookies, error)) << error;
    EXPECT_EQ (cookies.size(), 2u);
}
