#include "sampler/SampleProcessor.h"

#include <algorithm>
#include <cmath>

namespace sampler
{
namespace
{
constexpr double tinyRate = 2.220446049250313e-16;
constexpr int engineMode = 1;
constexpr float minimumCombinedFactor = 0.1f;
constexpr int latencyFadeFrames = 129;
// Safety stops of the pull loop: an engine that never produces must not hold the audio thread.
constexpr int maxLoopIterations = 4096;

int sourceDelayFrames (double sampleRate)
{
    return (int) ((double) SampleProcessor::switchDelaySeconds * sampleRate);
}

// A view of the first numFrames frames of a buffer; refers to its data without allocating.
juce::AudioBuffer<float> viewOf (juce::AudioBuffer<float>& buffer, int numFrames)
{
    return juce::AudioBuffer<float> (buffer.getArrayOfWritePointers(), buffer.getNumChannels(), numFrames);
}
} // namespace

std::unique_ptr<SampleProcessor::Resources> SampleProcessor::makeResources (int numChannels, double sampleRate, const TimeStretchEngine::Factory& factory)
{
    auto r = std::make_unique<Resources>();
    r->sampleRate = sampleRate;
    r->numChannels = numChannels;

    // The queues only ever hold one request or one pull beyond a block, so they stay far
    // below the engine's own limits.
    r->sourceDelay.setSize (numChannels, sourceDelayFrames (sampleRate) + maxRequestFrames + 1);
    r->engineInput.setSize (numChannels, 2 * maxRequestFrames + 1);
    r->engineOutput.setSize (numChannels, 4 * maxRequestFrames + maxBlockFrames + 1);
    r->engineScratch.setSize (numChannels, 4 * maxRequestFrames);
    r->chunk.setSize (numChannels, maxRequestFrames);
    r->feed.setSize (numChannels, maxRequestFrames);
    r->output.setSize (numChannels, maxBlockFrames);
    r->tapeScratch.setSize (numChannels, maxBlockFrames);
    // A hand-over keeps the direct frames while the engine's fresh start settles (as long as
    // a note's silent start), then cross-fades over twice that.
    r->handover.setSize (numChannels, 3 * std::max (1, sourceDelayFrames (sampleRate)));
    r->outputDelay.setSize (numChannels, maxBlockFrames + 2 * tapeLookahead + 1);
    r->tapeStop.setSize (numChannels, sampleRate);
    r->tapeStop.reset();

    if (factory)
        r->engine = factory (numChannels, (float) sampleRate, engineMode, minimumCombinedFactor);
    return r;
}

SampleProcessor::SampleProcessor()
{
    // Layers never exceed the base head plus one per modifier family.
    playHeads.reserve (16);
    reset();
}

void SampleProcessor::setSource (const juce::AudioBuffer<float>* data, std::optional<double> bpm, std::optional<Key> key) noexcept
{
    source = data;
    // A tempo that is not a positive finite number counts as absent.
    sampleBpm = (bpm.has_value() && std::isfinite (*bpm) && *bpm > 0.0) ? bpm : std::nullopt;
    sampleKey = key;
}

void SampleProcessor::swapResources (std::unique_ptr<Resources>& other) noexcept
{
    std::swap (resources, other);
    tapeReleasePosition = tapeReleaseLength = 0;
    pendingDiscard = -1;
    fadeInFrame = latencyFadeFrames;
    outputFrames = 0;
    switchFade.clear();
    clearQueues();
}

void SampleProcessor::clearQueues() noexcept
{
    tapeStarting = false;
    direct = true;
    playedDirect = false;
    handoverFilled = handoverPosition = handoverSettle = 0;
    handoverPending = false;
    unplayedFrames = 0.0;
    engineTempoRatio = engineStretch = 1.0f;
    unityFrames = 0;
    if (resources == nullptr)
        return;

    // The delay lines start with their silent pre-fill: the first 5 ms of a note are silent.
    resources->sourceDelay.clear();
    resources->chunk.clear();
    resources->sourceDelay.push (resources->chunk, 0, sourceDelayFrames (resources->sampleRate));
    resources->outputDelay.clear();
    resources->outputDelay.push (resources->chunk, 0, tapeLookahead);
    resources->engineInput.clear();
    resources->engineOutput.clear();
    if (resources->engine != nullptr)
        resources->engine->resetInstance();
}

void SampleProcessor::reset() noexcept
{
    tapeReleasePosition = tapeReleaseLength = 0;
    playHeads.clear();
    playHeads.push_back (SamplePlayHead {});
    switchFade.clear();
    pendingDiscard = -1;
    fadeInFrame = latencyFadeFrames;
    outputFrames = 0;
    clearQueues();
}

const juce::AudioBuffer<float>& SampleProcessor::getOutput() const noexcept
{
    return resources != nullptr ? resources->output : empty;
}

void SampleProcessor::startSwitchFade() noexcept
{
    if (resources != nullptr)
        switchFade.start ((int) ((double) (switchDelaySeconds * 2.0f) * resources->sampleRate));
}

void SampleProcessor::pushLayer() noexcept
{
    startSwitchFade();
    if (playHeads.size() < playHeads.capacity())
        playHeads.push_back (playHeads.back());
}

void SampleProcessor::removePlayHeads (const std::function<bool (SamplePlayHead&)>& predicate)
{
    if (playHeads.size() < 2)
        return;

    startSwitchFade();
    for (auto it = playHeads.begin(); it != playHeads.end(); ++it)
    {
        if (predicate (*it))
        {
            playHeads.erase (it);
            break;
        }
    }
    for (auto& head : playHeads)
        predicate (head);
}

float SampleProcessor::keyFactor (const Key& target) const noexcept
{
    if (! sampleKey.has_value())
        return 1.0f;
    // Not folded to the nearer octave: B to C moves down eleven semitones.
    const auto d = (target.getPitchClass() % 12) - (sampleKey->getPitchClass() % 12);
    return (float) std::pow (2.0, (double) d / 12.0);
}

void SampleProcessor::applyModifiers (ModifierMask mask) noexcept
{
    reverse = mask.test (Modifier::Reverse);

    if (reverse && ! playHeads.back().isReversed())
    {
        pushLayer();
        playHeads.back().direction = 1;
    }
    else if (! reverse && playHeads.back().isReversed())
    {
        removePlayHeads ([] (SamplePlayHead& h)
        {
            const auto match = h.direction == 1;
            h.direction = 0;
            return match;
        });
    }

    // At most one stutter layer is pushed and one removed per block.
    static constexpr struct { Modifier bit; float division; } stutters[] = {
        { Modifier::Stutter8, 1.0f }, { Modifier::Stutter12, 3.0f }, { Modifier::Stutter16, 4.0f }
    };
    const auto carried = [this] (float division)
    {
        for (auto& h : playHeads)
            if (h.stutterDivision == division)
                return true;
        return false;
    };

    for (auto& s : stutters)
    {
        if (mask.test (s.bit) && ! carried (s.division))
        {
            pushLayer();
            playHeads.back().startStutter (s.division);
            break;
        }
    }
    for (auto& s : stutters)
    {
        if (! mask.test (s.bit) && carried (s.division))
        {
            const auto division = s.division;
            removePlayHeads ([division] (SamplePlayHead& h)
            {
                if (h.stutterDivision == division && division > 0.0f)
                {
                    h.stutterPhase = 0.0f;
                    h.stutterDivision = 0.0f;
                    h.stutterStart = 0.0f;
                    return true;
                }
                return false;
            });
            break;
        }
    }

    const auto tapeStopHeld = mask.test (Modifier::TapeStop);
    if (tapeStopHeld && ! playHeads.back().tapeStop)
    {
        if (resources != nullptr)
            resources->tapeStop.reset();
        tapeStarting = true;
        pushLayer();
        playHeads.back().tapeStop = true;
    }
    else if (! tapeStopHeld && playHeads.back().tapeStop)
    {
        tapeReleasePosition = 0;
        tapeReleaseLength = resources != nullptr ? (int) ((double) (switchDelaySeconds * 2.0f) * resources->sampleRate) : 0;
        removePlayHeads ([] (SamplePlayHead& h)
        {
            const auto match = h.tapeStop;
            h.tapeStop = false;
            return match;
        });
    }

    const auto speedBits = Modifier::Double | Modifier::Half | Modifier::PitchUp | Modifier::PitchDown | Modifier::HalfDown;
    if (mask.test (speedBits) && ! playHeads.back().speedChange)
    {
        pushLayer();
        playHeads.back().speedChange = true;
    }
    else if (! mask.test (speedBits) && playHeads.back().speedChange)
    {
        removePlayHeads ([] (SamplePlayHead& h)
        {
            const auto match = h.speedChange;
            h.speedChange = false;
            return match;
        });
    }

    auto& newest = playHeads.back();
    newest.stretch = mask.test (Modifier::Half | Modifier::HalfDown) ? 2.0 : (mask.test (Modifier::Double) ? 0.5 : 1.0);
    newest.pitch = mask.test (Modifier::PitchUp) ? 2.0 : (mask.test (Modifier::PitchDown | Modifier::HalfDown) ? 0.5 : 1.0);

    const auto chaosHeld = mask.test (Modifier::Chaos);
    if (chaosHeld && ! playHeads.back().chaos)
    {
        pushLayer();
        playHeads.back().chaos = true;
    }
    else if (! chaosHeld && playHeads.back().chaos)
    {
        removePlayHeads ([] (SamplePlayHead& h)
        {
            const auto match = h.chaos;
            h.chaos = false;
            h.chaosTimer = 0.0f;
            return match;
        });
    }
}

int SampleProcessor::readSource (juce::AudioBuffer<float>& destination, int position, int numFrames, bool backwards) const noexcept
{
    const auto length = source->getNumSamples();
    const auto channels = std::min (destination.getNumChannels(), source->getNumChannels());
    if (length < 1 || numFrames < 1)
        return 0;

    position = juce::jlimit (0, length - 1, position);

    // A sample shorter than the request is read with repeated wrap.
    for (int ch = 0; ch < channels; ++ch)
    {
        const auto* in = source->getReadPointer (ch);
        auto* out = destination.getWritePointer (ch);
        auto p = position;
        int done = 0;
        if (! backwards)
        {
            while (done < numFrames)
            {
                const auto count = std::min (numFrames - done, length - p);
                std::copy (in + p, in + p + count, out + done);
                done += count;
                p = 0;
            }
        }
        else
        {
            while (done < numFrames)
            {
                const auto count = std::min (numFrames - done, p + 1);
                for (int i = 0; i < count; ++i)
                    out[done + i] = in[p - i];
                done += count;
                p = length - 1;
            }
        }
    }
    return numFrames;
}

bool SampleProcessor::runEngine (int wanted) noexcept
{
    auto& r = *resources;
    auto& engine = *r.engine;
    const auto scratchFrames = r.engineScratch.getNumSamples();
    const auto outputSpace = [&r] { return r.engineOutput.getCapacity() - 1 - r.engineOutput.getNumReady(); };

    const auto preRoll = engine.getPreRollFramesNeeded();
    if (preRoll > 0)
    {
        if (r.engineInput.getNumReady() < preRoll)
            return false;
        r.engineInput.pop (r.feed, 0, preRoll);
        const auto produced = engine.processFirstBlock (r.feed.getArrayOfReadPointers(), preRoll,
                                                        r.engineScratch.getArrayOfWritePointers(),
                                                        std::min (scratchFrames, outputSpace()));
        if (produced > 0)
            r.engineOutput.push (r.engineScratch, 0, produced);
        pendingDiscard = engine.getInitialLatency();
        return true;
    }

    if (wanted <= 0 || r.engineInput.getNumReady() < wanted)
        return false;

    r.engineInput.pop (r.feed, 0, wanted);
    if (engine.pushInput (r.feed.getArrayOfReadPointers(), wanted) == 0)
    {
        for (int steps = engine.getProcessStepCount(); steps > 0; --steps)
            engine.processStep();
        const auto produced = engine.pullOutput (r.engineScratch.getArrayOfWritePointers(), std::min (scratchFrames, outputSpace()));
        if (produced > 0)
            r.engineOutput.push (r.engineScratch, 0, produced);
    }
    return true;
}

void SampleProcessor::readChunk (juce::AudioBuffer<float>& chunk, int read, int boundary, bool stuttering) noexcept
{
    auto& r = *resources;
    if (stuttering)
    {
        // Each repeat fades out before the segment boundary and in after it, over a
        // fixed few milliseconds, so neither a short last read nor a repeat clicks.
        const auto segment = (int) playHeads.back().stutterSegment();
        const auto fade = (float) std::max (1, std::min ((int) (switchDelaySeconds * r.sampleRate), segment / 4));
        const auto sinceStart = segment - boundary;
        for (int i = 0; i < read; ++i)
        {
            const auto gain = std::min ({ 1.0f, (float) (boundary - i) / fade, (float) (sinceStart + i) / fade });
            if (gain < 1.0f)
                for (int ch = 0; ch < chunk.getNumChannels(); ++ch)
                    chunk.getWritePointer (ch)[i] *= std::max (gain, 0.0f);
        }
    }

    r.sourceDelay.push (chunk, 0, read);
    r.sourceDelay.pop (chunk, 0, read);
    if (switchFade.isActive())
        switchFade.apply (chunk);
}

int SampleProcessor::readFromPlayHead (int maxFrames, bool stuttering) noexcept
{
    auto& head = playHeads.back();
    const auto boundary = std::max (1, head.framesToBoundary());
    const auto n = std::min (maxFrames, boundary);
    if (n <= 0)
        return 0;
    auto chunk = viewOf (resources->chunk, n);
    const auto read = readSource (chunk, (int) head.position, n, reverse);
    if (read <= 0)
        return 0;
    readChunk (chunk, read, boundary, stuttering);
    return read;
}

void SampleProcessor::advancePlayHeads (int read) noexcept
{
    // The older layers follow the lead at its stretch.
    auto& head = playHeads.back();
    head.advance ((float) read, *random);
    for (size_t i = 0; i + 1 < playHeads.size(); ++i)
        playHeads[i].advance ((float) read * (float) head.stretch, *random);
}

bool SampleProcessor::canReturnToDirect() const noexcept
{
    // Stutter, chaos and tape stop move the play head in ways the bookkeeping of unplayed
    // frames does not follow; the engine's own start, a hand-over or a tape fade still under
    // way finish first.
    const auto& head = playHeads.back();
    return ! handoverPending && pendingDiscard < 0 && fadeInFrame >= latencyFadeFrames
        && head.stutterDivision <= 0.0f && ! head.chaos && ! head.tapeStop && ! tapeStarting
        && tapeReleasePosition >= tapeReleaseLength;
}

void SampleProcessor::returnToDirect() noexcept
{
    auto& r = *resources;
    auto& engine = *r.engine;
    auto& head = playHeads.back();

    // Loop frames read but not heard yet, at the tempo ratio they were read for.
    auto unheard = std::max (0.0, unplayedFrames) / (double) std::max (engineTempoRatio, 1.0e-3f);

    // The engine's output goes on for the cross-fade: what it has made, then what it makes of
    // the loop read on from the play head (at ratio 1 now), as it would have played anyway.
    const auto fadeFrames = r.handover.getNumSamples();
    for (int i = 0; r.engineOutput.getNumReady() < fadeFrames && i < 16; ++i)
    {
        const auto needed = juce::jlimit (1, maxRequestFrames, engine.getFramesNeeded());
        const auto read = readFromPlayHead (std::min (needed, r.engineInput.getCapacity() - 1 - r.engineInput.getNumReady()), false);
        if (read <= 0)
            break;
        r.engineInput.push (r.chunk, 0, read);
        runEngine (needed);
        advancePlayHeads (read);
        unheard += (double) read;
    }
    handoverFilled = std::min (fadeFrames, r.engineOutput.getNumReady());
    r.engineOutput.pop (r.handover, 0, handoverFilled);
    handoverPosition = handoverSettle = 0;
    handoverPending = handoverFilled > 0;

    // Every layer steps back to where the ear is, less the source delay, which is filled
    // again with the frames the ear hears next.
    const auto delay = sourceDelayFrames (r.sampleRate);
    for (auto& h : playHeads)
        h.moveBack ((float) std::llround (unheard) - (float) delay);

    auto heard = head;
    heard.moveBack ((float) delay);
    r.sourceDelay.clear();
    auto fill = viewOf (r.chunk, delay);
    if (readSource (fill, (int) heard.position, delay, reverse) > 0)
        r.sourceDelay.push (fill, 0, delay);

    r.engineInput.clear();
    r.engineOutput.clear();
    engine.resetInstance();
    pendingDiscard = -1;
    switchFade.clear();
    unplayedFrames = 0.0;
    engineTempoRatio = 1.0f;
    unityFrames = 0;
    direct = true;
    playedDirect = true;
}

int SampleProcessor::process (int numSamples, ModifierMask mask, const SamplerContext& context) noexcept
{
    return run (numSamples, mask, context, false);
}

void SampleProcessor::prime (const SamplerContext& context, int aheadFrames) noexcept
{
    // The engine's output queue fills until aheadFrames are ready past the dropped latency;
    // the play head, queues and fades are exactly where the first blocks would have left them.
    run (std::max (1, aheadFrames), ModifierMask {}, context, true);
}

int SampleProcessor::run (int numSamples, ModifierMask mask, const SamplerContext& context, bool fillOnly) noexcept
{
    outputFrames = 0;
    if (source == nullptr || resources == nullptr || resources->engine == nullptr
        || resources->sampleRate < tinyRate || playHeads.empty() || source->getNumSamples() < 1
        || source->getNumChannels() != resources->numChannels || ! (context.bpm > 0.0) || ! std::isfinite (context.bpm))
        return 0;

    auto& r = *resources;
    numSamples = juce::jlimit (0, maxBlockFrames, numSamples);
    const auto length = source->getNumSamples();

    for (auto& h : playHeads)
    {
        h.length = length;
        if (! (h.position < (float) length))
            h.position = 0.0f;
        if (! (h.stutterPhase < (float) length))
            h.stutterPhase = 0.0f;
        h.sampleRate = context.sampleRate;
        h.bpm = sampleBpm.value_or (context.bpm);
    }

    const auto factor = keyFactor (context.key);
    applyModifiers (mask);

    auto& head = playHeads.back();
    const auto tempoRatio = (float) head.bpm / (float) context.bpm;
    auto stretch = tempoRatio * (float) head.stretch;
    auto pitch = factor * (float) head.pitch;
    const auto unity = stretch == 1.0f && pitch == 1.0f;
    r.engine->setStretchAndPitch (stretch, pitch, false);
    if (! unity)
        unityFrames = 0;
    // The engine plays what it has not made yet at the new ratio, not the one it was read for.
    if (! direct && stretch != engineStretch && engineStretch > 0.0f)
    {
        const auto made = (double) r.engineOutput.getNumReady();
        if (unplayedFrames > made)
            unplayedFrames = made + (unplayedFrames - made) * (double) stretch / (double) engineStretch;
    }
    engineStretch = stretch;

    if (direct && ! unity)
    {
        // The engine starts from here in the stream (its pre-roll reads on from the play head),
        // and the first frames it takes fade out under its own start.
        direct = false;
        handoverPending = playedDirect;
        handoverFilled = handoverPosition = 0;
        handoverSettle = r.handover.getNumSamples() / 3;
        unplayedFrames = (double) r.sourceDelay.getNumReady() * (double) stretch;
    }
    else if (! direct && unity && ! fillOnly && unityFrames >= (int) (returnHoldSeconds * r.sampleRate) && canReturnToDirect())
    {
        returnToDirect();
    }

    const auto stuttering = head.stutterDivision > 0.0f;

    if (direct)
    {
        // Nothing to prepare: a primed player stays as fresh as a reset one.
        if (fillOnly)
            return 0;

        for (int iteration = 0; r.engineOutput.getNumReady() < numSamples && iteration < maxLoopIterations; ++iteration)
        {
            const auto space = r.engineOutput.getCapacity() - 1 - r.engineOutput.getNumReady();
            const auto read = readFromPlayHead (std::min ({ numSamples - r.engineOutput.getNumReady(), maxRequestFrames, space }), stuttering);
            if (read <= 0)
                break;
            r.engineOutput.push (r.chunk, 0, read);
            advancePlayHeads (read);
            playedDirect = true;
        }
    }
    else
    {
        int consumed = 0;
        for (int iteration = 0; (r.engineOutput.getNumReady() < numSamples || pendingDiscard >= 0) && iteration < maxLoopIterations; ++iteration)
        {
            const auto needed = juce::jlimit (1, maxRequestFrames, r.engine->getFramesNeeded());
            const auto preRoll = r.engine->getPreRollFramesNeeded();
            auto want = preRoll > 0 ? preRoll : needed;
            want = juce::jlimit (1, maxRequestFrames, want);

            // Never queue more than the input ring can hold.
            const auto space = r.engineInput.getCapacity() - 1 - r.engineInput.getNumReady();
            const auto outputBefore = r.engineOutput.getNumReady();
            const auto read = readFromPlayHead (std::min (want, space), stuttering);

            if (read > 0)
            {
                if (handoverPending && handoverFilled < r.handover.getNumSamples())
                {
                    const auto count = std::min (read, r.handover.getNumSamples() - handoverFilled);
                    for (int ch = 0; ch < r.handover.getNumChannels(); ++ch)
                        r.handover.copyFrom (ch, handoverFilled, r.chunk, ch, 0, count);
                    handoverFilled += count;
                }
                r.engineInput.push (r.chunk, 0, read);
            }

            const auto engineRan = runEngine (preRoll > 0 ? preRoll : needed);

            if (read > 0)
            {
                advancePlayHeads (read);
                consumed += read;
                unplayedFrames += (double) read * (double) stretch;
            }

            if (pendingDiscard >= 0 && r.engineOutput.getNumReady() >= pendingDiscard)
            {
                r.engineOutput.skip (pendingDiscard);
                // After a hand-over the direct frames cover the engine's start instead.
                fadeInFrame = handoverPending ? latencyFadeFrames : 0;
                pendingDiscard = -1;
            }

            // An iteration that neither consumed nor produced ends the block early.
            if (read == 0 && ! engineRan && r.engineOutput.getNumReady() == outputBefore)
                break;
            if (consumed > 64 * maxRequestFrames)
                break;
        }
    }

    if (! direct)
        engineTempoRatio = tempoRatio;

    if (fillOnly)
        return 0;

    const auto k = std::min (r.engineOutput.getNumReady(), numSamples);
    if (k <= 0)
        return 0;

    r.engineOutput.pop (r.output, 0, k);
    if (! direct)
    {
        unplayedFrames -= (double) k;
        unityFrames = unity ? std::min (unityFrames + k, 1 << 30) : 0;
    }

    // The engine's start is faded in after its latency has been dropped.
    for (int i = 0; i < k && fadeInFrame < latencyFadeFrames; ++i, ++fadeInFrame)
    {
        const auto gain = (float) fadeInFrame / (float) (latencyFadeFrames - 1);
        for (int ch = 0; ch < r.output.getNumChannels(); ++ch)
            r.output.getWritePointer (ch)[i] *= gain;
    }

    // After a hand-over from direct reading the direct frames play on while the engine's
    // fresh start settles, then fade out under it; both are the same place in the stream. On
    // the way back the engine's last frames fade out under the direct ones at once.
    if (handoverPending)
    {
        const auto settle = handoverSettle;
        // The way back knows its frames in full; the way there collects them as it goes.
        const auto fade = (float) std::max (1, (settle > 0 ? r.handover.getNumSamples() : handoverFilled) - settle);
        int i = 0;
        for (; i < k && handoverPosition < handoverFilled; ++i, ++handoverPosition)
        {
            const auto gain = juce::jlimit (0.0f, 1.0f, (float) (handoverPosition - settle) / fade);
            for (int ch = 0; ch < r.output.getNumChannels(); ++ch)
            {
                auto& sample = r.output.getWritePointer (ch)[i];
                sample = sample * gain + r.handover.getSample (ch, handoverPosition) * (1.0f - gain);
            }
        }
        if (handoverPosition >= r.handover.getNumSamples() || (i < k && handoverPosition >= handoverFilled))
            handoverPending = false;
    }

    auto block = viewOf (r.output, k);
    if (head.tapeStop && r.tapeStop.getBufferLength() > 0)
    {
        // The recording starts with the frames still waiting in the output delay, so the
        // playback continues exactly where the output was and stays behind the recording.
        if (tapeStarting)
        {
            const auto waiting = r.outputDelay.getNumReady();
            auto pending = viewOf (r.tapeScratch, waiting);
            r.outputDelay.pop (pending, 0, waiting);
            r.tapeStop.write (pending);
            r.outputDelay.push (block, 0, k);
            r.outputDelay.skip (std::max (0, k - tapeLookahead));
            tapeStarting = false;
        }
        else
        {
            r.outputDelay.push (block, 0, k);
            r.outputDelay.skip (k);
        }
        r.tapeStop.write (block);
        r.tapeStop.read (block);
        outputFrames = k;
        return k;
    }

    // While a released tape stop fades out it keeps recording, so its playback never runs dry.
    const auto tapeFading = tapeReleasePosition < tapeReleaseLength;
    if (tapeFading)
        r.tapeStop.write (block);

    r.outputDelay.push (block, 0, k);
    r.outputDelay.pop (r.output, 0, k);

    if (tapeFading)
    {
        auto tape = viewOf (r.tapeScratch, k);
        r.tapeStop.read (tape);
        for (int i = 0; i < k && tapeReleasePosition < tapeReleaseLength; ++i, ++tapeReleasePosition)
        {
            const auto g = (float) tapeReleasePosition / (float) tapeReleaseLength;
            for (int ch = 0; ch < r.output.getNumChannels(); ++ch)
                r.output.getWritePointer (ch)[i] = r.output.getReadPointer (ch)[i] * g + tape.getReadPointer (ch)[i] * (1.0f - g);
        }
    }

    outputFrames = k;
    return k;
}
} // namespace sampler
