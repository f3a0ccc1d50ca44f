/*
 * Exercises the HTTP layer against one local content service shared by every test here. The early
 * tests cover pure helpers: error-category texts, status reason phrases, header formatting and
 * sub-path joining. The later tests cover getJson and getText outcomes per server situation, the
 * endpoint builders' paths and bearer header, the refusal of unsafe ids before any request, the
 * origin check that decides where a token may go, and how a trailing slash in the API base URL is
 * joined. Tests that count requests call resetRequests first and read getRequests after, because
 * the service's request log outlives each test.
 */
#include "foundation/Http.h"
#include "foundation/Preferences.h"
#include "foundation/ServiceEnvironment.h"
#include "foundation/SharedConstants.h"
#include "online/SessionManager.h"
#include "support/ContentService.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

using testing_support::ContentService;

namespace
{
// Builds a request whose whole URL is the given base and which always carries a bearer header, so
// every row of the GET table sends Authorization.
http::Request requestTo (const juce::String& base)
{
    http::Request request;
    request.url = juce::URL (base);
    request.headers.set ("Authorization", "Bearer test");
    return request;
}

// Drops a ".meta" JSON document and a ".kit" archive named after the id into the service's content
// folder. For id "kit-a" the meta has name "Set kit-a" and the given moodId, which the endpoint
// test reads back through fetchKit, fetchKitMetadata and fetchMoodKits.
void writeKit (const juce::File& folder, const juce::String& id, const juce::String& moodId)
{
    folder.getChildFile (id + ".meta").replaceWithText ("{\"id\":\"" + id + "\",\"name\":\"Set " + id
                                                       + "\",\"moodId\":\"" + moodId + "\",\"version\":2,\"format\":1}");
    folder.getChildFile (id + ".kit").replaceWithText ("archive of " + id);
}
} // namespace

TEST (HttpErrors, CategoryAndReasonPhrases)
{
    // StatusFailed is value 2 in the category named "http". The message table maps 1 to 4 to their
    // own texts, and any other value, such as 9 or 0, to "Unrecognized error".
    const auto code = http::make_error_code (http::ErrorCode::StatusFailed);
    EXPECT_STREQ (code.category().name(), "http");
    EXPECT_EQ (code.value(), 2);

    const std::vector<std::pair<int, std::string>> messages {
        { 1, "Connection failed" }, { 2, "Status failed" }, { 3, "No content length" },
        { 4, "Json parsing failed" }, { 9, "Unrecognized error" }, { 0, "Unrecognized error" } };
    for (const auto& [value, text] : messages)
        EXPECT_EQ (code.category().message (value), text) << value;

    // Codes the table doesn't know, including 0, the unused 306 and the out-of-range 999, all read
    // "Invalid status code".
    const std::vector<std::pair<int, std::string>> phrases {
        { 0, "Invalid status code" }, { 306, "Invalid status code" }, { 999, "Invalid status code" },
        { 418, "I'm a teapot" }, { 404, "Not found" }, { 401, "Unauthorized" }, { 203, "Non-Authoritative information" },
        { 500, "Internal server error" }, { 511, "Network authentication required" }, { 100, "Continue" } };
    for (const auto& [status, text] : phrases)
        EXPECT_EQ (std::string (http::statusCodeToString (status)), text) << status;
}

TEST (HttpErrors, FormatHeaders)
{
    juce::StringPairArray headers (true);
    EXPECT_TRUE (http::formatHeaders (headers).isEmpty());

    headers.set ("Authorization", "Bearer abc");
    // Each header becomes "Key: value" followed by CRLF, in insertion order, and an empty set
    // gives an empty string.
    EXPECT_EQ (http::formatHeaders (headers), "Authorization: Bearer abc\r\n");

    headers.set ("X-Second", "2");
    headers.set ("authorization", "Bearer xyz"); // same key, other case: replaced in place
    EXPECT_EQ (http::formatHeaders (headers), "Authorization: Bearer xyz\r\nX-Second: 2\r\n");
}

TEST (HttpErrors, SubPathIsJoinedWithExactlyOneSlash)
{
    // All four combinations of a base with or without a trailing slash and a sub-path with or
    // without a leading slash must give the same single-slash URL.
    for (auto base : { "http://127.0.0.1:1/api", "http://127.0.0.1:1/api/" })
        for (auto sub : { "kits/a", "/kits/a" })
            EXPECT_EQ (http::withSubPath (juce::URL (base), sub).toString (true), "http://127.0.0.1:1/api/kits/a") << base << sub;
}

// One row of the GET outcome table, read by OutcomesAgainstTheService.
struct GetCase
{
    const char* name;
    juce::String path;     // appended to the service's base URL; empty: a refused port
    bool json;
    int error;             // http::ErrorCode value, 0 for success
    // Expected statusCode. It is checked for every row except connection failures that happened
    // after a response began, such as redirect-6 (302), short-body and stall-body (200).
    int status;
};

// The outcomes of getJson and getText against the local service, one row per situation.
TEST (HttpGet, OutcomesAgainstTheService)
{
    auto& service = ContentService::shared();
    ASSERT_TRUE (service.isRunning());

    // Error values follow the message table: 1 connection failed, 2 status failed, 4 JSON parsing
    // failed. Six redirects go one past the five that are followed and count as a connection
    // failure. Invalid JSON fails only getJson, because getText has nothing to parse.
    const std::vector<GetCase> cases {
        { "refused port, text", {}, false, 1, 0 },
        { "refused port, json", {}, true, 1, 0 },
        { "404 on text keeps the page", "/sampleinstrument/api/v1/kits/status-404/plugin", false, 2, 404 },
        { "404 on json", "/sampleinstrument/api/v1/kits/status-404", true, 2, 404 },
        { "401", "/sampleinstrument/api/v1/kits/status-401", true, 2, 401 },
        { "500 on text", "/sampleinstrument/api/v1/moods/status-500/plugin", false, 2, 500 },
        { "200 with invalid json", "/sampleinstrument/api/v1/kits/not-json", true, 4, 200 },
        { "200 with invalid json as text", "/sampleinstrument/api/v1/kits/not-json", false, 0, 200 },
        { "empty body is not an error", "/sampleinstrument/api/v1/kits/empty-body", true, 0, 200 },
        { "5 redirects are followed", "/sampleinstrument/api/v1/kits/redirect-5", true, 0, 200 },
        { "6 redirects fail", "/sampleinstrument/api/v1/kits/redirect-6", true, 1, 302 },
        { "body cut short", "/sampleinstrument/api/v1/kits/short-body", false, 1, 200 },
        { "no content length is fine for a GET", "/sampleinstrument/api/v1/kits/no-length", false, 0, 200 },
        { "stalled body ends at the time-out", "/sampleinstrument/api/v1/kits/stall-body", false, 1, 200 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto base = c.path.isEmpty() ? "http://127.0.0.1:" + juce::String (service.getRefusedPort()) + "/x"
                                           : service.url (c.path);
        // The sub-path is empty here: every row names its whole path in the base.
        const auto request = requestTo (base);

        std::error_code error;
        int status = -1;
        // On any getJson error the body must be void. The redirect-5 row also proves the final
        // target's JSON arrived by its "redirected" property.
        if (c.json)
        {
            const auto response = http::getJson (request, {}, "GET");
            error = response.error;
            status = response.statusCode;
            if (error)
                EXPECT_TRUE (response.body.isVoid());
            if (c.path.contains ("redirect-5"))
                EXPECT_TRUE ((bool) response.body.getProperty ("redirected", false));
        }
        else
        {
            const auto response = http::getText (request, {}, "GET");
            error = response.error;
            status = response.statusCode;
            // getText keeps the error page's body on a 404. A connection failure leaves the body
            // empty, and a response without Content-Length still yields its body.
            if (c.status == 404)
                EXPECT_TRUE (response.body.contains ("404")) << response.body;
            if (c.error == 1)
                EXPECT_TRUE (response.body.isEmpty());
            if (c.path.contains ("no-length"))
                EXPECT_TRUE (response.body.isNotEmpty());
        }

        // Success means a zero code in the system category, which is what a default error_code
        // holds.
        if (c.error == 0)
            EXPECT_EQ (error, std::error_code (0, std::system_category()));
        else
            EXPECT_EQ (error, http::make_error_code ((http::ErrorCode) c.error));
        // Refused ports are checked for status 0. Failures after headers arrived are skipped
        // because their status depends on how far the exchange got.
        if (c.error != 1 || c.status == 0)
            EXPECT_EQ (status, c.status);
    }
}

// The endpoint builders: paths, the bearer header (also when logged out) and unsafe ids.
TEST (HttpEndpoints, BuildersSendTheirPathsAndTheBearerHeader)
{
    auto& service = ContentService::shared();
    ASSERT_TRUE (service.isRunning());
    // The application's API base URL must already point at the service, or the builders would send
    // their requests elsewhere.
    ASSERT_EQ (getApiBaseUrl(), service.getApiBaseUrl());
    writeKit (service.getContentFolder(), "kit-a", "mood-a");

    // While logged out, the first five requests carry "Bearer " with an empty token. The header is
    // sent even then, as the loop at the end checks.
    SessionManager::getInstance().logout();
    service.resetRequests();

    const auto kit = http::fetchKit ("kit-a");
    EXPECT_FALSE (kit.error);
    EXPECT_EQ (kit.body.getProperty ("moodId", {}).toString(), "mood-a");

    const auto metadata = http::fetchKitMetadata ("kit-a");
    EXPECT_FALSE (metadata.error);
    EXPECT_TRUE (metadata.body.contains ("\"name\":\"Set kit-a\""));

    const auto moodKits = http::fetchMoodKits ("mood-a");
    EXPECT_FALSE (moodKits.error);
    ASSERT_TRUE (moodKits.body.getProperty ("data", {}).isArray());
    EXPECT_EQ (moodKits.body["data"][0]["id"].toString(), "kit-a");

    const auto versions = http::fetchContentVersions();
    EXPECT_TRUE (versions.body.getProperty ("kitsVersion", {}).isArray());

    // An unknown mood makes the service answer 404, which surfaces as StatusFailed with the status
    // kept.
    const auto missing = http::fetchMoodMetadata ("no-such-mood");
    EXPECT_EQ (missing.error, http::make_error_code (http::ErrorCode::StatusFailed));
    EXPECT_EQ (missing.statusCode, 404);

    // Only the artwork request is made with a token, so only the last recorded request carries
    // "Bearer token-123".
    SessionManager::getInstance().login ("token-123");
    const auto artwork = http::fetchKitArtwork ("kit-a");
    EXPECT_EQ (artwork.statusCode, 404); // no image in the folder
    SessionManager::getInstance().logout();

    const auto requests = service.getRequests();
    // The order matches the calls above: fetchKit, fetchKitMetadata (".../plugin"), fetchMoodKits,
    // fetchContentVersions, fetchMoodMetadata and fetchKitArtwork.
    const juce::StringArray expectedPaths {
        "/sampleinstrument/api/v1/kits/kit-a", "/sampleinstrument/api/v1/kits/kit-a/plugin",
        "/sampleinstrument/api/v1/moods/mood-a/kits", "/sampleinstrument/api/v1/plugin/versions",
        "/sampleinstrument/api/v1/moods/no-such-mood/plugin", "/sampleinstrument/api/v1/kits/kit-a/artwork" };
    ASSERT_EQ (requests.size(), (size_t) expectedPaths.size());
    for (size_t i = 0; i < requests.size(); ++i)
    {
        EXPECT_EQ (requests[i].path, expectedPaths[(int) i]);
        EXPECT_TRUE (requests[i].hasAuthorization);
        // For six requests, i + 1 equals the size only at i = 5, which is the artwork request made
        // while logged in.
        EXPECT_EQ (requests[i].authorization, i + 1 == requests.size() ? "Bearer token-123" : "Bearer ");
    }
}

TEST (HttpEndpoints, UnsafeIdsAreRefusedBeforeAnyRequest)
{
    auto& service = ContentService::shared();
    ASSERT_TRUE (service.isRunning());
    service.resetRequests();

    const auto unsafe = http::make_error_code (http::ErrorCode::UnsafeId);
    // The ids cover the empty id, dot segments, separators, query and fragment characters, a
    // space, a percent-encoded slash, a backslash and a newline. Every builder must answer
    // UnsafeId for each.
    for (auto id : { "", ".", "..", "../plugin/versions", "a/b", "a?b=1", "a#b", "a b", "a%2Fb", "a\\b", "a\nb" })
    {
        SCOPED_TRACE (id);
        EXPECT_EQ (http::fetchKit (id).error, unsafe);
        EXPECT_EQ (http::fetchKitMetadata (id).error, unsafe);
        EXPECT_EQ (http::fetchMoodKits (id).error, unsafe);
        EXPECT_EQ (http::fetchMoodMetadata (id).error, unsafe);
        EXPECT_EQ (http::fetchKitArtwork (id).error, unsafe);

        // A refused download returns no download object, but its finished future is still valid
        // and yields false, so callers can treat it like a failed download.
        auto kit = http::downloadKit (id, {});
        EXPECT_EQ (kit.error, unsafe);
        EXPECT_EQ (kit.download, nullptr);
        ASSERT_TRUE (kit.finished.valid());
        EXPECT_FALSE (kit.finished.get());
        EXPECT_EQ (http::downloadMood (id, {}).error, unsafe);
    }
    // The refusal happens before any network use: the service recorded nothing.
    EXPECT_TRUE (service.getRequests().empty());

    // A UUID-shaped id and one with an underscore and a dot count as safe.
    EXPECT_TRUE (http::isSafePathId ("0b6f8a52-1c9e-4d0e-9a53-6f1d2c3b4a59"));
    EXPECT_TRUE (http::isSafePathId ("demo_kit.1"));
}

TEST (HttpEndpoints, TokenGoesOnlyToTheApiOrigin)
{
    auto& service = ContentService::shared();
    ASSERT_TRUE (service.isRunning());
    const auto port = juce::String (service.getPort());

    const std::vector<std::pair<juce::String, bool>> cases {
        { "http://127.0.0.1:" + port + "/files/a.png", true },
        { "http://127.0.0.1:" + port + "?x=1", true },
        { "HTTP://127.0.0.1:" + port + "/a", true },
        { "http://localhost:" + port + "/files/a.png", false },
        { "https://127.0.0.1:" + port + "/a", false },
        { "http://127.0.0.1:" + juce::String (service.getPort() + 1) + "/a", false },
        { "http://127.0.0.1/a", false },
        { "http://127.0.0.1:" + port + "@evil.invalid/a", false },
        { "http://evil.invalid/" + service.getApiBaseUrl(), false },
        { "/files/a.png", false },
        { "", false } };
    for (const auto& [url, expected] : cases)
        EXPECT_EQ (http::isApiOrigin (url), expected) << url;
}

// A base URL ending in "/" is joined with one "/" for GETs and, as plain text, with two for downloads.
TEST (HttpEndpoints, BaseUrlWithTrailingSlash)
{
    auto& service = ContentService::shared();
    ASSERT_TRUE (service.isRunning());
    // Sets a custom API URL ending in "/". resetEnvironmentUrlsForTesting makes the environment
    // read the setting again.
    Preferences::getInstance()->getUserSettings()->setValue (SettingsKeys::customUrlApi, service.getApiBaseUrl() + "/");
    resetEnvironmentUrlsForTesting();
    service.resetRequests();

    http::fetchKit ("slash-kit");
    auto download = http::downloadKit ("slash-kit", {});
    // Restores the settings to the service before any assertion can stop the test, so later tests
    // don't inherit the trailing slash.
    service.pointSettingsHere();

    const auto requests = service.getRequests();
    ASSERT_EQ (requests.size(), 2u);
    EXPECT_EQ (requests[0].path, "/sampleinstrument/api/v1/kits/slash-kit");
    // The download URL is built by joining text, so the trailing slash of the base plus the "/"
    // before "kits" gives "v1//kits".
    EXPECT_EQ (requests[1].path, "/sampleinstrument/api/v1//kits/slash-kit/download");
}
