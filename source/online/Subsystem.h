#pragma once

#include <memory>
#include <unordered_map>

class AudioPluginAudioProcessor;

// Base of the long-lived online services a processor owns; deleting through it destroys
// the whole service.
class Subsystem
{
public:
    virtual ~Subsystem() = default;
};

// Keys of the processor's subsystem map; the id alone decides the class stored under it.
struct SubsystemId
{
    static constexpr int KitDownload = 0;    // KitDownloadSubsystem
    static constexpr int KitDemo = 1;        // KitDemoSubsystem
    static constexpr int InternetCheck = 2;  // InternetCheckSubsystem
    static constexpr int ContentUpdater = 4; // ContentUpdaterSubsystem
};

using SubsystemMap = std::unordered_map<int, std::unique_ptr<Subsystem>>;

// Builds the processor's online services, one after the other, each inserted under its id
// before the next is made (their constructors register with the processor's parts).
SubsystemMap createSubsystems (AudioPluginAudioProcessor& processor);
