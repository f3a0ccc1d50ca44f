#pragma once

#include <string>
#include <utility>

namespace samplekit
{
// The kit reader's only error: a message text and nothing else. Deliberately not a
// std::exception, so handlers that catch std::exception do not swallow it.
class SampleKitException
{
public:
    explicit SampleKitException (std::string text) : message (std::move (text)) {}
    const std::string& what() const noexcept { return message; }

private:
    std::string message;
};
} // namespace samplekit
