#pragma once

#include <juce_events/juce_events.h>
#include <juce_gui_basics/juce_gui_basics.h>
#include <functional>

namespace testing_support
{
// The scratch folder that HOME, XDG_CONFIG_HOME and TMPDIR point at for this test process.
juce::File scratchFolder();

// Runs the message loop for the given time.
void pumpMessages (int milliseconds);

// The limit to give a wait for a state that a test states as enough for the normal build on a
// quiet machine: a sanitizer build runs several times slower (TESSIVANE_TEST_SLOWNESS, which
// scales each test's own time limit too), and any build may share the machine with two busy
// processes per core. A wait that ends at its state costs no more for it.
int waitLimit (int statedMilliseconds);

// Runs the message loop until the predicate holds or the wait's limit (waitLimit of the time-out)
// passes; returns the predicate's last value.
bool pumpUntil (const std::function<bool()>& predicate, int timeoutMilliseconds = 20000);

// Runs the message loop until everything posted to it before this call has run: the queue is
// first in, first out, so a marker posted now runs after all of it. A test that checks what
// the posted messages did, or that they did nothing, then needs no guess of how long they take.
// False when the marker had not run by the wait's limit (waitLimit of the time-out).
bool pumpUntilPostedMessagesRan (int timeoutMilliseconds = 20000);

// Waits without running the message loop (for a state other threads bring about, where no
// message may run meanwhile) until the predicate holds or the wait's limit passes; returns the
// predicate's last value.
bool waitUntil (const std::function<bool()>& predicate, int timeoutMilliseconds);

// A fresh, empty folder inside the scratch folder.
juce::File makeTempFolder (const juce::String& prefix = "test");
} // namespace testing_support
