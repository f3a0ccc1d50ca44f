#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The play controls' listener convention: an array without duplicates, walked from the newest
// entry to the oldest; a listener may remove itself (or others) or delete the notifying
// component, which ends the walk.
template <typename ComponentType, typename ListenerType, typename Call>
void callListenersNewestFirst (ComponentType& notifier, const juce::Array<ListenerType*>& listeners, Call&& call)
{
    juce::Component::SafePointer<ComponentType> self (&notifier);
    for (int i = listeners.size(); --i >= 0;)
    {
        if (self == nullptr)
            return;
        i = juce::jmin (i, listeners.size() - 1);
        if (i < 0)
            return;
        call (*listeners.getUnchecked (i));
    }
}
