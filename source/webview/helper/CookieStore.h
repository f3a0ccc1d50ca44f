#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct sqlite3;

// The page's lasting cookies in the one file every page helper of the user shares (the table
// WebKit's own cookie file has always had, so sign-ins carry over both ways). Several helpers
// write it at once (two editors in one song): each change waits its turn for a while and goes in
// as one transaction, or not at all, where libsoup's own writer gave up at the first busy moment
// and dropped the cookie.
class CookieStore
{
public:
    struct Cookie
    {
        std::string name, value, host, path;
        std::int64_t expiry = 0; // seconds since the epoch
        bool secure = false;
        bool httpOnly = false;
        int sameSite = 0; // libsoup's SoupSameSitePolicy

        bool operator== (const Cookie& other) const;
        bool operator!= (const Cookie& other) const { return ! (*this == other); }
        // One cookie replaces another of the same name, host and path.
        bool sameKey (const Cookie& other) const;
    };

    // waitMs: how long a change waits for another writer before it fails.
    explicit CookieStore (std::string file, int waitMs = 3000);
    ~CookieStore();

    // Every cookie in the file (none while there is no file yet); false with the reason when the
    // file cannot be read.
    bool read (std::vector<Cookie>& cookies, std::string& error);

    // Removes the first cookies and writes the second ones over those of the same key, all in one
    // transaction; false with the reason, and the file as it was, when that cannot be done.
    bool update (const std::vector<Cookie>& removed, const std::vector<Cookie>& written, std::string& error);

private:
    bool open (std::string& error);
    bool run (const char* sql, std::string& error);

    const std::string file;
    const int waitMs;
    sqlite3* db = nullptr;

    CookieStore (const CookieStore&) = delete;
    CookieStore& operator= (const CookieStore&) = delete;
};
