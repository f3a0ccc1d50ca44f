#pragma once

#include <cmath>

namespace BorrinDSP
{
// The lofi's waveshaper; the arguments are the maximum drive and make-up in dB and the
// curve's scale.
template <typename SampleType, int maxDriveDb, int maxMakeUpDb, int curve>
class Saturator
{
public:
    static constexpr SampleType maximumDriveDb = (SampleType) maxDriveDb;
    static constexpr SampleType maximumMakeUpDb = (SampleType) maxMakeUpDb;

    virtual ~Saturator() = default;

    virtual SampleType saturate (SampleType x) const noexcept { return std::tanh (x); }
};
} // namespace BorrinDSP
