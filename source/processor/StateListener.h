#pragma once

namespace ui
{
// Told on the message thread when a state restore changed the UI state.
class StateListener
{
public:
    virtual ~StateListener() = default;
    virtual void uiStateChanged() = 0;
};
} // namespace ui
