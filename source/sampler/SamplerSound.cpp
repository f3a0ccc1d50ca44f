#include "sampler/SamplerSound.h"

#include <algorithm>
#include <cmath>

namespace sampler
{
namespace
{
constexpr double tinyRate = 2.220446049250313e-16;
// No loop of a kit comes near this; a longer conversion is refused rather than allocated.
constexpr double maxConvertedFrames = 1 << 26;

bool sameRate (double a, double b) noexcept { return std::abs (a - b) < tinyRate; }
} // namespace

SamplerSound::SamplerSound (int soundId, juce::AudioFormatReader& reader, const Options& o, TimeStretchEngine::Factory factory)
    : id (soundId), options (o), engineFactory (std::move (factory))
{
    if (reader.sampleRate > 0.0 && reader.lengthInSamples > 0 && reader.numChannels > 0
        && (double) reader.lengthInSamples <= maxConvertedFrames)
    {
        const auto channels = (int) std::min (reader.numChannels, 2u);
        source = std::make_unique<juce::AudioBuffer<float>> (channels, (int) reader.lengthInSamples);
        reader.read (source.get(), 0, (int) reader.lengthInSamples, 0, true, channels > 1);
        sourceSampleRate = reader.sampleRate;
    }
    processor = std::make_unique<SampleProcessor>();
    processor->setRandom (&random);
    envelope.setSampleRate (44100.0);
    envelope.setParameters ({ options.attack, options.decay, options.sustain, options.release });
}

SamplerSound::SamplerSound (int soundId, juce::AudioBuffer<float> audio, double audioSampleRate, const Options& o, TimeStretchEngine::Factory factory)
    : id (soundId), options (o), engineFactory (std::move (factory))
{
    if (audioSampleRate > 0.0 && audio.getNumChannels() > 0 && audio.getNumSamples() > 0)
    {
        const auto channels = std::min (audio.getNumChannels(), 2);
        source = std::make_unique<juce::AudioBuffer<float>> (channels, audio.getNumSamples());
        for (int ch = 0; ch < channels; ++ch)
            source->copyFrom (ch, 0, audio, ch, 0, audio.getNumSamples());
        sourceSampleRate = audioSampleRate;
    }
    processor = std::make_unique<SampleProcessor>();
    processor->setRandom (&random);
    envelope.setSampleRate (44100.0);
    envelope.setParameters ({ options.attack, options.decay, options.sustain, options.release });
}

SamplerSound::~SamplerSound()
{
    {
        std::lock_guard<std::mutex> lock (jobLock);
        if (job.valid())
            job.wait();
    }
    delete ready.exchange (nullptr);
    delete tailPlayer;
    delete primedPlayer.exchange (nullptr);
    delete usedPlayer.exchange (nullptr);
    collectGarbage();
}

std::unique_ptr<ProcessedData> SamplerSound::convert (const juce::AudioBuffer<float>* src, double sourceRate, double targetRate)
{
    if (src == nullptr || ! (sourceRate > 0.0) || ! (targetRate > 0.0) || src->getNumSamples() < 1)
        return nullptr;

    const auto ratio = sourceRate / targetRate;
    const auto frames = (double) ((float) src->getNumSamples() / (float) ratio);
    if (! (frames >= 1.0) || frames > maxConvertedFrames)
        return nullptr;

    auto result = std::make_unique<ProcessedData>();
    result->sampleRate = targetRate;
    result->buffer.setSize (src->getNumChannels(), (int) frames);
    for (int ch = 0; ch < src->getNumChannels(); ++ch)
    {
        juce::LagrangeInterpolator interpolator;
        interpolator.process (ratio, src->getReadPointer (ch), result->buffer.getWritePointer (ch),
                              result->buffer.getNumSamples(), src->getNumSamples(), 0);
    }
    return result;
}

SamplerSound::RateState* SamplerSound::buildState (double sampleRate) const
{
    auto state = std::make_unique<RateState>();
    state->sampleRate = sampleRate;
    try
    {
        state->data = convert (source.get(), sourceSampleRate, sampleRate);
        if (state->data != nullptr)
            state->processor = SampleProcessor::makeResources (state->data->buffer.getNumChannels(), sampleRate, engineFactory);

        state->tailLength = std::max (0, (int) (sampleRate * (tailMs * 0.001)));
        state->tailRing.setSize (2, std::max (1, 2 * state->tailLength));
        state->tailBuffer.setSize (2, state->tailLength);
        state->tailScratch.setSize (2, std::max (1, 2 * state->tailLength));
    }
    catch (...)
    {
        // Out of memory or a failing engine: the sound stays silent at this rate.
        state->data.reset();
        state->processor.reset();
    }
    return state.release();
}

void SamplerSound::startConversion (double sampleRate)
{
    if (! (sampleRate > 0.0) || ! std::isfinite (sampleRate))
        return;

    std::lock_guard<std::mutex> lock (jobLock);
    collectGarbage();

    if (sameRate (liveRate.load(), sampleRate))
        return;
    if (job.valid() && sameRate (jobRate, sampleRate) && (! jobDone.load() || ready.load() != nullptr))
        return;

    if (job.valid())
        job.wait();

    jobDone = false;
    jobRate = sampleRate;
    try
    {
        // launch::async: a deferred job would never run and the sound would stay busy.
        job = std::async (std::launch::async, [this, sampleRate]
        {
            auto* state = buildState (sampleRate);
            delete ready.exchange (state);
            jobDone = true;
        });
    }
    catch (...)
    {
        // No thread could be made: the audio thread keeps asking, and the next request retries.
        job = {};
        jobDone = true;
    }
}

void SamplerSound::collectGarbage()
{
    for (auto& slot : retired)
        delete slot.exchange (nullptr);
}

bool SamplerSound::hasFreeRetireSlot() const noexcept
{
    for (auto& slot : retired)
        if (slot.load() == nullptr)
            return true;
    return false;
}

bool SamplerSound::retire (RateState* state) noexcept
{
    if (state == nullptr)
        return true;
    for (auto& slot : retired)
    {
        RateState* expected = nullptr;
        if (slot.compare_exchange_strong (expected, state))
            return true;
    }
    return false;
}

void SamplerSound::install (std::unique_ptr<RateState>& incoming) noexcept
{
    finishTail (false);
    processor->swapResources (incoming->processor);
    std::swap (live, incoming);

    const auto* data = live->data != nullptr ? &live->data->buffer : nullptr;
    processor->setSource (data, options.bpm, options.key);
    // Published before the old state is handed back, so the preparation thread never primes from freed data.
    liveSource = data;
    envelope.setSampleRate (live->sampleRate);
    envelope.setParameters ({ options.attack, options.decay, options.sustain, options.release });
    stopped = true;
    liveRate = live->sampleRate;
}

bool SamplerSound::prepare (const SamplerContext& context) noexcept
{
    // One free slot is needed for whatever this call hands back; without one, wait a block
    // for the collector.
    if (hasFreeRetireSlot())
    {
        if (auto* arrived = ready.exchange (nullptr))
        {
            if (sameRate (arrived->sampleRate, context.sampleRate) && ! (live != nullptr && sameRate (live->sampleRate, context.sampleRate)))
            {
                std::unique_ptr<RateState> incoming (arrived);
                install (incoming);
                retire (incoming.release());
            }
            else
            {
                retire (arrived);
            }
        }
    }

    if (live != nullptr && sameRate (live->sampleRate, context.sampleRate))
    {
        wantedRate = 0.0;
        return false;
    }

    wantedRate = context.sampleRate;
    return true;
}

void SamplerSound::resetVoice() noexcept
{
    finishTail (false);
    startPending = false;
    padState.active = false;
    padState.midiChannel = 0;
    envelope.reset();
}

void SamplerSound::startNote (const SamplerContext& context, ModifierMask mask) noexcept
{
    if (startPending)
        completeStart (startContext, startMask);
    startPending = true;
    startContext = context;
    startMask = mask;
}

void SamplerSound::release() noexcept
{
    if (startPending)
        completeStart (startContext, startMask);
    envelope.noteOff();
}

bool SamplerSound::PrimedPlayer::fits (const SamplerContext& context, const juce::AudioBuffer<float>* current) const noexcept
{
    // Never reads the player: the audio thread may be swapping it out of a published object.
    return source != nullptr && source == current && std::abs (sampleRate - context.sampleRate) < tinyRate
        && bpm == context.bpm && keyClass == context.key.getPitchClass();
}

SamplerSound::PrimedPlayer* SamplerSound::takePrimedPlayer (const SamplerContext& context, ModifierMask mask) noexcept
{
    // A held modifier changes the start itself, and the slot for the replaced player must be
    // free: otherwise the start resets the live player as before.
    if (mask != ModifierMask {} || usedPlayer.load() != nullptr)
        return nullptr;
    auto* primed = primedPlayer.exchange (nullptr);
    if (primed == nullptr)
        return nullptr;
    if (primed->player == nullptr || ! primed->fits (context, processor->getSource()) || live == nullptr
        || std::abs (live->sampleRate - context.sampleRate) >= tinyRate)
    {
        usedPlayer = primed;
        return nullptr;
    }
    // The caller hands the object, now holding the replaced player, back through usedPlayer.
    std::swap (processor, primed->player);
    return primed;
}

void SamplerSound::primeNoteStart (const SamplerContext& context)
{
    if (! (context.sampleRate > 0.0) || ! (context.bpm > 0.0) || ! std::isfinite (context.bpm))
        return;

    std::lock_guard<std::mutex> lock (jobLock);
    const auto* played = liveSource.load();
    if (played == nullptr || played->getNumChannels() < 1)
        return;

    if (auto* used = usedPlayer.exchange (nullptr))
    {
        if (spare == nullptr)
            spare.reset (used);
        else
            delete used;
    }

    if (auto* waiting = primedPlayer.load())
    {
        if (waiting->fits (context, played))
            return;
        // Taken meanwhile by a note start: it comes back through usedPlayer.
        waiting = primedPlayer.exchange (nullptr);
        if (waiting == nullptr)
            return;
        if (spare == nullptr)
            spare.reset (waiting);
        else
            delete waiting;
    }

    try
    {
        if (spare == nullptr)
            spare = std::make_unique<PrimedPlayer>();
        if (spare->player == nullptr)
            spare->player = std::make_unique<SampleProcessor>();

        auto& player = *spare->player;
        if (! player.hasEngine() || std::abs (player.getSampleRate() - context.sampleRate) >= tinyRate || spare->numChannels != played->getNumChannels())
        {
            auto resources = SampleProcessor::makeResources (played->getNumChannels(), context.sampleRate, engineFactory);
            if (resources == nullptr || resources->engine == nullptr)
                return;
            player.swapResources (resources);
            spare->numChannels = played->getNumChannels();
        }

        player.setRandom (&random);
        player.setSource (played, options.bpm, options.key);
        player.reset();
        // The new note's first frames are made here as long as a retrigger tail plays under
        // them, so the start block renders the tail rather than the engine's start.
        player.prime (context, std::max (1, (int) (context.sampleRate * (tailMs * 0.001))));
        spare->source = played;
        spare->sampleRate = context.sampleRate;
        spare->bpm = context.bpm;
        spare->keyClass = context.key.getPitchClass();
        primedPlayer = spare.release();
    }
    catch (...)
    {
        // Out of memory: note starts keep resetting the live player.
    }
}

void SamplerSound::completeStart (const SamplerContext& playContext, ModifierMask playMask) noexcept
{
    startPending = false;
    const auto& context = startContext;
    const auto mask = startMask;

    // A tail still under way from an earlier start is played out ahead of this one.
    finishTail (true);

    if (! stopped && live != nullptr && live->tailLength > 0)
    {
        // The context and modifiers of the block that plays first decide whether a primed player fits.
        if (auto* taken = takePrimedPlayer (playContext, playMask))
        {
            // The replaced player goes on with the current playback as the faded tail.
            tailPlayer = taken;
            tailEnvelope = envelope;
            tailContext = context;
            tailMask = mask;
            tailPlayed = 0;
        }
        else
        {
            // The end of the current playback, faded out, sounds under the new start.
            auto& tail = live->tailBuffer;
            tail.clear();
            render (tail, 0, live->tailLength, context, mask, true);
            if (tail.getNumChannels() > 0 && tail.getNumSamples() > 0 && ! tail.hasBeenCleared())
            {
                const auto step = 1.0f / (float) live->tailLength;
                for (int ch = 0; ch < tail.getNumChannels(); ++ch)
                    tail.applyGainRamp (ch, 0, tail.getNumSamples(), 1.0f, 1.0f - step * (float) tail.getNumSamples());
                live->tailRing.push (tail, 0, tail.getNumSamples());
            }
            processor->reset();
        }
        envelope.reset();
        envelope.noteOn();
        stopped = false;
        return;
    }

    envelope.noteOn();
    if (auto* taken = takePrimedPlayer (playContext, playMask))
        usedPlayer = taken;
    else
        processor->reset();
    stopped = false;
}

void SamplerSound::finishTail (bool renderRest) noexcept
{
    if (tailPlayer == nullptr)
        return;

    // The rest goes into the tail ring, which plays it from the next render on.
    if (renderRest && live != nullptr && live->tailLength > tailPlayed)
    {
        auto& tail = live->tailBuffer;
        const auto rest = live->tailLength - tailPlayed;
        tail.clear();
        juce::AudioBuffer<float> view (tail.getArrayOfWritePointers(), tail.getNumChannels(), rest);
        // Renders to the end of the tail, which hands the player back.
        renderTail (view, 0, rest);
        live->tailRing.push (view, 0, rest);
        return;
    }

    // Only a start takes a primed player, and every start finishes the tail first: the slot is free.
    jassert (usedPlayer.load() == nullptr);
    usedPlayer = tailPlayer;
    tailPlayer = nullptr;
}

void SamplerSound::renderTail (juce::AudioBuffer<float>& output, int startSample, int numSamples) noexcept
{
    auto& player = *tailPlayer->player;
    const auto length = live->tailLength;
    const auto step = 1.0f / (float) length;
    const auto wanted = std::min (numSamples, length - tailPlayed);
    int done = 0;
    while (done < wanted)
    {
        const auto request = std::min (wanted - done, SampleProcessor::maxBlockFrames);
        const auto k = player.process (request, tailMask, tailContext);
        if (k <= 0)
            break;
        addBlock (output, startSample + done, player.getOutput(), k, tailEnvelope, 1.0f - step * (float) (tailPlayed + done), step);
        done += k;
        if (k < request)
            break;
    }
    tailPlayed += done;
    if (tailPlayed >= length || done < wanted || ! tailEnvelope.isActive())
        finishTail (false);
}

void SamplerSound::addBlock (juce::AudioBuffer<float>& output, int startFrame, const juce::AudioBuffer<float>& block, int k, juce::ADSR& env,
                             float fadeStart, float fadeStep) noexcept
{
    const auto outChannels = output.getNumChannels();
    const auto blockChannels = block.getNumChannels();
    const auto* left = block.getReadPointer (0);
    const auto* right = block.getReadPointer (blockChannels > 1 ? 1 : 0);
    auto* outLeft = outChannels > 0 ? output.getWritePointer (0) : nullptr;
    auto* outRight = outChannels > 1 ? output.getWritePointer (1) : nullptr;
    for (int i = 0; i < k; ++i)
    {
        const auto e = env.getNextSample() * options.gain * (fadeStart - fadeStep * (float) i);
        const auto frame = startFrame + i;
        if (outRight != nullptr)
        {
            outLeft[frame] += left[i] * e;
            outRight[frame] += right[i] * e;
        }
        else if (outLeft != nullptr)
        {
            outLeft[frame] += (left[i] + right[i]) * 0.5f * e;
        }
    }
}

void SamplerSound::render (juce::AudioBuffer<float>& output, int startSample, int numSamples, const SamplerContext& context, ModifierMask mask, bool tailOnly) noexcept
{
    if (live == nullptr || numSamples <= 0)
        return;
    if (startPending && ! tailOnly)
        completeStart (context, mask);

    const auto outChannels = output.getNumChannels();
    numSamples = std::min (numSamples, output.getNumSamples() - startSample);
    if (numSamples <= 0)
        return;

    // A pending retrigger tail, popped into its own scratch so it is added exactly once.
    if (live->tailRing.getNumReady() > 0 && outChannels > 0)
    {
        const auto g = std::min ({ live->tailRing.getNumReady(), numSamples, live->tailScratch.getNumSamples() });
        live->tailRing.pop (live->tailScratch, 0, g);
        const auto& tail = live->tailScratch;
        if (outChannels >= 2)
        {
            output.addFrom (0, startSample, tail, 0, 0, g);
            output.addFrom (1, startSample, tail, 1, 0, g);
        }
        else
        {
            output.addFrom (0, startSample, tail, 0, 0, g, 0.5f);
            output.addFrom (0, startSample, tail, 1, 0, g, 0.5f);
        }
    }

    if (tailPlayer != nullptr && ! tailOnly)
        renderTail (output, startSample, numSamples);

    int done = 0;
    while (done < numSamples)
    {
        const auto wanted = std::min (numSamples - done, SampleProcessor::maxBlockFrames);
        const auto k = processor->process (wanted, mask, context);
        if (k <= 0)
            break;

        addBlock (output, startSample + done, processor->getOutput(), k, envelope, 1.0f, 0.0f);
        done += k;
        if (k < wanted)
            break;
    }

    if (tailOnly || done == 0)
        return;

    if (envelope.isActive())
    {
        auto& head = processor->getNewestPlayHead();
        const auto length = (float) std::max (1, processor->getSampleLength());
        padState.position = head.position / length;
        padState.travelled = head.travelled / length;
        head.travelled = 0.0f;
        padState.lengthSeconds = (float) ((double) processor->getSampleLength() / live->sampleRate);
    }
    else
    {
        // A silent voice is not rendered again: a tail still under way ends with it.
        finishTail (false);
        padState.active = false;
        padState.midiChannel = 0;
        envelope.reset();
        stopped = true;
    }
}
} // namespace sampler
