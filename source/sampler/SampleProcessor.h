#pragma once

#include "effects/RingBuffer.h"
#include "effects/SwitchFade.h"
#include "effects/TapeStop.h"
#include "sampler/Key.h"
#include "sampler/ModifierMask.h"
#include "sampler/SamplePlayHead.h"
#include "sampler/SamplerContext.h"
#include "sampler/TimeStretchEngine.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace sampler
{
// The real-time player of one sound: reads the sample at the newest play head, applies the
// play modifiers as a stack of layers, hides every layer switch under a short dip and runs
// the frames through the time-stretch engine for tempo and key.
//
// A note whose time ratio and pitch scale are both exactly 1 skips the engine: its frames go
// straight to the output. The first block that needs other factors starts the engine from
// the same place in the stream and cross-fades into it; once both factors are back at 1 (and
// no stutter, chaos or tape stop is held) for a second, the note returns to direct reads at
// the place the engine had reached in the stream, cross-fading out of the engine's output.
//
// Everything that depends on the sample rate lives in Resources, built off the audio thread
// and swapped in by pointer; the audio thread never allocates here.
class SampleProcessor
{
public:
    // The most frames one source read or one engine request may take.
    static constexpr int maxRequestFrames = 16384;
    // The most frames one process call returns.
    static constexpr int maxBlockFrames = 8192;
    static constexpr float switchDelaySeconds = 0.005f;
    // The output runs this many frames behind the engine, so a tape stop's interpolation
    // never reads past what it has recorded.
    static constexpr int tapeLookahead = 8;
    // How long both factors must have stayed at 1 before a note leaves the engine again, so a
    // modifier pressed and released in time does not restart the engine on every press.
    static constexpr double returnHoldSeconds = 1.0;

    // The buffers and the engine made for one sample rate and channel count.
    struct Resources
    {
        double sampleRate = 0.0;
        int numChannels = 0;
        dsp::RingBuffer sourceDelay;
        dsp::RingBuffer engineInput;
        dsp::RingBuffer engineOutput;
        juce::AudioBuffer<float> engineScratch;
        juce::AudioBuffer<float> chunk;
        juce::AudioBuffer<float> feed;
        juce::AudioBuffer<float> output;
        juce::AudioBuffer<float> tapeScratch;
        juce::AudioBuffer<float> handover;
        dsp::RingBuffer outputDelay;
        std::unique_ptr<TimeStretchEngine> engine;
        dsp::TapeStop tapeStop { 3.0f };
    };

    // Allocates; never on the audio thread. The engine is null when the factory fails.
    static std::unique_ptr<Resources> makeResources (int numChannels, double sampleRate, const TimeStretchEngine::Factory& factory);

    SampleProcessor();

    // The sample data to play (owned by the caller, at the resources' rate), its own tempo and key.
    void setSource (const juce::AudioBuffer<float>* data, std::optional<double> bpm, std::optional<Key> key) noexcept;

    // Exchanges the rate-dependent part; the previous one comes back in `other` for release elsewhere.
    void swapResources (std::unique_ptr<Resources>& other) noexcept;

    // One default play head at frame 0, queues cleared, the engine reset.
    void reset() noexcept;

    // Renders up to numSamples (at most maxBlockFrames) frames into getOutput(); returns the count.
    int process (int numSamples, ModifierMask mask, const SamplerContext& context) noexcept;
    const juce::AudioBuffer<float>& getOutput() const noexcept;

    // After reset, runs the engine through its start (pre-roll and latency) with no modifier
    // held, and makes up to aheadFrames (at most maxBlockFrames) of its first output, so a
    // note start can take this player ready-made and its first blocks cost no engine work.
    // The following process calls give exactly what a fresh player would, as long as the
    // modifiers stay as they were primed until the made frames have been played. Call it
    // where the player is not being played.
    void prime (const SamplerContext& context, int aheadFrames = 1) noexcept;
    const juce::AudioBuffer<float>* getSource() const noexcept { return source; }

    // Removes the oldest layer the predicate matches (the predicate clears the modifier) and
    // clears it on every other layer; the last layer is never removed.
    void removePlayHeads (const std::function<bool (SamplePlayHead&)>& predicate);

    const std::vector<SamplePlayHead>& getPlayHeads() const noexcept { return playHeads; }
    // True while the note plays its frames without the engine (time ratio and pitch scale 1).
    bool isReadingDirectly() const noexcept { return direct; }
    SamplePlayHead& getNewestPlayHead() noexcept { return playHeads.back(); }
    int getSampleLength() const noexcept { return source != nullptr ? source->getNumSamples() : 0; }
    double getSampleRate() const noexcept { return resources != nullptr ? resources->sampleRate : 0.0; }
    bool hasEngine() const noexcept { return resources != nullptr && resources->engine != nullptr; }

    void setRandom (SamplePlayHead::Random* generator) noexcept { random = generator != nullptr ? generator : &ownRandom; }

private:
    void startSwitchFade() noexcept;
    void clearQueues() noexcept;
    void pushLayer() noexcept;
    void applyModifiers (ModifierMask mask) noexcept;
    int readSource (juce::AudioBuffer<float>& destination, int position, int numFrames, bool backwards) const noexcept;
    bool runEngine (int numFrames) noexcept;
    int run (int numSamples, ModifierMask mask, const SamplerContext& context, bool fillOnly) noexcept;
    void readChunk (juce::AudioBuffer<float>& chunk, int read, int boundary, bool stuttering) noexcept;
    // Reads up to maxFrames of the loop from the lead play head, never past its boundary, into
    // the chunk buffer, prepared as every path plays it; returns the frames read.
    int readFromPlayHead (int maxFrames, bool stuttering) noexcept;
    void advancePlayHeads (int read) noexcept;
    bool canReturnToDirect() const noexcept;
    void returnToDirect() noexcept;
    float keyFactor (const Key& target) const noexcept;

    std::unique_ptr<Resources> resources;
    const juce::AudioBuffer<float>* source = nullptr;
    std::optional<double> sampleBpm;
    std::optional<Key> sampleKey;
    std::vector<SamplePlayHead> playHeads;
    dsp::SwitchFade switchFade;
    SamplePlayHead::Random ownRandom { 1 };
    SamplePlayHead::Random* random = &ownRandom;
    bool reverse = false;
    int pendingDiscard = -1;
    int fadeInFrame = 129;
    int outputFrames = 0;
    // After a tape stop is released its playback fades out under the live output.
    int tapeReleasePosition = 0;
    int tapeReleaseLength = 0;
    bool tapeStarting = false;
    // True from a note start while the note plays without the engine, and once it has played
    // frames that way (only then is there anything to hand over).
    bool direct = true;
    bool playedDirect = false;
    // The frames that fade out under the other path after a switch: the direct frames under
    // the engine's first output (after a settling stretch), or the engine's last output under
    // the direct frames on the way back.
    int handoverFilled = 0;
    int handoverPosition = 0;
    int handoverSettle = 0;
    bool handoverPending = false;
    // While the engine plays: output frames (at the engine's ratio) of what has been read but
    // not played yet, and the tempo ratio of those reads; they tell where the ear is in the
    // loop when the note returns to direct reads.
    double unplayedFrames = 0.0;
    float engineTempoRatio = 1.0f;
    float engineStretch = 1.0f;
    // Frames played through the engine since both factors were last back at 1.
    int unityFrames = 0;
    juce::AudioBuffer<float> empty;
};
} // namespace sampler
