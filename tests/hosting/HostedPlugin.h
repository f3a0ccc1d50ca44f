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

// How many times longer the long-running checks run: 1, or TESSIVANE_SOAK for soak runs.
int soakFactor();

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

// The demo library of the content builder, written once per test process into the scratch
// folder, with the settings file pointing the plug-in's download folder at it. Must run before
// the first plug-in instance of the process reads its settings; loadPlugin calls it.
juce::File demoLibrary();
juce::StringArray demoKitIds();

// Points the plug-in's online library (and its page) at a local service instead of the closed
// port. Instances read the settings once a process, so this holds only before the first one:
// returns false when an instance has already been loaded.
bool pointLibraryAt (const juce::String& webBase, const juce::String& apiBase);

// Our own state block (magic, length, XML) holding the given state element.
juce::MemoryBlock stateBlockOf (const juce::XmlElement& state);
// One naming the kit to restore.
juce::MemoryBlock stateBlockLoadingKit (const juce::String& kitId);

// Restores a state that loads the kit, as a host recalling a session does (returns at once).
void requestKit (juce::AudioPluginInstance& plugin, Format format, const juce::String& kitId);

// Keeps the message loop and the audio running for about a second, so a requested kit loads
// and its samples convert to the host rate; returns the largest output seen meanwhile.
float settle (juce::AudioPluginInstance& plugin, int blockSize);

// A prepared instance with the first demo kit loaded and its samples converted; fails the
// current test (and returns null) when the kit does not become active.
std::unique_ptr<juce::AudioPluginInstance> loadPluginWithDemoKit (Format format, double sampleRate, int blockSize);

// The kit id the plug-in reports as active in its saved state, or empty.
juce::String activeKitId (juce::AudioPluginInstance& plugin, Format format);

// The host's state of a format wraps the plug-in's own block (VST3: JUCE's host XML with the
// component state; LV2: a Turtle document with the block as a property). These read and
// replace the plug-in's block inside the host's state, so tests can feed the plug-in itself
// damaged blocks rather than the host's own parser.
juce::MemoryBlock pluginBlockOf (Format format, const juce::MemoryBlock& hostState);
juce::MemoryBlock withPluginBlock (Format format, const juce::MemoryBlock& hostState, const juce::MemoryBlock& pluginBlock);

// Closes a host editor made by createEditorIfNeeded, also one that has only just opened. JUCE's
// host embeds the plug-in's editor with XEmbedComponents, which queue resize calls holding their
// raw addresses: once the X server's notices about them are handled, the embeddings let their
// clients go and those calls run before they are deleted.
void deleteEditor (juce::AudioPluginInstance& plugin, std::unique_ptr<juce::AudioProcessorEditor>& editor);
} // namespace hosting
