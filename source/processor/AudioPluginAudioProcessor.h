#pragma once

#include "foundation/LifetimeGuard.h"
#include "foundation/Logger.h"
#include "foundation/Context.h"
#include "foundation/FileWatcher.h"
#include "content/MoodKitManager.h"
#include "content/SampleKitManager.h"
#include "processor/ContentMover.h"
#include "processor/DawBridge.h"
#include "processor/ParameterManager.h"
#include "processor/StateManager.h"
#include "sampler/PadState.h"
#include "sampler/Sampler.h"
#include "effects/Effect.h"
#include "online/ContentMoveGate.h"
#include "online/Subsystem.h"
#include "online/Transport.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_audio_utils/juce_audio_utils.h>
#include <array>
#include <atomic>
#include <map>
#include <memory>
#include <mutex>

// The plug-in instance the host creates once per instrument.
class AudioPluginAudioProcessor : public juce::AudioProcessor,
                                  public samplekit::Listener,
                                  private ContentMover::Follower,
                                  private juce::Timer
{
public:
    class Listener : public juce::AudioProcessorListener
    {
    public:
        ~Listener() override = default;
        void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
        void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int) override {}
        void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int) override {}
        virtual void processorStateRestored() {}
        virtual void sampleProcessingStarted() {}
        virtual void sampleProcessingFinished() {}
    };

    AudioPluginAudioProcessor();
    ~AudioPluginAudioProcessor() override;

    const juce::String getName() const override;
    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override;
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    using juce::AudioProcessor::processBlock;
    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override;
    bool producesMidi() const override;
    bool isMidiEffect() const override;
    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override;
    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram (int index) override;
    const juce::String getProgramName (int index) override;
    void changeProgramName (int index, const juce::String& newName) override;
    void getStateInformation (juce::MemoryBlock& destination) override;
    void setStateInformation (const void* data, int sizeInBytes) override;
    void addListener (juce::AudioProcessorListener* listener) override;
    void removeListener (juce::AudioProcessorListener* listener) override;
    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    ParameterManager& getParameterManager() { return *parameterManager; }
    juce::MidiKeyboardState& getKeyboardState() { return keyboardState; }
    Transport& getTransport() { return transport; }
    DawBridge& getDawBridge() { return dawBridge; }
    ui::StateManager& getUIStateManager() { return *uiStateManager; }
    sampler::Sampler& getSampler() { return *sampler; }
    samplekit::SampleKitManager& getSampleKitManager() { return *sampleKitManager; }
    moodkit::MoodKitManager& getMoodKitManager() { return *moodKitManager; }
    // For tasks: a running task keeps the library (and the task context) alive past this processor.
    std::shared_ptr<samplekit::SampleKitManager> shareSampleKitManager() const { return sampleKitManager; }
    std::shared_ptr<moodkit::MoodKitManager> shareMoodKitManager() const { return moodKitManager; }
    // Downloads and updates of every instance wait on it while the content moves to a new folder.
    std::shared_ptr<ContentMoveGate> shareContentMoveGate() const { return contentMover->shareGate(); }
    // The process's mover of the content to a new download folder; a move outlives the editor
    // that started it, and every instance's libraries follow it.
    ContentMover& getContentMover() { return *contentMover; }
    std::shared_ptr<ContentMover> shareContentMover() const { return contentMover; }

    // The folder watcher's callback (its own thread): rescans both libraries.
    void onKitsFolderChanged (const std::vector<core::FileWatcherEvent>& events);

    // Message thread: adopts a newly loaded kit (key, samples, parameter values).
    void onActiveSampleKitLoaded (const samplekit::SampleKit& kit, bool applyParameters) override;

    float getPadValue (int padNumber);
    float getOutputLevel() const { return outputLevel.load (std::memory_order_relaxed); }

    // The handler bound into the parameter manager; runs on the audio thread.
    bool applyParameterChange (const juce::String& parameterID);

    // The effect at a position of the chain (0 filter .. 6 limiter), or null.
    dsp::Effect* getEffect (int key) const;

private:
    // Shared with running tasks, which may still log after this processor is gone.
    // First member, so it outlives everything that may log while being destroyed.
    std::shared_ptr<Logger> sharedLogger = std::make_shared<Logger>();

public:
    // The instance's event log, reached directly by the online services and the editor.
    Logger& logger = *sharedLogger;
    // For tasks: a running task keeps the log alive past this processor.
    std::shared_ptr<Logger> shareLogger() const { return sharedLogger; }

private:
    // Shared with the content managers' owners (below), so it outlives a task that ignored
    // cancellation and still uses a manager after this processor is gone.
    std::shared_ptr<async::Context> sharedTaskContext = std::make_shared<async::Context> (8, 5);

public:
    // Runs the instance's background tasks: 8 threads, at most 5 restricted tasks at once.
    async::Context& taskContext = *sharedTaskContext;

private:
    // Posts a notification to every processor listener on the message thread, newest first;
    // listeners may unregister while being notified. Nothing runs once the processor is gone.
    void postToListeners (void (Listener::*notification)());

    // Pulls the kit demo through the resampler and adds it to the block (audio thread).
    void mixDemoPreview (juce::AudioBuffer<float>& buffer, int numSamples);

    // The managers whose elements follow "Processor" in a saved state, in collection order.
    std::vector<Manager*> getStateManagers() const;
    // Sync flag and custom BPM from the "Processor" element; false when there is none.
    bool restoreProcessorElement (const juce::XmlElement& state);
    void reloadActiveKitIntoSampler();
    void announceParametersToLv2Host();

    // The mover's threads or a writer's: the libraries and the folder watcher go where the
    // content went.
    void followContentFolder (const juce::File& folder, bool rescan) override;

    // Runs every stereo frame through the effects chain (audio thread).
    void processEffects (juce::AudioBuffer<float>& buffer, int numSamples) noexcept;

    // The sampler's busy edges come from the audio thread, which must not post: they set a flag
    // that a timer drains on the message thread while a listener of ours is registered.
    void timerCallback() override;
    void deliverProcessingEdges();
    static constexpr int processingDrainIntervalMs = 30;
    std::atomic<bool> processingEdge { false };
    bool reportedBusy = false; // message thread

    core::LifetimeGuard lifetime;
    DawBridge dawBridge;
    Transport transport;
    juce::ResamplingAudioSource demoResampler { &transport, false, 2 };
    // A 384 kHz demo at a 48 kHz host; a faster ratio plays that demo slower.
    static constexpr double maxDemoRatio = 8.0;
    juce::AudioBuffer<float> demoBuffer;
    bool demoPrepared = false;
    juce::MidiKeyboardState keyboardState;
    std::unique_ptr<ParameterManager> parameterManager;
    std::unique_ptr<sampler::Sampler> sampler;
    std::shared_ptr<samplekit::SampleKitManager> sampleKitManager;
    std::shared_ptr<moodkit::MoodKitManager> moodKitManager;
    // Made before the download folder is read: the first in the process settles a move that an
    // earlier process did not see to its end.
    std::shared_ptr<ContentMover> contentMover = ContentMover::getShared();
    // The editor's copy of the pads: the audio thread only try-locks it.
    std::mutex padStateLock;
    std::array<sampler::PadState, sampler::Sampler::numSounds> padStates {};
    // The output chain, run per frame in ascending key order.
    std::map<int, std::unique_ptr<dsp::Effect>> effects;
    juce::Array<Listener*> listeners;
    // Watches the download folder; declared after the managers it rescans, so it stops first.
    std::unique_ptr<core::FileWatcher> fileWatcher;
    std::unique_ptr<ui::StateManager> uiStateManager;

public:
    // The online services, reached by id (SubsystemId); made once in the constructor.
    SubsystemMap subsystems;

private:
    std::atomic<float> outputLevel { -96.0f };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AudioPluginAudioProcessor)
};
