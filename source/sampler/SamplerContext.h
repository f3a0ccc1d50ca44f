#pragma once

#include "sampler/Key.h"

namespace sampler
{
// What one audio block plays at: the host rate, the tempo and the target key.
struct SamplerContext
{
    double sampleRate = 0.0;
    double bpm = 0.0;
    Key key;
};
} // namespace sampler
