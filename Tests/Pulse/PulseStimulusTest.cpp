/*
 * Builds small Pulse file sets, writes them out and reads them back through the reader's calls, to
 * pin down which sample values a stimulus record yields. In most tests StimulusSet wraps one
 * stimulus in a set, Synthesised opens it, selects the sweep and reads a section, and CheckValues
 * compares the result. A handle has to be opened first and then given a selection before samples
 * are read. Groups, series, sweeps, segments and triggers count from 1, samples from 0. The
 * expected values rest on 1 ms a sample, so a duration of 0.004 means 4 samples.
 */
#include <doctest.h>

#include <cmath>
#include <vector>

#include "Pulse/PulseReader.h"
#include "PulseFiles.h"

using namespace pulsebuild;

namespace {

// One sweep of the given samples and sweep index over the stimulus; holding level -0.07.
FileSet StimulusSet(Stimulus stimulus, int samples = 20, std::int32_t index = 1) {
  FileSet set;
  set.stimuli.push_back(std::move(stimulus));
  Series series{.holdingA = -0.07};
  Sweep sweep{.index = index, .samples = samples};
  // The recorded data are plain zeros, since the stimulus values under test come from the stimulus
  // record alone.
  set.AddSweepData(sweep, {std::vector<double>(static_cast<std::size_t>(samples), 0.0)});
  series.sweeps.push_back(sweep);
  set.groups.push_back({.series = {series}});
  return set;
}

// Goes through the files and a fresh handle on each call, so no state carries over from one
// section to the next.
std::vector<double> Synthesised(const FileSet& set, int first, int count) {
  const PulseFiles files(set);
  PulseReaderHandle handle;
  REQUIRE(PulseOpen(handle, files.Path().c_str()) == 0);
  REQUIRE(PulseSelectGroupSeriesSweep(handle, 1, 1, 1) == 0);
  // The -999 filler makes a sample that the read leaves unwritten fail the comparison.
  std::vector<double> out(static_cast<std::size_t>(count), -999.0);
  REQUIRE(PulseReadStimulus(handle, first, count, out.data()) == 0);
  return out;
}

void CheckValues(const std::vector<double>& values, const std::vector<double>& expected) {
  // Sizes must match before the loop, which indexes both vectors by the same i.
  REQUIRE(values.size() == expected.size());
  for (std::size_t i = 0; i < values.size(); ++i) {
    CAPTURE(i);
    CHECK(values[i] == doctest::Approx(expected[i]));
  }
}

}  // namespace

TEST_CASE("a stimulus is synthesised from its segments, aligned with the recording") {
  // A ramp of 4 samples from the holding level to 0, a step and a ramp back down.
  Stimulus stimulus{.segments = {{.segmentClass = 1, .level = 0.0, .duration = 0.004},
                                 {.level = 0.01, .duration = 0.003},
                                 {.segmentClass = 1, .level = -0.02, .duration = 0.003}}};
  // A ramp's first sample is already one step on its way and its last sits on the target: from
  // -0.07 to 0 in 4 samples is 0.0175 a step, so it starts at -0.0525. The samples after the tenth
  // repeat -0.02.
  CheckValues(Synthesised(StimulusSet(stimulus), 0, 12),
              {-0.0525, -0.035, -0.0175, 0.0, 0.01, 0.01, 0.01, 0.0, -0.01, -0.02, -0.02, -0.02});
  // One section or two consecutive ones give the same values, also inside a ramp.
  std::vector<double> joined = Synthesised(StimulusSet(stimulus), 0, 2);
  // The cut at sample 2 falls in the middle of the first ramp, and the end at sample 8 inside the
  // second one.
  for (const double v : Synthesised(StimulusSet(stimulus), 2, 7)) joined.push_back(v);
  CheckValues(joined, {-0.0525, -0.035, -0.0175, 0.0, 0.01, 0.01, 0.01, 0.0, -0.01});

  SUBCASE("the whole stimulus") {
    const PulseFiles files(StimulusSet(stimulus));
    PulseReaderHandle handle;
    REQUIRE(PulseOpen(handle, files.Path().c_str()) == 0);
    REQUIRE(PulseSelectGroupSeriesSweep(handle, 1, 1, 1) == 0);
    int length = 0;
    REQUIRE(PulseGetStimulusLength(handle, &length) == 0);
    // The length is that of the segments, 4 + 3 + 3, not the 20 samples of the sweep.
    CHECK(length == 10);
    std::vector<double> out(10);
    REQUIRE(PulseReadWholeStimulus(handle, out.data()) == 0);
    CHECK(out[3] == doctest::Approx(0.0));
    CHECK(out[9] == doctest::Approx(-0.02));
  }
}

TEST_CASE("triggers place the first recorded sample, and report their kind") {
  Stimulus stimulus{.triggers = {{.segment = 2, .time = 0.002}, {.kind = 0x0407}, {.kind = 0x0307}},
                    .segments = {{.level = 1.0, .duration = 0.005},
                                 {.level = 2.0, .duration = 0.004},
                                 {.level = 3.0, .duration = 0.004}}};
  // The first trigger lies 2 samples into segment 2, which has 4, so two samples of 2.0 remain
  // before segment 3.
  CheckValues(Synthesised(StimulusSet(stimulus), 0, 4), {2.0, 2.0, 3.0, 3.0});
  const PulseFiles files(StimulusSet(stimulus));
  PulseReaderHandle handle;
  REQUIRE(PulseOpen(handle, files.Path().c_str()) == 0);
  REQUIRE(PulseSelectGroupSeriesSweep(handle, 1, 1, 1) == 0);
  int segment = 0, offset = 0, kind = -1;
  PulseGetDataStart(handle, &segment, &offset);
  CHECK(segment == 2);
  CHECK(offset == 2);
  double time = 0, duration = 0, value = 0;
  // Triggers 2 and 3 differ in their kind word only, and their values in 4.0 against 0.0: the
  // value depends on the kind.
  REQUIRE(PulseGetTrigger(handle, 2, &segment, &time, &duration, &value, &kind) == 0);
  CHECK(kind == 4);
  CHECK(value == 4.0);
  REQUIRE(PulseGetTrigger(handle, 3, &segment, &time, &duration, &value, &kind) == 0);
  CHECK(value == 0.0);
  CHECK(PulseGetTrigger(handle, 4, &segment, &time, &duration, &value, &kind) == kPulseBadTrigger);
  double sweepTime = 0, dataTime = 0;
  PulseGetSweepTime(handle, &sweepTime, &dataTime);
  // The 5 ms of segment 1 plus the trigger's 2 ms within segment 2.
  CHECK(dataTime == doctest::Approx(0.007));
}

TEST_CASE("class 2 segments start the data and are shortened in sections") {
  Stimulus stimulus{.segments = {{.segmentClass = 2, .level = 9.0, .duration = 0.003},
                                 {.level = 1.0, .duration = 0.002},
                                 {.segmentClass = 2, .level = 5.0, .duration = 0.010},
                                 {.level = 2.0, .duration = 0.002}}};
  const std::vector<double> whole = Synthesised(StimulusSet(stimulus), 0, 8);
  // The data begin after the leading class 2 segment, so 9.0 never appears. Of the 8 samples,
  // level 1 takes 2 and the closing level 2 takes 2, which leaves 4 of the 10 samples of the class
  // 2 segment between them.
  CheckValues(whole, {1, 1, 5, 5, 5, 5, 2, 2});
  // A section from any sample on, inside or after a shortened segment, reads as the whole does.
  for (int first = 1; first < 8; ++first) {
    CAPTURE(first);
    // Each of these sections ends at sample 8, as the whole read does.
    CheckValues(Synthesised(StimulusSet(stimulus), first, 8 - first),
                std::vector<double>(whole.begin() + first, whole.end()));
  }
}

TEST_CASE("sine and square segments, and levels that step from sweep to sweep") {
  Stimulus sine{.wavePeriod = 0.010,
                .waveAmplitude = 2.0,
                .segments = {{.segmentClass = 4, .level = 1.0, .duration = 0.020}}};
  // The period is 10 samples, so samples 10 and 11 repeat 0 and 1 around the level of 1.0.
  const std::vector<double> values = Synthesised(StimulusSet(sine), 0, 12);
  for (int p = 0; p < 12; ++p)
    CHECK(values[static_cast<std::size_t>(p)] ==
          doctest::Approx(1.0 + 2.0 * std::sin((p % 10) * 6.2831853072 / 10)));
  Stimulus square{.wavePeriod = 0.005,
                  .waveAmplitude = 1.0,
                  .segments = {{.segmentClass = 5, .duration = 0.010}}};
  // An odd period of 5 samples splits into 3 high and 2 low, and sample 5 starts the next period.
  CheckValues(Synthesised(StimulusSet(square), 0, 6), {1, 1, 1, -1, -1, 1});
  square.wavePeriod = 0.0001;  // rounds to no sample: no wave
  CheckValues(Synthesised(StimulusSet(square), 0, 2), {0, 0});
  // Past its end the stimulus stays at its last sample, wherever the section starts.
  Stimulus ending{.wavePeriod = 0.005,
                  .waveAmplitude = 1.0,
                  .segments = {{.segmentClass = 5, .duration = 0.004}}};
  // The segment ends after 4 samples. Were the wave to run on, sample 5 would be 1 again.
  CheckValues(Synthesised(StimulusSet(ending, 8), 0, 8), {1, 1, 1, -1, -1, -1, -1, -1});
  CheckValues(Synthesised(StimulusSet(ending, 8), 5, 3), {-1, -1, -1});

  // Sweep index 3 of 6, interleaved upward: two increments.
  Stimulus stepped{.plannedSweeps = 6,
                   .incrementMode = 2,
                   .holdingIncrement = 0.01f,
                   .segments = {{.level = -0.1, .duration = 0.005, .levelIncrement = 0.01},
                                {.holding = 1, .duration = 0.005}}};
  // Sample 4 is the last of segment 1, whose level goes from -0.1 up by 0.01 to -0.09. Sample 5 is
  // the first at the holding level, which goes from -0.07 up by 0.02 to -0.05.
  CheckValues(Synthesised(StimulusSet(stepped, 20, 3), 4, 2), {-0.09, -0.05});
  stepped.fixedHolding = 1;
  CheckValues(Synthesised(StimulusSet(stepped, 20, 3), 5, 1), {-0.07});

  const PulseStimulusRecord geometric{.plannedSweeps = 6, .geometric = 1};
  // Sweep 1 has the base value alone; the increment of 1 is then doubled from sweep to sweep,
  // giving 1, 2 and 4.
  for (const auto& [k, expected] : {std::pair{1, 0.0}, {2, 1.0}, {3, 2.0}, {4, 4.0}})
    CHECK(PulseSweepDependentValue(k, geometric, 0.0, 1.0, 2.0) == expected);
  const PulseStimulusRecord plain{.plannedSweeps = 6};
  // Sweep 3 is two increments past the base: 5 + 2 x 10.
  CHECK(PulseSweepDependentValue(3, plain, 5.0, 10.0, 1.0) == 25.0);
  // The holding value goes in with its sign reversed, the increment does not: -0.07 + 1 x 0.01 =
  // -0.06.
  CHECK(PulseHoldingValue(0, 0.07, 0.01) == -0.07);
  CHECK(PulseHoldingValue(1, 0.07, 0.01) == doctest::Approx(-0.06));
}

TEST_CASE("segment lengths round to samples; rate mode gives ramps by their rate") {
  const PulseStimulusRecord timed{.segments = {{.duration = 0.0105, .durationFactor = 1.0},
                                               {.duration = 0.0104, .durationFactor = 1.0}},
                                  .sampleInterval = 0.001};
  // 10.5 samples round up to 11, and the 10.4 of segment 2 down to 10.
  CHECK(PulseSegmentLength(timed, 1, 1) == 11);
  CHECK(PulseSegmentLength(timed, 1, 2) == 10);
  Stimulus rate{.flags = static_cast<std::int16_t>(0x8000),
                .segments = {{.level = 0.0, .duration = 0.002},
                             {.segmentClass = 1, .level = 0.004, .duration = 1.0}}};
  // The ramp's duration field acts as a rate here: 1.0 a second is 0.001 a sample, so reaching
  // 0.004 takes 4 samples rather than a second.
  CheckValues(Synthesised(StimulusSet(rate), 0, 7), {0, 0, 0.001, 0.002, 0.003, 0.004, 0.004});
}

TEST_CASE("damaged stimulus records neither crash nor hang") {
  SUBCASE("more triggers than the record holds, and a trigger beyond the segments") {
    Stimulus stimulus{.triggers = {{.segment = 9}},
                      .triggerCount = 40,
                      .segments = {{.level = 3.0, .duration = 0.002}}};
    // One segment exists though the trigger names the ninth, and one trigger is given though the
    // count says 40; neither number may be used as an index unchecked.
    CheckValues(Synthesised(StimulusSet(stimulus), 0, 2), {3.0, 3.0});
  }
  SUBCASE("a trigger time past its segment's end, or before its start") {
    // Segments of 2, 3 and 4 samples at 1 ms.
    Stimulus stimulus{.triggers = {{.segment = 1, .time = 0.003}},
                      .segments = {{.level = 1.0, .duration = 0.002},
                                   {.level = 2.0, .duration = 0.003},
                                   {.level = 3.0, .duration = 0.004}}};
    // The time runs on into segment 2, and every read agrees on where the data begin.
    CheckValues(Synthesised(StimulusSet(stimulus), 0, 6), {2, 2, 3, 3, 3, 3});
    // Sample 3 from the start of segment 1 is the second sample of segment 2, so two samples of
    // 2.0 are left. The section from 1 drops one of them.
    CheckValues(Synthesised(StimulusSet(stimulus), 1, 5), {2, 3, 3, 3, 3});
    stimulus.triggers[0].time = -0.002;
    // A negative time counts as the start of the trigger's segment.
    CheckValues(Synthesised(StimulusSet(stimulus), 0, 4), {1, 1, 2, 2});
  }
  SUBCASE("lengths that are no number or beyond any range") {
    Stimulus stimulus{.segments = {{.level = 1.0, .duration = std::nan("")},
                                   {.level = 2.0, .duration = 1e300},
                                   {.level = 3.0, .duration = -5.0}}};
    // Converting NaN or 1e300 to an integer is undefined in C++, so lengths have to be bounded
    // first. The sweep index is the largest 32-bit one, where adding 1 would overflow.
    CheckValues(Synthesised(StimulusSet(stimulus, 20, 2147483647), 10, 2), {2.0, 2.0});
  }
  SUBCASE("a sweep naming no stimulus") {
    FileSet set = StimulusSet({.segments = {{.duration = 0.01}}});
    // The set holds a single stimulus, so number 2 points past the end.
    set.groups[0].series[0].sweeps[0].stimulus = 2;
    const PulseFiles files(set);
    PulseReaderHandle handle;
    REQUIRE(PulseOpen(handle, files.Path().c_str()) == 0);
    // The missing stimulus is told before the missing sweep.
    REQUIRE(PulseSelectGroupSeries(handle, 1, 1) == 0);
    int segmentClass = 0, length = 0;
    double level = 0, sweepTime = 0, dataTime = 0;
    CHECK(PulseGetSegment(handle, 1, &segmentClass, &level, &length) == kPulseCorrupt);
    CHECK(PulseGetSweepHoldingLevel(handle, &level) == kPulseCorrupt);
    CHECK(PulseGetSweepTime(handle, &sweepTime, &dataTime) == kPulseCorrupt);
    REQUIRE(PulseSelectSweep(handle, 1) == 0);
    double out[2];
    CHECK(PulseReadStimulus(handle, 0, 2, out) == kPulseCorrupt);
    int count = 0;
    CHECK(PulseGetSegmentCount(handle, &count) == kPulseCorrupt);
    // The recorded samples do not need the stimulus and stay readable without it.
    CHECK(PulseReadData(handle, 0, 0, 2, out) == kPulseOk);
  }
}
