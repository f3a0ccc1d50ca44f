/*
 * Exercises Logger. log builds an ErrorMessage with severity and source texts and a timestamp, and
 * logError classifies an error code into section, source and severity, or drops it. Delivery is
 * posted to the message thread and walks listeners newest first. Listeners removed during the walk
 * are skipped, and entries are not replayed to listeners added later. A logger destroyed with
 * entries still queued drops them. RecordingListener records every message and appends its name to
 * an order vector shared between listeners, and it can run a callback from inside delivery to
 * change the listener list mid-walk.
 */
#include "foundation/ErrorCategory.h"
#include "foundation/Logger.h"
#include "foundation/Task.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <functional>
#include <thread>
#include <vector>

namespace
{
// Records what it receives; the shared order vector shows the sequence in which listeners were
// called.
struct RecordingListener : Logger::Listener
{
    RecordingListener (std::vector<std::string>& order, std::string name)
        : order (order), name (std::move (name)) {}

    void onErrorMessage (const Logger::ErrorMessage& m) override
    {
        received.push_back (m);
        order.push_back (name);
        if (onCall)
            onCall();
    }

    // A reference to the test's vector, which must outlive the listener's deliveries.
    std::vector<std::string>& order;
    std::string name;
    std::vector<Logger::ErrorMessage> received;
    std::function<void()> onCall;
};
} // namespace

TEST (Logger, LogBuildsTheEntryWithTextsForEverySeverityAndSource)
{
    // Severity 7 and -1 and sources 4, -1 and 99 lie outside the named values and must read
    // "Unknown". Debug is paired with source 4 so both mappings get an out-of-range check.
    struct Case { int severity; int source; const char* severityText; const char* sourceText; };
    const Case cases[] = {
        { Logger::Fatal, Logger::User, "Fatal", "User" },
        { Logger::Error, Logger::App, "Error", "App" },
        { Logger::Warning, Logger::System, "Warning", "System" },
        { Logger::Notice, Logger::Network, "Notice", "Network" },
        { Logger::Debug, 4, "Debug", "Unknown" },
        { 7, -1, "Unknown", "Unknown" },
        { -1, 99, "Unknown", "Unknown" },
    };

    Logger logger;
    std::vector<std::string> order;
    RecordingListener listener (order, "L");
    logger.addListener (&listener);

    // Timestamps taken before and after the logging bound each entry's timestamp.
    const auto before = Logger::currentTimestamp();
    for (const auto& c : cases)
        logger.log (c.severity, c.source, "Ctx::method", "Section", "Message", "Content");
    const auto after = Logger::currentTimestamp();

    // Delivery is asynchronous, so the message loop is pumped until all seven entries arrive.
    ASSERT_TRUE (testing_support::pumpUntil ([&] { return listener.received.size() == std::size (cases); }));
    for (size_t i = 0; i < std::size (cases); ++i)
    {
        const auto& m = listener.received[i];
        EXPECT_EQ (m.severity, cases[i].severityText) << i;
        EXPECT_EQ (m.source, cases[i].sourceText) << i;
        EXPECT_EQ (m.context, "Ctx::method");
        EXPECT_EQ (m.section, "Section");
        EXPECT_EQ (m.message, "Message");
        EXPECT_EQ (m.content, "Content");
        EXPECT_GE (m.timestamp, before);
        EXPECT_LE (m.timestamp, after);
    }
    logger.removeListener (&listener);
}

namespace
{
// Stands in for the HTTP layer's category: any category without a classification.
class HttpLikeCategory : public std::error_category
{
public:
    const char* name() const noexcept override { return "http"; }
    std::string message (int) const override { return "Not found"; }
};
} // namespace

TEST (Logger, LogErrorClassifiesTheCodeAndSkipsSuccessAndCancellation)
{
    // Static, so every error_code in the table refers to one category object that outlives the
    // test, since categories compare by address.
    static const HttpLikeCategory httpCategory;

    struct Case
    {
        std::error_code code;
        std::string detail;
        bool logged;
        const char* section;
        const char* source;
        const char* severity;
        const char* message;
    };
    // The first three rows are not logged: a default code, value 0 in any category, and Cancelled.
    // Task codes use section "Tasks" and async codes "Task". Categories without a classification
    // use their own name as section with Unknown source and severity, except that a
    // system-category ENOSPC still gets source System. An empty message column means the code's
    // own message() is expected.
    const Case cases[] = {
        { {}, "", false, "", "", "", "" },
        { std::error_code (0, httpCategory), "", false, "", "", "", "" },
        { async::ErrorCode::Cancelled, "", false, "", "", "", "" },
        { TaskErrorCode::NotEnoughSpace, "", true, "Tasks", "System", "Notice", "Not enough space on disk" },
        { TaskErrorCode::ConnectionFailed, "timeout", true, "Tasks", "Network", "Error", "Connection failed" },
        { TaskErrorCode::NoIdFound, "", true, "Tasks", "App", "Warning", "No id was found" },
        { async::ErrorCode::ExceptionThrown, "boom", true, "Task", "System", "Fatal", "An exception was thrown" },
        { async::ErrorCode::UnknownError, "", true, "Task", "Unknown", "Unknown", "Unknown error" },
        { std::error_code (404, httpCategory), "url", true, "http", "Unknown", "Unknown", "Not found" },
        { std::make_error_code (std::errc::no_space_on_device), "", true, "generic", "Unknown", "Unknown", "" },
        { std::error_code (ENOSPC, std::system_category()), "", true, "system", "System", "Unknown", "" },
    };

    Logger logger;
    std::vector<std::string> order;
    RecordingListener listener (order, "L");
    logger.addListener (&listener);

    size_t expected = 0;
    for (const auto& c : cases)
    {
        logger.logError ("KitDownloadSubsystem::downloadKit", async::ErrorResult { c.code, c.detail });
        // Pumping after each call lets a row that should log nothing be checked before the next
        // row posts anything.
        ASSERT_TRUE (testing_support::pumpUntilPostedMessagesRan());
        if (! c.logged)
        {
            EXPECT_EQ (listener.received.size(), expected) << c.code.message();
            continue;
        }

        ASSERT_EQ (listener.received.size(), ++expected) << c.code.message();
        const auto& m = listener.received.back();
        EXPECT_EQ (m.context, "KitDownloadSubsystem::downloadKit");
        EXPECT_EQ (m.section, c.section);
        EXPECT_EQ (m.source, c.source) << c.code.message();
        EXPECT_EQ (m.severity, c.severity) << c.code.message();
        // An empty expected message string selects the code's own message().
        EXPECT_EQ (m.message, *c.message != 0 ? std::string (c.message) : c.code.message());
        EXPECT_EQ (m.content, c.detail);
    }
    logger.removeListener (&listener);
}

TEST (Logger, DeliversLaterOnTheMessageThreadNewestListenerFirst)
{
    Logger logger;
    std::vector<std::string> order;
    RecordingListener a (order, "A"), b (order, "B"), c (order, "C");
    logger.addListener (&a);
    logger.addListener (&b);
    logger.addListener (&c);
    // Adding a listener that is already present leaves the list unchanged, so A is heard once.
    logger.addListener (&a); // already present: not added twice

    logger.log (Logger::Error, Logger::App, "X::y", "", "m", "");
    EXPECT_TRUE (order.empty()); // posted, even when logged on the message thread

    ASSERT_TRUE (testing_support::pumpUntilPostedMessagesRan());
    // C was added last and is called first.
    EXPECT_EQ (order, (std::vector<std::string> { "C", "B", "A" }));
    for (auto* l : { &a, &b, &c })
        logger.removeListener (l);
}

TEST (Logger, ListenersRemovedDuringTheWalkAreSkippedAndTheRestStillHear)
{
    Logger logger;
    std::vector<std::string> order;
    RecordingListener a (order, "A"), b (order, "B"), c (order, "C"), d (order, "D");
    for (auto* l : { &a, &b, &c, &d })
        logger.addListener (l);

    // D removes itself, C removes B (not yet called) and itself.
    d.onCall = [&] { logger.removeListener (&d); };
    // First walk: D removes itself after being called, and C removes B before B's turn and then
    // itself, so the order is D, C, A. The second entry reaches only A.
    c.onCall = [&] { logger.removeListener (&b); logger.removeListener (&c); };

    logger.log (Logger::Error, Logger::App, "X::y", "", "first", "");
    ASSERT_TRUE (testing_support::pumpUntilPostedMessagesRan());
    EXPECT_EQ (order, (std::vector<std::string> { "D", "C", "A" }));

    order.clear();
    logger.log (Logger::Error, Logger::App, "X::y", "", "second", "");
    ASSERT_TRUE (testing_support::pumpUntilPostedMessagesRan());
    EXPECT_EQ (order, (std::vector<std::string> { "A" }));
    logger.removeListener (&a);
}

TEST (Logger, EntryLoggedWithNoListenerIsNotDeliveredToALaterOne)
{
    Logger logger;
    logger.log (Logger::Error, Logger::App, "X::y", "", "early", "");

    std::vector<std::string> order;
    RecordingListener late (order, "late");
    // Pumping before the listener is added delivers the early entry while nobody listens, so it
    // cannot reach the late listener.
    ASSERT_TRUE (testing_support::pumpUntilPostedMessagesRan()); // delivered, to nobody
    logger.addListener (&late);
    ASSERT_TRUE (testing_support::pumpUntilPostedMessagesRan());
    EXPECT_TRUE (late.received.empty());
    logger.removeListener (&late);
}

TEST (Logger, EntriesQueuedWhenTheLoggerDiesAreDroppedSafely)
{
    std::vector<std::string> order;
    RecordingListener listener (order, "L");

    {
        Logger logger;
        logger.addListener (&listener);
        logger.log (Logger::Error, Logger::App, "X::y", "", "on the message thread", "");
        // One entry is posted from the message thread and one from another thread. Both are still
        // queued when the logger's scope ends, and neither may reach the listener.
        std::thread ([&] { logger.log (Logger::Error, Logger::App, "X::y", "", "from a pool thread", ""); }).join();
    }
    ASSERT_TRUE (testing_support::pumpUntilPostedMessagesRan());
    EXPECT_TRUE (listener.received.empty());

    // Destroyed on another thread while the message thread delivers.
    for (int round = 0; round < 50; ++round)
    {
        auto logger = std::make_unique<Logger>();
        logger->addListener (&listener);
        for (int i = 0; i < 20; ++i)
            logger->log (Logger::Error, Logger::App, "X::y", "", "m", "");
        // Destroys the logger after 0, 1 or 2 ms while this thread pumps messages, so destruction
        // races the delivery of its twenty entries. The test passes if nothing crashes.
        std::thread killer ([&] { juce::Thread::sleep (round % 3); logger.reset(); });
        testing_support::pumpMessages (3);
        killer.join();
    }
    // Drains whatever entries of the destroyed loggers are still posted.
    testing_support::pumpMessages (50);
    SUCCEED();
}
