#include "processor/AudioPluginAudioProcessor.h"

#include "foundation/Preferences.h"
#include "foundation/QuitSignalWatch.h"
#include "foundation/SharedConstants.h"
#include "foundation/TaskPool.h"

#include "processor/StateBlock.h"
#include "sampler/SamplerContext.h"
#include "ui/editor/AudioPluginAudioProcessorEditor.h"

#include "effects/Limiter.h"
#include "effects/MixEffect.h"
#include "effects/VolumeStereo.h"
#include "effects/XY_Delay.h"
#include "effects/XY_Filter.h"
#include "effects/XY_Lofi.h"
#include "effects/XY_Reverb.h"

#include <cmath>

AudioPluginAudioProcessor::AudioPluginAudioProcessor()
    : juce::AudioProcessor (BusesProperties().withOutput ("Output", juce::AudioChannelSet::stereo(), true))
{
    // The chain, each effect enabled and fading in over its first 20 ms of audio.
    effects[0] = std::make_unique<BorrinDSP::XY_Filter>();
    effects[1] = std::make_unique<BorrinDSP::XY_Lofi>();
    effects[2] = std::make_unique<BorrinDSP::XY_Reverb>();
    effects[3] = std::make_unique<BorrinDSP::XY_Delay>();
    effects[4] = std::make_unique<BorrinDSP::MixEffect>();
    effects[5] = std::make_unique<BorrinDSP::VolumeStereo>();
    effects[6] = std::make_unique<BorrinDSP::Limiter>();

    // A hard-knee ceiling at 0 dBFS; no host parameter reaches the limiter.
    auto& limiter = static_cast<BorrinDSP::Limiter&> (*effects.at (6));
    limiter.setThreshold (0.0f);
    limiter.setRelease (250.0f);
    limiter.setKnee (0.0f);

    parameterManager = std::make_unique<ParameterManager> (
        *this,
        [this] (const juce::String& id) { return applyParameterChange (id); },
        "Parameters",
        &ParameterManager::createDefaultParameters);

    sampler = std::make_unique<sampler::Sampler>();
    sampler->onProcessingStarted = [this] { processingEdge.store (true); };
    sampler->onProcessingFinished = [this] { processingEdge.store (true); };

    // The download folder holds kits and moods side by side; a folder that cannot be made
    // leaves both libraries empty. Read from the settings file itself: another process's move
    // may have changed it since this one last looked.
    const auto downloadFolder = [] { return Preferences::getInstance()->readDownloadLocation(); };
    {
        const auto folder = downloadFolder();
        if (juce::File::isAbsolutePath (folder) && ! juce::File (folder).isDirectory())
            juce::File (folder).createDirectory();
    }
    // Each manager's owner also holds the task context the kit manager starts its artwork
    // requests on; whoever lets go last (this processor or a late task) destroys the manager first.
    sampleKitManager = std::shared_ptr<samplekit::SampleKitManager> (new samplekit::SampleKitManager (taskContext, downloadFolder()),
                                                                     [context = sharedTaskContext] (samplekit::SampleKitManager* m) { delete m; });
    sampleKitManager->addListener (this);
    moodKitManager = std::shared_ptr<moodkit::MoodKitManager> (new moodkit::MoodKitManager (downloadFolder()),
                                                               [context = sharedTaskContext] (moodkit::MoodKitManager* m) { delete m; });

    subsystems = createSubsystems (*this);
    uiStateManager = std::make_unique<ui::StateManager>();

    fileWatcher = std::make_unique<core::FileWatcher> (
        [this] (const std::vector<core::FileWatcherEvent>& events) { onKitsFolderChanged (events); },
        sampleKitManager->getKitsDirectory().getFullPathName());

    // A move that switched while this instance was being made has passed it by: follow it now.
    contentMover->addLogger (sharedLogger);
    contentMover->addFollower (this);
    if (const auto folder = downloadFolder(); juce::File::isAbsolutePath (folder) && juce::File (folder) != sampleKitManager->getKitsDirectory())
        followContentFolder (juce::File (folder), false);

    sampleKitManager->scan();
    moodKitManager->scan();

    // The Standalone instrument told to stop by a signal quits as its close button does: JUCE's
    // application saves this state, then lets the editor, its page helper and the audio go.
    if (wrapperType == wrapperType_Standalone)
        QuitSignalWatch::install ([]
                                  {
                                      if (auto* app = juce::JUCEApplicationBase::getInstance())
                                          app->systemRequestedQuit();
                                  });
}

void AudioPluginAudioProcessor::followContentFolder (const juce::File& folder, bool rescan)
{
    const auto path = folder.getFullPathName();
    // The watcher first: what arrives in the folder from now on is seen, also while the
    // libraries scan it.
    if (fileWatcher != nullptr)
        fileWatcher->setDirectory (path);

    // A library already there (made while the content was on its way) rescans when asked.
    const auto kitsThere = sampleKitManager->getKitsDirectory() == folder;
    const auto moodsThere = moodKitManager->getMoodsDirectory() == folder;
    sampleKitManager->setKitsDirectory (path);
    moodKitManager->setMoodsDirectory (path);
    if (rescan && kitsThere)
        sampleKitManager->scan();
    if (rescan && moodsThere)
        moodKitManager->scan();
}

AudioPluginAudioProcessor::~AudioPluginAudioProcessor()
{
    // Posted notifications must not reach a processor that is being destroyed; this waits for
    // one that is running on the message thread right now.
    lifetime.invalidate();
    stopTimer();
    // A move's thread no longer reaches this instance once this returns.
    contentMover->removeFollower (this);

    // Queued tasks go at once; running ones get a short, bounded chance to finish.
    taskContext.getPool().cancelAndWait (200);

    // No rescans while the rest goes; then the kit manager forgets this listener.
    fileWatcher.reset();
    sampleKitManager->removeListener (this);

    // Stop the pool for good now, with the same bounded waits its own destruction would take
    // later. A task still running past them (a large install, say) holds its manager, and
    // through it the task context, so the context's last owner may be that task's thread:
    // its shutdown has then already happened here.
    taskContext.getPool().shutdown();
}

const juce::String AudioPluginAudioProcessor::getName() const { return "ORVEL Tessivane"; }
double AudioPluginAudioProcessor::getTailLengthSeconds() const { return 0.0; }
bool AudioPluginAudioProcessor::acceptsMidi() const { return true; }
bool AudioPluginAudioProcessor::producesMidi() const { return false; }
bool AudioPluginAudioProcessor::isMidiEffect() const { return false; }
bool AudioPluginAudioProcessor::hasEditor() const { return true; }
int AudioPluginAudioProcessor::getNumPrograms() { return 1; }
int AudioPluginAudioProcessor::getCurrentProgram() { return 0; }
void AudioPluginAudioProcessor::setCurrentProgram (int) {}
const juce::String AudioPluginAudioProcessor::getProgramName (int) { return {}; }
void AudioPluginAudioProcessor::changeProgramName (int, const juce::String&) {}

juce::AudioProcessorEditor* AudioPluginAudioProcessor::createEditor()
{
    return new AudioPluginAudioProcessorEditor (*this);
}

bool AudioPluginAudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    return layouts.getMainOutputChannelSet() == juce::AudioChannelSet::stereo();
}

void AudioPluginAudioProcessor::prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock)
{
    // Every delay line and buffer of the chain is allocated here, never on the audio thread.
    for (auto& [key, effect] : effects)
        effect->setup (2, sampleRate);

    {
        const juce::ScopedLock demoLock (transport.getLock());
        // Sized for the largest ratio a demo may need, so neither a new demo's rate nor a new
        // host rate makes the resampler grow its buffer on the audio thread.
        demoResampler.setResamplingRatio (maxDemoRatio);
        demoResampler.prepareToPlay (maximumExpectedSamplesPerBlock, sampleRate);
        demoPrepared = sampleRate > 0.0;
    }
    // The sounds convert to the new rate in the background; blocks stay silent until they are ready.
    sampler->prepareToPlay (sampleRate);

    // Sized here so a steady block size never allocates on the audio thread.
    demoBuffer.setSize (getTotalNumOutputChannels(), std::max (maximumExpectedSamplesPerBlock, 1), false, false, true);

    // The LV2 host learns the values at activation, once its wrapper listens.
    announceParametersToLv2Host();
}

void AudioPluginAudioProcessor::releaseResources()
{
    const juce::ScopedLock demoLock (transport.getLock());
    demoPrepared = false;
    demoResampler.releaseResources();
    sampler->resetSounds();
}

void AudioPluginAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    juce::ScopedNoDenormals noDenormals;
    const auto numSamples = buffer.getNumSamples();

    // Hosts hand back the previous block's output: start from silence, since everything below adds.
    buffer.clear();

    parameterManager->processPendingChanges();
    keyboardState.processNextMidiBuffer (midi, 0, numSamples, true);

    sampler::SamplerContext context;
    {
        // Without a position this block, the last one stays (120 BPM, 4/4 before the first).
        const auto dawLock = dawBridge.getScopedLock();
        if (auto* host = getPlayHead())
            if (const auto position = host->getPosition())
                dawBridge.setDawPositionInfo (DawBridge::toCurrentPositionInfo (*position));

        // The sound follows the host's tempo only; sync flag and custom BPM are the editor's.
        context.sampleRate = getSampleRate();
        context.bpm = dawBridge.getDawBpm();
        context.key = dawBridge.getCustomKey();
    }

    // Delay re-timing with the host tempo.
    const double bpm = context.bpm;
    static_cast<BorrinDSP::XY_Delay&> (*effects.at (3)).setBpm ((float) bpm);

    sampler->process (buffer, midi, 0, numSamples, context);

    processEffects (buffer, numSamples);

    mixDemoPreview (buffer, numSamples);

    const auto magnitude = buffer.getNumChannels() > 0 ? buffer.getMagnitude (0, numSamples) : 0.0f;
    outputLevel.store (magnitude > 0.0f ? std::max (20.0f * std::log10 (magnitude), -96.0f) : -96.0f,
                       std::memory_order_relaxed);

    midi.clear();

    // The editor's pad snapshot; when the editor holds it, the copy waits for the next block.
    if (std::unique_lock<std::mutex> padLock { padStateLock, std::try_to_lock }; padLock.owns_lock())
        sampler->copyPadStates (padStates.data());
}

void AudioPluginAudioProcessor::mixDemoPreview (juce::AudioBuffer<float>& buffer, int numSamples)
{
    const auto channels = buffer.getNumChannels();
    if (channels == 0 || numSamples <= 0)
        return;

    demoBuffer.setSize (channels, numSamples, false, false, true);
    {
        const juce::ScopedLock demoLock (transport.getLock());
        const auto hostRate = getSampleRate();
        if (! demoPrepared || hostRate <= 0.0)
            return;

        demoResampler.setResamplingRatio (juce::jlimit (0.0, maxDemoRatio, transport.getSampleRate() / hostRate));
        demoResampler.getNextAudioBlock (juce::AudioSourceChannelInfo (&demoBuffer, 0, numSamples));
    }

    for (int channel = 0; channel < channels; ++channel)
        buffer.addFrom (channel, 0, demoBuffer, channel, 0, numSamples);
}

void AudioPluginAudioProcessor::processEffects (juce::AudioBuffer<float>& buffer, int numSamples) noexcept
{
    if (buffer.getNumChannels() != 2)
        return;

    // The chain turns silence into sound (reverb and delay tails): the block is no longer clear.
    auto* left = buffer.getWritePointer (0);
    auto* right = buffer.getWritePointer (1);

    for (int i = 0; i < numSamples; ++i)
    {
        const auto dryLeft = left[i];
        const auto dryRight = right[i];

        for (auto& [key, effect] : effects)
        {
            effect->setDry (dryLeft, dryRight);
            effect->processWithEnable (left[i], right[i]);
        }
    }
}

dsp::Effect* AudioPluginAudioProcessor::getEffect (int key) const
{
    const auto found = effects.find (key);
    return found != effects.end() ? found->second.get() : nullptr;
}

bool AudioPluginAudioProcessor::applyParameterChange (const juce::String& parameterID)
{
    auto* value = parameterManager != nullptr ? parameterManager->getRawParameterValue (parameterID) : nullptr;
    if (value == nullptr)
        return false;

    // A restored state may carry a non-finite value: the effects keep their last setting.
    const auto v = value->load();
    if (! std::isfinite (v))
        return true;

    auto& filter = static_cast<BorrinDSP::XY_Filter&> (*effects.at (0));
    auto& lofi = static_cast<BorrinDSP::XY_Lofi&> (*effects.at (1));
    auto& reverb = static_cast<BorrinDSP::XY_Reverb&> (*effects.at (2));
    auto& delay = static_cast<BorrinDSP::XY_Delay&> (*effects.at (3));
    auto& mix = static_cast<BorrinDSP::MixEffect&> (*effects.at (4));
    auto& volume = static_cast<BorrinDSP::VolumeStereo&> (*effects.at (5));
    const auto on = v > 0.5f;

    if (parameterID == "FilterX")          filter.setX (v);
    else if (parameterID == "FilterY")     filter.setY (v);
    else if (parameterID == "LofiX")       lofi.setX (v);
    else if (parameterID == "LofiY")       lofi.setY (v);
    else if (parameterID == "DelayX")      delay.setX (v);
    else if (parameterID == "DelayY")      delay.setY (v);
    else if (parameterID == "ReverbX")     reverb.setX (v);
    else if (parameterID == "ReverbY")     reverb.setY (v);
    else if (parameterID == "FXMix")       mix.setMix (v);
    else if (parameterID == "Output")      volume.setGainDb (v);
    else if (parameterID == "FilterPower") filter.setEnabled (on);
    else if (parameterID == "LofiPower")   lofi.setEnabled (on);
    else if (parameterID == "DelayPower")  delay.setEnabled (on);
    else if (parameterID == "ReverbPower") reverb.setEnabled (on);
    else if (parameterID == "FXMixPower")  mix.setMixEnabled (on);
    else return false;

    return true;
}

float AudioPluginAudioProcessor::getPadValue (int padNumber)
{
    if (padNumber < 1 || padNumber > sampler::Sampler::numSounds)
        return 0.0f;
    const std::lock_guard<std::mutex> padLock (padStateLock);
    return padStates[(size_t) (padNumber - 1)].position;
}

std::vector<Manager*> AudioPluginAudioProcessor::getStateManagers() const
{
    return { parameterManager.get(), sampler.get(), sampleKitManager.get(), moodKitManager.get(), uiStateManager.get() };
}

void AudioPluginAudioProcessor::getStateInformation (juce::MemoryBlock& destination)
{
    std::vector<std::unique_ptr<juce::XmlElement>> elements;

    auto processorElement = std::make_unique<juce::XmlElement> ("Processor");
    {
        const auto dawLock = dawBridge.getScopedLock();
        processorElement->setAttribute ("BpmSync", dawBridge.isSyncEnabled() ? 1 : 0);
        processorElement->setAttribute ("Bpm", dawBridge.getCustomBpm());
        processorElement->setAttribute ("Key", dawBridge.getCustomKey().toInt());
    }
    elements.push_back (std::move (processorElement));

    for (auto* manager : getStateManagers())
        if (manager != nullptr)
            manager->saveState (elements);

    StateBlock::writeStateXml (elements, destination);
}

// The kit that stays active after a failed restore keeps playing, instead of a set shown
// as active over a silent sampler.
void AudioPluginAudioProcessor::reloadActiveKitIntoSampler()
{
    juce::MessageManager::callAsync ([this, token = lifetime.token()]
    {
        token.ifAlive ([this]
        {
            if (const auto kit = sampleKitManager->getActiveKit())
                sampler->loadKit (*kit);
        });
    });
}

bool AudioPluginAudioProcessor::restoreProcessorElement (const juce::XmlElement& state)
{
    const auto* element = state.getChildByName ("Processor");
    if (element == nullptr)
        return false;

    dawBridge.setSyncEnabled (element->getBoolAttribute ("BpmSync", false));

    // A damaged block may carry "nan", "inf" or nonsense: keep the current tempo then.
    const auto bpm = (double) (float) element->getDoubleAttribute ("Bpm", 120.0);
    if (std::isfinite (bpm) && bpm > 0.0)
        dawBridge.setCustomBpm (bpm);

    // The custom key comes back with the UI state.
    return true;
}

void AudioPluginAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    juce::String whyRefused;
    const auto root = StateBlock::readStateXml (data, sizeInBytes, &whyRefused);
    if (root == nullptr)
    {
        logger.log (Logger::Error, Logger::App, "AudioPluginAudioProcessor::setStateInformation",
                    "State", "Invalid state block", whyRefused.toStdString());
        return;
    }

    if (restoreProcessorElement (*root))
        postToListeners (&Listener::processorStateRestored);

    // A restored MIDI mapping empties the sampler until the restored kit is loaded into it.
    const auto samplerEmptied = sampler->loadState (*root);

    moodKitManager->clearLastError();
    if (! moodKitManager->loadState (*root) && ! moodKitManager->getLastError().empty())
        logger.log (Logger::Error, Logger::App, "AudioPluginAudioProcessor::setStateInformation",
                    "MoodKitManager", "Load mood failed", moodKitManager->getLastError());

    // The host's saved parameter values win over the kit's own.
    sampleKitManager->clearLastError();
    if (! sampleKitManager->loadState (*root, false))
    {
        if (! sampleKitManager->getLastError().empty())
            logger.log (Logger::Error, Logger::App, "AudioPluginAudioProcessor::setStateInformation",
                        "SampleKitManager", "Load kit failed", sampleKitManager->getLastError());
        if (samplerEmptied)
            reloadActiveKitIntoSampler();
    }

    if (uiStateManager->loadState (*root))
        dawBridge.setCustomKey (uiStateManager->getSelectedKey().value_or (Key()));

    parameterManager->loadState (*root);
    announceParametersToLv2Host();
}

void AudioPluginAudioProcessor::announceParametersToLv2Host()
{
    // JUCE's LV2 wrapper reports a parameter's value only when it changes. Reporting each one
    // as changed makes it send all of them with its next block: the LV2 entry points
    // (source/lv2) learn the values that way, and an open editor passes them to the host's ports.
    if (wrapperType != wrapperType_LV2)
        return;
    for (auto* parameter : parameterManager->getParameters())
        parameter->sendValueChangedMessageToListeners (parameter->getValue());
}

void AudioPluginAudioProcessor::onKitsFolderChanged (const std::vector<core::FileWatcherEvent>&)
{
    // Also while the content moves: copies arrive under hidden names no library lists, and the
    // watcher follows the content to its new folder before any old file goes.
    sampleKitManager->scan();
    moodKitManager->scan();
}

void AudioPluginAudioProcessor::onActiveSampleKitLoaded (const samplekit::SampleKit& kit, bool applyParameters)
{
    // The kit's own key is the target only while the user has chosen none.
    if (! uiStateManager->getSelectedKey().has_value() && kit.key.has_value())
        dawBridge.setCustomKey (*kit.key);

    sampler->loadKit (kit);

    if (! applyParameters)
        return;

    for (const auto& [id, value] : kit.parameters)
        if (auto* parameter = parameterManager->getParameter (juce::String::fromUTF8 (id.c_str())))
            parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
}

void AudioPluginAudioProcessor::addListener (juce::AudioProcessorListener* listener)
{
    juce::AudioProcessor::addListener (listener);
    if (auto* own = dynamic_cast<Listener*> (listener))
    {
        listeners.addIfNotAlreadyThere (own);
        // Our own listeners register on the message thread.
        if (! isTimerRunning())
            startTimer (processingDrainIntervalMs);
    }
}

void AudioPluginAudioProcessor::removeListener (juce::AudioProcessorListener* listener)
{
    juce::AudioProcessor::removeListener (listener);
    if (auto* own = dynamic_cast<Listener*> (listener))
    {
        listeners.removeFirstMatchingValue (own);
        if (listeners.isEmpty())
            stopTimer();
    }
}

void AudioPluginAudioProcessor::timerCallback()
{
    lifetime.token().ifAlive ([this] { deliverProcessingEdges(); });
}

void AudioPluginAudioProcessor::deliverProcessingEdges()
{
    if (! processingEdge.exchange (false))
        return;

    const auto notify = [this] (void (Listener::*notification)())
    {
        for (int i = listeners.size(); --i >= 0;)
        {
            (listeners.getUnchecked (i)->*notification)();
            i = std::min (i, listeners.size());
        }
    };

    // Ends on the sampler's present state; a whole conversion between two drains is told as
    // both of its edges.
    const auto busyNow = sampler->isBusy();
    if (busyNow == reportedBusy)
        notify (reportedBusy ? &Listener::sampleProcessingFinished : &Listener::sampleProcessingStarted);
    notify (busyNow ? &Listener::sampleProcessingStarted : &Listener::sampleProcessingFinished);
    reportedBusy = busyNow;
}

void AudioPluginAudioProcessor::postToListeners (void (Listener::*notification)())
{
    juce::MessageManager::callAsync ([this, token = lifetime.token(), notification]
    {
        token.ifAlive ([this, notification]
        {
            for (int i = listeners.size(); --i >= 0;)
            {
                (listeners.getUnchecked (i)->*notification)();
                i = std::min (i, listeners.size());
            }
        });
    });
}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new AudioPluginAudioProcessor();
}
