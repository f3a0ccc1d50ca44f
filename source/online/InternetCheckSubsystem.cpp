/*
 * Keeps the online flag. The timer probes it every minute, and other code reports outcomes through
 * onInternetCheckSuccess and onInternetCheckFail. Each notification goes out later on the message
 * thread through post, behind the lifetime token, so any still queued when this object dies does
 * nothing.
 */
#include "online/InternetCheckSubsystem.h"

#include "foundation/Context.h"
#include "foundation/ServiceEnvironment.h"

InternetCheckSubsystem::InternetCheckSubsystem()
{
    startTimer (checkIntervalMs);
}

InternetCheckSubsystem::~InternetCheckSubsystem()
{
    // Invalidated first, so queued notifications find the token dead before the listener array is
    // cleared.
    lifetime.invalidate();
    stopTimer();
    listeners.clear();
}

void InternetCheckSubsystem::timerCallback()
{
    checkConnection();
}

void InternetCheckSubsystem::checkConnection()
{
    // Blocks the message thread for one connection attempt, which has a short time-out of its own.
    if (isWebBaseReachable())
        onInternetCheckSuccess();
    else
        onInternetCheckFail();
}

void InternetCheckSubsystem::onInternetCheckSuccess()
{
    // Only a change from offline to online is reported. The flag starts true, so a success right
    // after construction tells no one.
    if (online)
        return;

    online = true;
    post (&Listener::internetCheckSucceeded);
}

void InternetCheckSubsystem::onInternetCheckFail()
{
    // Told every time, so the offline screen can follow each failed attempt.
    online = false;
    post (&Listener::internetCheckFailed);
}

void InternetCheckSubsystem::addListener (Listener* listener)
{
    if (listener != nullptr)
        listeners.addIfNotAlreadyThere (listener);
}

void InternetCheckSubsystem::removeListener (Listener* listener)
{
    listeners.removeFirstMatchingValue (listener);
}

void InternetCheckSubsystem::post (void (Listener::*notification)())
{
    async::Context::callAsync ([this, token = lifetime.token(), notification]
    {
        token.ifAlive ([this, notification]
        {
            // Walks backwards because a listener may remove itself or others while it is called.
            // The clamp keeps the index inside a list that has shrunk. With three listeners, if
            // the one at index 2 removes two others, i becomes 1, and the next step calls index 0.
            for (int i = listeners.size(); --i >= 0;)
            {
                (listeners.getUnchecked (i)->*notification)();
                i = std::min (i, listeners.size());
            }
        });
    });
}
