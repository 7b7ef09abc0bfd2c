// The arithmetic of a Pulse stimulus: sweep-dependent values, the holding level of a sweep, and
// the level and length of each segment.
#include <algorithm>
#include <cmath>

#include "Common/SweepIncrement.h"
#include "Common/Truncate.h"
#include "Pulse/PulseReader.h"

namespace {

// Turns a stimulus record and a sweep index into numbers: the holding value, then a segment's
// level and its length in samples. Levels and durations go through the same sweep-dependent rule,
// which asks SweepIncrementSteps how many steps the sweep is from the base value and applies
// increment and factor that often. The functions keep no state and read only their arguments, so
// they can be called in any order. Rate mode changes both halves: levels no longer refer to the
// holding value, and a ramp's length follows from the levels on either side of it.
double Power(double factor, double exponent) { return std::exp(exponent * std::log(factor)); }

// Holding modes of a series.
constexpr std::int32_t kHoldingNegativeA = 0;
constexpr std::int32_t kHoldingBMinusA = 1;

}  // namespace

double PulseSweepDependentValue(std::int32_t k, const PulseStimulusRecord& stimulus, double base,
                                double increment, double factor) {
  // A stored mode outside the known range counts as increasing, so SweepIncrementSteps gets only
  // modes from that range.
  const std::int32_t mode = stimulus.incrementMode >= kIncrementDecreasing &&
                                    stimulus.incrementMode <= kIncrementAlternating
                                ? stimulus.incrementMode
                                : kIncrementIncreasing;
  const double j = static_cast<double>(SweepIncrementSteps(mode, k, stimulus.plannedSweeps));
  // With no steps the stored value comes back exactly, without passing through the logarithm.
  if (j == 0.0) return base;
  if (stimulus.geometric != 0) {
    // A factor of 1 would make the formula below add the same single increment for any j, so this
    // case steps linearly: base 10, increment 5 and j = 3 give 25.
    if (factor == 1.0) return base + j * increment;
    // The distance from the base grows by the factor: base 10, increment 5 and factor 2 give 15,
    // 20 and 30 for j = 1, 2 and 3.
    return base + increment * Power(factor, j - 1.0);
  }
  // Here the factor scales the base and the increment stays linear: base 10, increment 5, factor 2
  // and j = 2 give 10 + 40 = 50.
  return j * increment + base * Power(factor, j);
}

double PulseHoldingValue(std::int32_t mode, double a, double b) {
  if (mode == kHoldingNegativeA) return -a;
  if (mode == kHoldingBMinusA) return b - a;
  return a;
}

double PulseSweepHoldingValue(const PulseStimulusRecord& stimulus, std::int32_t k,
                              std::int32_t mode, double a, double b) {
  const double holding = PulseHoldingValue(mode, a, b);
  if (stimulus.fixedHolding != 0) return holding;
  // Follows the sweep index directly, not the increment mode: holding 10 with increment 2 gives 14
  // in sweep 3.
  return holding + (static_cast<double>(k) - 1.0) * stimulus.holdingIncrement;
}

double PulseSegmentLevel(const PulseStimulusRecord& stimulus, std::int32_t k, std::int32_t n,
                         std::int32_t mode, double a, double b) {
  if (n < 1 || n > static_cast<std::int32_t>(stimulus.segments.size()))
    return PulseSweepHoldingValue(stimulus, k, mode, a, b);
  const PulseSegmentRecord& segment = stimulus.segments[static_cast<std::size_t>(n - 1)];
  double level = segment.level;
  if (stimulus.levelMode != kPulseLevelAbsoluteAlways && (stimulus.flags & kPulseRateMode) == 0) {
    if (segment.holding != 0) return PulseSweepHoldingValue(stimulus, k, mode, a, b);
    // The holding value is added before the sweep rule, so a level factor scales it too: level 20
    // on holding 10 with factor 2 gives 60 after one step, not 50, if not geometric and without
    // increment.
    if (stimulus.levelMode == kPulseLevelRelative)
      level += PulseSweepHoldingValue(stimulus, k, mode, a, b);
  }
  return PulseSweepDependentValue(k, stimulus, level, segment.levelIncrement, segment.levelFactor);
}

std::int32_t PulseSegmentLength(const PulseStimulusRecord& stimulus, std::int32_t k,
                                std::int32_t n) {
  if (n < 1 || n > static_cast<std::int32_t>(stimulus.segments.size())) return 0;
  const PulseSegmentRecord& segment = stimulus.segments[static_cast<std::size_t>(n - 1)];
  const auto samples = [&](double seconds) {
    // Adding 0.5 before truncation rounds to the nearest sample: 0.0026 s at 0.001 s gives 3. A
    // negative duration gives 0.
    return std::max(0, TruncateToInt32(seconds / stimulus.sampleInterval + 0.5));
  };
  if ((stimulus.flags & kPulseRateMode) == 0)
    return samples(PulseSweepDependentValue(k, stimulus, segment.duration,
                                            segment.durationIncrement, segment.durationFactor));
  // Passing 1.0 as the factor leaves durationFactor without effect in rate mode, for every segment
  // class; only the increment changes the value.
  const double duration =
      PulseSweepDependentValue(k, stimulus, segment.duration, segment.durationIncrement, 1.0);
  if (segment.segmentClass != kPulseRamp) return samples(duration);
  // In rate mode a ramp's duration field is its rate: it lasts as long as its level change takes.
  if (n == 1 || duration == 0.0) return 0;
  // Needs no holding value, because PulseSegmentLevel leaves it out in rate mode as well; both
  // give the same levels.
  const auto level = [&](const PulseSegmentRecord& at) {
    return PulseSweepDependentValue(k, stimulus, at.level, at.levelIncrement, at.levelFactor);
  };
  // Here n is at least 2 and the rate is not zero, so this index and the division below are valid.
  const PulseSegmentRecord& before = stimulus.segments[static_cast<std::size_t>(n - 2)];
  // A ramp from 20 to 80 at a rate of 30 per second lasts 2 s, which is 2000 samples at 0.001 s.
  // The absolute value makes falling ramps last as long as rising ones.
  return samples(std::fabs(level(segment) - level(before)) / duration);
}
