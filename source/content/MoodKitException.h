#pragma once

#include <string>
#include <utility>

namespace moodkit
{
// The mood reader's error: one message text. Not a std::exception on purpose, so that
// the reader's own texts are never confused with library failures.
class MoodKitException
{
public:
    explicit MoodKitException (std::string text) : message (std::move (text)) {}
    const std::string& what() const noexcept { return message; }

private:
    std::string message;
};
} // namespace moodkit
