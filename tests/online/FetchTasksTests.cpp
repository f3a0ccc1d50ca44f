/*
 * Tests the two lookup tasks against the shared content service: one finds the mood id of a kit,
 * the other lists the kit ids of a mood. Their static body readers are also fed JSON directly, so
 * each reply shape maps to a known error code. runToCompletion gives every run its own context,
 * drops its task reference after starting it and pumps messages until the callback fires.
 * serviceWithSets republishes the same kits and overrides on each call, so tests do not depend on
 * their order. RefusedApi sends requests to a port that refuses connections while it is in scope.
 */
#include "foundation/Context.h"
#include "foundation/Executor.h"
#include "foundation/Preferences.h"
#include "foundation/ServiceEnvironment.h"
#include "foundation/SharedConstants.h"
#include "online/FetchKitMoodIdTask.h"
#include "online/FetchMoodKitsTask.h"
#include "support/ContentBuilder.h"
#include "support/ContentService.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

namespace
{
template <typename Result>
struct Outcome
{
    // Set last in the callback, after error and value, so the other fields are complete once it
    // reads true.
    bool done = false;
    async::ErrorResult error;
    Result value {};
};

// Uses EXPECT_TRUE rather than ASSERT_TRUE, so on a 15 s timeout the default Outcome is returned
// and the caller's checks fail as well.
template <typename TaskType, typename Result>
Outcome<Result> runToCompletion (const juce::String& id)
{
    async::Context context (2, 5);
    Outcome<Result> outcome;
    auto task = std::make_shared<TaskType> (&context, id, [&outcome] (const async::ErrorResult& error, Result&& value)
    {
        outcome.error = error;
        outcome.value = std::move (value);
        outcome.done = true;
    });
    auto executor = context.run (task);
    // The executor from context.run now holds the run; the context and executor are locals, so
    // everything ends when this function returns.
    task.reset();
    EXPECT_TRUE (testing_support::pumpUntil ([&] { return outcome.done; }, 15000)) << id;
    return outcome;
}

Outcome<juce::String> fetchMoodId (const juce::String& kitId)
{
    return runToCompletion<FetchKitMoodId::Task, juce::String> (kitId);
}

Outcome<juce::StringArray> fetchMoodKits (const juce::String& moodId)
{
    return runToCompletion<FetchMoodKits::Task, juce::StringArray> (moodId);
}

std::error_code code (TaskErrorCode c) { return make_error_code (c); }

// Two sets of "mood-f" in the service, one of which names its mood through an override.
testing_support::ContentService& serviceWithSets()
{
    auto& service = testing_support::ContentService::shared();
    content_builder::KitBuilder one ("fetch-one", "One");
    one.meta["moodId"] = "mood-f";
    one.write (service.getContentFolder());
    content_builder::KitBuilder two ("fetch-two", "Two");
    two.meta["moodId"] = "mood-f";
    two.write (service.getContentFolder());
    content_builder::KitBuilder nullMood ("null-mood", "Null");
    nullMood.write (service.getContentFolder());
    content_builder::KitBuilder emptyMood ("empty-mood", "Empty");
    emptyMood.write (service.getContentFolder());
    content_builder::KitBuilder unsafeMood ("unsafe-mood", "Unsafe");
    unsafeMood.write (service.getContentFolder());

    // Objects made with new are handed to juce::var, whose reference counting frees them.
    auto* kits = new juce::DynamicObject();
    auto override = [] (const juce::var& moodId)
    {
        auto* o = new juce::DynamicObject();
        o->setProperty ("moodId", moodId);
        return juce::var (o);
    };
    // Overrides give these three kits a null, an empty and a path-like mood id.
    kits->setProperty ("null-mood", override (juce::var()));
    kits->setProperty ("empty-mood", override (""));
    kits->setProperty ("unsafe-mood", override ("../outside"));
    auto* root = new juce::DynamicObject();
    root->setProperty ("kits", juce::var (kits));
    service.writeOverrides (juce::var (root));
    return service;
}

// Points the API base at a port that refuses connections for the scope's duration.
struct RefusedApi
{
    // Writes a custom API URL to user settings, then resets the environment URLs so the next
    // request uses it.
    explicit RefusedApi (testing_support::ContentService& s) : service (s)
    {
        auto* settings = Preferences::getInstance()->getUserSettings();
        settings->setValue (SettingsKeys::customUrlApi,
                            "http://127.0.0.1:" + juce::String (service.getRefusedPort()) + "/sampleinstrument/api/v1");
        resetEnvironmentUrlsForTesting();
    }
    // Points settings back at the running service, so later tests reach it again.
    ~RefusedApi() { service.pointSettingsHere(); }
    testing_support::ContentService& service;
};
} // namespace

TEST (FetchKitMoodIdTask, ReportsEachKindOfReply)
{
    auto& service = serviceWithSets();
    ASSERT_TRUE (service.isRunning());

    struct Case
    {
        const char* kitId;
        std::error_code error;
        const char* message;
        const char* moodId;
    };
    // The kit id selects the service's reply, and each case lists the code, message and mood id it
    // should produce.
    const Case cases[] = {
        { "fetch-one", {}, "", "mood-f" },
        { "status-404", code (TaskErrorCode::RequestFailed), "Not found", "" },
        { "status-401", code (TaskErrorCode::RequestFailed), "Unauthorized", "" },
        { "not-json", code (TaskErrorCode::ParseResponseFailed), "Json parsing failed", "" },
        { "empty-body", code (TaskErrorCode::NoMetadataAvailable), "", "" },
        // A null, empty or path-like mood id would name files outside the download folder.
        { "null-mood", code (TaskErrorCode::NoMoodIdAvailable), "", "" },
        { "empty-mood", code (TaskErrorCode::NoMoodIdAvailable), "", "" },
        { "unsafe-mood", code (TaskErrorCode::NoMoodIdAvailable), "", "" },
    };

    for (const auto& c : cases)
    {
        const auto outcome = fetchMoodId (c.kitId);
        EXPECT_EQ (outcome.error.code, c.error) << c.kitId << ": " << outcome.error.code.message();
        EXPECT_EQ (outcome.error.message, c.message) << c.kitId;
        EXPECT_EQ (outcome.value, c.moodId) << c.kitId;
    }
}

TEST (FetchKitMoodIdTask, RefusesAnUnsafeKitIdWithoutARequest)
{
    auto& service = serviceWithSets();
    service.resetRequests();

    // A path-like kit id fails as RequestFailed, and the empty log shows nothing was sent.
    const auto outcome = fetchMoodId ("../fetch-one");
    EXPECT_EQ (outcome.error.code, code (TaskErrorCode::RequestFailed));
    EXPECT_TRUE (service.getRequests().empty());
}

TEST (FetchKitMoodIdTask, AnUnreachableServiceIsAConnectionFailure)
{
    auto& service = serviceWithSets();
    RefusedApi refused (service);

    const auto outcome = fetchMoodId ("fetch-one");
    // A refused connection is ConnectionFailed with its own message, separate from an HTTP error
    // status.
    EXPECT_EQ (outcome.error.code, code (TaskErrorCode::ConnectionFailed));
    EXPECT_EQ (outcome.error.message, "Connection failed");

    const auto kits = fetchMoodKits ("mood-f");
    EXPECT_EQ (kits.error.code, code (TaskErrorCode::ConnectionFailed));
}

TEST (FetchKitMoodIdTask, ReadsTheMoodIdOfAReplyBody)
{
    struct Case
    {
        const char* json;
        std::error_code error;
        const char* moodId;
    };
    // A number is read as its text; a missing, null, empty or path-like id, or a body that is not
    // an object, gives NoMoodIdAvailable.
    const Case cases[] = {
        { "{\"moodId\": \"m-1\"}", {}, "m-1" },
        { "{\"moodId\": 42}", {}, "42" },
        { "{}", code (TaskErrorCode::NoMoodIdAvailable), "" },
        { "{\"moodId\": null}", code (TaskErrorCode::NoMoodIdAvailable), "" },
        { "{\"moodId\": \"\"}", code (TaskErrorCode::NoMoodIdAvailable), "" },
        { "{\"moodId\": \"a/b\"}", code (TaskErrorCode::NoMoodIdAvailable), "" },
        { "[1, 2]", code (TaskErrorCode::NoMoodIdAvailable), "" },
    };
    for (const auto& c : cases)
    {
        juce::String moodId;
        EXPECT_EQ (FetchKitMoodId::Task::readMoodId (juce::JSON::parse (c.json), moodId), c.error) << c.json;
        EXPECT_EQ (moodId, c.moodId) << c.json;
    }

    juce::String moodId;
    // An undefined body gives NoMetadataAvailable, separate from a body without a usable id.
    EXPECT_EQ (FetchKitMoodId::Task::readMoodId (juce::var(), moodId), code (TaskErrorCode::NoMetadataAvailable));
}

TEST (FetchMoodKitsTask, ReportsEachKindOfReply)
{
    auto& service = serviceWithSets();

    const auto good = fetchMoodKits ("mood-f");
    EXPECT_FALSE (good.error.code) << good.error.code.message();
    // Ids come back in the order the service lists them.
    EXPECT_EQ (good.value, juce::StringArray ({ "fetch-one", "fetch-two" }));

    const auto missing = fetchMoodKits ("status-404");
    EXPECT_EQ (missing.error.code, code (TaskErrorCode::RequestFailed));
    EXPECT_EQ (missing.error.message, "Not found");

    const auto notJson = fetchMoodKits ("not-json");
    EXPECT_EQ (notJson.error.code, code (TaskErrorCode::ParseResponseFailed));

    const auto empty = fetchMoodKits ("empty-body");
    // Here an empty body is MetadataHasNoDataArray, while the mood id lookup reports
    // NoMetadataAvailable for it.
    EXPECT_EQ (empty.error.code, code (TaskErrorCode::MetadataHasNoDataArray));
}

TEST (FetchMoodKitsTask, ReadsTheKitIdsOfAReplyBody)
{
    struct Case
    {
        const char* json;
        std::error_code error;
        juce::StringArray ids;
    };
    // data must be an array, or the result is MetadataHasNoDataArray; an array without a usable id
    // is NoIdFound. Entries that are not objects or lack an id are skipped, numbers become text
    // and duplicates are kept in order.
    const Case cases[] = {
        { "{}", code (TaskErrorCode::MetadataHasNoDataArray), {} },
        { "{\"data\": {\"id\": \"a\"}}", code (TaskErrorCode::MetadataHasNoDataArray), {} },
        { "{\"data\": null}", code (TaskErrorCode::MetadataHasNoDataArray), {} },
        { "[]", code (TaskErrorCode::MetadataHasNoDataArray), {} },
        { "{\"data\": []}", code (TaskErrorCode::NoIdFound), {} },
        { "{\"data\": [{\"name\": \"a\"}, 3]}", code (TaskErrorCode::NoIdFound), {} },
        { "{\"data\": [{\"id\": \"a\"}, {\"name\": \"b\"}, {\"id\": \"c\"}]}", {}, { "a", "c" } },
        { "{\"data\": [{\"id\": \"a\"}, \"x\", {\"id\": 7}, {\"id\": \"a\"}]}", {}, { "a", "7", "a" } },
        // Ids that cannot name a file are never downloaded.
        { "{\"data\": [{\"id\": \"../up\"}, {\"id\": \"ok\"}]}", {}, { "ok" } },
    };
    for (const auto& c : cases)
    {
        juce::StringArray ids;
        EXPECT_EQ (FetchMoodKits::Task::readKitIds (juce::JSON::parse (c.json), ids), c.error) << c.json;
        EXPECT_EQ (ids, c.ids) << c.json;
    }
}

TEST (FetchMoodKitsTask, ACancelWhileTheRequestRunsEndsCancelled)
{
    serviceWithSets();
    async::Context context (2, 5);
    Outcome<juce::StringArray> outcome;
    auto task = std::make_shared<FetchMoodKits::Task> (&context, "slow-body", [&outcome] (const async::ErrorResult& error, juce::StringArray&&)
    {
        outcome.error = error;
        outcome.done = true;
    });
    auto executor = context.run (task);
    // Waiting for isStarted makes the cancel land while the request is under way, not before the
    // task begins.
    ASSERT_TRUE (testing_support::pumpUntil ([&] { return task->isStarted(); }));
    task.reset();
    // Both references are dropped, yet the callback still runs once with a cancelled code.
    executor.reset();

    ASSERT_TRUE (testing_support::pumpUntil ([&] { return outcome.done; }, 15000));
    EXPECT_TRUE (async::isCancelled (outcome.error.code));
}
