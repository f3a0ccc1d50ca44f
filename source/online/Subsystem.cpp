#include "online/Subsystem.h"

#include "online/ContentUpdaterSubsystem.h"
#include "online/InternetCheckSubsystem.h"
#include "online/KitDemoSubsystem.h"
#include "online/KitDownloadSubsystem.h"
#include "processor/AudioPluginAudioProcessor.h"

SubsystemMap createSubsystems (AudioPluginAudioProcessor& processor)
{
    SubsystemMap map;
    map.max_load_factor (1.0f);

    // One after the other, each inserted before the next is made: their constructors
    // register with the processor's parts in this order.
    map.emplace (SubsystemId::KitDownload, std::make_unique<KitDownloadSubsystem> (processor));
    map.emplace (SubsystemId::KitDemo, std::make_unique<KitDemoSubsystem> (processor));
    map.emplace (SubsystemId::InternetCheck, std::make_unique<InternetCheckSubsystem>());
    map.emplace (SubsystemId::ContentUpdater, std::make_unique<ContentUpdaterSubsystem> (processor));
    return map;
}
