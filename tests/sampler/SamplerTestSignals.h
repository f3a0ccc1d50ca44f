/*
 * Builds test audio (sines and decaying beat bursts), wraps it as in-memory 24-bit WAV inside kit
 * samples, drives a sampler block by block, and measures what comes out. A test first builds
 * samples with makeSample and makeKit and sets a rate, tempo and key with context. It then calls
 * waitUntilReady until the sampler stops being busy. Renderer::run sends MIDI at absolute frame
 * positions and appends each block's left and right channels to its vectors. The measuring
 * functions then read index ranges of those vectors, and each one clamps its range to the vector's
 * size.
 */
#pragma once

#include "content/SampleKit.h"
#include "sampler/Sampler.h"
#include "support/TestEnvironment.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <gtest/gtest.h>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <thread>
#include <vector>

// Test signals, kits and measurements shared by the sampler tests.
namespace sampler_test
{
constexpr double rate = 48000.0;
constexpr int blockSize = 512;

inline juce::AudioBuffer<float> sine (double frequency, double seconds, double sampleRate = rate, float amplitude = 0.5f, int channels = 2)
{
    // The length is truncated to whole frames, so 4.0 s at 48000 Hz gives 192000 frames, and every
    // channel gets the same values.
    juce::AudioBuffer<float> b (channels, (int) (seconds * sampleRate));
    for (int i = 0; i < b.getNumSamples(); ++i)
        for (int ch = 0; ch < channels; ++ch)
            b.setSample (ch, i, amplitude * (float) std::sin (2.0 * juce::MathConstants<double>::pi * frequency * i / sampleRate));
    return b;
}

// A short decaying 1 kHz burst on every beat of the given tempo.
inline juce::AudioBuffer<float> beatBursts (double bpm, int beats, double sampleRate = rate)
{
    // The beat length is rounded to whole frames, so 100 BPM at 48000 Hz gives 28800 frames and
    // the buffer holds exactly that many per beat.
    const auto beat = (int) std::lround (60.0 * sampleRate / bpm);
    juce::AudioBuffer<float> b (2, beat * beats);
    // Only the first 20 ms of each beat is written below, so the rest of the beat must be silent.
    b.clear();
    // Each burst lasts 960 frames at 48 kHz, and its envelope has a 192-frame time constant. By
    // the burst's end it has fallen to about e^-5 of 0.8, roughly 0.005.
    for (int k = 0; k < beats; ++k)
        for (int i = 0; i < (int) (0.02 * sampleRate); ++i)
            for (int ch = 0; ch < 2; ++ch)
                b.setSample (ch, k * beat + i, 0.8f * (float) std::exp (-i / (0.004 * sampleRate))
                                                      * (float) std::sin (2.0 * juce::MathConstants<double>::pi * 1000.0 * i / sampleRate));
    return b;
}

inline juce::MemoryBlock toWav (const juce::AudioBuffer<float>& audio, double sampleRate = rate)
{
    juce::MemoryBlock block;
    {
        juce::WavAudioFormat wav;
        // The writer takes over the memory stream. Because the inner scope destroys the writer
        // before the block is returned, the WAV data is finished by the time the caller gets it.
        std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (new juce::MemoryOutputStream (block, false), sampleRate,
                                                                              (unsigned int) audio.getNumChannels(), 24, {}, 0));
        writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples());
    }
    return block;
}

// The sample rate is stored in the WAV header. It is not kept as a separate field, so a caller
// with non-48 kHz audio must pass its rate here.
inline samplekit::Sample makeSample (int id, const juce::AudioBuffer<float>& audio, std::optional<double> bpm, std::optional<Key> key = {},
                                     std::optional<int> group = {}, std::optional<float> gain = {}, double sampleRate = rate)
{
    samplekit::Sample s;
    s.id = id;
    s.audio = toWav (audio, sampleRate);
    s.bpm = bpm;
    s.key = key;
    s.group = group;
    s.gain = gain;
    return s;
}

inline samplekit::SampleKit makeKit (std::vector<samplekit::Sample> samples)
{
    samplekit::SampleKit kit;
    for (auto& s : samples)
        kit.samples[s.id] = std::move (s);
    return kit;
}

inline sampler::SamplerContext context (double bpm = 120.0, Key key = {}, double sampleRate = rate)
{
    sampler::SamplerContext c;
    c.sampleRate = sampleRate;
    c.bpm = bpm;
    c.key = key;
    return c;
}

// Runs empty blocks until every sound has its data for the context's rate (the conversions run
// on other threads), or until the wait's limit passes.
inline bool waitUntilReady (sampler::Sampler& s, const sampler::SamplerContext& c, int timeoutMs = 10000)
{
    juce::AudioBuffer<float> scratch (2, blockSize);
    juce::MidiBuffer none;
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds (testing_support::waitLimit (timeoutMs));
    while (std::chrono::steady_clock::now() < end)
    {
        scratch.clear();
        // At least one block is always processed before isBusy is checked. A false return means
        // the limit ran out, and callers assert on that.
        s.process (scratch, none, 0, blockSize, c);
        if (! s.isBusy())
            return true;
        std::this_thread::sleep_for (std::chrono::milliseconds (2));
    }
    return false;
}

// Renders the given number of frames in blocks; events are (frame, message) pairs.
struct Renderer
{
    // The renderer holds a reference, so the sampler must outlive it. Its context is copied, so
    // later changes to the caller's context do not reach it.
    sampler::Sampler& s;
    sampler::SamplerContext c;
    std::vector<float> left, right;

    // Frames are rendered in whole blocks, so 24000 requested frames give 47 blocks, which is
    // 24064 samples per channel. An event is placed at its offset inside its block, so frame 1337
    // goes to block 2 at offset 313. Events at or beyond the last rendered frame are never sent.
    void run (int frames, std::vector<std::pair<int, juce::MidiMessage>> events = {})
    {
        juce::AudioBuffer<float> block (2, blockSize);
        for (int done = 0; done < frames; done += blockSize)
        {
            block.clear();
            juce::MidiBuffer midi;
            for (auto& [frame, message] : events)
                if (frame >= done && frame < done + blockSize)
                    midi.addEvent (message, frame - done);
            s.process (block, midi, 0, blockSize, c);
            left.insert (left.end(), block.getReadPointer (0), block.getReadPointer (0) + blockSize);
            right.insert (right.end(), block.getReadPointer (1), block.getReadPointer (1) + blockSize);
        }
    }
};

inline juce::MidiMessage on (int note, int channel = 1) { return juce::MidiMessage::noteOn (channel, note, (juce::uint8) 100); }
inline juce::MidiMessage off (int note, int channel = 1) { return juce::MidiMessage::noteOff (channel, note); }

// Onset frames: the level rises above a threshold after a quiet stretch.
inline std::vector<int> onsets (const std::vector<float>& x, int from, int to, float threshold, int quietFrames)
{
    std::vector<int> result;
    // The counter starts as already quiet, so a signal that is loud at the very first frame still
    // counts as an onset.
    int quiet = quietFrames;
    for (int i = from; i < std::min (to, (int) x.size()); ++i)
    {
        if (std::abs (x[(size_t) i]) >= threshold)
        {
            if (quiet >= quietFrames)
                result.push_back (i);
            // Any loud sample resets the counter. A burst therefore counts once, provided its dips
            // below the threshold are shorter than quietFrames.
            quiet = 0;
        }
        else
        {
            ++quiet;
        }
    }
    return result;
}

inline double meanSpacing (const std::vector<int>& o)
{
    if (o.size() < 2)
        return 0.0;
    // With onsets at 1000, 21571 and 42142, the result is (42142 - 1000) / 2 = 20571.
    return (double) (o.back() - o.front()) / (double) (o.size() - 1);
}

// Frequency from the spacing of rising zero crossings (interpolated) over a window.
inline double frequency (const std::vector<float>& x, int from, int to, double sampleRate = rate)
{
    double first = -1.0, last = -1.0;
    int count = 0;
    for (int i = std::max (from, 1); i < std::min (to, (int) x.size()); ++i)
    {
        const auto a = x[(size_t) i - 1], b = x[(size_t) i];
        if (a < 0.0f && b >= 0.0f)
        {
            // The crossing time is interpolated linearly between the two samples. For example, a =
            // -0.2 and b = 0.6 put the crossing 0.25 frames after i - 1.
            const auto t = (double) (i - 1) + (double) (-a / (b - a));
            if (first < 0.0)
                first = t;
            else
                ++count;
            last = t;
        }
    }
    // The count covers the periods between the first and last crossing, so the span between them
    // holds exactly count periods. With fewer than two crossings the result is 0.
    return count > 0 ? sampleRate * count / (last - first) : 0.0;
}

// Returns the largest jump between neighbouring samples, which the tests use to detect clicks.
inline float largestStep (const std::vector<float>& x, int from, int to)
{
    float m = 0.0f;
    for (int i = std::max (from, 1); i < std::min (to, (int) x.size()); ++i)
        m = std::max (m, std::abs (x[(size_t) i] - x[(size_t) i - 1]));
    return m;
}

inline float peak (const std::vector<float>& x, int from, int to)
{
    float m = 0.0f;
    for (int i = std::max (from, 0); i < std::min (to, (int) x.size()); ++i)
        m = std::max (m, std::abs (x[(size_t) i]));
    return m;
}
} // namespace sampler_test
