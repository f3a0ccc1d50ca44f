#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_audio_utils/juce_audio_utils.h>
#include <memory>

namespace hosting
{
enum class Format
{
    vst3,
    lv2
};

juce::String formatName (Format format);

// Creates an instance of the built plug-in in the given format, the way a host does.
// Fails the current test (and returns null) when it cannot be loaded.
std::unique_ptr<juce::AudioPluginInstance> loadPlugin (Format format, double sampleRate = 48000.0, int blockSize = 512);

// Plays blocks into a stereo buffer; returns the largest magnitude seen and whether every sample was finite.
struct RenderResult
{
    float peak = 0.0f;
    bool allFinite = true;
    bool anyDenormal = false;
};

RenderResult render (juce::AudioPluginInstance& plugin, int numBlocks, int blockSize, juce::MidiBuffer midiFirstBlock = {},
                     bool prefillWithNoise = true);

juce::MemoryBlock saveState (juce::AudioPluginInstance& plugin);

// The host's state of a format wraps the plug-in's own block (VST3: JUCE's host XML with the
// component state; LV2: a Turtle document with the block as a property). These read and
// replace the plug-in's block inside the host's state, so tests can feed the plug-in itself
// damaged blocks rather than the host's own parser.
juce::MemoryBlock pluginBlockOf (Format format, const juce::MemoryBlock& hostState);
juce::MemoryBlock withPluginBlock (Format format, const juce::MemoryBlock& hostState, const juce::MemoryBlock& pluginBlock);
} // namespace hosting
