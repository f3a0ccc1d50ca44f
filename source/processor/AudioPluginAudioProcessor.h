#pragma once

#include "foundation/LifetimeGuard.h"
#include "processor/ParameterManager.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_audio_utils/juce_audio_utils.h>
#include <atomic>
#include <memory>

// The plug-in instance the host creates once per instrument.
class AudioPluginAudioProcessor : public juce::AudioProcessor
{
public:
    class Listener : public juce::AudioProcessorListener
    {
    public:
        ~Listener() override = default;
        void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
        void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int) override {}
        void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int) override {}
        virtual void processorStateRestored() {}
        virtual void sampleProcessingStarted() {}
        virtual void sampleProcessingFinished() {}
    };

    AudioPluginAudioProcessor();
    ~AudioPluginAudioProcessor() override;

    const juce::String getName() const override;
    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override;
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    using juce::AudioProcessor::processBlock;
    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override;
    bool producesMidi() const override;
    bool isMidiEffect() const override;
    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override;
    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram (int index) override;
    const juce::String getProgramName (int index) override;
    void changeProgramName (int index, const juce::String& newName) override;
    void getStateInformation (juce::MemoryBlock& destination) override;
    void setStateInformation (const void* data, int sizeInBytes) override;
    void addListener (juce::AudioProcessorListener* listener) override;
    void removeListener (juce::AudioProcessorListener* listener) override;
    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    ParameterManager& getParameterManager() { return *parameterManager; }
    juce::MidiKeyboardState& getKeyboardState() { return keyboardState; }

    float getPadValue (int padNumber);
    float getOutputLevel() const { return outputLevel.load (std::memory_order_relaxed); }

    // The handler bound into the parameter manager; runs on the audio thread.
    bool applyParameterChange (const juce::String& parameterID);

private:
    // Posts a notification to every processor listener on the message thread, newest first;
    // listeners may unregister while being notified. Nothing runs once the processor is gone.
    void postToListeners (void (Listener::*notification)());

    core::LifetimeGuard lifetime;
    juce::MidiKeyboardState keyboardState;
    std::unique_ptr<ParameterManager> parameterManager;
    juce::Array<Listener*> listeners;
    std::atomic<float> outputLevel { -96.0f };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AudioPluginAudioProcessor)
};
