#pragma once

#include "processor/AudioPluginAudioProcessor.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

namespace content_builder
{
class KitBuilder;
}

namespace controls_test
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;
// Every loop: a 0.5-amplitude sine, one second long, a whole number of cycles.
constexpr float loopAmplitude = 0.5f;

// A processor in a scratch download folder with one set of 16 sine loops loaded, prepared at
// 48 kHz and driven block by block as a host would.
class PlayingProcessor
{
public:
    explicit PlayingProcessor (const std::function<void (content_builder::KitBuilder&)>& customise = {});
    ~PlayingProcessor();

    AudioPluginAudioProcessor& get() { return *processor; }

    // Renders blocks (with the host MIDI for the first one); returns the largest magnitude.
    float render (int blocks, const juce::MidiBuffer& hostMidi = {});
    // Renders blocks as render() does and returns the heap allocations made inside processBlock.
    std::size_t countAllocations (int blocks);
    float hostValue (const juce::String& id);
    void setHostValue (const juce::String& id, float plainValue);

private:
    juce::File folder;
    juce::NamedValueSet savedSettings;
    std::unique_ptr<AudioPluginAudioProcessor> processor;
    juce::AudioBuffer<float> buffer { 2, blockSize };
    juce::MidiBuffer blockMidi;
};

// Puts a component on the virtual display so events can go through its window's peer.
class DesktopWindow
{
public:
    DesktopWindow (juce::Component& content, int width, int height);
    ~DesktopWindow();

    juce::ComponentPeer& peer();
    // A mouse event of the main mouse at a position in the content's coordinates.
    void mouse (juce::Point<float> position, bool buttonDown);

private:
    juce::Component& content;
    juce::int64 time = 0;
};
} // namespace controls_test
