/*
 * Keeps cookies in an SQLite file laid out as libsoup's moz_cookies table. The database opens on
 * the first read or update, creating the table and adding the sameSite column when it is absent,
 * and the handle then stays open until destruction. read turns every row into a Cookie. update
 * deletes by name, host and path and inserts the written cookies inside one IMMEDIATE transaction,
 * rolling back if any step fails. The busy timeout of waitMs makes a writer wait for another one
 * instead of failing at once.
 */
#include "CookieStore.h"

#include <sqlite3.h>

#include <tuple>
#include <utility>

namespace
{
// libsoup's cookie table, column for column.
constexpr const char* createTable =
    "CREATE TABLE IF NOT EXISTS moz_cookies (id INTEGER PRIMARY KEY, name TEXT, value TEXT, host TEXT, path TEXT, "
    "expiry INTEGER, lastAccessed INTEGER, isSecure INTEGER, isHttpOnly INTEGER, sameSite INTEGER)";

// A NULL column reads as an empty string, so a cookie stored with no value comes back as "".
std::string text (sqlite3_stmt* statement, int column)
{
    const auto* value = sqlite3_column_text (statement, column);
    return value != nullptr ? reinterpret_cast<const char*> (value) : "";
}

struct Statement
{
    // When preparation fails, statement stays null; callers test that before stepping.
    Statement (sqlite3* db, const char* sql) { sqlite3_prepare_v2 (db, sql, -1, &statement, nullptr); }
    ~Statement() { sqlite3_finalize (statement); }
    sqlite3_stmt* statement = nullptr;
};

void bind (sqlite3_stmt* statement, int index, const std::string& value)
{
    // SQLITE_TRANSIENT makes SQLite copy the bytes now, so the string need not outlive the step.
    sqlite3_bind_text (statement, index, value.c_str(), (int) value.size(), SQLITE_TRANSIENT);
}
} // namespace

bool CookieStore::Cookie::operator== (const Cookie& other) const
{
    return std::tie (name, value, host, path, expiry, secure, httpOnly, sameSite)
           == std::tie (other.name, other.value, other.host, other.path, other.expiry, other.secure, other.httpOnly, other.sameSite);
}

bool CookieStore::Cookie::sameKey (const Cookie& other) const
{
    return name == other.name && host == other.host && path == other.path;
}

CookieStore::CookieStore (std::string fileToUse, int waitMsToUse)
    : file (std::move (fileToUse)), waitMs (waitMsToUse)
{
}

CookieStore::~CookieStore()
{
    sqlite3_close (db);
}

bool CookieStore::open (std::string& error)
{
    // An open handle is reused, so read and update can both call this on every use.
    if (db != nullptr)
        return true;

    if (sqlite3_open_v2 (file.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK)
    {
        // sqlite3_open_v2 may hand back a handle even on failure; its message is used when there
        // is one. The handle is then closed and reset so a later call tries again.
        error = "cannot open " + file + ": " + (db != nullptr ? sqlite3_errmsg (db) : "out of memory");
        sqlite3_close (db);
        db = nullptr;
        return false;
    }
    // Calls that meet a lock retry for up to waitMs before returning SQLITE_BUSY.
    sqlite3_busy_timeout (db, waitMs);
    if (! run (createTable, error))
    {
        sqlite3_close (db);
        db = nullptr;
        return false;
    }
    // A file from before libsoup knew SameSite lacks the column; one that has it refuses this.
    sqlite3_exec (db, "ALTER TABLE moz_cookies ADD COLUMN sameSite INTEGER DEFAULT 0", nullptr, nullptr, nullptr);
    return true;
}

bool CookieStore::run (const char* sql, std::string& error)
{
    char* message = nullptr;
    if (sqlite3_exec (db, sql, nullptr, nullptr, &message) == SQLITE_OK)
        return true;
    error = file + ": " + (message != nullptr ? message : sqlite3_errmsg (db));
    sqlite3_free (message);
    return false;
}

bool CookieStore::read (std::vector<Cookie>& cookies, std::string& error)
{
    // Cleared first, so the caller holds an empty list after any failure.
    cookies.clear();
    if (! open (error))
        return false;

    Statement query (db, "SELECT name, value, host, path, expiry, isSecure, isHttpOnly, sameSite FROM moz_cookies");
    if (query.statement == nullptr)
    {
        error = file + ": " + sqlite3_errmsg (db);
        return false;
    }
    int result = SQLITE_ROW;
    while ((result = sqlite3_step (query.statement)) == SQLITE_ROW)
    {
        Cookie cookie;
        cookie.name = text (query.statement, 0);
        cookie.value = text (query.statement, 1);
        cookie.host = text (query.statement, 2);
        cookie.path = text (query.statement, 3);
        cookie.expiry = sqlite3_column_int64 (query.statement, 4);
        // Only exactly 1 counts as true; a stored 2 reads as false.
        cookie.secure = sqlite3_column_int (query.statement, 5) == 1;
        cookie.httpOnly = sqlite3_column_int (query.statement, 6) == 1;
        cookie.sameSite = sqlite3_column_int (query.statement, 7);
        cookies.push_back (std::move (cookie));
    }
    // Stepping stops on SQLITE_DONE or on an error code; on an error the rows read so far are
    // dropped.
    if (result != SQLITE_DONE)
    {
        error = file + ": " + sqlite3_errmsg (db);
        cookies.clear();
        return false;
    }
    return true;
}

bool CookieStore::update (const std::vector<Cookie>& removed, const std::vector<Cookie>& written, std::string& error)
{
    // Returns without opening, so an empty change never creates the file.
    if (removed.empty() && written.empty())
        return true;
    if (! open (error))
        return false;

    // Taking the write lock first makes a busy file wait here, not fail half-way.
    if (! run ("BEGIN IMMEDIATE", error))
        return false;

    bool done = true;
    {
        Statement remove (db, "DELETE FROM moz_cookies WHERE name = ?1 AND host = ?2 AND path = ?3");
        Statement insert (db, "INSERT INTO moz_cookies (name, value, host, path, expiry, lastAccessed, isSecure, isHttpOnly, sameSite) "
                              "VALUES (?1, ?2, ?3, ?4, ?5, NULL, ?6, ?7, ?8)");
        // If either statement failed to prepare, done is false and the loops below step nothing.
        done = remove.statement != nullptr && insert.statement != nullptr;

        const auto removeOne = [&] (const Cookie& cookie)
        {
            sqlite3_reset (remove.statement);
            bind (remove.statement, 1, cookie.name);
            bind (remove.statement, 2, cookie.host);
            bind (remove.statement, 3, cookie.path);
            return sqlite3_step (remove.statement) == SQLITE_DONE;
        };

        for (const auto& cookie : removed)
            done = done && removeOne (cookie);
        for (const auto& cookie : written)
        {
            // The old row with the same key goes first, so writing (a, example.org, /) replaces
            // that row instead of adding a second one.
            done = done && removeOne (cookie);
            if (! done)
                break;
            sqlite3_reset (insert.statement);
            bind (insert.statement, 1, cookie.name);
            bind (insert.statement, 2, cookie.value);
            bind (insert.statement, 3, cookie.host);
            bind (insert.statement, 4, cookie.path);
            sqlite3_bind_int64 (insert.statement, 5, cookie.expiry);
            sqlite3_bind_int (insert.statement, 6, cookie.secure ? 1 : 0);
            sqlite3_bind_int (insert.statement, 7, cookie.httpOnly ? 1 : 0);
            sqlite3_bind_int (insert.statement, 8, cookie.sameSite);
            // The insert's result replaces done, and the check at the top of the next pass ends
            // the loop.
            done = sqlite3_step (insert.statement) == SQLITE_DONE;
        }
        if (! done)
            error = file + ": " + sqlite3_errmsg (db);
    }

    // A failed COMMIT also rolls back. Its message stays in error, because ROLLBACK reports into a
    // separate string.
    if (done && run ("COMMIT", error))
        return true;
    std::string ignored;
    run ("ROLLBACK", ignored);
    return false;
}
