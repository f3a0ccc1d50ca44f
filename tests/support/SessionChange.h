#pragma once

#include <functional>

namespace testing_support
{
// Makes a log-in or log-out and runs the message loop until its news has reached the session's
// listeners (posted to all of them together): an editor made afterwards, or the next test's,
// never hears it late. False when it was not heard by the wait's limit.
bool sessionChangeHeard (const std::function<void()>& change, int timeoutMilliseconds = 10000);
} // namespace testing_support
