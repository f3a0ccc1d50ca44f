#pragma once

#include "effects/DelayLine.h"
#include "effects/Effect.h"
#include "effects/Smoother.h"

namespace BorrinDSP
{
// The "Delay" pad: X below 100 is a free time of up to a sixteenth note, 100 to 106 pick
// a note value; Y sets the mix and the feedback. Follows the host tempo.
class XY_Delay : public dsp::Effect
{
public:
    XY_Delay();

    void setX (float value) noexcept;
    void setY (float value) noexcept;

    // Re-times the delay when the tempo changed; tempos that are not finite and positive are ignored.
    void setBpm (float newBpm) noexcept;

    float getTimeMs() const noexcept { return timeMs; }
    float getMix() const noexcept { return mix; }
    float getBpm() const noexcept { return bpm; }
    bool isSynced() const noexcept { return synced; }
    int getSyncIndex() const noexcept { return syncIndex; }
    float getFeedback() const noexcept { return left.getFeedback(); }

    // The note factor of a sync index, in beats.
    static float noteFactor (int index) noexcept;

    void prepare (int numChannels, double sampleRate) override;
    void process (float& left, float& right) noexcept override;

private:
    void retime() noexcept;

    DelayLine left { 5.0f, 4999.0f, 5000.0f, 80.0f };
    DelayLine right { 5.0f, 4999.0f, 5000.0f, 80.0f };
    float timeMs = 0.0f;
    Smoother timeSmoother { 500.0f };
    float mix = 0.5f;
    float bpm = 120.0f;
    bool synced = false;
    int syncIndex = 6;
    float rawX = 0.0f;
};
} // namespace BorrinDSP
