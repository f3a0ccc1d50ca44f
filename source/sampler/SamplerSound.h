#pragma once

#include "effects/RingBuffer.h"
#include "sampler/Key.h"
#include "sampler/ModifierMask.h"
#include "sampler/PadState.h"
#include "sampler/ProcessedData.h"
#include "sampler/SampleProcessor.h"
#include "sampler/SamplerContext.h"
#include "sampler/TimeStretchEngine.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_audio_formats/juce_audio_formats.h>
#include <array>
#include <atomic>
#include <future>
#include <memory>
#include <mutex>
#include <optional>

namespace sampler
{
// One loop of the loaded kit: its decoded audio, a copy converted to the host rate, its
// envelope, its player and a short tail that smooths retriggers.
//
// Threads: the conversion to a new rate runs in a background job that also builds the
// player's buffers and engine; the audio thread only swaps the finished state in (prepare)
// and hands the old one back to be freed by startConversion or collectGarbage elsewhere.
class SamplerSound
{
public:
    struct Options
    {
        bool loop = true;
        float attack = 0.002f;
        float decay = 0.1f;
        float sustain = 1.0f;
        float release = 0.1f;
        std::optional<Key> key;
        std::optional<double> bpm;
        std::optional<int> group;
        float gain = 1.0f;
    };

    // Everything made for one host rate.
    struct RateState
    {
        double sampleRate = 0.0;
        std::unique_ptr<ProcessedData> data;  // null when the conversion failed: the sound is silent
        std::unique_ptr<SampleProcessor::Resources> processor;
        int tailLength = 0;
        dsp::RingBuffer tailRing;
        juce::AudioBuffer<float> tailBuffer;
        juce::AudioBuffer<float> tailScratch;
    };

    static constexpr float tailMs = 20.0f;

    // Reads the whole file (its first two channels) when its rate is positive.
    SamplerSound (int id, juce::AudioFormatReader& reader, const Options& options, TimeStretchEngine::Factory engineFactory);
    // Takes decoded audio directly (at most two channels are kept).
    SamplerSound (int id, juce::AudioBuffer<float> audio, double audioSampleRate, const Options& options, TimeStretchEngine::Factory engineFactory);
    ~SamplerSound();

    // Not the audio thread. Starts converting for the rate unless that is ready or under way;
    // waits for an older job first. Frees states the audio thread has handed back.
    void startConversion (double sampleRate);
    void collectGarbage();

    // Audio thread, every block: installs a finished conversion; true while the sound has no
    // data for the context's rate (it then asks for a conversion through getWantedRate).
    bool prepare (const SamplerContext& context) noexcept;
    double getWantedRate() const noexcept { return wantedRate.load(); }

    // Audio thread.
    // The start itself (the retrigger tail render and the player's reset) runs with the
    // sound's next render, so the voices' note starts render in parallel too; a release or a
    // reset before that completes it first.
    void startNote (const SamplerContext& context, ModifierMask mask) noexcept;
    void render (juce::AudioBuffer<float>& output, int startSample, int numSamples, const SamplerContext& context, ModifierMask mask, bool tailOnly) noexcept;
    void release() noexcept;
    void resetVoice() noexcept;
    bool isEnvelopeActive() const noexcept { return startPending || envelope.isActive(); }

    // Not the audio thread (the sampler's preparation thread): keeps a player primed for the
    // next note start at this tempo, key and rate, with the note's first tailMs of output
    // already made, so the start itself only swaps it in. A modifier pressed within those
    // first frames is heard once they have played. Re-primes when the context changed or the
    // last primed player was used; cheap otherwise.
    void primeNoteStart (const SamplerContext& context);

    int getId() const noexcept { return id; }
    const Options& getOptions() const noexcept { return options; }
    PadState& getPadState() noexcept { return padState; }
    const PadState& getPadState() const noexcept { return padState; }
    const ProcessedData* getProcessedData() const noexcept { return live != nullptr ? live->data.get() : nullptr; }
    const juce::AudioBuffer<float>* getSource() const noexcept { return source.get(); }
    double getSourceSampleRate() const noexcept { return sourceSampleRate; }
    SampleProcessor& getProcessor() noexcept { return *processor; }

    // Each sound draws its chaos jumps from its own generator, so voices can render in parallel.
    void seedRandom (std::uint32_t seed) noexcept { random.seed (seed); }

    // The conversion itself: a fresh 5-point Lagrange interpolation per channel. Null when
    // there is no source audio or the result would be absurdly long.
    static std::unique_ptr<ProcessedData> convert (const juce::AudioBuffer<float>* source, double sourceRate, double targetRate);

private:
    // A player reset and run through its start off the audio thread, with what it was primed for.
    // While published in primedPlayer only the audio thread may touch the player (it takes the
    // whole object first); the description fields stay fixed, so the preparation thread may
    // still read them.
    struct PrimedPlayer
    {
        std::unique_ptr<SampleProcessor> player;
        const juce::AudioBuffer<float>* source = nullptr;
        int numChannels = 0;
        double sampleRate = 0.0;
        double bpm = 0.0;
        int keyClass = -1;

        bool fits (const SamplerContext& context, const juce::AudioBuffer<float>* liveSource) const noexcept;
    };

    RateState* buildState (double sampleRate) const;
    void completeStart (const SamplerContext& playContext, ModifierMask playMask) noexcept;
    PrimedPlayer* takePrimedPlayer (const SamplerContext& context, ModifierMask mask) noexcept;
    void renderTail (juce::AudioBuffer<float>& output, int startSample, int numSamples) noexcept;
    void finishTail (bool renderRest) noexcept;
    // Adds k frames of a player's block to the output at the envelope's level, times a fade
    // from fadeStart falling by fadeStep a frame.
    void addBlock (juce::AudioBuffer<float>& output, int startFrame, const juce::AudioBuffer<float>& block, int k, juce::ADSR& env,
                   float fadeStart, float fadeStep) noexcept;
    void install (std::unique_ptr<RateState>& incoming) noexcept;
    bool retire (RateState* state) noexcept;
    bool hasFreeRetireSlot() const noexcept;

    const int id;
    double sourceSampleRate = 0.0;
    std::unique_ptr<juce::AudioBuffer<float>> source;
    Options options;
    TimeStretchEngine::Factory engineFactory;

    PadState padState;
    SamplePlayHead::Random random;
    juce::ADSR envelope;
    bool stopped = true;
    bool startPending = false;
    SamplerContext startContext;
    ModifierMask startMask;
    std::unique_ptr<SampleProcessor> processor;
    std::unique_ptr<RateState> live;

    // Note starts: the audio thread takes a ready player from primedPlayer and hands the one
    // it replaced back through usedPlayer; the preparation thread re-primes it (under jobLock,
    // which also keeps the source it reads from being freed).
    std::atomic<PrimedPlayer*> primedPlayer { nullptr };
    std::atomic<PrimedPlayer*> usedPlayer { nullptr };
    std::unique_ptr<PrimedPlayer> spare;

    // A retrigger that takes a primed player keeps the replaced one playing the old note's
    // faded tail block by block, with its own copy of the envelope, and hands it back once
    // the tail has been played; a tail rendered at once would cost the start block twice over.
    PrimedPlayer* tailPlayer = nullptr;
    juce::ADSR tailEnvelope;
    SamplerContext tailContext;
    ModifierMask tailMask;
    int tailPlayed = 0;
    std::atomic<const juce::AudioBuffer<float>*> liveSource { nullptr };

    std::atomic<double> liveRate { 0.0 };
    std::atomic<double> wantedRate { 0.0 };
    std::atomic<RateState*> ready { nullptr };
    std::array<std::atomic<RateState*>, 4> retired {};

    std::mutex jobLock;
    std::future<void> job;
    double jobRate = 0.0;
    std::atomic<bool> jobDone { true };

    JUCE_DECLARE_NON_COPYABLE (SamplerSound)
};
} // namespace sampler
