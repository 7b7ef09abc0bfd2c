// The wave that sine and square stimulus segments add to their level: P samples a period, the
// sine taken at 2 pi to ten decimals (as these waves have always been computed) and the square
// high for the first half of each period (the longer half when P is odd).
#pragma once

#include <cmath>
#include <cstdint>

#include "Common/Truncate.h"

enum class WaveShape { kSine, kSquare };

class SegmentWave {
 public:
  // The period in seconds, rounded to whole samples of the interval.
  SegmentWave(double period, double interval, double amplitude)
      : period_(TruncateToInt32(period / interval + 0.5)), amplitude_(amplitude) {}

  // The wave at a sample position within its segment; a period below one sample has none.
  double At(WaveShape shape, std::int64_t position) const {
    if (period_ < 1) return 0.0;
    const std::int64_t phase = position % period_;
    if (shape == WaveShape::kSine)
      return std::sin(static_cast<double>(phase) * 6.2831853072 / period_) * amplitude_;
    const std::int64_t high = period_ / 2 + period_ % 2;
    return phase < high ? amplitude_ : -amplitude_;
  }

 private:
  std::int32_t period_;
  double amplitude_;
};
