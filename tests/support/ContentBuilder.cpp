/*
 * Builds test content in memory and on disk: sine and synthesised loop WAVs, gradient PNGs, ZIP
 * archives, and the kit and mood file pairs a library folder holds. KitBuilder and MoodBuilder
 * start from valid defaults that tests can edit or override before write turns them into a
 * metadata file and an archive. renderLoop turns a LoopRecipe into mono samples by mixing note and
 * drum voices into one buffer, then normalising it. writeDemoLibrary uses all of this for three
 * complete demo sets, each with a mix WAV and artwork. Every random choice comes from the seeded
 * Noise generator and ZIP entries carry a fixed time, so the same calls give the same bytes.
 */
#include "ContentBuilder.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_graphics/juce_graphics.h>
#include <cmath>
#include <vector>

namespace content_builder
{
namespace
{
constexpr double twoPi = 6.283185307179586;

// With trailingNul the block is one byte longer than the text, ending in a zero byte.
juce::MemoryBlock textBlock (const std::string& text, bool trailingNul = false)
{
    juce::MemoryBlock block (text.data(), text.size());
    if (trailingNul)
        block.append ("\0", 1);
    return block;
}

void writeBlock (const juce::File& file, const juce::MemoryBlock& data)
{
    // Creates the parent folder first, so nested paths such as demos/ and artwork/ can be written
    // into a fresh folder.
    file.getParentDirectory().createDirectory();
    file.replaceWithData (data.getData(), data.getSize());
}

juce::MemoryBlock encodePng (const juce::Image& image)
{
    juce::MemoryBlock block;
    // false makes the stream overwrite the block from the start rather than append to it.
    juce::MemoryOutputStream out (block, false);
    juce::PNGImageFormat png;
    png.writeImageToStream (image, out);
    out.flush();
    return block;
}

// Writes 16-bit mono. The writer owns the output stream and lives in an inner scope, so it is
// destroyed, and has finished writing into the block, before the block is returned.
juce::MemoryBlock encodeWav (const std::vector<float>& samples, int sampleRate)
{
    juce::MemoryBlock block;
    {
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer (
            wav.createWriterFor (new juce::MemoryOutputStream (block, false), sampleRate, 1, 16, {}, 0));
        const float* channels[] = { samples.data() };
        writer->writeFromFloatArrays (channels, 1, (int) samples.size());
    }
    return block;
}

// Deterministic noise, so a library written twice is byte-identical.
struct Noise
{
    juce::uint32 state;
    // Mixes the seed first, so neighbouring seeds such as 1 and 2 give unrelated sequences.
    explicit Noise (juce::uint32 seed) : state (seed * 2654435761u + 12345u) {}
    float next()
    {
        state = state * 1664525u + 1013904223u;
        // Takes 16 bits from the middle of the state and maps them to [-1, 1): 0 gives -1.0 and
        // 65535 gives about 0.99997.
        return (float) ((state >> 8) & 0xFFFF) / 32768.0f - 1.0f;
    }
};

// Equal-tempered pitch around note 69 at 440 Hz: note 57 gives 220 Hz and 81 gives 880 Hz.
double midiToHz (double note) { return 440.0 * std::pow (2.0, (note - 69.0) / 12.0); }

struct Scale
{
    std::vector<int> steps;
    int degree (int index) const
    {
        const int n = (int) steps.size();
        // Floor division, so negative indices fall into lower octaves rather than being rounded
        // toward zero.
        const int octave = (index >= 0 ? index / n : (index - n + 1) / n);
        // Example in minor: index 9 is octave 1, step 2, giving 3 + 12 = 15; index -1 is octave
        // -1, step 6, giving 10 - 12 = -2.
        return steps[(size_t) (index - octave * n)] + 12 * octave;
    }
};

Scale scaleFor (bool minor)
{
    return minor ? Scale { { 0, 2, 3, 5, 7, 8, 10 } } : Scale { { 0, 2, 4, 5, 7, 9, 11 } };
}

// Scale degrees of the chord roots: i VI III VII in minor, I V vi IV in major.
int chordRootDegree (bool minor, int chordIndex)
{
    static const int minorRoots[] = { 0, 5, 2, 6 };
    static const int majorRoots[] = { 0, 4, 5, 3 };
    // & 3 wraps any index, negative ones included, into the four-chord progression, so callers can
    // offset it freely.
    return (minor ? minorRoots : majorRoots)[chordIndex & 3];
}

float pluck (double phase, double t, double decay)
{
    // A soft triangle with a fast exponential decay.
    const double tri = 2.0 * std::abs (2.0 * (phase - std::floor (phase + 0.5))) - 1.0;
    // tri runs from -1 at phase 0 to +1 at phase 0.5 and back; decay sets how fast the exponential
    // fades it.
    return (float) (tri * std::exp (-t * decay));
}

void normalise (std::vector<float>& buffer, float peak)
{
    // Scales so the largest absolute sample equals peak; a silent buffer is left untouched rather
    // than divided by zero.
    float max = 0.0f;
    for (auto s : buffer)
        max = std::max (max, std::abs (s));
    if (max > 0.0f)
        for (auto& s : buffer)
            s *= peak / max;
}

void addNote (std::vector<float>& out, int sampleRate, size_t start, double seconds, double hz, float gain,
              LoopKind kind)
{
    // Adds into out rather than overwriting it, so notes and voices mix. Samples past the end of
    // out are dropped, cutting a note short at the loop's end.
    const auto length = (size_t) (seconds * sampleRate);
    double phase = 0.0, lp = 0.0;
    for (size_t i = 0; i < length && start + i < out.size(); ++i)
    {
        const double t = (double) i / sampleRate;
        phase += hz / sampleRate;
        // Keeps phase in [0, 1), which the saw, square and triangle shapes expect.
        phase -= std::floor (phase);
        float v = 0.0f;
        switch (kind)
        {
            case LoopKind::bass:
            {
                // A filtered saw with a short pluck envelope.
                const double saw = 2.0 * phase - 1.0;
                // One-pole low-pass: each sample moves 8 % of the way toward the saw. lp starts at
                // zero, so every note starts smoothly.
                lp += (saw - lp) * 0.08;
                // Rises linearly to full level in 5 ms, then decays exponentially.
                const double env = std::min (1.0, t * 200.0) * std::exp (-t * 3.0);
                v = (float) (lp * env + 0.5 * std::sin (twoPi * phase) * env);
                break;
            }
            case LoopKind::chords:
            case LoopKind::pad:
            {
                const double attack = kind == LoopKind::pad ? 0.25 : 0.02;
                // Fades out over the last 50 ms of the note, so each chord ends without a click.
                const double release = std::min (1.0, (seconds - t) / 0.05);
                const double env = std::min (1.0, t / attack) * std::max (0.0, release)
                                   * (kind == LoopKind::pad ? 1.0 : std::exp (-t * 1.5));
                // Two partials about 0.3 % above and below the pitch give a slow beating,
                // chorus-like width.
                const double detune = std::sin (twoPi * phase * 1.003) + std::sin (twoPi * phase * 0.997);
                v = (float) ((std::sin (twoPi * phase) + 0.4 * detune + 0.15 * std::sin (2.0 * twoPi * phase)) * env);
                break;
            }
            case LoopKind::arpeggio:
                // Ramps in over 2.5 ms to avoid a click at the pluck's start.
                v = pluck (phase, t, 9.0) * (float) std::min (1.0, t * 400.0);
                break;
            case LoopKind::lead:
            {
                const double vibrato = 1.0 + 0.004 * std::sin (twoPi * 5.5 * t);
                // Adds the vibrato's extra phase after wrapping, so phase may leave [0, 1)
                // slightly for one sample.
                phase += hz * (vibrato - 1.0) / sampleRate;
                const double square = phase < 0.5 ? 1.0 : -1.0;
                lp += (square - lp) * 0.12;
                // 1/60 s attack and a 30 ms release at the note's end.
                const double env = std::min (1.0, t * 60.0) * std::max (0.0, std::min (1.0, (seconds - t) / 0.03));
                v = (float) (lp * env * 0.8);
                break;
            }
            default:
                // Drum kinds have no pitched voice, so their notes add silence.
                break;
        }
        out[start + i] += v * gain;
    }
}

void addKick (std::vector<float>& out, int sampleRate, size_t start, float gain)
{
    double phase = 0.0;
    // 0.35 s long, with the pitch falling from 140 Hz toward 45 Hz in its first few dozen
    // milliseconds.
    for (size_t i = 0; i < (size_t) (0.35 * sampleRate) && start + i < out.size(); ++i)
    {
        const double t = (double) i / sampleRate;
        const double hz = 45.0 + 95.0 * std::exp (-t * 30.0);
        phase += hz / sampleRate;
        out[start + i] += gain * (float) (std::sin (twoPi * phase) * std::exp (-t * 9.0));
    }
}

void addSnare (std::vector<float>& out, int sampleRate, size_t start, float gain, Noise& noise)
{
    double phase = 0.0, lp = 0.0;
    // A 185 Hz tone and smoothed noise, both decaying, over 0.22 s. The shared Noise advances once
    // per sample, so later hits differ from earlier ones.
    for (size_t i = 0; i < (size_t) (0.22 * sampleRate) && start + i < out.size(); ++i)
    {
        const double t = (double) i / sampleRate;
        phase += 185.0 / sampleRate;
        const double n = noise.next();
        lp += (n - lp) * 0.5;
        out[start + i] += gain * (float) (0.6 * lp * std::exp (-t * 18.0) + 0.5 * std::sin (twoPi * phase) * std::exp (-t * 25.0));
    }
}

void addHat (std::vector<float>& out, int sampleRate, size_t start, float gain, double decay, Noise& noise)
{
    double previous = 0.0;
    for (size_t i = 0; i < (size_t) (0.12 * sampleRate) && start + i < out.size(); ++i)
    {
        const double t = (double) i / sampleRate;
        const double n = noise.next();
        // The difference of successive noise values keeps mostly the high end of the noise.
        const double high = n - previous; // crude high-pass
        previous = n;
        out[start + i] += gain * (float) (0.5 * high * std::exp (-t * decay));
    }
}

void addClick (std::vector<float>& out, int sampleRate, size_t start, float gain, double hz)
{
    double phase = 0.0;
    // A short, fast-decaying sine ping of 0.08 s at the given pitch.
    for (size_t i = 0; i < (size_t) (0.08 * sampleRate) && start + i < out.size(); ++i)
    {
        const double t = (double) i / sampleRate;
        phase += hz / sampleRate;
        out[start + i] += gain * (float) (std::sin (twoPi * phase) * std::exp (-t * 45.0));
    }
}

std::vector<float> renderLoop (const LoopRecipe& recipe)
{
    const int sr = recipe.sampleRate;
    const double beat = 60.0 / recipe.bpm;
    const double sixteenth = beat / 4.0;
    const int beats = recipe.bars * 4;
    // Length in samples is bars × 4 beats × seconds per beat × rate. Example: 90 bpm, one bar,
    // 22050 Hz gives 4 × 0.667 s × 22050 = 58800.
    std::vector<float> out ((size_t) std::lround (beats * beat * sr), 0.0f);
    // Rounds a time in seconds to the nearest sample index.
    const auto at = [&] (double seconds) { return (size_t) std::lround (seconds * sr); };
    const auto scale = scaleFor (recipe.minor);
    // The seed mixes variation, kind and root, so each loop of a set gets its own noise but
    // renders the same on every call.
    Noise noise ((juce::uint32) (recipe.variation * 7919 + (int) recipe.kind * 104729 + recipe.rootMidiNote));
    const int v = recipe.variation;

    switch (recipe.kind)
    {
        case LoopKind::drums:
            for (int step = 0; step < beats * 4; ++step)
            {
                const int inBar = step % 16;
                // On sixteenth steps within a bar: kicks on 0 and 8, plus 10 in odd variations and
                // 3 from variation 2 on, so variation 3 has both.
                const bool kick = inBar == 0 || inBar == 8 || (v % 2 == 1 && inBar == 10) || (v >= 2 && inBar == 3);
                if (kick)
                    addKick (out, sr, at (step * sixteenth), 1.0f);
                if (inBar == 4 || inBar == 12)
                    addSnare (out, sr, at (step * sixteenth), 0.8f, noise);
                // Hats on every eighth, louder on the off-beat eighths (steps 2 and 6 of each beat
                // pair).
                if (inBar % 2 == 0)
                    addHat (out, sr, at (step * sixteenth), inBar % 4 == 2 ? 0.5f : 0.3f, 40.0, noise);
            }
            break;

        case LoopKind::hats:
            for (int step = 0; step < beats * 4; ++step)
                addHat (out, sr, at (step * sixteenth), step % 4 == 2 ? 0.7f : 0.35f, step % 8 == 6 ? 12.0 : 45.0, noise);
            break;

        case LoopKind::percussion:
        {
            static const int pattern[] = { 0, 3, 6, 10, 12, 14 };
            for (int bar = 0; bar < recipe.bars; ++bar)
                for (auto s : pattern)
                    addClick (out, sr, at ((bar * 16 + s) * sixteenth), s % 4 == 0 ? 0.9f : 0.6f, s % 3 == 0 ? 620.0 : 880.0);
            break;
        }

        case LoopKind::bass:
            for (int step = 0; step < beats * 2; ++step)
            {
                // Eighth notes on the chord roots, with an octave jump on the off-beats in variations.
                const int chord = (step / 4) % 4;
                const int degree = chordRootDegree (recipe.minor, chord);
                const int octave = (v % 2 == 1 && step % 2 == 1) ? 12 : 0;
                // From variation 2 on, the last eighth of every chord is a rest.
                if (v >= 2 && step % 4 == 3)
                    continue;
                // Bass sits an octave below the root note.
                const double note = recipe.rootMidiNote - 12 + scale.degree (degree) + octave;
                addNote (out, sr, at (step * beat / 2), beat / 2 * 0.9, midiToHz (note), 0.8f, LoopKind::bass);
            }
            break;

        case LoopKind::chords:
        case LoopKind::pad:
        {
            // Pads hold one chord per bar, at least one; chords change every two beats. Example:
            // one bar of chords gives 2 chords of 2 beats each.
            const int chordsPerLoop = recipe.kind == LoopKind::pad ? std::max (1, recipe.bars) : beats / 2;
            const double chordLength = beats * beat / chordsPerLoop;
            for (int c = 0; c < chordsPerLoop; ++c)
            {
                // Adding the variation shifts the progression, so variation 1 starts on its second
                // chord.
                const int degree = chordRootDegree (recipe.minor, c + v);
                for (int voice = 0; voice < 3; ++voice)
                {
                    // Stacking scale degrees 0, 2 and 4 from the root degree gives a triad within
                    // the scale; pads sound an octave higher.
                    const double note = recipe.rootMidiNote + scale.degree (degree + voice * 2) + (recipe.kind == LoopKind::pad ? 12 : 0);
                    // Notes end at 98 % of the chord so the release finishes before the next
                    // chord.
                    addNote (out, sr, at (c * chordLength), chordLength * 0.98, midiToHz (note), 0.3f, recipe.kind);
                }
            }
            break;
        }

        case LoopKind::arpeggio:
            for (int step = 0; step < beats * 4; ++step)
            {
                // The chord changes every eight sixteenths, half a bar. The six-note pattern does
                // not divide 16, so it drifts against the bar.
                const int chord = (step / 8) % 4;
                const int degree = chordRootDegree (recipe.minor, chord);
                static const int up[] = { 0, 2, 4, 7, 4, 2 };
                static const int updown[] = { 0, 4, 2, 7, 9, 7 };
                const int offset = (v % 2 == 0 ? up : updown)[step % 6];
                const double note = recipe.rootMidiNote + 12 + scale.degree (degree + offset);
                // Each note lasts 1.5 sixteenths, overlapping the next.
                addNote (out, sr, at (step * sixteenth), sixteenth * 1.5, midiToHz (note), 0.5f, LoopKind::arpeggio);
            }
            break;

        case LoopKind::lead:
        {
            // A short phrase of pentatonic-ish scale steps; rests are -100.
            static const int phraseA[] = { 4, -100, 2, 0, 2, 4, 4, -100 };
            static const int phraseB[] = { 0, 2, 4, 6, 7, -100, 6, 4 };
            const int* phrase = v % 2 == 0 ? phraseA : phraseB;
            for (int step = 0; step < beats * 2; ++step)
            {
                const int degree = phrase[step % 8];
                // Any value below -50 is a rest; real degrees stay far above it.
                if (degree < -50)
                    continue;
                // From the ninth eighth on, the phrase moves one degree up; one-bar loops have
                // only eight steps, so it never applies to them.
                const double note = recipe.rootMidiNote + 12 + scale.degree (degree + (step >= 8 ? 1 : 0));
                addNote (out, sr, at (step * beat / 2), beat / 2 * 0.85, midiToHz (note), 0.5f, LoopKind::lead);
            }
            break;
        }
    }

    // Every loop ends with the same peak of 0.7, whatever its voices sum to.
    normalise (out, 0.7f);
    return out;
}

void rewriteSize (juce::uint8* header, juce::uint32 size)
{
    // Little-endian, as ZIP fields are: 0x01020304 is stored as 04 03 02 01.
    header[0] = (juce::uint8) (size & 0xff);
    header[1] = (juce::uint8) ((size >> 8) & 0xff);
    header[2] = (juce::uint8) ((size >> 16) & 0xff);
    header[3] = (juce::uint8) ((size >> 24) & 0xff);
}
} // namespace

juce::MemoryBlock makeZip (const std::map<std::string, Entry>& entries)
{
    juce::ZipFile::Builder builder;
    // A fixed timestamp keeps archives byte-identical across runs; the ordered map fixes the entry
    // order by name.
    const auto time = juce::Time (2024, 0, 1, 12, 0);
    for (const auto& [name, entry] : entries)
        builder.addEntry (new juce::MemoryInputStream (entry.data, true), entry.compression, juce::String::fromUTF8 (name.c_str()), time);
    juce::MemoryBlock block;
    juce::MemoryOutputStream out (block, false);
    builder.writeToStream (out, nullptr);
    out.flush();
    return block;
}

bool setDeclaredSize (juce::MemoryBlock& zip, const std::string& entryName, juce::uint32 size)
{
    auto* data = static_cast<juce::uint8*> (zip.getData());
    const auto total = zip.getSize();
    // Scans byte by byte for a central directory header signature. Its fixed part is 46 bytes, the
    // name length sits at offset 28 and the name follows the fixed part.
    for (size_t i = 0; i + 46 <= total; ++i)
    {
        if (juce::ByteOrder::littleEndianInt (data + i) != 0x02014b50)
            continue;
        const auto nameLength = (size_t) juce::ByteOrder::littleEndianShort (data + i + 28);
        if (i + 46 + nameLength <= total && std::string ((const char*) data + i + 46, nameLength) == entryName)
        {
            // Offset 24 of the central directory record holds the uncompressed size. Only that
            // record of the first entry with a matching name is changed; the entry's data and
            // local header stay as written.
            rewriteSize (data + i + 24, size);
            return true;
        }
    }
    // False when no central directory record carries that name.
    return false;
}

juce::MemoryBlock makeLoopWav (const LoopRecipe& recipe)
{
    return encodeWav (renderLoop (recipe), recipe.sampleRate);
}

juce::MemoryBlock makeTinyWav (double frequency, int numSamples, int sampleRate)
{
    std::vector<float> samples ((size_t) numSamples);
    for (int i = 0; i < numSamples; ++i)
        samples[(size_t) i] = 0.5f * (float) std::sin (twoPi * frequency * i / sampleRate);
    return encodeWav (samples, sampleRate);
}

juce::MemoryBlock makePng (int width, int height, juce::uint32 colourA, juce::uint32 colourB, int seed)
{
    // true clears the image to transparent before the gradient is drawn over it.
    juce::Image image (juce::Image::ARGB, width, height, true, juce::SoftwareImageType());
    {
        // The Graphics lives in an inner scope so its drawing is finished before the image is
        // encoded.
        juce::Graphics g (image);
        // Diagonal gradient from colourA at the top-left to colourB at the bottom-right.
        g.setGradientFill (juce::ColourGradient (juce::Colour (colourA), 0.0f, 0.0f,
                                                 juce::Colour (colourB), (float) width, (float) height, false));
        g.fillAll();
        Noise noise ((juce::uint32) seed + 1u);
        for (int i = 0; i < 6; ++i)
        {
            const auto x = (noise.next() * 0.5f + 0.5f) * (float) width;
            const auto y = (noise.next() * 0.5f + 0.5f) * (float) height;
            // Radius is 10 % to 25 % of the shorter side; centres can fall anywhere, so circles
            // may be clipped at the edges.
            const auto r = (0.1f + 0.15f * (noise.next() * 0.5f + 0.5f)) * (float) std::min (width, height);
            g.setColour (juce::Colours::white.withAlpha (0.12f));
            g.fillEllipse (x - r, y - r, 2 * r, 2 * r);
        }
    }
    return encodePng (image);
}

//==============================================================================
KitBuilder::KitBuilder (std::string id, std::string name) : fileId (std::move (id))
{
    // Defaults make a complete kit; tests edit these fields, or the override members, before
    // calling write.
    meta = { { "id", fileId }, { "name", name }, { "moodId", "mood-a" }, { "artistDescription", "An artist." },
             { "artistUrl", nullptr }, { "version", 1 }, { "format", 1 } };

    auto list = nlohmann::json::array();
    for (int i = 1; i <= 16; ++i)
    {
        const auto audioName = juce::String::formatted ("loop%02d.wav", i).toStdString();
        list.push_back ({ { "id", i }, { "name", "Loop " + std::to_string (i) }, { "audio", audioName },
                          { "bpm", 100 }, { "key", nullptr }, { "group", nullptr }, { "gain", 0.0 } });
        // Sixteen short sine files named loop01.wav to loop16.wav, pitched 240 Hz to 540 Hz: i = 3
        // gives loop03.wav at 280 Hz.
        audio[audioName] = Entry { makeTinyWav (220.0 + 20.0 * i), 9 };
    }
    // Only the first sample has a key; the other fifteen keep null.
    list[0]["key"] = { { "root", "A" }, { "quality", "minor" } };
    samples = { { "format", 1 }, { "samples", list } };
    parameters = { { "format", 1 }, { "parameters", { { "FilterX", { { "value", 25 } } }, { "Output", { { "value", -6 } } } } } };
}

std::string KitBuilder::buildMetaText() const
{
    // A set metaText replaces the JSON text as it is, so tests can supply malformed or odd
    // metadata.
    return metaText.has_value() ? *metaText : meta.dump (2);
}

juce::MemoryBlock KitBuilder::buildArchive() const
{
    // Preset archive bytes bypass all other settings.
    if (archiveBytes.has_value())
        return *archiveBytes;
    std::map<std::string, Entry> entries = audio;
    for (const auto& [name, entry] : extraEntries)
        entries[name] = entry;
    if (includeSamplesJson)
        entries["samples.json"] = Entry { textBlock (samplesJsonText.value_or (samples.dump (2))), 9 };
    if (includeParametersJson)
        entries["parameters.json"] = Entry { textBlock (parametersJsonText.value_or (parameters.dump (2))), 9 };

    auto zip = makeZip (entries);
    // Size patches run after zipping, so they change only the sizes the archive declares, not the
    // data inside it; names not found are ignored.
    for (const auto& [name, size] : declaredSizes)
        setDeclaredSize (zip, name, size);
    return zip;
}

juce::File KitBuilder::metaFile (const juce::File& folder) const { return folder.getChildFile (fileId + ".meta"); }
juce::File KitBuilder::kitFile (const juce::File& folder) const { return folder.getChildFile (fileId + ".kit"); }

juce::File KitBuilder::write (const juce::File& folder) const
{
    // The metadata file is written before the archive; both paths come from fileId.
    writeBlock (metaFile (folder), textBlock (buildMetaText(), metaTrailingNul));
    writeBlock (kitFile (folder), buildArchive());
    return kitFile (folder);
}

//==============================================================================
MoodBuilder::MoodBuilder (std::string id, std::string title) : fileId (std::move (id))
{
    meta = { { "id", fileId }, { "title", title }, { "colorPrimary", "FF202040" }, { "colorAccent", "FFC01045" },
             { "colorKeys", "FFE0E0F0" }, { "colorKnobs", "FF8080C0" }, { "version", 1 }, { "format", 1 } };
    // Two small distinct artworks; the motion entry is added by setMotion.
    entries["foreground-artwork"] = Entry { makePng (16, 16, 0xffc01045, 0xff202040), 9 };
    entries["background-artwork"] = Entry { makePng (16, 16, 0xff202040, 0xff000000), 9 };
    setMotion (0);
}

void MoodBuilder::setMotion (int compression)
{
    std::map<std::string, Entry> inner;
    // The motion entry is itself a ZIP holding one PNG; compression sets only how the outer
    // archive stores it, where 0 stores it uncompressed.
    inner["motion.png"] = Entry { makePng (8, 8, 0xff40c0a0, 0xff102030), 9 };
    entries["motion"] = Entry { makeZip (inner), compression };
}

void MoodBuilder::addFrames (const std::vector<std::string>& names)
{
    int seed = 0;
    for (const auto& name : names)
        entries[name] = Entry { makePng (8, 8, 0xff000000 | (juce::uint32) (seed++ * 0x101010), 0xff000000), 9 };
}

std::string MoodBuilder::buildMetaText() const
{
    return metaText.has_value() ? *metaText : meta.dump (2);
}

juce::MemoryBlock MoodBuilder::buildArchive() const
{
    // Preset archive bytes replace the built archive as a whole.
    return archiveBytes.has_value() ? *archiveBytes : makeZip (entries);
}

juce::File MoodBuilder::metaFile (const juce::File& folder) const { return folder.getChildFile (fileId + ".moodmeta"); }
juce::File MoodBuilder::moodFile (const juce::File& folder) const { return folder.getChildFile (fileId + ".mood"); }

juce::File MoodBuilder::write (const juce::File& folder) const
{
    writeBlock (metaFile (folder), textBlock (buildMetaText(), metaTrailingNul));
    // As with kits, the metadata file is written first and the archive path is returned.
    writeBlock (moodFile (folder), buildArchive());
    return moodFile (folder);
}

//==============================================================================
namespace
{
struct DemoKit
{
    const char* id;
    const char* name;
    const char* artist;
    const char* moodId;
    const char* moodTitle;
    double bpm;
    int rootMidiNote;
    const char* root;
    bool minor;
    // The set's look. The editor draws its texts over these: white in the header over the
    // picture's top band, the keys colour over its middle band (the artist's words, the pads'
    // names, the help panel, whose text is at 70 %), the accent there too (the artist link),
    // the knobs colour at half strength on the sample keys, which are the keys colour over the
    // picture's bottom band. So the bands are dark, light and dark, the keys colour dark, the
    // knobs colour pale and the accent deep.
    juce::uint32 dark;   // the picture's top and bottom bands; the mood's primary colour
    // The picture's middle band; the mood also stores it as colorAccentAlt.
    juce::uint32 light;  // the picture's middle band
    juce::uint32 keys;
    juce::uint32 knobs;
    juce::uint32 accent;
    // Stored as the kit's artist field.
    const char* artistName; // shown by the library page
};

// Three demo sets, each with its own key, tempo, mood and palette.
const DemoKit demoKits[] = {
    { "7d3f2a10-4c6b-4e21-9a55-0b1c2d3e4f01", "Night Drive", "Slow synth chords and dusty drums for late hours.",
      "c1a2b3d4-0001-4a5b-8c9d-0e1f2a3b4c01", "Midnight", 90.0, 57, "A", true,
      0xff141733, 0xffe3b8d4, 0xff080a1e, 0xfff7f5ff, 0xff5c0926, "Mara Lind" },
    { "7d3f2a10-4c6b-4e21-9a55-0b1c2d3e4f02", "Sunday Market", "Bright plucks and a lazy groove in F major.",
      "c1a2b3d4-0002-4a5b-8c9d-0e1f2a3b4c02", "Golden Hour", 100.0, 53, "F", false,
      0xff3a1a0e, 0xfff0c472, 0xff1e0c04, 0xfffff7ea, 0xff6a2508, "Okoye & Vale" },
    { "7d3f2a10-4c6b-4e21-9a55-0b1c2d3e4f03", "Neon Steps", "Driving arpeggios and a four-on-the-floor pulse.",
      "c1a2b3d4-0003-4a5b-8c9d-0e1f2a3b4c03", "Neon", 120.0, 52, "E", true,
      0xff06262e, 0xff8ce8d5, 0xff021a17, 0xfff0fffa, 0xff003a30, "Pulse Theory" },
};

struct LoopPlan
{
    LoopKind kind;
    int variation;
    int bars;
    const char* label;
    // Written as the sample's group; 0 becomes null.
    int group; // 0: none
};

const LoopPlan loopPlan[16] = {
    { LoopKind::drums, 0, 1, "Drums", 1 },     { LoopKind::drums, 1, 1, "Drums Alt", 1 },
    { LoopKind::drums, 2, 1, "Drums Busy", 1 }, { LoopKind::hats, 0, 1, "Hats", 0 },
    { LoopKind::percussion, 0, 1, "Percussion", 0 }, { LoopKind::bass, 0, 1, "Bass", 2 },
    { LoopKind::bass, 1, 1, "Bass Octaves", 2 }, { LoopKind::bass, 2, 1, "Bass Sparse", 2 },
    { LoopKind::chords, 0, 1, "Chords", 3 },   { LoopKind::chords, 1, 1, "Chords Alt", 3 },
    { LoopKind::pad, 0, 2, "Pad", 0 },         { LoopKind::pad, 1, 2, "Pad High", 0 },
    { LoopKind::arpeggio, 0, 1, "Arp Up", 4 }, { LoopKind::arpeggio, 1, 1, "Arp Wide", 4 },
    { LoopKind::lead, 0, 1, "Lead", 0 },       { LoopKind::lead, 1, 1, "Lead Alt", 0 },
};

// Rhythmic kinds get no key and a gain of -1.5 dB in the demo samples.
bool isRhythmic (LoopKind kind) { return kind == LoopKind::drums || kind == LoopKind::hats || kind == LoopKind::percussion; }

// A set's picture, which the editor draws over its whole view (the same proportions): a dark
// band behind the header, a light one from the effects row down to the artist line, a dark one
// behind the keyboard (a little lighter than the keys, so they show), with soft circles inside
// the light band. The band edges sit in the gaps between those parts at every window size (the
// header keeps its height as the window scales).
juce::MemoryBlock makeSetPicture (int width, int height, juce::uint32 dark, juce::uint32 light, int seed)
{
    juce::Image image (juce::Image::ARGB, width, height, true, juce::SoftwareImageType());
    {
        juce::Graphics g (image);
        const auto h = (float) height;
        // The bottom band is the dark colour moved 16 % toward the light one, so the keys drawn in
        // the darker keys colour still show.
        const auto bottom = juce::Colour (dark).interpolatedWith (juce::Colour (light), 0.16f);
        // Stops from top to bottom: dark until 7.5 %, light from 10 %, slightly darker light at 68
        // %, the bottom colour from 74.5 % to the end.
        juce::ColourGradient bands (juce::Colour (dark), 0.0f, 0.0f, bottom, 0.0f, h, false);
        bands.addColour (0.075, juce::Colour (dark));
        bands.addColour (0.10, juce::Colour (light));
        bands.addColour (0.68, juce::Colour (light).darker (0.08f));
        bands.addColour (0.745, bottom);
        g.setGradientFill (bands);
        g.fillAll();

        Noise noise ((juce::uint32) seed + 1u);
        for (int i = 0; i < 5; ++i)
        {
            const auto r = (0.06f + 0.08f * (noise.next() * 0.5f + 0.5f)) * (float) std::min (width, height);
            const auto x = (noise.next() * 0.5f + 0.5f) * (float) width;
            // Keeps each circle wholly within 13 % to 65 % of the height, inside the light band.
            // The jmax guards against a circle taller than that span.
            const auto y = 0.13f * h + r + (noise.next() * 0.5f + 0.5f) * juce::jmax (0.0f, 0.52f * h - 2 * r);
            g.setColour (juce::Colours::white.withAlpha (0.10f));
            g.fillEllipse (x - r, y - r, 2 * r, 2 * r);
        }
    }
    return encodePng (image);
}
} // namespace

DemoLibraryResult writeDemoLibrary (const juce::File& folder)
{
    DemoLibraryResult result;
    folder.createDirectory();

    for (const auto& demo : demoKits)
    {
        // Starts from the builder's defaults, then overrides the metadata and replaces all sixteen
        // default tiny WAVs.
        KitBuilder kit (demo.id, demo.name);
        kit.meta["moodId"] = demo.moodId;
        kit.meta["artist"] = demo.artistName;
        kit.meta["artistDescription"] = demo.artist;
        kit.meta["artistUrl"] = "http://127.0.0.1/artists/" + std::string (demo.id);
        kit.audio.clear();

        auto list = nlohmann::json::array();
        std::vector<float> demoMix;
        for (int i = 0; i < 16; ++i)
        {
            const auto& plan = loopPlan[i];
            // Every loop is rendered at 22050 Hz with the set's tempo and key and the plan's bars
            // and variation.
            LoopRecipe recipe { plan.kind, demo.bpm, plan.bars, demo.rootMidiNote, demo.minor, 22050, plan.variation };
            // Names such as 01 Drums.wav, numbered from 1 in plan order.
            const auto audioName = juce::String::formatted ("%02d %s.wav", i + 1, plan.label).toStdString();
            kit.audio[audioName] = Entry { makeLoopWav (recipe), 9 };

            nlohmann::json sample = { { "id", i + 1 }, { "name", plan.label }, { "audio", audioName }, { "bpm", demo.bpm },
                                      { "gain", isRhythmic (plan.kind) ? -1.5 : (plan.kind == LoopKind::pad || plan.kind == LoopKind::lead ? -6.0 : -3.0) } };
            sample["key"] = isRhythmic (plan.kind) ? nlohmann::json()
                                                   : nlohmann::json { { "root", demo.root }, { "quality", demo.minor ? "minor" : "major" } };
            sample["group"] = plan.group > 0 ? nlohmann::json (plan.group) : nlohmann::json();
            list.push_back (sample);

            // The demo: drums, bass, chords and the first arpeggio over two bars.
            if (i == 0 || i == 5 || i == 8 || i == 12)
            {
                auto loop = renderLoop (recipe);
                // All four chosen loops are one bar long, so each is tiled twice to fill two bars;
                // modulo indexing repeats the loop.
                const auto twoBars = loop.size() * 2;
                demoMix.resize (std::max (demoMix.size(), twoBars), 0.0f);
                for (size_t s = 0; s < twoBars; ++s)
                    demoMix[s] += 0.4f * loop[s % loop.size()];
            }
        }
        kit.samples["samples"] = list;
        kit.parameters["parameters"] = { { "FilterX", { { "value", 60 } } }, { "ReverbX", { { "value", 35 } } },
                                         { "ReverbY", { { "value", 20 } } }, { "FXMix", { { "value", 80 } } } };
        kit.write (folder);

        // Each loop enters at 0.4 and the sum is then scaled to a peak of 0.8.
        normalise (demoMix, 0.8f);
        writeBlock (folder.getChildFile ("demos").getChildFile (std::string (demo.id) + ".wav"), encodeWav (demoMix, 22050));
        // The editor draws the pictures fitted into its whole view, which keeps the proportions
        // 27 : 22 at every size; pictures of those proportions cover it without bands.
        writeBlock (folder.getChildFile ("artwork").getChildFile (std::string (demo.id) + ".png"),
                    makeSetPicture (405, 330, demo.dark, demo.light, 1));

        MoodBuilder mood (demo.moodId, demo.moodTitle);
        // Eight uppercase hex digits with leading zeros, ARGB: 0xff141733 gives FF141733 and
        // 0x000000ff gives 000000FF.
        const auto hex = [] (juce::uint32 c) { return juce::String::toHexString ((juce::int64) c).paddedLeft ('0', 8).toUpperCase().toStdString(); };
        mood.meta["colorPrimary"] = hex (demo.dark);
        // The alternative colour is the primary darkened by 0.4.
        mood.meta["colorAlt"] = hex (juce::Colour (demo.dark).darker (0.4f).getARGB());
        mood.meta["colorAccent"] = hex (demo.accent);
        mood.meta["colorAccentAlt"] = hex (demo.light);
        mood.meta["colorKeys"] = hex (demo.keys);
        mood.meta["colorKnobs"] = hex (demo.knobs);
        mood.meta["video"] = "frames/frame_0001.png";
        // Drops the builder's default artwork and motion so only the set's own images remain.
        mood.entries.clear();
        mood.entries["foreground-artwork"] = Entry { makeSetPicture (405, 330, demo.dark, demo.light, 2), 9 };
        // The layers show alone while the set's own picture is still being fetched: the same bands.
        mood.entries["background-artwork"] = Entry { makeSetPicture (405, 330, demo.dark, demo.light, 3), 9 };
        std::map<std::string, Entry> motion;
        motion["motion.png"] = Entry { makeSetPicture (216, 176, demo.dark, demo.light, 4), 9 };
        // The nested motion archive is stored uncompressed.
        mood.entries["motion"] = Entry { makeZip (motion), 0 };
        for (int f = 1; f <= 4; ++f)
            mood.entries[juce::String::formatted ("frames/frame_%04d.png", f).toStdString()]
                = Entry { makePng (96, 54, demo.dark, demo.light, 10 + f), 9 };
        mood.write (folder);

        ++result.kits;
        ++result.moods;
    }

    // Sums the sizes of every file under the folder, subfolders included, so files already present
    // before the call are counted too.
    for (const auto& file : juce::RangedDirectoryIterator (folder, true, "*", juce::File::findFiles))
        result.bytes += file.getFileSize();
    return result;
}
} // namespace content_builder
