#include "HostedPlugin.h"
#include "HostXEvents.h"
#include "support/TestEnvironment.h"

#include <juce_gui_extra/juce_gui_extra.h>

#include <gtest/gtest.h>
#include <dlfcn.h>
#include <cmath>
#include <cstring>
#include <memory>
#include <utility>

namespace hosting
{
juce::String formatName (Format format) { return format == Format::vst3 ? "VST3" : "LV2"; }

int soakFactor()
{
    return std::max (1, juce::SystemStats::getEnvironmentVariable ("TESSIVANE_SOAK", "1").getIntValue());
}

namespace
{
// Set once the first instance has read the plug-in's settings, which it keeps for the process.
bool settingsRead = false;

// The plug-in's settings file: its download folder and its online library.
void writeSettings (const juce::File& library, const juce::String& webBase, const juce::String& apiBase)
{
    const auto settings = juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory)
                              .getChildFile ("ORVEL/ORVEL Tessivane/ORVEL Tessivane.settings");
    settings.getParentDirectory().createDirectory();
    juce::XmlElement root ("PROPERTIES");
    for (const auto& [name, val] : { std::pair<const char*, juce::String> { "downloadLocation", library.getFullPathName() },
                                     { "customUrl", webBase },
                                     { "customUrlApi", apiBase } })
    {
        auto* value = root.createNewChildElement ("VALUE");
        value->setAttribute ("name", name);
        value->setAttribute ("val", val);
    }
    root.writeTo (settings);
}
} // namespace

bool pointLibraryAt (const juce::String& webBase, const juce::String& apiBase)
{
    writeSettings (demoLibrary(), webBase, apiBase);
    return ! settingsRead;
}

juce::File demoLibrary()
{
    static const juce::File folder = []
    {
        const auto library = testing_support::scratchFolder().getChildFile ("content");
        juce::ChildProcess builder;
        if (! builder.start (juce::StringArray { TESSIVANE_CONTENT_BUILDER, library.getFullPathName() })
            || ! builder.waitForProcessToFinish (testing_support::waitLimit (120000)) || builder.getExitCode() != 0)
            ADD_FAILURE() << "the content builder failed: " << builder.readAllProcessOutput();

        // The settings: the download folder is the demo library, and the online library a closed
        // local port, so no hosted instance (or its page) reaches the network.
        writeSettings (library, "http://127.0.0.1:9", "http://127.0.0.1:9/api");
        return library;
    }();
    return folder;
}

juce::StringArray demoKitIds()
{
    juce::StringArray ids;
    for (const auto& entry : juce::RangedDirectoryIterator (demoLibrary(), false, "*.kit"))
        ids.add (entry.getFile().getFileNameWithoutExtension());
    ids.sort (false);
    return ids;
}

juce::MemoryBlock stateBlockLoadingKit (const juce::String& kitId)
{
    juce::XmlElement root ("State");
    root.createNewChildElement ("SampleKitManager")->setAttribute ("ActiveKitId", kitId);
    return stateBlockOf (root);
}

juce::MemoryBlock stateBlockOf (const juce::XmlElement& root)
{
    const auto text = root.toString (juce::XmlElement::TextFormat().singleLine());

    juce::MemoryBlock block;
    juce::MemoryOutputStream out (block, false);
    out.writeInt (0x000BAD1D); // little-endian, as the plug-in writes it
    out.writeInt ((int) text.getNumBytesAsUTF8());
    out.write (text.toRawUTF8(), text.getNumBytesAsUTF8());
    out.flush();
    return block;
}

void requestKit (juce::AudioPluginInstance& plugin, Format format, const juce::String& kitId)
{
    const auto hostState = saveState (plugin);
    const auto withKit = withPluginBlock (format, hostState, stateBlockLoadingKit (kitId));
    plugin.setStateInformation (withKit.getData(), (int) withKit.getSize());
}

float settle (juce::AudioPluginInstance& plugin, int blockSize)
{
    float peak = 0.0f;
    for (int i = 0; i < 40; ++i)
    {
        testing_support::pumpMessages (25);
        peak = std::max (peak, render (plugin, 2, blockSize, {}, false).peak);
    }
    return peak;
}

std::unique_ptr<juce::AudioPluginInstance> loadPluginWithDemoKit (Format format, double sampleRate, int blockSize)
{
    const auto kits = demoKitIds();
    auto plugin = kits.isEmpty() ? nullptr : loadPlugin (format, sampleRate, blockSize);
    if (plugin == nullptr)
    {
        ADD_FAILURE() << "no demo kit or no plug-in";
        return nullptr;
    }

    plugin->setRateAndBufferSizeDetails (sampleRate, blockSize);
    plugin->prepareToPlay (sampleRate, blockSize);
    requestKit (*plugin, format, kits[0]);
    settle (*plugin, blockSize);
    if (activeKitId (*plugin, format) != kits[0])
    {
        ADD_FAILURE() << "the demo kit did not load";
        return nullptr;
    }

    // Ready once a note sounds (notes are dropped while the samples still convert, for as long
    // as a slow build on a busy machine takes); then all notes off and a moment for the tails,
    // so the test starts from a quiet, ready instrument.
    const auto blocksPerSecond = std::max (1, (int) sampleRate / blockSize);
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) testing_support::waitLimit (5000);
    bool sounded = false;
    while (! sounded && juce::Time::getMillisecondCounter() < end)
    {
        juce::MidiBuffer noteOn;
        noteOn.addEvent (juce::MidiMessage::noteOn (1, 48, (juce::uint8) 100), 0);
        sounded = render (*plugin, 1, blockSize, noteOn, false).peak > 1.0e-3f
                  || render (*plugin, blocksPerSecond / 10, blockSize, {}, false).peak > 1.0e-3f;
        testing_support::pumpMessages (20);
    }
    juce::MidiBuffer allOff;
    allOff.addEvent (juce::MidiMessage::allNotesOff (1), 0);
    render (*plugin, 1, blockSize, allOff, false);
    render (*plugin, blocksPerSecond / 2, blockSize, {}, false);
    if (! sounded)
    {
        ADD_FAILURE() << "the demo kit never sounded";
        return nullptr;
    }
    return plugin;
}

juce::String activeKitId (juce::AudioPluginInstance& plugin, Format format)
{
    const auto block = pluginBlockOf (format, saveState (plugin));
    if (block.getSize() <= 8)
        return {};
    const auto xml = juce::parseXML (juce::String::fromUTF8 (static_cast<const char*> (block.getData()) + 8, (int) block.getSize() - 8));
    if (xml == nullptr)
        return {};
    const auto* kits = xml->getChildByName ("SampleKitManager");
    return kits != nullptr ? kits->getStringAttribute ("ActiveKitId") : juce::String();
}

namespace
{
// The plug-in's web requests go through libcurl and GnuTLS, which set up global tables when they
// are loaded and never free them. The formats unload the plug-in with its last instance, and those
// libraries with it, so the leak check at exit would count the tables once per unload (memory of
// no code of ours, and unnamed, as its library is gone). Held for the whole run, they stay reachable.
void holdTheNetworkLibraries()
{
    static void* const curl = ::dlopen ("libcurl-gnutls.so.4", RTLD_NOW); // GnuTLS comes with it
    juce::ignoreUnused (curl);
}
} // namespace

std::unique_ptr<juce::AudioPluginInstance> loadPlugin (Format format, double sampleRate, int blockSize)
{
    holdTheNetworkLibraries();
    demoLibrary();
    settingsRead = true;

    juce::AudioPluginFormatManager manager;
    juce::OwnedArray<juce::PluginDescription> types;
    juce::String path;

    if (format == Format::vst3)
    {
        auto* vst3 = new juce::VST3PluginFormat();
        manager.addFormat (vst3);
        path = TESSIVANE_VST3_PATH;
        vst3->findAllTypesForFile (types, path);
    }
    else
    {
        // LV2 plug-ins are found by URI once their folder has been searched.
        path = TESSIVANE_LV2_PATH;
        auto* lv2 = new juce::LV2PluginFormat();
        manager.addFormat (lv2);
        lv2->searchPathsForPlugins (juce::FileSearchPath (juce::File (path).getParentDirectory().getFullPathName()), false);
        lv2->findAllTypesForFile (types, "urn:orvel:tessivane");
    }

    if (types.isEmpty())
    {
        ADD_FAILURE() << "no plug-in found in " << path;
        return nullptr;
    }

    juce::String error;
    auto instance = manager.createPluginInstance (*types[0], sampleRate, blockSize, error);
    if (instance == nullptr)
        ADD_FAILURE() << "could not create " << formatName (format) << ": " << error;
    return instance;
}

RenderResult render (juce::AudioPluginInstance& plugin, int numBlocks, int blockSize, juce::MidiBuffer midiFirstBlock,
                     bool prefillWithNoise)
{
    RenderResult result;
    juce::Random random (42);
    juce::AudioBuffer<float> buffer (std::max (2, plugin.getTotalNumOutputChannels()), blockSize);

    for (int block = 0; block < numBlocks; ++block)
    {
        if (prefillWithNoise)
            for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
                for (int i = 0; i < blockSize; ++i)
                    buffer.setSample (ch, i, random.nextFloat() * 2.0f - 1.0f);
        else
            buffer.clear();

        juce::MidiBuffer midi;
        if (block == 0)
            midi = midiFirstBlock;

        plugin.processBlock (buffer, midi);

        for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        {
            const auto* data = buffer.getReadPointer (ch);
            for (int i = 0; i < blockSize; ++i)
            {
                const auto v = data[i];
                if (! std::isfinite (v))
                    result.allFinite = false;
                else
                {
                    if (v != 0.0f && std::fpclassify (v) == FP_SUBNORMAL)
                        result.anyDenormal = true;
                    result.peak = std::max (result.peak, std::abs (v));
                }
            }
        }
    }
    return result;
}

juce::MemoryBlock saveState (juce::AudioPluginInstance& plugin)
{
    juce::MemoryBlock block;
    plugin.getStateInformation (block);
    return block;
}

namespace
{
const char* const lv2StateKey = "StateString>";

// The quoted literal that follows the plug-in's state key in the LV2 state, as [start, end).
juce::Range<int> lv2Literal (const juce::String& text)
{
    const auto key = text.indexOf (lv2StateKey);
    if (key < 0)
        return {};
    const auto open = text.indexOfChar (key, '"');
    const auto close = open < 0 ? -1 : text.indexOfChar (open + 1, '"');
    return open < 0 || close < 0 ? juce::Range<int>() : juce::Range<int> (open + 1, close);
}


// JUCE's VST3 wrapper appends its own data to the component state: a 64-bit word, the data,
// its 64-bit size and this marker. Its reader trusts that size, so tests damage only the part before it.
const juce::String vst3TrailerMarker = "JUCEPrivateData";

size_t vst3TrailerSize (const juce::MemoryBlock& component)
{
    const auto markerSize = (size_t) vst3TrailerMarker.length();
    if (component.getSize() < markerSize + sizeof (juce::uint64))
        return 0;
    const auto* bytes = static_cast<const char*> (component.getData());
    if (juce::String (bytes + component.getSize() - markerSize, markerSize) != vst3TrailerMarker)
        return 0;
    juce::uint64 privateSize = 0;
    std::memcpy (&privateSize, bytes + component.getSize() - markerSize - sizeof (juce::uint64), sizeof (privateSize));
    const auto total = (size_t) privateSize + markerSize + 2 * sizeof (juce::uint64);
    return total <= component.getSize() ? total : 0;
}

juce::MemoryBlock vst3Component (const juce::MemoryBlock& hostState)
{
    juce::MemoryBlock component;
    if (auto xml = juce::AudioProcessor::getXmlFromBinary (hostState.getData(), (int) hostState.getSize()))
        if (auto* element = xml->getChildByName ("IComponent"))
            component.fromBase64Encoding (element->getAllSubText());
    return component;
}
} // namespace

juce::MemoryBlock pluginBlockOf (Format format, const juce::MemoryBlock& hostState)
{
    juce::MemoryBlock block;
    if (format == Format::vst3)
    {
        block = vst3Component (hostState);
        block.setSize (block.getSize() - vst3TrailerSize (block));
    }
    else
    {
        const auto text = hostState.toString();
        const auto literal = lv2Literal (text);
        if (! literal.isEmpty())
            block.fromBase64Encoding (text.substring (literal.getStart(), literal.getEnd()));
    }
    return block;
}

juce::MemoryBlock withPluginBlock (Format format, const juce::MemoryBlock& hostState, const juce::MemoryBlock& pluginBlock)
{
    juce::MemoryBlock result;
    if (format == Format::vst3)
    {
        if (auto xml = juce::AudioProcessor::getXmlFromBinary (hostState.getData(), (int) hostState.getSize()))
        {
            if (auto* component = xml->getChildByName ("IComponent"))
            {
                const auto original = vst3Component (hostState);
                const auto trailer = vst3TrailerSize (original);
                juce::MemoryBlock data (pluginBlock);
                data.append (static_cast<const char*> (original.getData()) + original.getSize() - trailer, trailer);
                component->deleteAllTextElements();
                component->addTextElement (data.toBase64Encoding());
            }
            juce::AudioProcessor::copyXmlToBinary (*xml, result);
        }
    }
    else
    {
        const auto text = hostState.toString();
        const auto literal = lv2Literal (text);
        const auto replaced = text.substring (0, literal.getStart()) + pluginBlock.toBase64Encoding()
                              + text.substring (literal.getEnd());
        result.append (replaced.toRawUTF8(), replaced.getNumBytesAsUTF8());
    }
    return result;
}

namespace
{
// Runs every call posted to the message thread before this one; false if they do not run in time.
bool runCallsPostedSoFar (int timeoutMilliseconds)
{
    auto done = std::make_shared<bool> (false);
    juce::MessageManager::callAsync ([done] { *done = true; });
    return testing_support::pumpUntil ([done] { return *done; }, timeoutMilliseconds);
}
} // namespace

void deleteEditor (juce::AudioPluginInstance& plugin, std::unique_ptr<juce::AudioProcessorEditor>& editor)
{
    if (editor == nullptr)
        return;

    // First the server's notices about the embedding, while it still holds its client: JUCE's
    // XEmbedComponent takes any window it sees reparented into its own as its client, so a
    // notice from the editor's opening handled after it let go embeds the window again, now at
    // the root. It then sets the X focus on it before it can be seen (BadMatch, and Xlib's
    // default handler ends the process) and queues resize calls for a component about to go.
    EXPECT_TRUE (handleXEventsSentSoFar (20000)) << "JUCE left X events unhandled";

    std::function<void (juce::Component&)> letClientsGo = [&] (juce::Component& c)
    {
        if (auto* embedding = dynamic_cast<juce::XEmbedComponent*> (&c))
            embedding->removeClient();
        for (auto* child : c.getChildren())
            letClientsGo (*child);
    };
    letClientsGo (*editor);
    EXPECT_TRUE (runCallsPostedSoFar (20000)) << "the message queue did not run";

    plugin.editorBeingDeleted (editor.get());
    editor.reset();
}
} // namespace hosting
