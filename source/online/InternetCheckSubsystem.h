#pragma once

#include "foundation/LifetimeGuard.h"
#include "online/Subsystem.h"

#include <juce_events/juce_events.h>

// Keeps the one "service reachable" flag behind the editor's offline screen: a probe of the web
// page's base every minute, and the page's own load results, move it. Message thread only.
class InternetCheckSubsystem : public Subsystem,
                               private juce::Timer
{
public:
    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void internetCheckSucceeded() = 0;
        virtual void internetCheckFailed() = 0;
    };

    static constexpr int checkIntervalMs = 60000;

    InternetCheckSubsystem();
    ~InternetCheckSubsystem() override;

    // Probes the web page's base now; the timer calls it every minute.
    void checkConnection();

    void onInternetCheckSuccess();
    void onInternetCheckFail();

    void addListener (Listener* listener);
    void removeListener (Listener* listener);

private:
    void timerCallback() override;
    void post (void (Listener::*notification)());

    bool online = true;
    juce::Array<Listener*> listeners;
    core::LifetimeGuard lifetime;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (InternetCheckSubsystem)
};
