/*
 * Checks the queries that read protocol values, filters, epochs, user lists, deltas and
 * annotations out of an open ABF file. Each test case fills an AbfRecording, has AbfTestFile open
 * it, and compares what the queries return through the handle with the numbers put in. Times come
 * back in seconds, and epoch levels and channel ranges in base units, so many expected values
 * differ from the stored ones by a factor of 1000. Queries whose answer depends on the sweep need
 * ABFSelectSweep first.
 */
#include <doctest.h>

#include <string>
#include <vector>

#include "Abf/AbfTestFile.h"

namespace {

// A recording with a different value in nearly every protocol field, so that a query reading a
// neighbouring field is caught. The test cases change single fields of it.
AbfRecording ProtocolRecording(double version) {
  AbfRecording recording = SimpleAbfRecording(version, 2, 64);
  recording.comment = "cell 3";
  recording.creator = "Acquirer";
  recording.experimentType = 2;
  recording.averageCount = 4;
  recording.runStartToStart = 10.0f;
  recording.pnPosition = 1;
  recording.pnSettlingTime = 5.0f;
  recording.pnInterpulse = 2.0f;
  AbfDacSetup dac;
  dac.name = "Cmd 0";
  dac.units = "mV";
  dac.waveformEnable = 1;
  dac.waveformSource = kAbfEpochWaveform;
  dac.conditEnable = 1;
  dac.conditPulses = 7;
  dac.baselineDuration = 10.0f;
  dac.baselineLevel = -70.0f;
  dac.stepDuration = 20.0f;
  dac.stepLevel = 10.0f;
  dac.postTrainPeriod = 30.0f;
  dac.postTrainLevel = -60.0f;
  dac.pnPolarity = -1;
  dac.pnPulses = 4;
  dac.ltpUsage = 1;
  dac.ltpPresynapticPulses = 3;
  // The second DAC keeps its defaults, which gives the tests a DAC with conditioning and waveform
  // off.
  recording.dacs = {dac, AbfDacSetup{}};
  return recording;
}

// Works for the queries that fill a caller's buffer. It ends the test case on a failure, so the
// buffer is not read unless the query succeeded.
std::string Text(int (*query)(ABFHandle*, char*, int), ABFHandle* h) {
  char text[256];
  REQUIRE(query(h, text, sizeof text) == kAbfOk);
  return text;
}

}  // namespace

// The same recording is written in both formats, and one set of expectations serves for both.
// Where they differ, the check names the version: the creator text comes back from 1.83 only, the
// LTP values from 2.0 only.
TEST_CASE("protocol values read alike from either generation") {
  for (const double version : {1.83, 2.0}) {
    CAPTURE(version);
    AbfTestFile abf(ProtocolRecording(version));
    REQUIRE(abf.OpenStatus() == kAbfOk);
    ABFHandle* h = abf.Handle();
    int value = 0;
    double seconds = 0, level = 0;
    CHECK(Text(ABFGetFileComment, h) == "cell 3");
    CHECK(Text(ABFGetCreatorInfo, h) == (version < 2 ? "Acquirer" : ""));
    CHECK(ABFGetOperationMode(h, &value) == kAbfOk);
    CHECK(value == kAbfEpisodic);
    CHECK(ABFGetExperimentType(h, &value) == kAbfOk);
    CHECK(value == 2);
    CHECK(ABFGetAverageCount(h, &value) == kAbfOk);
    CHECK(value == 4);
    CHECK(ABFGetRunStartToStart(h, &seconds) == kAbfOk);
    // This time is stored in seconds and comes back unchanged, unlike the conditioning and P/N
    // times below, which are stored in milliseconds: 10 there reads 0.010.
    CHECK(seconds == 10.0);
    CHECK(ABFGetADCLevelCount(h, &value) == kAbfOk);
    CHECK(value == 65536);

    CHECK(ABFGetConditioningPulseCount(h, 0, &value) == kAbfOk);
    CHECK(value == 7);
    CHECK(ABFGetConditioningPulseCount(h, 1, &value) == kAbfOk);
    CHECK(value == 0);  // conditioning off
    CHECK(ABFGetConditioningBaseline(h, 0, &seconds, &level) == kAbfOk);
    CHECK(seconds == doctest::Approx(0.010));
    // Conditioning levels are not scaled: -70 stays -70, in the DAC's mV. The epoch levels that
    // ABFGetEpoch returns are scaled to V.
    CHECK(level == -70.0);
    CHECK(ABFGetConditioningStep(h, 0, &seconds, &level) == kAbfOk);
    CHECK(seconds == doctest::Approx(0.020));
    CHECK(level == 10.0);
    CHECK(ABFGetConditioningPostTrain(h, 0, &seconds, &level) == kAbfOk);
    CHECK(seconds == doctest::Approx(0.030));
    CHECK(level == -60.0);
    CHECK(ABFGetPNPolarity(h, 0, &value) == kAbfOk);
    CHECK(value == -1);
    CHECK(ABFGetPNPulseCount(h, 0, &value) == kAbfOk);
    CHECK(value == 4);
    CHECK(ABFGetPNPosition(h, &value) == kAbfOk);
    CHECK(value == 1);
    CHECK(ABFGetPNSettlingTime(h, &seconds) == kAbfOk);
    CHECK(seconds == doctest::Approx(0.005));
    CHECK(ABFGetPNInterpulse(h, &seconds) == kAbfOk);
    CHECK(seconds == doctest::Approx(0.002));
    CHECK(ABFGetLTPUsage(h, 0, &value) == kAbfOk);
    CHECK(value == (version < 2 ? 0 : 1));
    CHECK(ABFGetLTPPresynapticPulses(h, 0, &value) == kAbfOk);
    CHECK(value == (version < 2 ? 0 : 3));

    char units[8];
    CHECK(ABFGetDACUnits(h, 0, units, sizeof units) == kAbfOk);
    // The mV of the file is split in two: the plain unit here and the prefix from the next query,
    // where -1 stands for one factor of 1000 below it.
    CHECK(std::string(units) == "V");
    CHECK(ABFGetDACUnitPrefix(h, 0, &value) == kAbfOk);
    CHECK(value == -1);
    char name[16];
    CHECK(ABFGetDACName(h, 0, name, sizeof name) == kAbfOk);
    CHECK(std::string(name) == "Cmd 0");
    CHECK(ABFGetDACName(h, 8, name, sizeof name) == kAbfBadChannel);
    CHECK(ABFGetChannelNumber(h, 1, &value) == kAbfOk);
    CHECK(value == 1);
    double cell = 0;
    // Identifiers 0 and 4 lie just outside the accepted range, and 3 is its last value.
    CHECK(ABFGetCellID(h, 0, &cell) == kAbfBadIdentifier);
    CHECK(ABFGetCellID(h, 4, &cell) == kAbfBadIdentifier);
    CHECK(ABFGetCellID(h, 3, &cell) == kAbfOk);
  }
  // The same protocol in a gap-free recording. The stored values are still in the file, but they
  // have no meaning without episodes: the average count reads 1 instead of 4, the waveform source
  // reads as none, and the units and LTP queries report a disabled stimulus.
  SUBCASE("values that belong to episodic stimulation") {
    AbfRecording recording = ProtocolRecording(2.0);
    recording.operationMode = kAbfGapFree;
    recording.episodes = 0;
    AbfTestFile abf(recording);
    int value = -1;
    CHECK(ABFGetAverageCount(abf.Handle(), &value) == kAbfOk);
    CHECK(value == 1);
    CHECK(ABFGetWaveformSource(abf.Handle(), 0, &value) == kAbfOk);
    CHECK(value == kAbfNoWaveform);
    char units[8];
    CHECK(ABFGetDACUnits(abf.Handle(), 0, units, sizeof units) == kAbfStimulusDisabled);
    CHECK(ABFGetLTPUsage(abf.Handle(), 0, &value) == kAbfStimulusDisabled);
  }
}

TEST_CASE("channel filters and ranges") {
  struct Case {
    double version;
    float telegraphFilter;
    double lowpass;
  };
  // The signal has passed both the channel's own filter, set to 1000, and the telegraphed one, so
  // the lower cutoff counts: 500 against 1000 gives 500, 100000 against 1000 gives 1000.
  for (const Case& c : {Case{1.83, 1000, 500}, Case{2.0, 1000, 500}, Case{2.0, 100000, 1000},
                        Case{1.6, 1000, 500}}) {
    CAPTURE(c.version);
    CAPTURE(c.telegraphFilter);
    AbfRecording recording = SimpleAbfRecording(c.version, 1, 4);
    AbfChannelSetup& channel = recording.channels[1];
    channel.lowpass = 1000.0f;
    channel.lowpassType = 2;
    channel.highpass = 0.5f;
    channel.highpassType = 1;
    channel.telegraphEnable = 1;
    channel.telegraphFilter = c.telegraphFilter;
    channel.telegraphGain = 2.0f;
    channel.instrumentOffset = 1.0f;
    AbfTestFile abf(recording);
    REQUIRE(abf.OpenStatus() == kAbfOk);
    int type = 0;
    double cutoff = 0;
    CHECK(ABFGetLowpassFilter(abf.Handle(), 1, &type, &cutoff) == kAbfOk);
    CHECK(type == 2);
    CHECK(cutoff == doctest::Approx(c.lowpass));
    CHECK(ABFGetHighpassFilter(abf.Handle(), 1, &type, &cutoff) == kAbfOk);
    CHECK(type == 1);
    CHECK(cutoff == doctest::Approx(0.5));
    double low = 0, high = 0;
    CHECK(ABFGetChannelRange(abf.Handle(), 1, &low, &high) == kAbfOk);
    // The 10 units of full scale are divided by the telegraph gain of 2, then the instrument
    // offset of 1 is added, and mV become V: -0.004 to 0.006.
    CHECK(low == doctest::Approx((-5.0 + 1.0) * 1e-3));
    CHECK(high == doctest::Approx((5.0 + 1.0) * 1e-3));
    CHECK(ABFGetChannelRange(abf.Handle(), 2, &low, &high) == kAbfBadChannel);
  }
}

TEST_CASE("epochs, their tables and the simple-stimulus test") {
  AbfRecording recording = ProtocolRecording(2.0);
  AbfEpochSetup step;
  step.epoch = 0;
  step.type = kAbfEpochStep;
  step.initLevel = -10.0f;
  step.levelInc = 5.0f;
  step.initDuration = 20;
  step.durationInc = 2;
  // Copies the step, so both epochs start at -10 mV and 20 samples and grow by 5 mV and 2 samples
  // a sweep.
  AbfEpochSetup ramp = step;
  ramp.epoch = 2;
  ramp.type = kAbfEpochRamp;
  ramp.digitalValue = 5;
  ramp.pulsePeriod = 8;
  recording.epochs = {step, ramp};
  // Three places, for epochs 0 to 2. Epoch 1 has a place but no record, while epoch 3 has no place
  // at all.
  recording.epochRecords = 3;
  AbfTestFile abf(recording);
  REQUIRE(abf.OpenStatus() == kAbfOk);
  ABFHandle* h = abf.Handle();
  int type = 0, duration = 0, digital = 0, samples = 0;
  double level = 0;
  // Level and duration depend on the sweep, so the query refuses to answer before one is selected.
  CHECK(ABFGetEpoch(h, 0, 0, &type, &duration, &level, &digital) == kAbfNoSweepSelected);
  REQUIRE(ABFSelectSweep(h, 2) == kAbfOk);
  CHECK(ABFGetEpoch(h, 0, 2, &type, &duration, &level, &digital) == kAbfOk);
  CHECK(type == kAbfEpochRamp);
  // Sweep 2 is one increment on: 20 + 2 = 22 samples, and -10 + 5 = -5 mV, which is -0.005 V in
  // the next check.
  CHECK(duration == 22);
  CHECK(level == doctest::Approx(-0.005));
  CHECK(digital == 5);
  CHECK(ABFGetEpoch(h, 0, 1, &type, &duration, &level, &digital) == kAbfBadEpoch);  // no record
  CHECK(ABFGetEpoch(h, 0, 3, &type, &duration, &level, &digital) == kAbfBadEpoch);  // no room
  CHECK(ABFGetEpoch(h, 0, 10, &type, &duration, &level, &digital) == kAbfBadEpoch);
  CHECK(ABFGetEpoch(h, 1, 0, &type, &duration, &level, &digital) == kAbfNoEpochTable);

  // Starting from 1 makes it visible that the query writes zeros for an epoch without a record.
  // Unlike ABFGetEpoch, it counts such an epoch as a success.
  double initial = 1, increment = 1;
  int initialDuration = 1, durationIncrement = 1, period = 1, width = 1;
  CHECK(ABFGetEpochDefinition(h, 0, 1, &type, &initial, &increment, &initialDuration,
                              &durationIncrement, &period, &width) == kAbfOk);
  CHECK(type == 0);
  CHECK(initial == 0.0);
  CHECK(period == 0);
  CHECK(ABFGetEpochDefinition(h, 0, 2, &type, &initial, &increment, &initialDuration,
                              &durationIncrement, &period, &width) == kAbfOk);
  // The definition holds the values of the first sweep and the increments, so the selected sweep 2
  // does not change it: -10 mV, not -5.
  CHECK(initial == doctest::Approx(-0.010));
  CHECK(increment == doctest::Approx(0.005));
  CHECK(durationIncrement == 2);
  CHECK(period == 8);

  // 64 samples of two channels: one before the epochs, 44 in them.
  CHECK(ABFGetSamplesBeforeEpochs(h, 0, &samples) == kAbfOk);
  CHECK(samples == 1);
  CHECK(ABFGetSamplesAfterEpochs(h, 0, &samples) == kAbfOk);
  // In sweep 2 both epochs last 22 samples, 44 together, which leaves 19 of the 64.
  CHECK(samples == 64 - 1 - 44);

  struct Case {
    const char* what;
    std::int16_t type;
    std::int16_t listParameter;
    std::int16_t interEpisode;
    int simple;
  };
  // A stimulus stops being simple with a pulse train, with levels held between sweeps, or with a
  // list that changes epoch levels, epoch durations or the holding level. A list parameter of -1
  // means that the row sets no list.
  const Case cases[] = {
      {"steps and ramps", kAbfEpochRamp, -1, 0, 1},
      {"a train", kAbfEpochPulseTrain, -1, 0, 0},
      {"levels held between sweeps", kAbfEpochRamp, -1, 1, 0},
      {"a list of epoch levels", kAbfEpochRamp, kAbfListEpochLevel + 2, 0, 0},
      {"a list of epoch durations", kAbfEpochRamp, kAbfListEpochDuration + 0, 0, 0},
      {"a list of holding levels", kAbfEpochRamp, kAbfListHoldingLevel, 0, 0},
      {"a list of something else", kAbfEpochRamp, kAbfListStepLevel, 0, 1},
  };
  for (const Case& c : cases) {
    CAPTURE(c.what);
    // A fresh copy for each row, so that one row's change does not carry over into the next.
    AbfRecording variant = recording;
    variant.epochs[1].type = c.type;
    variant.dacs[0].interEpisodeLevel = c.interEpisode;
    if (c.listParameter >= 0) variant.userLists = {{0, c.listParameter, 0, ""}};
    AbfTestFile file(variant);
    REQUIRE(file.OpenStatus() == kAbfOk);
    int simple = -1;
    CHECK(ABFHasSimpleStimulus(file.Handle(), 0, &simple) == kAbfOk);
    CHECK(simple == c.simple);
  }
}

TEST_CASE("user lists, deltas and annotations") {
  AbfRecording recording = ProtocolRecording(1.83);
  // The numbers may be written with an exponent and parted by commas and blanks. The x ends the
  // first list, so the 4 behind it is not read.
  recording.userLists = {{1, kAbfListStepLevel, 1, " 1.5,2e1 , -3 x 4"},
                         {2, kAbfListStepLevel, 0, "1\t2\r\n3\t, 4"}};
  recording.deltas = {{40, 4, 7.0}, {80, 0, 1.5}, {90, 9, 3.0}};
  recording.annotations = {"first", "", "third"};
  recording.synchTimeUnit = 10.0f;
  AbfTestFile abf(recording);
  REQUIRE(abf.OpenStatus() == kAbfOk);
  ABFHandle* h = abf.Handle();

  int enabled = 0, parameter = 0, count = 0, repeat = 0;
  CHECK(ABFGetUserList(h, 1, &enabled, &parameter, &count, &repeat) == kAbfOk);
  CHECK(enabled == 1);
  CHECK(parameter == kAbfListStepLevel);
  CHECK(count == 3);  // parsing stops at the first text that is no number
  CHECK(repeat == 1);
  std::vector<double> values(5);
  CHECK(ABFGetUserListValues(h, 1, values.data(), 5) == kAbfOk);
  // List 1 repeats, so the fourth value is the first again. List 2 below does not, and its last
  // value, 4, fills the rest.
  CHECK(values == std::vector<double>{1.5, 20, -3, 1.5, 20});
  std::vector<double> untouched(2, 9.0);
  // A list that was never set is no error, but the caller's values stay as they were.
  CHECK(ABFGetUserListValues(h, 0, untouched.data(), 2) == kAbfOk);
  CHECK(untouched == std::vector<double>{9, 9});
  // Any white space parts the numbers.
  CHECK(ABFGetUserListValues(h, 2, values.data(), 5) == kAbfOk);
  CHECK(values == std::vector<double>{1, 2, 3, 4, 4});
  CHECK(ABFGetUserList(h, 8, &enabled, &parameter, &count, &repeat) == kAbfBadUserList);
  REQUIRE(ABFSelectSweep(h, 2) == kAbfOk);
  double seconds = 0, level = 0;
  CHECK(ABFGetConditioningStep(h, 1, &seconds, &level) == kAbfOk);
  // List 1 drives the conditioning step level of DAC 1, and sweep 2 takes its second entry, 2e1.
  // The list wins over the level stored with the DAC.
  CHECK(level == 20.0);  // the list's value for sweep 2

  int identifier = 0;
  double value = 0;
  CHECK(ABFGetDeltaCount(h, &count) == kAbfOk);
  CHECK(count == 3);
  CHECK(ABFGetDelta(h, 0, &seconds, &identifier, &value) == kAbfOk);
  // Delta times are counted in the synch unit of 10 us, so 40 units are 0.0004 s.
  CHECK(seconds == doctest::Approx(40 * 10e-6));
  CHECK(identifier == 4);
  CHECK(value == 7.0);
  CHECK(ABFGetDelta(h, 1, &seconds, &identifier, &value) == kAbfOk);
  CHECK(value == 1.5);
  CHECK(ABFGetDelta(h, 2, &seconds, &identifier, &value) == kAbfOk);
  // The third delta was given 3.0 under identifier 9, yet it reads 0 with a good status. Its value
  // cannot be told from a real zero by the status alone.
  CHECK(value == 0.0);
  CHECK(ABFGetDelta(h, 3, &seconds, &identifier, &value) == kAbfBadDelta);

  const char* text = nullptr;
  CHECK(ABFGetAnnotationCount(h, &count) == kAbfOk);
  CHECK(count == 3);
  CHECK(ABFGetAnnotation(h, 2, &text) == kAbfOk);
  CHECK(std::string(text) == "third");
  // An annotation without text still counts and keeps its index, so the third one is found at 2.
  // Only an index past the count is an error.
  CHECK(ABFGetAnnotation(h, 1, &text) == kAbfOk);
  CHECK(std::string(text).empty());
  CHECK(ABFGetAnnotation(h, 3, &text) == kAbfBadAnnotation);
}
