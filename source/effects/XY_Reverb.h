#pragma once

#include "effects/DelayLine.h"
#include "effects/Effect.h"
#include "effects/FirstOrderFilter.h"
#include "effects/Lfo.h"
#include "effects/Smoother.h"

#include <array>
#include <vector>

namespace BorrinDSP
{
// The "Reverb" pad: an eight-line feedback delay network per channel whose channels cross
// in the feedback. X sets the decay, Y the wet level over the full dry signal.
class XY_Reverb : public dsp::Effect
{
public:
    static constexpr int numLines = 8;

    XY_Reverb();

    void setX (float value) noexcept;
    void setY (float value) noexcept { wetTarget = value / 100.0f; }

    float getDecayMs() const noexcept { return decayMs; }
    float getWetTarget() const noexcept { return wetTarget; }
    float getLineGain (int channel, int line) const noexcept;

    void prepare (int numChannels, double sampleRate) override;
    void process (float& left, float& right) noexcept override;

private:
    // One main line: a circular buffer with a fixed fractional read position.
    struct MainLine
    {
        void allocate (int frames);
        void setDelayFrames (float frames) noexcept;
        float read (float input) const noexcept;
        void write (float value) noexcept;

        std::vector<float> buffer;
        int length = 0;
        int writeIndex = 0;
        int readIndex = 0;
        float fraction = 0.0f;
        float baseMs = 0.0f;
        float gain = 0.0f;
    };

    // Per line pair: the modulation of both channels and the per-channel loop filters.
    struct Pair
    {
        explicit Pair (float phaseOffset) noexcept : lfo (0.25f, phaseOffset) {}

        Lfo lfo;
        Smoother amountSmoother { 50.0f };
        DelayLine modulationLeft { 0.014f, 13.0f };
        DelayLine modulationRight { 0.014f, 13.0f };
        FirstOrderFilter lowpassLeft { false, 1000.0f };
        FirstOrderFilter highpassLeft { true, 1000.0f };
        FirstOrderFilter lowpassRight { false, 1000.0f };
        FirstOrderFilter highpassRight { true, 1000.0f };
    };

    void updateLines() noexcept;

    float sizeFactor = 1.0f;
    std::array<MainLine, numLines> leftLines;
    std::array<MainLine, numLines> rightLines;
    std::array<Pair, numLines> pairs { { Pair (0.0f), Pair (12.5f), Pair (25.0f), Pair (37.5f),
                                         Pair (50.0f), Pair (62.5f), Pair (75.0f), Pair (87.5f) } };
    float modulationAmount = 0.035f;
    float decayMs = 1000.0f;
    float wetTarget = 0.0f;
    Smoother wetSmoother { 20.0f };
};
} // namespace BorrinDSP
