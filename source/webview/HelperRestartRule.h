#pragma once

#include <cstdint>
#include <optional>

// When a helper that died is started again: once, with the last URL; a second failure within a
// minute of the first is a failed load instead, until the user starts afresh.
class HelperRestartRule
{
public:
    static constexpr std::int64_t windowMs = 60000;

    // Records a failure at the given time; true when the helper should be restarted.
    bool failed (std::int64_t nowMs);

    // A fresh start by the user (the offline screen's Reload): the next failure restarts again.
    void reset() { lastFailure.reset(); }

private:
    std::optional<std::int64_t> lastFailure;
};
