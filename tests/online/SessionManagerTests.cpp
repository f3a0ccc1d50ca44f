/*
 * Tests how SessionManager stores a login token in the user settings and how it notifies
 * listeners. The first three tests call the static encodeStoredToken and decodeStoredToken helpers
 * directly with a fixed BlowFish key. They check the padded 8-byte block layout, the Base64
 * length, and how decoding handles values it did not write. The fixture tests redirect Preferences
 * to a temporary folder and delete the settings file around each test. They then drive login and
 * logout, pump the message loop so posted notifications arrive, and read the stored value back
 * through storedOde.
 */
#include "foundation/Preferences.h"
#include "foundation/SharedConstants.h"
#include "online/SessionManager.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
// Reports the offending text through EXPECT_TRUE when it is not valid Base64, then still returns
// whatever bytes were decoded.
juce::MemoryBlock fromBase64 (const juce::String& text)
{
    juce::MemoryOutputStream out;
    EXPECT_TRUE (juce::Base64::convertFromBase64 (out, text)) << text;
    return out.getMemoryBlock();
}

juce::String toBase64 (const juce::MemoryBlock& block)
{
    return juce::Base64::toBase64 (block.getData(), block.getSize());
}

// Appends "<name> in" or "<name> out" to a log shared by several listeners, so their relative
// order shows. onCall runs after logging and lets a test act while a notification is being
// delivered.
struct RecordingListener : SessionManager::Listener
{
    RecordingListener (std::vector<std::string>& log, std::string name) : log (log), name (std::move (name)) {}
    void loggedIn() override { log.push_back (name + " in"); if (onCall) onCall(); }
    void loggedOut() override { log.push_back (name + " out"); if (onCall) onCall(); }

    std::vector<std::string>& log;
    std::string name;
    std::function<void()> onCall;
};

class SessionManagerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Points the all-users folder at a fresh temp folder and drops the Preferences singleton.
        // The next getInstance then re-reads from a clean settings file.
        Preferences::setAllUsersSettingsFolder (testing_support::makeTempFolder ("all-users"));
        Preferences::deleteInstance();
        Preferences::getUserSettingsFile().deleteFile();
    }

    void TearDown() override
    {
        // Drains notifications still queued by the test before the Preferences instance and its
        // file are removed.
        testing_support::pumpMessages (20);
        Preferences::deleteInstance();
        Preferences::getUserSettingsFile().deleteFile();
        Preferences::setAllUsersSettingsFolder ({});
    }

    static juce::PropertiesFile& settings() { return *Preferences::getInstance()->getUserSettings(); }
    // "<absent>" is returned only when the key was never written. A stored empty token encodes to
    // 12 characters instead.
    static juce::String storedOde() { return settings().getValue (SettingsKeys::ode, "<absent>"); }
};
} // namespace

TEST (SessionManagerStoredForm, EncodesPaddedBlocksAndRoundTrips)
{
    const juce::uint8 key[] = { 1, 2, 3, 4, 5, 6, 7, 8, 9, 10 };
    const juce::BlowFish cipher (key, (int) sizeof (key));

    const juce::String tokens[] = {
        "", "a", "1234567", "12345678", "123456789",
        juce::String::fromUTF8 ("h\xc3\xa9llo w\xc3\xb6rld \xe2\x9c\x93"),
        juce::String ("eyJhbGciOiJIUzI1NiJ9.").repeatedString ("eyJzdWIiOiIxMjM0NTY3ODkwIn0", 10),
    };

    for (const auto& token : tokens)
    {
        const auto n = token.getNumBytesAsUTF8();
        const auto stored = SessionManager::encodeStoredToken (token, cipher);
        const auto bytes = fromBase64 (stored);

        // Padding always adds 1 to 8 bytes. For example, "1234567" is 7 bytes and gives 8, while
        // "12345678" is 8 bytes and gives 16, a whole extra block.
        EXPECT_EQ (bytes.getSize(), (n / 8 + 1) * 8) << token;
        // Base64 with padding gives 4 characters for every 3 bytes, rounded up. For example, 16
        // bytes gives (16 + 2) / 3 * 4 = 24.
        EXPECT_EQ (stored.length(), (int) ((bytes.getSize() + 2) / 3 * 4)) << token;
        if (n >= 4) // the plain text must not show through
            EXPECT_FALSE (bytes.toString().contains (token.substring (0, 4))) << token;
        EXPECT_EQ (SessionManager::decodeStoredToken (stored, cipher), token);
    }

    // 8 plain bytes become 16 enciphered bytes, which is 24 Base64 characters.
    EXPECT_EQ (SessionManager::encodeStoredToken ("12345678", cipher).length(), 24);
    // The empty token still yields one full padding block: 8 bytes, which is 12 characters.
    EXPECT_EQ (SessionManager::encodeStoredToken ("", cipher).length(), 12);
}

TEST (SessionManagerStoredForm, IsBlowfishPerBlockWithLittleEndianHalves)
{
    // Published Blowfish vector: key 0123456789ABCDEF, plaintext 1111111111111111
    // gives 61F9C380 2281B096; each half is stored little-endian.
    const juce::uint8 key[] = { 0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF };
    const juce::BlowFish cipher (key, (int) sizeof (key));

    const auto bytes = fromBase64 (SessionManager::encodeStoredToken (juce::String::fromUTF8 ("\x11\x11\x11\x11\x11\x11\x11\x11"), cipher));
    // The 8 test bytes are followed by a whole padding block, so only the first 8 bytes are
    // compared with the known vector.
    ASSERT_EQ (bytes.getSize(), 16u);

    const juce::uint8 expected[] = { 0x80, 0xC3, 0xF9, 0x61, 0x96, 0xB0, 0x81, 0x22 };
    EXPECT_EQ (std::memcmp (bytes.getData(), expected, 8), 0);

    // Blocks are enciphered alone: two equal blocks give equal ciphertext.
    const auto twoBlocks = fromBase64 (SessionManager::encodeStoredToken ("abcdefghabcdefgh", cipher));
    // 16 bytes plus a full padding block gives 24.
    ASSERT_EQ (twoBlocks.getSize(), 24u);
    EXPECT_EQ (std::memcmp (twoBlocks.begin(), twoBlocks.begin() + 8, 8), 0);
}

TEST (SessionManagerStoredForm, DecodingToleratesValuesItDidNotWrite)
{
    const juce::uint8 key[] = { 42, 43, 44, 45 };
    const juce::BlowFish cipher (key, (int) sizeof (key));

    // Enciphers arbitrary bytes block by block with the same little-endian half layout. This lets
    // the cases below feed plaintext that encodeStoredToken would never produce. size must be a
    // multiple of 8.
    auto encipherRaw = [&] (const char* data, size_t size)
    {
        juce::MemoryBlock block (data, size);
        auto* b = static_cast<juce::uint8*> (block.getData());
        for (size_t off = 0; off < size; off += 8)
        {
            auto l = juce::ByteOrder::littleEndianInt (b + off);
            auto r = juce::ByteOrder::littleEndianInt (b + off + 4);
            cipher.encrypt (l, r);
            for (int i = 0; i < 4; ++i)
            {
                b[off + (size_t) i] = (juce::uint8) (l >> (8 * i));
                b[off + 4 + (size_t) i] = (juce::uint8) (r >> (8 * i));
            }
        }
        return toBase64 (block);
    };

    struct Case { juce::String stored; juce::String token; const char* what; };
    const Case cases[] = {
        { toBase64 (juce::MemoryBlock ("hello", 5)), "hello", "not whole blocks: taken undeciphered" },
        { encipherRaw ("abcdefgh", 8), "abcdefgh", "last byte is no padding: all bytes kept" },
        { encipherRaw ("abcdefg\0", 8), "abcdefg", "padding byte 0 is no padding, the zero ends the text" },
        { encipherRaw ("\0bcdefgh", 8), "", "a leading zero byte gives an empty token" },
        { encipherRaw ("abcdefg\x09", 8), juce::String::fromUTF8 ("abcdefg\x09"), "padding 9 is too large" },
        { encipherRaw ("ab\x06\x06\x06\x06\x06\x06", 8), "ab", "valid padding" },
        { "", "", "empty" },
        { "!!!!", "", "not Base64 at all" },
        { encipherRaw ("ab\xC1\x9Cxy\x02\x02", 8), "", "bytes that are no UTF-8 give no token" },
    };

    // Every case must decode without throwing. Each malformed input yields either the raw bytes or
    // an empty token, as listed in the case table.
    for (const auto& c : cases)
        EXPECT_EQ (SessionManager::decodeStoredToken (c.stored, cipher), c.token) << c.what;
}

TEST_F (SessionManagerTest, LoginAndLogoutStoreTheTokenAndNotifyOnTheMessageThread)
{
    std::vector<std::string> log;
    RecordingListener listener (log, "L");

    {
        SessionManager session;
        session.addListener (&listener);
        EXPECT_FALSE (session.isLoggedIn());

        session.login ("token-1");
        // Notifications are posted to the message thread, so the listener stays silent until
        // messages are pumped.
        EXPECT_TRUE (log.empty()); // posted, not called in place
        EXPECT_TRUE (session.isLoggedIn());
        EXPECT_EQ (session.getToken(), "token-1");
        // "token-1" is 7 UTF-8 bytes, which pads to a single 8-byte block.
        EXPECT_EQ (fromBase64 (storedOde()).getSize(), 8u);
        testing_support::pumpMessages (20);
        EXPECT_EQ (log, (std::vector<std::string> { "L in" }));
        session.removeListener (&listener);
    }

    // The stored token survives a restart of the host (settings written to disk and re-read).
    Preferences::deleteInstance();
    // The same listener is reused, so the log is cleared to hold only the second session's events.
    log.clear();
    {
        SessionManager session;
        session.addListener (&listener);
        EXPECT_EQ (session.getToken(), "token-1");

        session.logout();
        EXPECT_FALSE (session.isLoggedIn());
        // Logout writes the stored form of the empty token (12 characters, as in the stored-form
        // test) rather than removing the key.
        EXPECT_EQ (storedOde().length(), 12);
        testing_support::pumpMessages (20);
        EXPECT_EQ (log, (std::vector<std::string> { "L out" }));
        session.removeListener (&listener);
    }

    SessionManager afterLogout;
    EXPECT_FALSE (afterLogout.isLoggedIn());
    EXPECT_EQ (afterLogout.getToken(), "");
}

TEST_F (SessionManagerTest, RepeatedAndEmptyCallsWriteOnlyOnChangeButNotifyEveryAcceptedCall)
{
    std::vector<std::string> log;
    RecordingListener listener (log, "L");
    SessionManager session;
    session.addListener (&listener);

    // An empty login is refused outright: it produces no notification and no write.
    session.login ("");
    testing_support::pumpMessages (20);
    EXPECT_TRUE (log.empty());
    EXPECT_EQ (storedOde(), "<absent>");

    session.logout(); // while logged out: no write, one notification
    testing_support::pumpMessages (20);
    EXPECT_EQ (log, (std::vector<std::string> { "L out" }));
    EXPECT_EQ (storedOde(), "<absent>");

    session.login ("abc");
    // A marker value reveals whether the next call writes the setting again.
    settings().setValue (SettingsKeys::ode, "marker");
    session.login ("abc"); // same token: no write, one notification
    testing_support::pumpMessages (20);
    // Each accepted call notifies, including the logout while already logged out and the repeat
    // login. Only the first "abc" login wrote the setting.
    EXPECT_EQ (log, (std::vector<std::string> { "L out", "L in", "L in" }));
    EXPECT_EQ (storedOde(), "marker");

    session.login ("xyz"); // replaces the token while logged in
    EXPECT_NE (storedOde(), "marker");
    EXPECT_EQ (session.getToken(), "xyz");
    session.removeListener (&listener);
}

TEST_F (SessionManagerTest, NonAsciiTokenIsStoredAndLoadedBackUnchanged)
{
    const auto token = juce::String::fromUTF8 ("J\xc3\xbcrgen-\xe6\x97\xa5\xe6\x9c\xac-\xf0\x9f\x8e\xb9-12345");
    {
        SessionManager session;
        session.login (token);
    }
    Preferences::deleteInstance();
    // A fresh SessionManager after the singleton is dropped must read the multi-byte token from
    // disk. This exercises the UTF-8 round trip through the cipher.
    SessionManager reloaded;
    EXPECT_EQ (reloaded.getToken(), token);
}

TEST_F (SessionManagerTest, ListenersAreToldNewestFirstAndMayLeaveWhileTold)
{
    std::vector<std::string> log;
    RecordingListener a (log, "A"), b (log, "B"), c (log, "C");
    SessionManager session;
    session.addListener (&a);
    session.addListener (&b);
    session.addListener (&c);
    // A duplicate add is ignored, so B is held once and the order stays C, B, A.
    session.addListener (&b); // already there

    // C removes itself and B during its own callback. The remaining delivery must skip B without
    // disturbing iteration, so only A follows.
    c.onCall = [&] { session.removeListener (&c); session.removeListener (&b); };
    session.login ("t");
    testing_support::pumpMessages (20);
    EXPECT_EQ (log, (std::vector<std::string> { "C in", "A in" }));

    log.clear();
    session.logout();
    testing_support::pumpMessages (20);
    EXPECT_EQ (log, (std::vector<std::string> { "A out" }));
    session.removeListener (&a);
}

TEST_F (SessionManagerTest, NotificationsStillQueuedWhenTheSessionIsGoneAreDropped)
{
    std::vector<std::string> log;
    RecordingListener listener (log, "L");
    {
        SessionManager session;
        session.addListener (&listener);
        session.login ("t");
        // Both notifications are still queued when the session is destroyed here, so none may
        // reach the listener.
        session.logout();
    }
    testing_support::pumpMessages (30);
    EXPECT_TRUE (log.empty());
}

TEST_F (SessionManagerTest, UnwritableSettingsKeepTheLoginForThisProcessOnly)
{
    // A folder where the settings file should be makes every save fail (root ignores permissions).
    const auto settingsFile = Preferences::getUserSettingsFile();
    // A directory at the settings file's path makes every save fail.
    ASSERT_TRUE (settingsFile.createDirectory());

    {
        SessionManager session;
        session.login ("kept-in-memory");
        EXPECT_EQ (session.getToken(), "kept-in-memory");
        // Dropping Preferences triggers the save, which fails silently. The directory is still
        // there and the in-memory token stays intact.
        Preferences::deleteInstance(); // the failed save is not reported
        EXPECT_TRUE (settingsFile.isDirectory());
        EXPECT_EQ (session.getToken(), "kept-in-memory");
    }

    SessionManager next;
    // Nothing reached disk, so a new session starts logged out.
    EXPECT_FALSE (next.isLoggedIn());
    Preferences::deleteInstance();
    settingsFile.deleteRecursively();
}

TEST_F (SessionManagerTest, ProcessWideSessionIsOneObject)
{
    // getInstance returns the same object on every call.
    EXPECT_EQ (&SessionManager::getInstance(), &SessionManager::getInstance());
}
