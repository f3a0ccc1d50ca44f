#pragma once

#include <juce_core/juce_core.h>

// Held by the one process that moves the content or settles an interrupted move, so that two
// processes (a host and the stand-alone application) never work on the same record. The system
// lets go of it when the process ends, however it ends.
class ContentMoveLock
{
public:
    explicit ContentMoveLock (juce::File lockFile);
    ~ContentMoveLock();

    ContentMoveLock (const ContentMoveLock&) = delete;
    ContentMoveLock& operator= (const ContentMoveLock&) = delete;

    // Without waiting; false when another process holds it or the file cannot be made.
    bool tryEnter();
    void exit();
    bool isHeld() const noexcept { return fd >= 0; }

    // "Content Move.lock" in the per-user application folder.
    static juce::File getDefaultFile();

private:
    const juce::File file;
    int fd = -1;
};
