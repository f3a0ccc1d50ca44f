#pragma once

#include "foundation/LifetimeGuard.h"

#include <juce_core/juce_core.h>
#include <juce_cryptography/juce_cryptography.h>
#include <juce_events/juce_events.h>

#include <mutex>

// The login session of the online library: the bearer token the web page hands over at login,
// kept in memory and stored enciphered in the settings ("ode") so the login survives a restart.
// One per process, shared by every plug-in instance.
class SessionManager
{
public:
    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void loggedIn() {}
        virtual void loggedOut() {}
    };

    // The process-wide session, made on first use and kept until the process exits.
    static SessionManager& getInstance();

    // Reads the stored token. The system uses getInstance(); a separate object is for tests
    // that need a session freshly loaded from the settings.
    SessionManager();
    ~SessionManager();

    // Safe on any thread (request builders call it on pool threads).
    juce::String getToken() const;
    bool isLoggedIn() const;

    // An empty token is ignored. Otherwise stores it when it changed and posts loggedIn.
    void login (const juce::String& newToken);

    // Clears the token, stores the change when there was one, and posts loggedOut.
    void logout();

    // Message thread only. Listeners are told newest first and may unregister while told.
    void addListener (Listener* listener);
    void removeListener (Listener* listener);

    // The stored form: PKCS#5-padded UTF-8, Blowfish per 8-byte block (ECB, halves read and
    // written little-endian), then standard Base64.
    static juce::String encodeStoredToken (const juce::String& token, const juce::BlowFish& cipher);

    // The inverse, tolerant of values that were not made by encodeStoredToken (see the .cpp).
    static juce::String decodeStoredToken (const juce::String& stored, const juce::BlowFish& cipher);

private:
    void loadToken();
    void saveToken();
    void post (void (Listener::*notification)());

    mutable std::recursive_mutex mutex;
    juce::String token;
    juce::BlowFish cipher;
    juce::ListenerList<Listener> listeners;
    core::LifetimeGuard lifetime;

    JUCE_DECLARE_NON_COPYABLE (SessionManager)
};
