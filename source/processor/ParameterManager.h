#pragma once

#include "foundation/RecursivePriorityMutex.h"
#include "processor/Manager.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <functional>
#include <memory>
#include <vector>

// Owns the fifteen host parameters and queues the IDs of changed ones for the audio
// thread, which applies them once per block through the change handler.
class ParameterManager : public juce::AudioProcessorValueTreeState::Listener,
                         public Manager
{
public:
    using ChangeHandler = std::function<bool (const juce::String&)>;
    using ParameterList = std::vector<std::unique_ptr<juce::RangedAudioParameter>>;

    ParameterManager (juce::AudioProcessor& processor,
                      ChangeHandler changeHandler,
                      const juce::String& stateType,
                      const std::function<ParameterList()>& createParameters);
    ~ParameterManager() override;

    void parameterChanged (const juce::String& parameterID, float newValue) override;
    void saveState (std::vector<std::unique_ptr<juce::XmlElement>>& elements) override;
    bool loadState (const juce::XmlElement& state) override;

    // Audio thread: applies the queued changes, or leaves them for the next block when busy.
    void processPendingChanges();

    juce::RangedAudioParameter* getParameter (const juce::String& parameterID) const;
    std::atomic<float>* getRawParameterValue (const juce::String& parameterID) const;
    juce::AudioProcessorValueTreeState& getValueTreeState() { return valueTreeState; }
    const std::vector<juce::RangedAudioParameter*>& getParameters() const { return parameters; }

    // The fifteen parameters in host order.
    static ParameterList createDefaultParameters();

private:
    static juce::AudioProcessorValueTreeState::ParameterLayout makeLayout (std::vector<juce::RangedAudioParameter*>& pointers,
                                                                          const std::function<ParameterList()>& createParameters);

    std::vector<juce::RangedAudioParameter*> parameters;
    juce::AudioProcessor& processor;
    juce::AudioProcessorValueTreeState valueTreeState;
    ChangeHandler changeHandler;
    juce::StringArray pendingChanges;
    core::RecursivePriorityMutex pendingLock;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ParameterManager)
};
