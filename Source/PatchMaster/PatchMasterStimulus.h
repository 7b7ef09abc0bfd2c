// The arithmetic of a PatchMaster stimulus: where a segment's level and length come from, how
// they change from sweep to sweep, and where the holding level stands in a sweep. n is the
// sweep number that a sweep record gives for its stimulus.
#pragma once

#include <array>
#include <cstdint>

#include "Common/SegmentWave.h"
#include "PatchMaster/PatchMasterTrees.h"

using PatchMasterParameters = std::array<double, kPatchMasterStimulusParameters>;

// The stimulus parameter that a source of 2 to 11 names, else the value itself.
double ParameterOrValue(const PatchMasterParameters& parameters, double value, std::int32_t source);
// A value after the increments that sweep n takes; modes 5 to 9 are modes 0 to 4 stepping
// logarithmically.
double SweepDependentValue(std::int32_t n, const PatchMasterStimulationRecord& stimulation,
                           double value, double increment, double factor, std::int32_t mode);
double SegmentLevelFrom(const PatchMasterParameters& parameters,
                        const PatchMasterStimulationRecord& stimulation,
                        const PatchMasterChannelRecord& channel,
                        const PatchMasterSegmentRecord& segment, std::int32_t n, double holding,
                        bool carrying);
double SegmentLevel(const PatchMasterParameters& parameters,
                    const PatchMasterStimulationRecord& stimulation,
                    const PatchMasterChannelRecord& channel,
                    const PatchMasterSegmentRecord& segment, std::int32_t n);
double HoldingLevelFrom(const PatchMasterParameters& parameters,
                        const PatchMasterStimulationRecord& stimulation,
                        const PatchMasterChannelRecord& channel, std::int32_t n, double start);
double HoldingLevel(const PatchMasterParameters& parameters,
                    const PatchMasterStimulationRecord& stimulation,
                    const PatchMasterChannelRecord& channel, std::int32_t n);
// Samples of segment s (1-based, within the channel's segments); never negative.
std::int32_t SegmentSampleCount(const PatchMasterParameters& parameters,
                                const PatchMasterStimulationRecord& stimulation,
                                const PatchMasterChannelRecord& channel, std::int32_t n,
                                std::int32_t s);

// One stimulus channel's segments as sweep n plays them. The holding level of the sweep follows
// every sweep before it, so it is worked out once here rather than for each segment that takes it.
class PatchMasterSweepStimulus {
 public:
  PatchMasterSweepStimulus(const PatchMasterParameters& parameters,
                           const PatchMasterStimulationRecord& stimulation,
                           const PatchMasterChannelRecord& channel, std::int32_t n);

  std::int32_t Segments() const { return static_cast<std::int32_t>(channel_.segments.size()); }
  double Holding() const { return holding_; }
  // Level and samples of segment s (1-based).
  double Level(std::int32_t s) const;
  std::int64_t Length(std::int32_t s) const;
  // Samples from .. from + count - 1 of segment s.
  void Write(std::int32_t s, std::int64_t from, std::int64_t count, double* out) const;
  // The last sample of the stimulus when it is played from segment s, sample `from` of it on:
  // where it stays once its segments have run out.
  double End(std::int32_t s, std::int64_t from) const;

 private:
  const PatchMasterParameters& parameters_;
  const PatchMasterStimulationRecord& stimulation_;
  const PatchMasterChannelRecord& channel_;
  std::int32_t n_;
  double holding_;
  SegmentWave wave_;
};
