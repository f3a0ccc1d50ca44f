/*
 * Checks how ui::StateManager saves and restores its UI state as one "UIStateManager" XML element
 * holding the attributes LastUrl, LastActiveView and SelectedKey. Helpers build a "State" root
 * around such an element and capture what saveState writes, and a listener counts change
 * callbacks. Restores are checked for how each attribute is parsed and when listeners are told,
 * which happens only once the message loop is pumped. Restored URLs are kept only if they sit
 * under getWebBaseUrl(). A notification still queued when its manager is destroyed must never be
 * delivered.
 */
#include "foundation/ServiceEnvironment.h"
#include "processor/StateManager.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

namespace
{
// Counts uiStateChanged calls so a test can tell whether a restore notified, and how many times.
struct Counter : ui::StateListener
{
    int calls = 0;
    void uiStateChanged() override { ++calls; }
};

// Wraps one "UIStateManager" child in a "State" root, as loadState expects. An empty list still
// creates the child with no attributes, which loadState treats differently from having no child at
// all.
std::unique_ptr<juce::XmlElement> stateWith (std::initializer_list<std::pair<const char*, juce::String>> attributes)
{
    auto root = std::make_unique<juce::XmlElement> ("State");
    auto* element = root->createNewChildElement ("UIStateManager");
    for (const auto& [name, value] : attributes)
        element->setAttribute (name, value);
    return root;
}

// Runs saveState into an empty vector, expects exactly one element to be added, and hands that
// element to the caller.
std::unique_ptr<juce::XmlElement> saved (ui::StateManager& manager)
{
    std::vector<std::unique_ptr<juce::XmlElement>> elements;
    manager.saveState (elements);
    EXPECT_EQ (elements.size(), 1u);
    return std::move (elements.front());
}
} // namespace

TEST (UIStateManager, AFreshManagerSavesTheBaseUrlViewZeroAndNoKey)
{
    ui::StateManager manager;
    EXPECT_EQ (manager.getLastUrl(), getWebBaseUrl());

    const auto element = saved (manager);
    EXPECT_EQ (element->getTagName(), "UIStateManager");
    EXPECT_EQ (element->getStringAttribute ("LastUrl"), getWebBaseUrl());
    EXPECT_EQ (element->getStringAttribute ("LastActiveView"), "0");
    // With no key selected, the attribute is left out rather than written as an empty value.
    EXPECT_FALSE (element->hasAttribute ("SelectedKey"));
    EXPECT_EQ (element->getNumChildElements(), 0);
}

TEST (UIStateManager, RoundTripsIntoAFreshManager)
{
    ui::StateManager source;
    source.setLastUrl (getWebBaseUrl() + "/sets/42?tab=moods");
    source.setLastActiveView (1);
    source.setSelectedKey (Key (528));

    juce::XmlElement root ("State");
    // loadState looks for the child inside a root, so the saved element is wrapped the way a host
    // state would hold it.
    root.addChildElement (saved (source).release());
    // The key is stored as its packed number. Per the Key tests, 528 is C sharp minor.
    EXPECT_EQ (root.getChildElement (0)->getStringAttribute ("SelectedKey"), "528");

    ui::StateManager target;
    EXPECT_TRUE (target.loadState (root));
    EXPECT_EQ (target.getLastUrl(), source.getLastUrl());
    EXPECT_EQ (target.getLastActiveView(), 1);
    EXPECT_EQ (target.getSelectedKey(), std::optional<Key> (Key (528)));
}

TEST (UIStateManager, ReadsTheSelectedKeyAsANumberOrAsAnOlderName)
{
    // Digits at the start of the text are read as a packed key, so "0000521" gives 521 and "256x"
    // gives 256. Any other text goes whole to Key::fromString, which falls back to C major (256).
    // loadState returns true in every case.
    const std::pair<const char*, int> cases[] = {
        { "521", 521 },
        { "0000521", 521 },
        { "256x", 256 },
        { "-3583", Key (-3583).toInt() },   // bits 0-11 of a negative number
        { "Aminor", 521 },
        { "CSharpDFlatminor", 528 },
        { "Hminor", 256 },
        { " 521", 256 },                    // not a number at its start, nor a name
        { "99999999999", 256 },             // too large for 32 bits: read as a name
        { "-", 256 },
        { "", 256 },
    };

    for (const auto& [text, packed] : cases)
    {
        SCOPED_TRACE (text);
        ui::StateManager manager;
        EXPECT_TRUE (manager.loadState (*stateWith ({ { "SelectedKey", text } })));
        ASSERT_TRUE (manager.getSelectedKey().has_value());
        EXPECT_EQ (manager.getSelectedKey()->toInt(), packed);
    }
}

TEST (UIStateManager, NotifiesOnTheMessageThreadOnlyWhenARestoreChangedSomething)
{
    struct Case
    {
        const char* name;
        bool keySelectedBefore;
        std::unique_ptr<juce::XmlElement> state;
        int expectedCalls;
    };
    // An element without SelectedKey clears a selected key. Restoring the same key stays quiet.
    // Any LastUrl or LastActiveView attribute notifies, even when its value is unchanged. No
    // element at all changes nothing.
    Case cases[] = {
        { "no element", true, std::make_unique<juce::XmlElement> ("State"), 0 },
        { "empty element, nothing selected", false, stateWith ({}), 0 },
        { "empty element clears the key", true, stateWith ({}), 1 },
        { "same key again", true, stateWith ({ { "SelectedKey", "521" } }), 0 },
        { "other key", true, stateWith ({ { "SelectedKey", "256" } }), 1 },
        { "same URL still notifies", false, stateWith ({ { "LastUrl", getWebBaseUrl() } }), 1 },
        { "view", false, stateWith ({ { "LastActiveView", "0" } }), 1 },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ui::StateManager manager;
        // Key (521) is A minor, so the "521" case restores the key that is already selected.
        if (c.keySelectedBefore)
            manager.setSelectedKey (Key (521));
        Counter counter;
        manager.addListener (&counter);

        manager.loadState (*c.state);
        // loadState never calls listeners directly; the count only moves once pumpMessages
        // dispatches the posted notification.
        EXPECT_EQ (counter.calls, 0);
        testing_support::pumpMessages (30);
        EXPECT_EQ (counter.calls, c.expectedCalls);
        manager.removeListener (&counter);
    }
}

TEST (UIStateManager, LastActiveViewTakesTheLeadingNumber)
{
    // Leading whitespace is skipped and a sign is honoured. Text with no leading number gives 0,
    // not the previous value.
    const std::pair<const char*, int> cases[] = { { "1", 1 }, { " -2 views", -2 }, { "x1", 0 }, { "", 0 } };
    for (const auto& [text, view] : cases)
    {
        SCOPED_TRACE (text);
        ui::StateManager manager;
        // The view is set to 5 first, so a result of 0 shows the attribute overwrote it rather
        // than being ignored.
        manager.setLastActiveView (5);
        manager.loadState (*stateWith ({ { "LastActiveView", text } }));
        EXPECT_EQ (manager.getLastActiveView(), view);
    }
}

TEST (UIStateManager, RestoresOnlyUrlsUnderTheWebBaseUrl)
{
    const auto base = getWebBaseUrl();
    // A URL is accepted only if it is the base itself, or the base followed by "/", "?" or "#". A
    // changed host, a user part, a port, dot segments (plain or percent-encoded), spaces and
    // backslashes are all refused. A refused URL resets to the base, not to the earlier "/before"
    // value.
    const std::pair<juce::String, bool> cases[] = {
        { base, true },
        { base + "/", true },
        { base + "/sets/42", true },
        { base + "?page=2", true },
        { base + "#top", true },
        { base + ".evil.example/", false },
        { base + "@evil.example/", false },
        { base + ":8080/", false },
        { base + "/../../other", false },
        { base + "/%2E%2E/other", false },
        { base + "/a b", false },
        { base + "/a\\b", false },
        { "https://evil.example/", false },
        { "javascript:alert(1)", false },
        { "", false },
    };

    for (const auto& [url, accepted] : cases)
    {
        SCOPED_TRACE (url);
        ui::StateManager manager;
        manager.setLastUrl (base + "/before");
        manager.loadState (*stateWith ({ { "LastUrl", url } }));
        EXPECT_EQ (manager.getLastUrl(), accepted ? url : base);
    }

    // The static check also takes a base that ends in a slash. A longer port number that merely
    // starts with the base is refused, and an empty base matches nothing.
    EXPECT_TRUE (ui::StateManager::isUnderBaseUrl ("http://127.0.0.1:9000/app/page", "http://127.0.0.1:9000/"));
    EXPECT_FALSE (ui::StateManager::isUnderBaseUrl ("http://127.0.0.1:90001/", "http://127.0.0.1:9000"));
    EXPECT_FALSE (ui::StateManager::isUnderBaseUrl ("http://127.0.0.1:9000/", ""));
}

TEST (UIStateManager, APostedNotificationNeverReachesADestroyedManager)
{
    Counter counter;
    {
        ui::StateManager manager;
        manager.addListener (&counter);
        // This restore posts a notification. The manager is destroyed before the loop is pumped,
        // and the counter outlives it, so any late delivery would show up as a call.
        manager.loadState (*stateWith ({ { "LastActiveView", "1" } }));
    }
    testing_support::pumpMessages (30);
    EXPECT_EQ (counter.calls, 0);
}
