/*
 * Registers a session listener before running the change, so a notification posted while it runs
 * is caught, then pumps the message loop until loggedIn or loggedOut arrives or the wait's limit
 * passes.
 */
#include "support/SessionChange.h"

#include "online/SessionManager.h"
#include "support/TestEnvironment.h"

namespace testing_support
{
bool sessionChangeHeard (const std::function<void()>& change, int timeoutMilliseconds)
{
    struct Heard : SessionManager::Listener
    {
        Heard() { SessionManager::getInstance().addListener (this); }
        ~Heard() override { SessionManager::getInstance().removeListener (this); }
        void loggedIn() override { heard = true; }
        void loggedOut() override { heard = true; }
        bool heard = false;
    } news;
    change();
    return pumpUntil ([&] { return news.heard; }, timeoutMilliseconds);
}
} // namespace testing_support
