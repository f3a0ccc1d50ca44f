#pragma once

#include <memory>
#include <mutex>

namespace core
{
// Lets work posted to another thread (callAsync, task completions) find out whether its
// owner still exists, and keeps the owner alive-flag stable while that work runs.
//
// The owner holds a LifetimeGuard and calls invalidate() first thing in its destructor;
// posted work captures a Token and runs through Token::ifAlive. invalidate() waits for a
// running ifAlive to finish, so the owner is never destroyed under a callback that uses it,
// even when the owner dies on a host thread while the message thread runs the callback.
class LifetimeGuard
{
    struct State
    {
        std::recursive_mutex mutex;
        bool alive = true;
    };

public:
    class Token
    {
    public:
        Token() = default;

        template <typename Fn>
        bool ifAlive (Fn&& fn) const
        {
            if (auto s = state.lock())
            {
                std::lock_guard<std::recursive_mutex> lock (s->mutex);
                if (! s->alive)
                    return false;
                fn();
                return true;
            }
            return false;
        }

        bool isAlive() const
        {
            if (auto s = state.lock())
            {
                std::lock_guard<std::recursive_mutex> lock (s->mutex);
                return s->alive;
            }
            return false;
        }

    private:
        friend class LifetimeGuard;
        explicit Token (std::weak_ptr<State> s) : state (std::move (s)) {}
        std::weak_ptr<State> state;
    };

    LifetimeGuard() = default;
    ~LifetimeGuard() { invalidate(); }

    LifetimeGuard (const LifetimeGuard&) = delete;
    LifetimeGuard& operator= (const LifetimeGuard&) = delete;

    Token token() const { return Token (state); }

    // Blocks until no callback runs, then refuses all later ones.
    void invalidate()
    {
        std::lock_guard<std::recursive_mutex> lock (state->mutex);
        state->alive = false;
    }

private:
    std::shared_ptr<State> state = std::make_shared<State>();
};
} // namespace core
