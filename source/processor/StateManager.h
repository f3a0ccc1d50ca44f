#pragma once

#include "foundation/LifetimeGuard.h"
#include "foundation/RecursivePriorityMutex.h"
#include "processor/Manager.h"
#include "processor/StateListener.h"
#include "sampler/Key.h"

#include <juce_core/juce_core.h>
#include <optional>

namespace ui
{
// What the editor must find again after it is closed or the project is reopened: the
// library page's last URL, the last active main view and the key the user selected.
// Lives with the processor so it outlives every editor window.
class StateManager : public Manager
{
public:
    StateManager();
    ~StateManager();

    void setLastUrl (const juce::String& url);
    juce::String getLastUrl() const;

    void setLastActiveView (int view);
    int getLastActiveView() const;

    // An empty value clears the selection.
    void setSelectedKey (std::optional<Key> key);
    std::optional<Key> getSelectedKey() const;

    void saveState (std::vector<std::unique_ptr<juce::XmlElement>>& elements) override;
    bool loadState (const juce::XmlElement& state) override;

    // Message thread only.
    void addListener (StateListener* listener);
    void removeListener (StateListener* listener);

    // True when url is baseUrl itself or a page below it (a path, query or fragment that
    // follows it directly). The page at the last URL gets the plug-in bridge, so it must
    // never be another site.
    static bool isUnderBaseUrl (const juce::String& url, const juce::String& baseUrl);

private:
    void postStateChanged();

    mutable core::RecursivePriorityMutex lock;
    juce::String lastUrl;
    int lastActiveView = 0;
    std::optional<Key> selectedKey;
    juce::Array<StateListener*> listeners;

    core::LifetimeGuard lifetime;

    JUCE_DECLARE_NON_COPYABLE (StateManager)
};
} // namespace ui
