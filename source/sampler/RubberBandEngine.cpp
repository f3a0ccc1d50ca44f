#include "sampler/RubberBandEngine.h"

#include <rubberband/RubberBandStretcher.h>

#include <algorithm>
#include <cmath>

namespace sampler
{
namespace
{
// The library writes warnings to stderr unless it has a logger; the audio thread must not.
struct SilentLogger final : RubberBand::RubberBandStretcher::Logger
{
    void log (const char*) override {}
    void log (const char*, double) override {}
    void log (const char*, double, double) override {}
};

// The finer engine with its short window: as cheap per voice as the faster engine here, and
// its pitch is exact, where the faster engine misses low sines by up to 1.7 %. Its pitch stays
// at 1, where the high-speed pitch option runs no resampler at all.
constexpr auto engineOptions = RubberBand::RubberBandStretcher::OptionProcessRealTime
                             | RubberBand::RubberBandStretcher::OptionEngineFiner
                             | RubberBand::RubberBandStretcher::OptionWindowShort
                             | RubberBand::RubberBandStretcher::OptionPitchHighSpeed
                             | RubberBand::RubberBandStretcher::OptionThreadingNever;

// The library's output waiting for the resampler, at most.
constexpr int stretchedFrames = RubberBandEngine::maxProcessFrames;
} // namespace

std::unique_ptr<TimeStretchEngine> RubberBandEngine::createInstance (int numChannels, float sampleRate, int, float minimumCombinedFactor)
{
    if (numChannels < 1 || ! (sampleRate >= 8000.0f && sampleRate <= 768000.0f))
        return nullptr;

    try
    {
        return std::make_unique<RubberBandEngine> (numChannels, sampleRate, minimumCombinedFactor);
    }
    catch (...)
    {
        return nullptr;
    }
}

RubberBandEngine::RubberBandEngine (int channels, float sampleRate, float minimumFactor)
    : stretcher (std::make_unique<RubberBand::RubberBandStretcher> ((size_t) sampleRate,
                                                                     (size_t) channels,
                                                                     std::make_shared<SilentLogger>(),
                                                                     engineOptions)),
      numChannels (channels),
      minimumCombinedFactor (std::max (minimumFactor, 0.0f)),
      offsetInput ((size_t) channels),
      offsetOutput ((size_t) channels)
{
    stretcher->setMaxProcessSize ((size_t) maxProcessFrames);
    silence.setSize (channels, std::max ((int) stretcher->getPreferredStartPad(), 1) * 4);
    silence.clear();
    stretched.setSize (channels, maxProcessFrames);
    resampler.prepare (channels, stretchedFrames);
}

RubberBandEngine::~RubberBandEngine() = default;

void RubberBandEngine::resetInstance()
{
    stretcher->reset();
    primed = false;
    resampler.reset (0);
}

void RubberBandEngine::setStretchAndPitch (float stretch, float& pitch, bool)
{
    if (! std::isfinite (stretch) || ! std::isfinite (pitch) || stretch <= 0.0f || pitch <= 0.0f)
    {
        pitch = (float) pitchScale;
        return;
    }

    // Below the minimum combined factor the library reallocates while processing.
    double ratio = stretch;
    if (ratio * pitch < minimumCombinedFactor)
        ratio = minimumCombinedFactor / pitch;

    // The output is read pitch times as fast as the library makes it, so it stretches that much more.
    pitchScale = pitch;
    const auto libraryRatio = ratio * (double) pitch;
    if (libraryRatio != timeRatio)
    {
        timeRatio = libraryRatio;
        stretcher->setTimeRatio (libraryRatio);
    }
}

int RubberBandEngine::getFramesNeeded()
{
    // The library answers 0 while output is left unread; the caller's pull loop needs progress.
    return juce::jlimit (1, maxProcessFrames, (int) stretcher->getSamplesRequired());
}

int RubberBandEngine::getPreRollFramesNeeded()
{
    if (primed)
        return 0;

    const auto pad = (int) stretcher->getPreferredStartPad();
    return juce::jlimit (1, maxProcessFrames, (int) stretcher->getSamplesRequired() - pad);
}

void RubberBandEngine::feed (const float* const* input, int numFrames)
{
    for (int done = 0; done < numFrames;)
    {
        const auto count = std::min (maxProcessFrames, numFrames - done);
        for (int ch = 0; ch < numChannels; ++ch)
            offsetInput[(size_t) ch] = input[ch] + done;
        stretcher->process (offsetInput.data(), (size_t) count, false);
        done += count;
    }
}

int RubberBandEngine::processFirstBlock (const float* const* input, int numFrames, float* const* output, int maxOutputFrames)
{
    // The silent start pad comes from here: the caller's first frames are real audio.
    for (auto pad = (int) stretcher->getPreferredStartPad(); pad > 0;)
    {
        const auto count = std::min (pad, silence.getNumSamples());
        stretcher->process (silence.getArrayOfReadPointers(), (size_t) count, false);
        pad -= count;
    }

    resampler.reset ((int) stretcher->getStartDelay());
    primed = true;
    feed (input, std::max (numFrames, 0));
    return pullOutput (output, maxOutputFrames);
}

int RubberBandEngine::getInitialLatency()
{
    return 0;
}

int RubberBandEngine::pushInput (const float* const* input, int numFrames)
{
    if (numFrames < 0)
        return -1;
    feed (input, numFrames);
    return 0;
}

int RubberBandEngine::pullOutput (float* const* output, int maxOutputFrames)
{
    // Drain the library into the resampler as far as it has room, resample what that allows,
    // and go on while either makes progress.
    int produced = 0;
    for (int round = 0; round < 64 && produced < maxOutputFrames; ++round)
    {
        const auto count = std::min ({ std::max (stretcher->available(), 0), resampler.getFreeSpace(), stretched.getNumSamples() });
        const auto got = count > 0 ? (int) stretcher->retrieve (stretched.getArrayOfWritePointers(), (size_t) count) : 0;
        if (got > 0)
            resampler.write (stretched.getArrayOfReadPointers(), got);

        for (int ch = 0; ch < numChannels; ++ch)
            offsetOutput[(size_t) ch] = output[ch] + produced;
        const auto made = resampler.read (offsetOutput.data(), maxOutputFrames - produced, pitchScale);
        produced += made;
        if (got <= 0 && made <= 0)
            break;
    }
    return produced;
}
} // namespace sampler
