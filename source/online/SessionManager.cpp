#include "online/SessionManager.h"

#include "foundation/Preferences.h"
#include "foundation/SharedConstants.h"
#include "foundation/Utf8Text.h"

namespace
{
// Enciphers the stored login token; any fixed key of Blowfish's maximum length would do.
const juce::uint8 tokenKey[72] = {
    0x95, 0x64, 0x4c, 0x2f, 0x0a, 0x22, 0xe3, 0x5e, 0xc7, 0x50, 0x95, 0xef,
    0xe4, 0xf7, 0x1b, 0x8f, 0xfc, 0x7e, 0x19, 0xaf, 0xcc, 0x22, 0x38, 0x4c,
    0x52, 0xb0, 0x84, 0xc7, 0xd4, 0xea, 0x76, 0x65, 0x0e, 0x42, 0x46, 0x40,
    0xa8, 0xec, 0x87, 0x1c, 0xc5, 0x33, 0x23, 0xe1, 0x90, 0xac, 0x36, 0xa9,
    0x9e, 0x58, 0xe9, 0xbc, 0x80, 0xb9, 0xb0, 0xcc, 0xe7, 0x3e, 0xfd, 0xba,
    0xf5, 0xa8, 0x3b, 0x29, 0x08, 0x31, 0x2f, 0x62, 0xe2, 0x74, 0xa6, 0x56,
};

void encipherBlocks (juce::MemoryBlock& data, const juce::BlowFish& cipher, bool encipher)
{
    auto* bytes = static_cast<juce::uint8*> (data.getData());
    for (size_t offset = 0; offset + 8 <= data.getSize(); offset += 8)
    {
        auto left = juce::ByteOrder::littleEndianInt (bytes + offset);
        auto right = juce::ByteOrder::littleEndianInt (bytes + offset + 4);

        if (encipher)
            cipher.encrypt (left, right);
        else
            cipher.decrypt (left, right);

        for (int i = 0; i < 4; ++i)
        {
            bytes[offset + (size_t) i] = (juce::uint8) (left >> (8 * i));
            bytes[offset + 4 + (size_t) i] = (juce::uint8) (right >> (8 * i));
        }
    }
}
} // namespace

SessionManager& SessionManager::getInstance()
{
    static SessionManager instance;
    return instance;
}

SessionManager::SessionManager()
    : cipher (tokenKey, (int) sizeof (tokenKey))
{
    loadToken();
}

SessionManager::~SessionManager()
{
    lifetime.invalidate();
}

juce::String SessionManager::encodeStoredToken (const juce::String& plainToken, const juce::BlowFish& blowFish)
{
    const auto numBytes = plainToken.getNumBytesAsUTF8();
    const auto padding = 8 - (numBytes % 8); // 1 to 8; an empty token becomes one block of 8s

    juce::MemoryBlock data (numBytes + padding);
    data.copyFrom (plainToken.toRawUTF8(), 0, numBytes);
    for (size_t i = numBytes; i < data.getSize(); ++i)
        data[i] = (char) padding;

    encipherBlocks (data, blowFish, true);
    return juce::Base64::toBase64 (data.getData(), data.getSize());
}

juce::String SessionManager::decodeStoredToken (const juce::String& stored, const juce::BlowFish& blowFish)
{
    // Invalid Base64 keeps whatever bytes the decoder produced before it stopped.
    juce::MemoryOutputStream decoded;
    juce::Base64::convertFromBase64 (decoded, stored);
    auto data = decoded.getMemoryBlock();
    auto size = data.getSize();

    // A length that is not a whole number of blocks was never enciphered: take it as it is.
    if (size % 8 == 0)
    {
        encipherBlocks (data, blowFish, false);

        if (size > 0)
        {
            const auto padding = (size_t) static_cast<const juce::uint8*> (data.getData())[size - 1];
            if (padding >= 1 && padding <= 8 && padding <= size)
                size -= padding;
        }
    }

    // The text ends at the first zero byte.
    const auto* bytes = static_cast<const char*> (data.getData());
    size_t length = 0;
    while (length < size && bytes[length] != 0)
        ++length;

    // A damaged file is no session, never a text that overruns its copies.
    juce::String text;
    Utf8Text::toString (bytes, length, text);
    return text;
}

void SessionManager::loadToken()
{
    std::lock_guard<std::recursive_mutex> lock (mutex);

    auto* settings = Preferences::getInstance()->getUserSettings();
    if (settings == nullptr)
        return;

    const auto stored = settings->getValue (SettingsKeys::ode, SettingsKeys::odeDefault);
    if (stored.isEmpty())
        return;

    token = decodeStoredToken (stored, cipher);
}

void SessionManager::saveToken()
{
    std::lock_guard<std::recursive_mutex> lock (mutex);

    if (auto* settings = Preferences::getInstance()->getUserSettings())
        settings->setValue (SettingsKeys::ode, encodeStoredToken (token, cipher));
}

juce::String SessionManager::getToken() const
{
    std::lock_guard<std::recursive_mutex> lock (mutex);
    return token;
}

bool SessionManager::isLoggedIn() const
{
    std::lock_guard<std::recursive_mutex> lock (mutex);
    return token.isNotEmpty();
}

void SessionManager::login (const juce::String& newToken)
{
    std::lock_guard<std::recursive_mutex> lock (mutex);

    if (newToken.isEmpty())
        return;

    const bool changed = newToken != token;
    token = newToken;

    if (changed)
        saveToken();

    post (&Listener::loggedIn);
}

void SessionManager::logout()
{
    std::lock_guard<std::recursive_mutex> lock (mutex);

    const bool had = token.isNotEmpty();
    token.clear();

    if (had)
        saveToken();

    post (&Listener::loggedOut);
}

void SessionManager::addListener (Listener* listener)
{
    listeners.add (listener);
}

void SessionManager::removeListener (Listener* listener)
{
    listeners.remove (listener);
}

void SessionManager::post (void (Listener::*notification)())
{
    // Always posted, also on the message thread; dropped when there is no message manager,
    // when it is quitting, or when this session is gone by the time it runs.
    juce::MessageManager::callAsync ([this, notification, token = lifetime.token()]
    {
        token.ifAlive ([&] { listeners.call ([notification] (Listener& l) { (l.*notification)(); }); });
    });
}
