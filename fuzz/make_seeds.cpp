// Writes the seed corpora (fuzz/corpus/<target>/seed-*) from the test content builder and a
// processor's own saved states. Run by hand after a format changes:
//   build-asan/fuzz/tessivane_fuzz_seeds fuzz/corpus
#include "FuzzEnvironment.h"
#include "content/KitArtworkFile.h"
#include "processor/AudioPluginAudioProcessor.h"
#include "processor/StateBlock.h"
#include "support/ContentBuilder.h"

#include <juce_events/juce_events.h>
#include <juce_graphics/juce_graphics.h>

#include <iostream>

using namespace content_builder;

namespace
{
// Root of the corpus tree, set once by main before any seed is written.
juce::File corpus;

// Writes one seed as <corpus>/<target>/seed-<name>, creating the target's folder first; two calls
// with the same target and name write to the same file.
void seed (const char* target, const juce::String& name, const void* data, size_t size)
{
    const auto folder = corpus.getChildFile (target);
    folder.createDirectory();
    fuzzing::writeFile (folder.getChildFile ("seed-" + name), data, size);
}

void seed (const char* target, const juce::String& name, const juce::MemoryBlock& block)
{
    seed (target, name, block.getData(), block.getSize());
}

void seed (const char* target, const juce::String& name, const std::string& text)
{
    seed (target, name, text.data(), text.size());
}

// Lays out a reader input as a 4-byte length of the first part, little-endian as JUCE's writeInt
// writes it, then the first part's bytes, then the second part whole. For example, a 300-byte text
// and a 2000-byte archive give 2304 bytes.
juce::MemoryBlock twoParts (const std::string& first, const juce::MemoryBlock& second)
{
    juce::MemoryOutputStream out;
    out.writeInt ((int) first.size());
    out.write (first.data(), first.size());
    out.write (second.getData(), second.getSize());
    return out.getMemoryBlock();
}

// Writes the magic and the length exactly as given, then the text, so a seed can declare a length
// that disagrees with what follows.
juce::MemoryBlock stateBlock (juce::uint32 magic, juce::uint32 length, const std::string& text)
{
    juce::MemoryOutputStream out;
    out.writeInt ((int) magic);
    out.writeInt ((int) length);
    out.write (text.data(), text.size());
    return out.getMemoryBlock();
}

void stateSeeds()
{
    // The same processor is saved once fresh and once after the changes below, giving the two
    // seeds.
    AudioPluginAudioProcessor processor;
    juce::MemoryBlock block;
    processor.getStateInformation (block);
    seed ("state_block", "default", block);

    processor.getDawBridge().setSyncEnabled (true);
    processor.getDawBridge().setCustomBpm (97.5);
    processor.getDawBridge().setCustomKey (Key (521));
    processor.getUIStateManager().setSelectedKey (Key (521));
    processor.getUIStateManager().setLastActiveView (1);
    for (auto* parameter : processor.getParameters())
        parameter->setValueNotifyingHost (0.25f);
    processor.getStateInformation (block);
    seed ("state_block", "customised", block);

    // Hand-written XML reaching the kit and mood managers, both kinds of mapping entry, the UI
    // state and the processor's values, including a Bpm of "nan".
    const std::string withContent =
        "<State><MoodKitManager ActiveKitId=\"mood-a\" LocationOnDisk=\"/tmp/x/mood-a.mood\"/>"
        "<SampleKitManager ActiveKitId=\"kit-a\" LocationOnDisk=\"/tmp/x/kit-a.kit\"/>"
        "<Sampler><MidiMapping><Entry Type=\"Sample\" Index=\"0\" MidiNote=\"48\"/>"
        "<Entry Type=\"Modifier\" Index=\"1024\" MidiNote=\"36\"/></MidiMapping></Sampler>"
        "<UIStateManager LastUrl=\"https://example.invalid/sets\" LastActiveView=\"0\" SelectedKey=\"Aminor\"/>"
        "<Processor BpmSync=\"0\" Bpm=\"nan\" Key=\"256\"/></State>";
    seed ("state_block", "content-and-mapping", stateBlock (StateBlock::magicNumber, (juce::uint32) withContent.size(), withContent));
    // Declares 0xFFFFFFF0 bytes, while only the 8 bytes of "<State/>" follow.
    seed ("state_block", "length-beyond-end", stateBlock (StateBlock::magicNumber, 0xFFFFFFF0u, "<State/>"));
    // A magic other than StateBlock::magicNumber, with a length that matches the 8-byte text.
    seed ("state_block", "framework-binary-xml", stateBlock (0x21324356u, 8, "<State/>"));
    std::string deep;
    // Eighty opening tags with none closed; the declared length is the text's exact size.
    for (int i = 0; i < 80; ++i)
        deep += "<a>";
    seed ("state_block", "deep", stateBlock (StateBlock::magicNumber, (juce::uint32) deep.size(), deep));
}

void kitSeeds()
{
    KitBuilder kit;
    seed ("kit_reader", "valid", twoParts (kit.buildMetaText(), kit.buildArchive()));

    KitBuilder stored;
    // Every audio entry is written with compression 0, and the metadata text ends with a NUL byte.
    for (auto& [name, entry] : stored.audio)
        entry.compression = 0;
    stored.metaTrailingNul = true;
    seed ("kit_reader", "stored-entries", twoParts (stored.buildMetaText(), stored.buildArchive()));

    KitBuilder huge;
    // Declared sizes near the top of the 32-bit range for two entries.
    huge.declaredSizes["loop01.wav"] = 0xFFFFFF00u;
    huge.declaredSizes["samples.json"] = 0x7FFFFFFFu;
    seed ("kit_reader", "declared-huge", twoParts (huge.buildMetaText(), huge.buildArchive()));

    KitBuilder noParameters;
    noParameters.includeParametersJson = false;
    noParameters.samplesJsonText = "{\"samples\": []}";
    seed ("kit_reader", "broken-documents", twoParts (noParameters.buildMetaText(), noParameters.buildArchive()));
}

void moodSeeds()
{
    MoodBuilder mood;
    seed ("mood_reader", "valid", twoParts (mood.buildMetaText(), mood.buildArchive()));

    MoodBuilder frames;
    // Motion 9 with three frame images, where the metadata's "video" names the first of them.
    frames.setMotion (9);
    frames.addFrames ({ "video.png", "video1.png", "video2.png" });
    frames.meta["video"] = "video.png";
    seed ("mood_reader", "frames", twoParts (frames.buildMetaText(), frames.buildArchive()));
}

void artworkSeeds()
{
    // Both images are wrapped by the same builder writeArtworkFile uses, as versions 3 and 7, so
    // the seeds carry a real container header.
    const auto png = makePng (6, 4, 0xff204080, 0xffc0a030, 1);
    juce::MemoryBlock file;
    KitArtwork::buildArtworkFile (3, png.getData(), png.getSize(), file);
    seed ("artwork_cache", "png", file);

    juce::Image image (juce::Image::RGB, 5, 3, true);
    image.setPixelAt (1, 1, juce::Colours::orange);
    juce::MemoryOutputStream jpeg;
    juce::JPEGImageFormat format;
    format.setQuality (0.5f);
    format.writeImageToStream (image, jpeg);
    // Reusing file leaves nothing of the PNG seed, because the builder writes from the block's
    // start and then sets its size to what it wrote.
    KitArtwork::buildArtworkFile (7, jpeg.getData(), jpeg.getDataSize(), file);
    seed ("artwork_cache", "jpeg", file);
}

void replySeeds()
{
    KitBuilder kit;
    MoodBuilder mood;
    seed ("service_replies", "kit-record", kit.buildMetaText());
    seed ("service_replies", "mood-record", mood.buildMetaText());
    // A path-like id, an entry without an id and a numeric id, next to one plain entry.
    seed ("service_replies", "mood-kits", std::string (R"({"data":[{"id":"kit-a"},{"id":"../x"},{"name":"no id"},{"id":7}]})"));
    seed ("service_replies", "kit-mood-id", std::string (R"({"moodId":"mood-a","id":"kit-a"})"));
    // One kit without a version, and a mood version given as a string.
    seed ("service_replies", "versions", std::string (R"({"kitsVersion":[{"id":"kit-a","version":3},{"id":"kit-b"}],"moodsVersion":[{"id":"0","version":"9"}]})"));
    seed ("service_replies", "version-file", std::string (R"({"macOS":{"version":"2.0.1","url":"https://example.invalid/get","minimumSupportedVersion":"1.20.0","releaseNotesUrl":"https://example.invalid/notes"}})"));
    seed ("service_replies", "length", std::string ("000123456789"));
}
} // namespace

int main (int argc, char** argv)
{
    // Exactly one argument, the corpus folder, is accepted; anything else prints the usage and
    // exits with 2.
    if (argc != 2)
    {
        std::cerr << "usage: tessivane_fuzz_seeds <corpus folder>\n";
        return 2;
    }
    corpus = juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]);
    // The scratch home is made before JUCE starts and before stateSeeds builds its processor, the
    // same order the fuzz targets keep.
    fuzzing::makeScratchHome();
    juce::ScopedJuceInitialiser_GUI juce;
    stateSeeds();
    kitSeeds();
    moodSeeds();
    artworkSeeds();
    replySeeds();
    // Delivers what the processors posted before the initialiser above is destroyed at return.
    fuzzing::drainMessages();
    return 0;
}
