#pragma once

#include "processor/Manager.h"
#include "sampler/MidiMappingEntry.h"
#include "sampler/ModifierMask.h"
#include "sampler/PadState.h"
#include "sampler/SamplePlayHead.h"
#include "sampler/SamplerContext.h"
#include "sampler/SamplerSound.h"
#include "sampler/TimeStretchEngine.h"
#include "sampler/VoiceWorkers.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_core/juce_core.h>
#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace samplekit
{
struct SampleKit;
}

namespace sampler
{
// The sound engine: the 16 sounds of the loaded kit, played from MIDI through the MIDI
// mapping, with the play modifiers held by their own notes.
//
// Threads: process runs on the audio thread and holds the mutex only while it renders.
// Kit loads decode and build everything outside the mutex and swap the new sounds in;
// rate changes are converted by background jobs started from a preparation thread the
// sampler owns, so the audio thread never decodes, allocates or starts threads.
class Sampler : public Manager
{
public:
    static constexpr int numSounds = 16;

    Sampler();
    explicit Sampler (TimeStretchEngine::Factory engineFactory);
    ~Sampler();

    // Audio thread: called on the edges of the busy state (a conversion for a new rate).
    std::function<void()> onProcessingStarted;
    std::function<void()> onProcessingFinished;

    // Audio thread, once per block.
    void process (juce::AudioBuffer<float>& output, juce::MidiBuffer& midi, int startSample, int numSamples, const SamplerContext& context);

    // Message thread. Decodes the kit's samples and starts their conversion at the prepared
    // rate; the audio thread only sees the finished set of sounds.
    void loadKit (const samplekit::SampleKit& kit);

    // Not the audio thread: converts every sound for the host's new rate ahead of the blocks,
    // and makes the voice workers (once) when renderThreads is above 0.
    void prepareToPlay (double sampleRate, int renderThreads = defaultRenderThreads());

    // Worker threads that render voices beside the audio thread: one core is left for the
    // audio thread itself; at least one worker, at most one a sound.
    static int defaultRenderThreads();
    // Not the audio thread: renders every voice on the audio thread alone when off (for comparisons).
    void setParallelRendering (bool shouldRenderInParallel) noexcept { audioWorkers = shouldRenderInParallel ? workers.get() : nullptr; }
    // For measurements: CPU time of the voice workers so far, and the audio thread's time spent waiting for them.
    double getWorkerCpuSeconds() const noexcept { return workers != nullptr ? workers->getWorkerCpuSeconds() : 0.0; }
    double getWorkerWaitSeconds() const noexcept { return workers != nullptr ? workers->getWaitSeconds() : 0.0; }
    // For measurements: CPU time of the preparation thread (conversions and primed note starts).
    double getPreparationCpuSeconds() const noexcept;
    int getNumRenderThreads() const noexcept { return workers != nullptr ? workers->getNumThreads() : 0; }
    // Frames rendered per parallel batch.
    static constexpr int voiceChunkFrames = 2048;

    // Every sound silent and idle (audio stopped).
    void resetSounds();
    void clearSounds();

    // Audio thread, after process: the 16 pad states for the editor.
    void copyPadStates (PadState* destination) const;

    void saveState (std::vector<std::unique_ptr<juce::XmlElement>>& elements) override;
    bool loadState (const juce::XmlElement& state) override;

    static std::vector<MidiMappingEntry> getDefaultMapping();
    std::vector<MidiMappingEntry> getMapping() const;
    ModifierMask getModifierMask() const;
    bool isBusy() const noexcept { return busy.load(); }

    // The sound in slot id - 1, or null. Callers that are not the audio thread must not keep it.
    SamplerSound* getSound (int id) const;

private:
    using Bank = std::array<std::unique_ptr<SamplerSound>, numSounds>;

    void handleEvent (const juce::MidiMessage& message, const SamplerContext& context, bool whileBusy) noexcept;
    void renderSpan (juce::AudioBuffer<float>& output, int startSample, int numSamples, const SamplerContext& context) noexcept;
    static void renderVoice (void* sampler, int index) noexcept;
    const MidiMappingEntry* findEntry (int note) const noexcept;
    void swapBank (std::shared_ptr<Bank>& other);
    void preparationLoop();

    TimeStretchEngine::Factory engineFactory;
    std::atomic<bool> busy { false };
    ModifierMask modifierMask;
    std::vector<MidiMappingEntry> mapping;
    mutable std::mutex mutex;
    std::shared_ptr<Bank> sounds;
    std::array<PadState, numSounds> padStates {};
    SamplePlayHead::Random random;

    // Parallel rendering: each active voice renders one chunk into its own buffer.
    std::unique_ptr<VoiceWorkers> workers;
    std::atomic<VoiceWorkers*> audioWorkers { nullptr };
    std::array<juce::AudioBuffer<float>, numSounds> voiceBuffers;
    std::array<SamplerSound*, numSounds> activeVoices {};
    int voiceChannels = 0;
    int voiceFrames = 0;
    const SamplerContext* voiceContext = nullptr;

    // The last block's context, for the preparation thread to prime note starts at.
    std::atomic<double> primeRate { 0.0 };
    std::atomic<double> primeBpm { 0.0 };
    std::atomic<int> primeKey { 0 };
    std::atomic<bool> primeWanted { false };

    std::atomic<double> preparedRate { 0.0 };
    std::atomic<bool> quit { false };
    juce::WaitableEvent wakeUp;
    std::thread preparationThread;

    JUCE_DECLARE_NON_COPYABLE (Sampler)
};
} // namespace sampler
