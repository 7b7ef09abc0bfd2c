/*
 * Works out the shape of a stimulus channel in one sweep: the level and sample count of its
 * segments and the samples themselves. A stored value first goes through ParameterOrValue, the
 * holding level is added where the channel's flags ask for it, and SweepDependentValue applies the
 * steps of sweep n last. HoldingLevelFrom and SegmentLevelFrom call each other, since a sweep may
 * start from the level at which the one before it ended. PatchMasterSweepStimulus settles that
 * holding level in its constructor and then answers for single segments, so that samples can be
 * written in blocks of any size.
 */
#include "PatchMaster/PatchMasterStimulus.h"

#include <algorithm>
#include <cmath>

#include "Common/SweepIncrement.h"
#include "Common/Truncate.h"

namespace {

// Modes 5 to 9 step logarithmically through the order of modes 0 to 4.
constexpr std::int32_t kLogarithmicModes = 5;
constexpr std::int32_t kLastMode = 9;

// The holding level of sweep n follows every sweep before it; a sweep number beyond any real
// protocol is followed this far only, so that a damaged record cannot stall the import.
constexpr std::int32_t kMaxCarriedSweeps = 100000;

// The factor must be above 0, as the logarithm has no finite value otherwise; SweepDependentValue
// sees to that before it calls.
double Power(double factor, double exponent) { return std::exp(std::log(factor) * exponent); }

}  // namespace

double ParameterOrValue(const PatchMasterParameters& parameters, double value,
                        std::int32_t source) {
  if (source >= kPatchMasterFirstParameterSource &&
      source < kPatchMasterFirstParameterSource + kPatchMasterStimulusParameters)
    return parameters[static_cast<std::size_t>(source - kPatchMasterFirstParameterSource)];
  return value;
}

// Here k is the number of steps taken by sweep n. With value 100, increment 5 and factor 2, k = 2
// gives 100 x 4 + 2 x 5 = 410 in modes 0 to 4, but 100 + 5 x 2 = 110 in a logarithmic mode.
double SweepDependentValue(std::int32_t n, const PatchMasterStimulationRecord& stimulation,
                           double value, double increment, double factor, std::int32_t mode) {
  const bool logarithmic = mode >= kLogarithmicModes && mode <= kLastMode;
  if (logarithmic) mode -= kLogarithmicModes;
  const double k = static_cast<double>(SweepIncrementSteps(mode, n, stimulation.sweepCount));
  // Without this return the logarithmic formula would add increment / factor before a single step
  // was taken.
  if (k == 0.0) return value;
  // A factor of 1 gives even steps in both kinds of mode; the logarithmic formula would add one
  // increment however large k is.
  if (factor == 1.0) return value + k * increment;
  // Written as a negation so that a NaN factor is caught along with zero and negative ones.
  if (!(factor > 0.0)) return value;
  if (logarithmic) return value + increment * Power(factor, k - 1.0);
  return value * Power(factor, k) + k * increment;
}

namespace {

// A segment's level in sweep n, given the holding level that the sweep starts from.
double LevelAtHolding(const PatchMasterParameters& parameters,
                      const PatchMasterStimulationRecord& stimulation,
                      const PatchMasterChannelRecord& channel,
                      const PatchMasterSegmentRecord& segment, std::int32_t n, double holding) {
  double level = ParameterOrValue(parameters, segment.voltage, segment.voltageSource);
  if ((channel.stimulusFlags & kPatchMasterMayUseHolding) != 0) {
    // A segment that takes the holding level takes it bare: neither its increment nor its factor
    // applies.
    if (segment.voltageSource == kPatchMasterHoldingSource) return holding;
    // The holding level goes in before the steps, so the factor scales the sum: level 20 at
    // holding -70 with factor 2 and one step gives -100, not -30.
    if ((channel.stimulusFlags & kPatchMasterAddHolding) != 0) level += holding;
  }
  return SweepDependentValue(n, stimulation, level, segment.voltageIncrement, segment.voltageFactor,
                             segment.voltageMode);
}

}  // namespace

// With carrying false, holding is the level before sweep 1 and is first brought forward to sweep
// n. HoldingLevelFrom passes true because its loop has already done that; bringing it forward
// again would count the earlier sweeps twice.
double SegmentLevelFrom(const PatchMasterParameters& parameters,
                        const PatchMasterStimulationRecord& stimulation,
                        const PatchMasterChannelRecord& channel,
                        const PatchMasterSegmentRecord& segment, std::int32_t n, double holding,
                        bool carrying) {
  const bool fromHolding = segment.voltageSource == kPatchMasterHoldingSource;
  const bool usesHolding = (channel.stimulusFlags & kPatchMasterMayUseHolding) != 0 &&
                           (fromHolding || (channel.stimulusFlags & kPatchMasterAddHolding) != 0);
  // Carried from sweep to sweep, a level adds the holding level as it stands; otherwise the
  // holding level is the one of sweep n.
  if (usesHolding && (!carrying || fromHolding))
    holding = HoldingLevelFrom(parameters, stimulation, channel, n, holding);
  return LevelAtHolding(parameters, stimulation, channel, segment, n, holding);
}

double SegmentLevel(const PatchMasterParameters& parameters,
                    const PatchMasterStimulationRecord& stimulation,
                    const PatchMasterChannelRecord& channel,
                    const PatchMasterSegmentRecord& segment, std::int32_t n) {
  return SegmentLevelFrom(parameters, stimulation, channel, segment, n, channel.holding, false);
}

// Start is the holding level of sweep 1. If the last segment adds 10 to the holding level and has
// no increments, a start of -70 becomes -60 after sweep 1 and -50 after sweep 2, which is where
// sweep 3 begins.
double HoldingLevelFrom(const PatchMasterParameters& parameters,
                        const PatchMasterStimulationRecord& stimulation,
                        const PatchMasterChannelRecord& channel, std::int32_t n, double start) {
  double level = start;
  if (channel.holdingCarryOver == 0 || n < 2 || channel.segments.empty()) return level;
  const PatchMasterSegmentRecord& last = channel.segments.back();
  // A last segment that stands at the holding level leaves it unchanged. Returning here also ends
  // the mutual recursion: in the loop below, SegmentLevelFrom never has a reason to call back.
  if (last.voltageSource == kPatchMasterHoldingSource) return level;
  // Each earlier sweep left the holding level where its last segment ended.
  const std::int32_t sweeps = std::min(n - 1, kMaxCarriedSweeps);
  for (std::int32_t k = 1; k <= sweeps; ++k)
    level = SegmentLevelFrom(parameters, stimulation, channel, last, k, level, true);
  return level;
}

double HoldingLevel(const PatchMasterParameters& parameters,
                    const PatchMasterStimulationRecord& stimulation,
                    const PatchMasterChannelRecord& channel, std::int32_t n) {
  return HoldingLevelFrom(parameters, stimulation, channel, n, channel.holding);
}

std::int32_t SegmentSampleCount(const PatchMasterParameters& parameters,
                                const PatchMasterStimulationRecord& stimulation,
                                const PatchMasterChannelRecord& channel, std::int32_t n,
                                std::int32_t s) {
  if (s < 1 || s > static_cast<std::int32_t>(channel.segments.size())) return 0;
  const PatchMasterSegmentRecord& segment = channel.segments[static_cast<std::size_t>(s - 1)];
  const double duration = ParameterOrValue(parameters, segment.duration, segment.durationSource);
  double seconds = 0.0;
  // With rampRate at 0 the stored duration counts for every class of segment; otherwise ramps take
  // theirs from a rate, and the duration factor is left out for the rest.
  if (stimulation.rampRate == 0) {
    seconds = SweepDependentValue(n, stimulation, duration, segment.durationIncrement,
                                  segment.durationFactor, segment.durationMode);
  } else if (segment.segmentClass != kPatchMasterRamp) {
    seconds = SweepDependentValue(n, stimulation, duration, segment.durationIncrement, 1.0,
                                  segment.durationMode);
  } else {
    // A ramp given by its rate lasts as long as its voltage change takes at that rate.
    if (s == 1) return 0;
    // In this mode a ramp's voltageFactor holds its rate, and the duration increment steps that
    // rate from sweep to sweep.
    const double rate = SweepDependentValue(n, stimulation, segment.voltageFactor,
                                            segment.durationIncrement, 1.0, segment.durationMode);
    if (rate == 0.0) return 0;
    // These voltages leave out the holding level, unlike those of LevelAtHolding.
    const auto voltage = [&](const PatchMasterSegmentRecord& at) {
      return SweepDependentValue(n, stimulation,
                                 ParameterOrValue(parameters, at.voltage, at.voltageSource),
                                 at.voltageIncrement, at.voltageFactor, at.voltageMode);
    };
    const PatchMasterSegmentRecord& before = channel.segments[static_cast<std::size_t>(s - 2)];
    // From -80 to 20 at a rate of 50 takes 100 / 50 = 2 seconds. A negative rate gives a negative
    // time, which ends as 0 samples below.
    seconds = std::fabs(voltage(segment) - voltage(before)) / rate;
  }
  // Adding a half before truncating rounds to the nearest sample: 10.6 intervals become 11.
  return std::max(0, TruncateToInt32(seconds / stimulation.sampleInterval + 0.5));
}

// Only references to the parameters and the two records are kept, so they must outlive this object
// and stay unchanged, or holding_ no longer fits them.
PatchMasterSweepStimulus::PatchMasterSweepStimulus(const PatchMasterParameters& parameters,
                                                   const PatchMasterStimulationRecord& stimulation,
                                                   const PatchMasterChannelRecord& channel,
                                                   std::int32_t n)
    : parameters_(parameters),
      stimulation_(stimulation),
      channel_(channel),
      n_(n),
      holding_(HoldingLevel(parameters, stimulation, channel, n)),
      wave_(channel.sineCycle, stimulation.sampleInterval, channel.sineAmplitude) {}

// Gives the same level as SegmentLevel without following the earlier sweeps again. The caller
// keeps s within 1 to Segments(); Length, by contrast, answers 0 outside that range.
double PatchMasterSweepStimulus::Level(std::int32_t s) const {
  return LevelAtHolding(parameters_, stimulation_, channel_,
                        channel_.segments[static_cast<std::size_t>(s - 1)], n_, holding_);
}

std::int64_t PatchMasterSweepStimulus::Length(std::int32_t s) const {
  return SegmentSampleCount(parameters_, stimulation_, channel_, n_, s);
}

void PatchMasterSweepStimulus::Write(std::int32_t s, std::int64_t from, std::int64_t count,
                                     double* out) const {
  const std::int32_t segmentClass = channel_.segments[static_cast<std::size_t>(s - 1)].segmentClass;
  const double level = Level(s);
  if (segmentClass == kPatchMasterRamp) {
    // A ramp runs from the level before it to its own over the whole segment.
    const double start = s == 1 ? holding_ : Level(s - 1);
    const auto length = static_cast<double>(Length(s));
    // The + 1 makes the last sample land on the segment's own level: 0 to 10 over 5 samples gives
    // 2, 4, 6, 8, 10. A count of 0 skips the division, so an empty ramp does no harm.
    for (std::int64_t k = 0; k < count; ++k)
      out[k] = start + static_cast<double>(from + k + 1) * (level - start) / length;
    return;
  }
  const bool sine = segmentClass == kPatchMasterSine;
  const bool square = segmentClass == kPatchMasterSquare;
  for (std::int64_t k = 0; k < count; ++k) {
    out[k] = level;
    // The wave is placed by the sample's position in the segment, not in the block, so a segment
    // read in pieces keeps its phase.
    if (sine || square) out[k] += wave_.At(sine ? WaveShape::kSine : WaveShape::kSquare, from + k);
  }
}

// Searches backwards for the last segment that still has a sample to play. Taking that sample
// through Write, rather than using the level, gives the true end of a sine or square segment.
double PatchMasterSweepStimulus::End(std::int32_t s, std::int64_t from) const {
  for (std::int32_t last = Segments(); last >= s && last >= 1; --last) {
    const std::int64_t length = Length(last);
    // Only segment s is entered part of the way in; the later ones count from their first sample.
    if (length > (last == s ? from : 0)) {
      double value = 0.0;
      Write(last, length - 1, 1, &value);
      return value;
    }
  }
  // Nothing of the stimulus is played: it stands at its last level, or at the holding level.
  return Segments() > 0 ? Level(Segments()) : holding_;
}
