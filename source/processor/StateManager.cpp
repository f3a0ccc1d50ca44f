/*
 * Keeps the UI state saved with the plug-in behind one mutex: the last page address, the last
 * active view and an optional selected key. It writes and restores that state as a UIStateManager
 * element. A restore that changes anything queues one message-thread call that tells the
 * registered listeners, newest first, and the lifetime token drops that call once the destructor
 * has run. A restored address is kept only when isUnderBaseUrl places it under the current base
 * address; otherwise the base itself is used.
 */
#include "processor/StateManager.h"

#include "foundation/ServiceEnvironment.h"

#include <juce_events/juce_events.h>
#include <limits>
#include <mutex>

namespace ui
{
namespace
{
using ScopedLock = std::lock_guard<core::RecursivePriorityMutex>;

// Newer states store the packed number; older ones a key name such as "Aminor".
Key readKey (const juce::String& text)
{
    auto p = text.getCharPointer();
    // A leading minus and then digits are read as the packed number. "-12" gives Key (-12), and
    // "12abc" gives Key (12) because reading stops at the first non-digit, while "Aminor" goes to
    // Key::fromString.
    const auto negative = *p == '-';
    if (negative)
        ++p;

    if (p.isDigit())
    {
        juce::int64 value = 0;
        // The limit is one past INT_MAX, so "-2147483648" still fits once negated, while
        // "2147483648" passes the loop but fails the range check and goes to Key::fromString.
        // Stopping as soon as the value exceeds the limit keeps the int64 from overflowing.
        constexpr juce::int64 limit = (juce::int64) std::numeric_limits<int>::max() + 1;
        auto fits = true;

        for (; p.isDigit(); ++p)
        {
            value = value * 10 + (*p - '0');
            if (value > limit)
            {
                fits = false;
                break;
            }
        }

        if (negative)
            value = -value;

        if (fits && value >= std::numeric_limits<int>::min() && value <= std::numeric_limits<int>::max())
            return Key ((int) value);
    }

    return Key::fromString (text);
}
} // namespace

StateManager::StateManager()
    : lastUrl (getWebBaseUrl())
{
}

StateManager::~StateManager()
{
    // Calls queued by postStateChanged check this token and skip the listeners once it is
    // invalidated.
    lifetime.invalidate();
}

void StateManager::setLastUrl (const juce::String& url)
{
    const ScopedLock sl (lock);
    lastUrl = url;
}

juce::String StateManager::getLastUrl() const
{
    const ScopedLock sl (lock);
    return lastUrl;
}

void StateManager::setLastActiveView (int view)
{
    const ScopedLock sl (lock);
    lastActiveView = view;
}

int StateManager::getLastActiveView() const
{
    const ScopedLock sl (lock);
    return lastActiveView;
}

void StateManager::setSelectedKey (std::optional<Key> key)
{
    const ScopedLock sl (lock);
    selectedKey = key;
}

std::optional<Key> StateManager::getSelectedKey() const
{
    const ScopedLock sl (lock);
    return selectedKey;
}

void StateManager::saveState (std::vector<std::unique_ptr<juce::XmlElement>>& elements)
{
    const ScopedLock sl (lock);

    auto element = std::make_unique<juce::XmlElement> ("UIStateManager");
    element->setAttribute ("LastUrl", lastUrl);
    element->setAttribute ("LastActiveView", lastActiveView);
    // No key means no attribute, and loadState reads a missing attribute as a cleared key.
    if (selectedKey.has_value())
        element->setAttribute ("SelectedKey", selectedKey->toInt());

    elements.push_back (std::move (element));
}

bool StateManager::loadState (const juce::XmlElement& state)
{
    const ScopedLock sl (lock);

    const auto* element = state.getChildByName ("UIStateManager");
    if (element == nullptr)
        return false;

    auto changed = false;

    if (element->hasAttribute ("LastUrl"))
    {
        const auto baseUrl = getWebBaseUrl();
        const auto url = element->getStringAttribute ("LastUrl");
        // changed is set whenever the attribute is present, even when the value is the same, so
        // listeners hear of every restore that carries an address.
        lastUrl = isUnderBaseUrl (url, baseUrl) ? url : baseUrl;
        changed = true;
    }

    if (element->hasAttribute ("LastActiveView"))
    {
        // Text that is not a number reads as 0.
        lastActiveView = element->getStringAttribute ("LastActiveView").getIntValue();
        changed = true;
    }

    if (! element->hasAttribute ("SelectedKey"))
    {
        if (selectedKey.has_value())
        {
            selectedKey.reset();
            changed = true;
        }
    }
    else
    {
        const auto key = readKey (element->getStringAttribute ("SelectedKey"));
        if (! selectedKey.has_value() || *selectedKey != key)
        {
            selectedKey = key;
            changed = true;
        }
    }

    if (changed)
        postStateChanged();

    // Returns true once the element exists, whether or not anything changed.
    return true;
}

void StateManager::addListener (StateListener* listener)
{
    if (listener != nullptr)
        listeners.addIfNotAlreadyThere (listener);
}

void StateManager::removeListener (StateListener* listener)
{
    listeners.removeFirstMatchingValue (listener);
}

void StateManager::postStateChanged()
{
    juce::MessageManager::callAsync ([this, token = lifetime.token()]
    {
        token.ifAlive ([this]
        {
            // Newest first; a listener may unregister itself or others while being notified.
            for (int i = listeners.size(); --i >= 0;)
            {
                listeners.getUnchecked (i)->uiStateChanged();
                i = std::min (i, listeners.size());
            }
        });
    });
}

bool StateManager::isUnderBaseUrl (const juce::String& url, const juce::String& baseUrl)
{
    // An empty base accepts nothing.
    if (baseUrl.isEmpty() || ! url.startsWith (baseUrl))
        return false;

    // Nothing that a browser might read differently from how it looks here.
    for (auto p = url.getCharPointer(); ! p.isEmpty(); ++p)
        if (*p <= ' ' || *p == '\\' || *p == 0x7f)
            return false;

    const auto rest = url.substring (baseUrl.length());
    if (rest.isEmpty())
        return true;

    const auto next = rest[0];
    // Unless the base ends in a slash, the next character must start a new path segment, query or
    // fragment, so a base ending in app does not accept apps.
    if (! baseUrl.endsWithChar ('/') && next != '/' && next != '?' && next != '#')
        return false;

    // No climbing out of the base path.
    const auto path = rest.upToFirstOccurrenceOf ("?", false, false).upToFirstOccurrenceOf ("#", false, false);
    juce::StringArray segments;
    segments.addTokens (path, "/", "");
    for (const auto& segment : segments)
        if (segment == ".." || segment.equalsIgnoreCase ("%2e%2e") || segment.equalsIgnoreCase (".%2e")
            || segment.equalsIgnoreCase ("%2e."))
            return false;

    return true;
}
} // namespace ui
