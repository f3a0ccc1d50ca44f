#include "ui/editor/OwnedModalWindows.h"

#include <algorithm>

namespace
{
std::vector<OwnedModalWindows*>& allLists()
{
    static std::vector<OwnedModalWindows*> lists;
    return lists;
}

bool isSelfOrInside (const juce::Component& outer, const juce::Component* component)
{
    return component == &outer || outer.isParentOf (component);
}
} // namespace

OwnedModalWindows::OwnedModalWindows (juce::Component& owner)
    : view (owner)
{
    JUCE_ASSERT_MESSAGE_THREAD
    allLists().push_back (this);
}

OwnedModalWindows::~OwnedModalWindows()
{
    closeAll();
    auto& lists = allLists();
    lists.erase (std::remove (lists.begin(), lists.end(), this), lists.end());
}

void OwnedModalWindows::add (juce::Component& window, Closing closing)
{
    windows.erase (std::remove_if (windows.begin(), windows.end(), [] (const Entry& e) { return e.window == nullptr; }),
                   windows.end());
    windows.push_back ({ &window, closing });
}

void OwnedModalWindows::closeAll()
{
    // Closing one window may return from its loop into code that closes or opens others:
    // each is taken off the list before it goes.
    while (! windows.empty())
    {
        auto entry = windows.back();
        windows.pop_back();
        auto* window = entry.window.getComponent();
        if (window == nullptr)
            continue;

        window->exitModalState (0);
        window->setVisible (false);
        if (entry.closing == Closing::deleteWindow)
            delete window;
    }
}

bool OwnedModalWindows::holds (const juce::Component* component) const
{
    if (component == nullptr)
        return false;
    // The view, anything in it, or the editor around it.
    if (isSelfOrInside (view, component) || component->isParentOf (&view))
        return true;
    return std::any_of (windows.begin(), windows.end(), [component] (const Entry& e)
                        { return e.window != nullptr && isSelfOrInside (*e.window, component); });
}

OwnedModalWindows* OwnedModalWindows::find (const juce::Component* opener)
{
    for (auto* list : allLists())
        if (list->holds (opener))
            return list;
    return nullptr;
}

void OwnedModalWindows::registerWindow (const juce::Component* opener, juce::Component& window, Closing closing)
{
    if (auto* list = find (opener))
        list->add (window, closing);
}

int OwnedModalWindows::getNumOpenWindows() const
{
    return (int) std::count_if (windows.begin(), windows.end(), [] (const Entry& e) { return e.window != nullptr; });
}
