#include "processor/AudioPluginAudioProcessor.h"

#include "ui/editor/AudioPluginAudioProcessorEditor.h"

#include <cmath>

AudioPluginAudioProcessor::AudioPluginAudioProcessor()
    : juce::AudioProcessor (BusesProperties().withOutput ("Output", juce::AudioChannelSet::stereo(), true))
{
    parameterManager = std::make_unique<ParameterManager> (
        *this,
        [this] (const juce::String& id) { return applyParameterChange (id); },
        "Parameters",
        &ParameterManager::createDefaultParameters);
}

AudioPluginAudioProcessor::~AudioPluginAudioProcessor()
{
    // Posted notifications must not reach a processor that is being destroyed.
    lifetime.invalidate();
}

const juce::String AudioPluginAudioProcessor::getName() const { return "ORVEL Tessivane"; }
double AudioPluginAudioProcessor::getTailLengthSeconds() const { return 0.0; }
bool AudioPluginAudioProcessor::acceptsMidi() const { return true; }
bool AudioPluginAudioProcessor::producesMidi() const { return false; }
bool AudioPluginAudioProcessor::isMidiEffect() const { return false; }
bool AudioPluginAudioProcessor::hasEditor() const { return true; }
int AudioPluginAudioProcessor::getNumPrograms() { return 1; }
int AudioPluginAudioProcessor::getCurrentProgram() { return 0; }
void AudioPluginAudioProcessor::setCurrentProgram (int) {}
const juce::String AudioPluginAudioProcessor::getProgramName (int) { return {}; }
void AudioPluginAudioProcessor::changeProgramName (int, const juce::String&) {}

juce::AudioProcessorEditor* AudioPluginAudioProcessor::createEditor()
{
    return new AudioPluginAudioProcessorEditor (*this);
}

bool AudioPluginAudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    return layouts.getMainOutputChannelSet() == juce::AudioChannelSet::stereo();
}

void AudioPluginAudioProcessor::prepareToPlay (double, int)
{
}

void AudioPluginAudioProcessor::releaseResources()
{
}

void AudioPluginAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    juce::ScopedNoDenormals noDenormals;
    const auto numSamples = buffer.getNumSamples();

    // Hosts hand back the previous block's output: start from silence, since everything below adds.
    buffer.clear();

    parameterManager->processPendingChanges();
    keyboardState.processNextMidiBuffer (midi, 0, numSamples, true);

    const auto magnitude = buffer.getNumChannels() > 0 ? buffer.getMagnitude (0, numSamples) : 0.0f;
    outputLevel.store (magnitude > 0.0f ? std::max (20.0f * std::log10 (magnitude), -96.0f) : -96.0f,
                       std::memory_order_relaxed);

    midi.clear();
}

bool AudioPluginAudioProcessor::applyParameterChange (const juce::String& parameterID)
{
    return parameterManager->getParameter (parameterID) != nullptr;
}

float AudioPluginAudioProcessor::getPadValue (int)
{
    return 0.0f;
}

void AudioPluginAudioProcessor::getStateInformation (juce::MemoryBlock&)
{
}

void AudioPluginAudioProcessor::setStateInformation (const void*, int)
{
}

void AudioPluginAudioProcessor::addListener (juce::AudioProcessorListener* listener)
{
    juce::AudioProcessor::addListener (listener);
    if (auto* own = dynamic_cast<Listener*> (listener))
        listeners.addIfNotAlreadyThere (own);
}

void AudioPluginAudioProcessor::removeListener (juce::AudioProcessorListener* listener)
{
    juce::AudioProcessor::removeListener (listener);
    if (auto* own = dynamic_cast<Listener*> (listener))
        listeners.removeFirstMatchingValue (own);
}

void AudioPluginAudioProcessor::postToListeners (void (Listener::*notification)())
{
    juce::MessageManager::callAsync ([this, token = lifetime.token(), notification]
    {
        token.ifAlive ([this, notification]
        {
            for (int i = listeners.size(); --i >= 0;)
            {
                (listeners.getUnchecked (i)->*notification)();
                i = std::min (i, listeners.size());
            }
        });
    });
}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new AudioPluginAudioProcessor();
}
