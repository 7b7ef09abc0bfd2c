/*
 * Checks how a stimulus is rebuilt from its stored segments. Nearly all cases take the same path:
 * build a one-sweep recording in memory, write it to disk, open it, select group, series and sweep
 * 1, then read samples and compare them with values worked out by hand. A sample is 1 ms
 * throughout, so a duration of 0.010 is ten samples. The step rule from sweep to sweep is also
 * called directly, without a file. The later cases feed in damaged trees and compare reads that
 * begin at different samples.
 */
#include <doctest.h>

#include <cmath>
#include <vector>

#include "PatchMaster/PatchMasterReader.h"
#include "PatchMaster/PatchMasterStimulus.h"
#include "PatchMasterFiles.h"

using namespace pmbuild;

namespace {

// One sweep (of stimulus sweep number n) whose only channel is the given DA channel.
FileSet StimulusSet(Channel channel, std::int32_t n = 1, Stimulation stimulation = {}) {
  // The interval is set here, so one passed in by a caller has no effect. The trace holds a single
  // recorded point, yet the tests read many stimulus samples: the length of a stimulus read does
  // not depend on the length of the recording.
  FileSet set;
  channel.da = true;
  stimulation.interval = 1e-3;
  stimulation.channels = {channel};
  set.stimulations.push_back(stimulation);
  Trace trace{.number = 1, .points = 1};
  trace.position = set.AddSamples({0}, 0);
  Sweep sweep{.stimulusSweep = n, .traces = {trace}};
  set.groups.push_back({.series = {{.sweeps = {sweep}}}});
  return set;
}

// Reads count samples from a freshly opened file. The buffer starts at -999, which no test
// expects, so a sample the reader leaves unwritten shows up as a wrong value.
std::vector<double> Stimulus(const FileSet& set, int first, int count) {
  const PatchMasterFiles files(set, true);
  PatchMasterReader reader;
  REQUIRE(reader.Open(files.Path().c_str()) == 0);
  REQUIRE(reader.SelectGroupSeriesSweep(1, 1, 1) == 0);
  std::vector<double> out(static_cast<std::size_t>(count), -999.0);
  REQUIRE(reader.ReadStimulus(0, first, count, out.data()) == 0);
  return out;
}

void CheckValues(const std::vector<double>& values, const std::vector<double>& expected) {
  // This must stop the test rather than just report, because the loop indexes expected by the size
  // of values.
  REQUIRE(values.size() == expected.size());
  for (std::size_t i = 0; i < values.size(); ++i) {
    CAPTURE(i);
    CHECK(values[i] == doctest::Approx(expected[i]));
  }
}

// Ten samples at -70, then a ramp of six samples from -70 to -10, in steps of 60 / 6 = 10. The
// ramp's first sample is already one step on, at -60, and its last one reaches -10.
const Channel kStepAndRamp{.holding = -70.0,
                           .segments = {{.voltage = -70.0, .duration = 0.010},
                                        {.segmentClass = 1, .voltage = -10.0, .duration = 0.006}}};

}  // namespace

TEST_CASE("a stimulus is rebuilt from its segments, from any first sample") {
  std::vector<double> whole(10, -70.0);
  for (const double v : {-60.0, -50.0, -40.0, -30.0, -20.0, -10.0}) whole.push_back(v);
  CheckValues(Stimulus(StimulusSet(kStepAndRamp), 0, 16), whole);
  // Sample 12 is the third of the ramp, which begins at sample 10: -60, -50, then -40.
  CheckValues(Stimulus(StimulusSet(kStepAndRamp), 12, 2), {-40.0, -30.0});
  // Past the last segment the stimulus stays where it ended, also when it starts there.
  CheckValues(Stimulus(StimulusSet(kStepAndRamp), 14, 4), {-20.0, -10.0, -10.0, -10.0});
  CheckValues(Stimulus(StimulusSet(kStepAndRamp), 40, 2), {-10.0, -10.0});

  SUBCASE("the whole stimulus and its length") {
    const PatchMasterFiles files(StimulusSet(kStepAndRamp), false);
    PatchMasterReader reader;
    REQUIRE(reader.Open(files.Path().c_str()) == 0);
    REQUIRE(reader.SelectGroupSeriesSweep(1, 1, 1) == 0);
    int length = 0;
    REQUIRE(reader.GetStimulusLength(0, &length) == 0);
    // 10 samples of step and 6 of ramp; the held level after them is not counted.
    CHECK(length == 16);
    std::vector<double> out(16);
    REQUIRE(reader.ReadWholeStimulus(0, out.data()) == 0);
    CheckValues(out, whole);
    bool simple = false;
    reader.HasSimpleStimulus(0, &simple);
    CHECK(simple);
  }
}

// Sample 0 of a read is the first recorded sample, not the start of segment 1. Here it lies 2
// samples into segment 2, so 2 of that segment's 4 samples are left before segment 3 begins.
TEST_CASE("the data start moves the first recorded sample into the stimulus") {
  Stimulation stimulation{.dataStartSegment = 2, .dataStartTime = 0.002};
  const Channel channel{.segments = {{.voltage = 1.0, .duration = 0.005},
                                     {.voltage = 2.0, .duration = 0.004},
                                     {.voltage = 3.0, .duration = 0.004}}};
  CheckValues(Stimulus(StimulusSet(channel, 1, stimulation), 0, 4), {2.0, 2.0, 3.0, 3.0});
  const PatchMasterFiles files(StimulusSet(channel, 1, stimulation), false);
  PatchMasterReader reader;
  REQUIRE(reader.Open(files.Path().c_str()) == 0);
  REQUIRE(reader.SelectGroupSeriesSweep(1, 1, 1) == 0);
  int segment = 0, offset = 0;
  reader.GetDataStart(&segment, &offset);
  CHECK(segment == 2);
  CHECK(offset == 2);
  double start = 0, dataStart = 0;
  reader.GetSweepTime(&start, &dataStart);
  // Segment 1 lasts 0.005 and the start lies 0.002 into segment 2, so the time counts from the
  // start of the stimulus.
  CHECK(dataStart == doctest::Approx(0.007));
}

TEST_CASE("sine and square segments add their wave; a template reads as zeros") {
  Channel sine{.sineCycle = 0.010,
               .sineAmplitude = 2.0,
               .segments = {{.segmentClass = 3, .voltage = 1.0, .duration = 0.020}}};
  // The cycle is 10 samples, so the 12 samples read go past one period, and k % 10 starts the
  // expected wave again at sample 10.
  const std::vector<double> values = Stimulus(StimulusSet(sine), 0, 12);
  for (int k = 0; k < 12; ++k)
    CHECK(values[static_cast<std::size_t>(k)] ==
          doctest::Approx(1.0 + 2.0 * std::sin((k % 10) * 6.2831853072 / 10)));
  Channel square{.sineCycle = 0.005,
                 .sineAmplitude = 1.0,
                 .segments = {{.segmentClass = 4, .duration = 0.010}}};
  // With a period of 5 samples the wave is high for samples 0 to 2 and low for 3 and 4. Reading
  // from sample 3 therefore meets two low samples and then the next period.
  CheckValues(Stimulus(StimulusSet(square), 3, 5), {-1, -1, 1, 1, 1});
  // A period that rounds to no sample has no wave.
  square.sineCycle = 0.0001;
  CheckValues(Stimulus(StimulusSet(square), 0, 2), {0, 0});
  Channel fromTemplate = kStepAndRamp;
  // The segments and the holding level are still those of the step and ramp, which would give -70.
  // The zeros show that neither is used.
  fromTemplate.stimulusFlags = 4;
  CheckValues(Stimulus(StimulusSet(fromTemplate), 0, 3), {0, 0, 0});
}

TEST_CASE("levels and durations step from sweep to sweep") {
  Stimulation stimulation{.sweepCount = 10};
  const auto level = [&](std::int32_t n, double factor, std::int32_t mode) {
    return SweepDependentValue(n, {.sweepCount = 10}, -100.0, 10.0, factor, mode);
  };
  // Sweep 3 is two steps on from sweep 1: -100 + 2 x 10 = -80. Mode 1 counts down from the last of
  // the 10 sweeps, so sweep 3 is seven steps on: -100 + 7 x 10 = -30.
  CHECK(level(3, 1.0, 0) == -80.0);
  CHECK(level(3, 1.0, 1) == -30.0);
  CHECK(level(3, 2.0, 5) == doctest::Approx(-80.0));
  // In mode 0 the factor multiplies the start value once per step and the increment is added on
  // top: -100 x 2 x 2 + 2 x 10 = -380. Mode 5 above leaves the -100 unscaled.
  CHECK(level(3, 2.0, 0) == doctest::Approx(-380.0));
  // A factor of 0 gives the plain start value, without the increment. Sweep 1 has taken no step
  // yet, so there a factor of 2 changes nothing.
  CHECK(level(3, 0.0, 0) == -100.0);
  CHECK(level(1, 2.0, 0) == -100.0);

  SUBCASE("through the reader, with the sweep's stimulus number") {
    Channel channel{.segments = {{.voltage = -100.0,
                                  .voltageIncrement = 10.0,
                                  .duration = 0.002,
                                  .durationIncrement = 0.001}}};
    // The file's one sweep is selected as sweep 1 but carries stimulus number 3, and the steps
    // follow that number. The fifth sample lies past the segment's end and keeps its level.
    CheckValues(Stimulus(StimulusSet(channel, 3, stimulation), 0, 5), {-80, -80, -80, -80, -80});
    const PatchMasterFiles files(StimulusSet(channel, 3, stimulation), false);
    PatchMasterReader reader;
    REQUIRE(reader.Open(files.Path().c_str()) == 0);
    REQUIRE(reader.SelectGroupSeriesSweep(1, 1, 1) == 0);
    int segmentClass = -1, samples = 0;
    double value = 0;
    REQUIRE(reader.GetSegment(0, 1, &segmentClass, &value, &samples) == 0);
    // The duration steps as well: 0.002 + 2 x 0.001 is 4 samples. Segments count from 1, so 2 is
    // already past the last one.
    CHECK(samples == 4);
    CHECK(reader.GetSegment(0, 2, &segmentClass, &value, &samples) == kPatchMasterBadSegment);
  }
}

TEST_CASE("levels that refer to the holding level, parameters and rates") {
  SUBCASE("levels added to the holding level, and one that is the holding level") {
    Channel channel{
        .stimulusFlags = 3,
        .holding = -60.0,
        .segments = {{.voltage = 0.0, .voltageSource = 1, .voltageIncrement = 5, .duration = 0.001},
                     {.voltage = 20.0, .duration = 0.001}}};
    // The first segment takes the holding level itself, without its increment of 5, which would
    // give -55 in sweep 2. The second is added to it: -60 + 20 = -40.
    CheckValues(Stimulus(StimulusSet(channel, 2), 0, 2), {-60.0, -40.0});
  }
  SUBCASE("the holding level carried over from the sweeps before") {
    Channel channel{.carryOver = 1,
                    .stimulusFlags = 3,
                    .holding = -60.0,
                    .segments = {{.voltage = 0.0, .voltageSource = 1, .duration = 0.001},
                                 {.voltage = 10.0, .duration = 0.001}}};
    // Each sweep ends 10 above where it began, so sweep 3 holds at -40.
    CheckValues(Stimulus(StimulusSet(channel, 3), 0, 2), {-40.0, -30.0});
  }
  SUBCASE("stimulus parameters, and a source beyond them") {
    FileSet set =
        StimulusSet({.segments = {{.voltage = 1.0, .voltageSource = 4, .duration = 0.001},
                                  {.voltage = 7.0, .voltageSource = 12, .duration = 0.001}}});
    // Source 4 reads this entry in place of the segment's own 1.0. Source 12 has no entry, so that
    // segment keeps its stored 7.0.
    set.parameters[2] = 5.0;
    CheckValues(Stimulus(set, 0, 2), {5.0, 7.0});
  }
  SUBCASE("a ramp given by its rate") {
    // The ramp has no duration of its own; its length comes from the change in level and the rate
    // held in voltageFactor. The seventh sample lies past both segments and stays at 4.
    Stimulation stimulation{.rampRate = 1};
    Channel channel{.segments = {{.voltage = 0.0, .duration = 0.002},
                                 {.segmentClass = 1, .voltage = 4.0, .voltageFactor = 1000.0}}};
    // 4 units at 1000 a second take 4 ms.
    CheckValues(Stimulus(StimulusSet(channel, 1, stimulation), 0, 7), {0, 0, 1, 2, 3, 4, 4});
  }
}

TEST_CASE("damaged stimulus trees neither crash nor hang") {
  SUBCASE("a channel without segments holds its level") {
    CheckValues(Stimulus(StimulusSet({.holding = -5.0}), 3, 2), {-5.0, -5.0});
  }
  SUBCASE("absurd durations and sweep numbers") {
    // The level carried from sweep to sweep is that of the last segment, 3.0, although the samples
    // read come from the first: 100,000 x 3.0 + 1.0 = 300001.
    Channel channel{.carryOver = 1,
                    .stimulusFlags = 3,
                    .segments = {{.voltage = 1.0, .duration = 1e300},
                                 {.voltage = 2.0, .duration = -1.0},
                                 {.voltage = 3.0, .duration = std::nan("")}}};
    // The first segment's length saturates, so sample 2,000,000,000 still lies in it: its 1.0
    // on top of the holding level that the sweeps before carried over, 3.0 each, followed for
    // 100,000 sweeps. Exactly, since a relative tolerance would let a sweep more or less pass.
    const std::vector<double> level = {300001.0, 300001.0};
    CHECK(Stimulus(StimulusSet(channel, 2147483647), 2000000000, 2) == level);
    CHECK(Stimulus(StimulusSet(channel, 2147483647), 0, 2) == level);
  }
  SUBCASE("a data start beyond the last segment") {
    // There are two segments and the start names the ninth, so the read begins past the end and
    // finds the ramp's last level.
    Stimulation stimulation{.dataStartSegment = 9};
    CheckValues(Stimulus(StimulusSet(kStepAndRamp, 1, stimulation), 0, 2), {-10.0, -10.0});
  }
}

TEST_CASE("a stimulus sample has one value wherever the read begins") {
  struct Case {
    const char* name;
    Stimulation stimulation;
    Channel channel;
    std::vector<double> start;  // the first samples of the sweep
  };
  // The level held after the end is the last sample's value, wave included: the square case stays
  // at -15, not at the segment's -10. Segments of no samples do not change it, so the sine case
  // stays at 3 and ignores the 9 and the 8. A start time beyond its segment runs on: 13 samples
  // from segment 1, which has 10, is 3 into segment 2, leaving two samples at 2.
  const Case cases[] = {
      {"a square wave ends it low, on the last sample",
       {},
       {.sineCycle = 0.004,
        .sineAmplitude = 5.0,
        .segments = {{.voltage = -10.0, .duration = 0.003},
                     {.segmentClass = 4, .voltage = -10.0, .duration = 0.007}}},
       {-10, -10, -10, -5, -5, -15, -15, -5, -5, -15, -15, -15}},
      {"a data start past the end of its segment goes on into the next",
       {.dataStartSegment = 1, .dataStartTime = 0.013},
       {.segments = {{.voltage = 1.0, .duration = 0.010},
                     {.voltage = 2.0, .duration = 0.005},
                     {.voltage = 3.0, .duration = 0.004}}},
       {2, 2, 3, 3, 3, 3, 3}},
      {"a data start before the start of its segment counts from its start",
       {.dataStartSegment = 2, .dataStartTime = -0.003},
       {.segments = {{.voltage = 1.0, .duration = 0.002},
                     {.voltage = 2.0, .duration = 0.003},
                     {.voltage = 3.0, .duration = 0.002}}},
       {2, 2, 2, 3, 3, 3, 3}},
      {"a ramp ends it",
       {.dataStartSegment = 1, .dataStartTime = 0.002},
       kStepAndRamp,
       {-70, -70, -70, -70, -70, -70, -70, -70, -60, -50, -40, -30, -20, -10, -10}},
      {"segments of no samples follow a sine",
       {},
       {.sineCycle = 0.004,
        .sineAmplitude = 2.0,
        .segments = {{.segmentClass = 3, .voltage = 1.0, .duration = 0.006},
                     {.voltage = 9.0, .duration = 0.0},
                     {.voltage = 8.0, .duration = 0.0}}},
       {1, 3, 1, -1, 1, 3, 3, 3}},
      {"a data start past every segment",
       {.dataStartSegment = 1, .dataStartTime = 0.5},
       kStepAndRamp,
       {-10, -10}},
  };
  for (const Case& c : cases) {
    const std::string name = c.name;
    CAPTURE(name);
    const PatchMasterFiles files(StimulusSet(c.channel, 1, c.stimulation), true);
    PatchMasterReader reader;
    REQUIRE(reader.Open(files.Path().c_str()) == 0);
    REQUIRE(reader.SelectGroupSeriesSweep(1, 1, 1) == 0);
    // Longer than the longest stimulus here, 19 samples, so the windows below also begin past the
    // end.
    constexpr int kSamples = 40;
    std::vector<double> whole(kSamples);
    REQUIRE(reader.ReadStimulus(0, 0, kSamples, whole.data()) == 0);
    CheckValues(std::vector<double>(whole.begin(), whole.begin() + c.start.size()), c.start);
    for (int first = 0; first < kSamples; ++first) {
      for (const int count : {1, 4}) {
        if (first + count > kSamples) continue;
        CAPTURE(first);
        std::vector<double> part(static_cast<std::size_t>(count));
        REQUIRE(reader.ReadStimulus(0, first, count, part.data()) == 0);
        // Compared exactly, not within a tolerance: a value computed from another first sample
        // must not differ even by rounding.
        CHECK(part == std::vector<double>(whole.begin() + first, whole.begin() + first + count));
      }
    }
  }
}
