/*
 * Checks the stimulus that the ABF reader works out for a DAC against samples written out by hand.
 * A test starts from StimulusSetup, changes the fields it is about and gives the recording to
 * AbfTestFile, which builds the file and opens it. Stimulus then selects a sweep and reads one
 * value per sample, in volts. The epochs start at sample 1, so index 0 shows the level the sweep
 * starts from. The selected sweep is state of the open handle, so queries made after a Stimulus
 * call answer for that sweep.
 */
#include <doctest.h>

#include <limits>
#include <vector>

#include "Abf/AbfTestFile.h"

namespace {

// One channel, sweeps of 64 samples of which the first (1/64 of the sweep) precedes the epochs,
// and DAC 0 in volts putting out its epochs.
AbfRecording StimulusSetup(double version = 2.0, int sweeps = 1) {
  AbfRecording recording;
  recording.version = version;
  recording.episodes = sweeps;
  // 64 samples for each sweep, so 3 sweeps take 192.
  recording.samples.assign(std::size_t{64} * static_cast<std::size_t>(sweeps), 0);
  AbfDacSetup dac;
  dac.units = "V";
  dac.waveformEnable = 1;
  dac.waveformSource = kAbfEpochWaveform;
  // Both DACs start as copies, so DAC 1 has an epoch source too and only its output is off. A test
  // that wants DAC 1 has to set nothing but waveformEnable.
  recording.dacs = {dac, dac};
  recording.dacs[1].waveformEnable = 0;
  return recording;
}

// The DAC number and the increments per sweep keep the defaults of AbfEpochSetup; a test that
// needs others sets them on the result.
AbfEpochSetup Epoch(int epoch, std::int16_t type, float level, std::int32_t duration,
                    std::int32_t period = 0, std::int32_t width = 0) {
  AbfEpochSetup e;
  e.epoch = epoch;
  e.type = type;
  e.initLevel = level;
  e.initDuration = duration;
  e.pulsePeriod = period;
  e.pulseWidth = width;
  return e;
}

// Copies count values beginning at index from. from + count must not pass the end of values,
// because the iterators are not checked.
std::vector<double> Head(const std::vector<double>& values, std::size_t from, std::size_t count) {
  return {values.begin() + std::ptrdiff_t(from), values.begin() + std::ptrdiff_t(from + count)};
}

}  // namespace

TEST_CASE("epochs make steps, ramps and trains") {
  struct Case {
    const char* what;
    std::vector<AbfEpochSetup> epochs;
    std::vector<double> expected;  // from the first sample after the one before the epochs
  };
  // A ramp's first sample is the level it starts from, and its target shows only after it: from -1
  // to 10 over 5 samples moves by 11 / 5 = 2.2, giving -1, 1.2, 3.4, 5.6, 7.8, and the held epoch
  // then stays at 10. Trains swing from the level before them. With a width of 2, the biphasic
  // train goes 2 above -1 to 1 for one sample and 2 below it to -3 for the next, while the
  // triangle rises for 2 samples and falls for the other 2 of its period.
  const Case cases[] = {
      {"a step", {Epoch(0, kAbfEpochStep, 5, 3)}, {5, 5, 5, -1}},
      {"a ramp leaves its level behind",
       {Epoch(0, kAbfEpochRamp, 10, 5), Epoch(1, kAbfEpochHeld, 0, 2)},
       {-1, 1.2, 3.4, 5.6, 7.8, 10, 10, -1}},
      {"a pulse train",
       {Epoch(0, kAbfEpochPulseTrain, 1, 10, 4, 1)},
       {1, -1, -1, -1, 1, -1, -1, -1, 1, -1, -1}},
      {"a triangle train",
       {Epoch(0, kAbfEpochTriangleTrain, 3, 10, 4, 2)},
       {-1, 1, 3, 1, -1, 1, 3, 1, -1, -1, -1}},
      {"a biphasic train",
       {Epoch(0, kAbfEpochBiphasicTrain, 1, 8, 4, 2)},
       {1, -3, -1, -1, 1, -3, -1, -1, -1}},
      {"a cosine train", {Epoch(0, kAbfEpochCosineTrain, 3, 4, 4)}, {-1, 1, 3, 1, -1}},
      {"a train shorter than its period",
       {Epoch(0, kAbfEpochPulseTrain, 1, 3, 4, 1), Epoch(1, kAbfEpochStep, 7, 2)},
       {1, -1, -1, 7, 7, -1}},
      {"a width beyond the period", {Epoch(0, kAbfEpochPulseTrain, 1, 4, 2, 5)}, {1, 1, 1, 1, -1}},
      {"a disabled epoch takes no time",
       {Epoch(0, kAbfEpochDisabled, 9, 5), Epoch(1, kAbfEpochStep, 2, 1)},
       {2, -1}},
      {"records play in their order, each with its own level and duration",
       {Epoch(2, kAbfEpochStep, 4, 1), Epoch(0, kAbfEpochRamp, 8, 2),
        Epoch(1, kAbfEpochStep, 3, 3)},
       {4, 4, 6, 3, 3, 3, -1}},
      {"a step of no samples still sets the level the next ramp starts from",
       {Epoch(0, kAbfEpochStep, 5, 3), Epoch(1, kAbfEpochStep, 20, 0),
        Epoch(2, kAbfEpochRamp, 0, 4)},
       {5, 5, 5, 20, 15, 10, 5, -1}},
      {"so does a ramp of no samples",
       {Epoch(0, kAbfEpochRamp, 7, 0), Epoch(1, kAbfEpochHeld, 0, 2)},
       {7, 7, -1}},
      {"records of epochs other than 0 to 9, or of an epoch again, take no part",
       {Epoch(0, kAbfEpochStep, 5, 2), Epoch(10, kAbfEpochStep, 99, 3),
        Epoch(-1, kAbfEpochStep, 98, 3), Epoch(0, kAbfEpochStep, 97, 3)},
       {5, 5, -1}},
  };
  for (const Case& c : cases) {
    CAPTURE(c.what);
    AbfRecording recording = StimulusSetup();
    // A baseline other than 0 tells a return to the holding level from samples that are merely
    // zero. It is also the level that a leading ramp or train starts from.
    recording.dacs[0].holdingLevel = -1.0f;
    recording.epochs = c.epochs;
    AbfTestFile abf(recording);
    REQUIRE(abf.OpenStatus() == kAbfOk);
    std::vector<double> values;
    // Stimulus fills the vector with -999 before it reads, so a sample the reader left unwritten
    // would fail the checks below.
    REQUIRE(abf.Stimulus(1, 0, &values) == kAbfOk);
    CHECK(values[0] == -1.0);
    const std::vector<double> head = Head(values, 1, c.expected.size());
    for (std::size_t i = 0; i < head.size(); ++i) {
      CAPTURE(i);
      // Ramp values such as 1.2 have no exact double, so they are compared with a tolerance.
      CHECK(head[i] == doctest::Approx(c.expected[i]));
    }
    CHECK(values.back() == -1.0);
  }

  SUBCASE("epochs longer than the sweep are cut at its end") {
    AbfRecording recording = StimulusSetup();
    // The ramp climbs 630 / 630 = 1 per sample and its first sample, 0, stands at index 1, so
    // index 63 holds 62. The step after it gets no sample at all.
    recording.epochs = {Epoch(0, kAbfEpochRamp, 630, 630), Epoch(1, kAbfEpochStep, 9, 1000)};
    AbfTestFile abf(recording);
    std::vector<double> values;
    REQUIRE(abf.Stimulus(1, 0, &values) == kAbfOk);
    CHECK(values.size() == 64);
    CHECK(values[63] == doctest::Approx(62.0));
  }
  SUBCASE("the level unit of the DAC applies") {
    AbfRecording recording = StimulusSetup();
    recording.dacs[0].units = "mV";
    // The holding level and the epoch levels are both in the unit of the DAC, while the reader
    // answers in volts: -70 mV reads as -0.070.
    recording.dacs[0].holdingLevel = -70.0f;
    recording.epochs = {Epoch(0, kAbfEpochStep, 20, 2)};
    AbfTestFile abf(recording);
    std::vector<double> values;
    REQUIRE(abf.Stimulus(1, 0, &values) == kAbfOk);
    CHECK(values[0] == doctest::Approx(-0.070));
    CHECK(values[1] == doctest::Approx(0.020));
  }
}

TEST_CASE("levels and durations change from sweep to sweep") {
  SUBCASE("increments, and the level held between sweeps") {
    AbfRecording recording = StimulusSetup(2.0, 3);
    // Makes a sweep end on the level of its last step, and the next sweep start there, instead of
    // going back to the holding level.
    recording.dacs[0].interEpisodeLevel = 1;
    recording.dacs[0].holdingLevel = -5.0f;
    AbfEpochSetup step = Epoch(0, kAbfEpochStep, 1, 2);
    step.levelInc = 1;
    // Sweep 2 adds each increment once: the level is 1 + 1 = 2 and the duration 2 + 3 = 5 samples,
    // so the train's first pulse moves from index 3 to index 6.
    step.durationInc = 3;
    recording.epochs = {step, Epoch(1, kAbfEpochPulseTrain, 50, 4, 2, 1)};
    AbfTestFile abf(recording);
    std::vector<double> values;
    REQUIRE(abf.Stimulus(1, 0, &values) == kAbfOk);
    CHECK(values[0] == -5.0);  // the first sweep starts at the holding level
    // Between pulses the train falls back to 1, the level of the step before it. That level also
    // stays after the epochs; the train's own 50 is not carried on.
    CHECK(Head(values, 1, 7) == std::vector<double>{1, 1, 50, 1, 50, 1, 1});
    REQUIRE(abf.Stimulus(2, 0, &values) == kAbfOk);
    CHECK(values[0] == 1.0);  // where sweep 1's last step left it
    CHECK(Head(values, 1, 6) == std::vector<double>{2, 2, 2, 2, 2, 50});
    CHECK(values.back() == 2.0);
    double level = 0;
    // Both queries answer for sweep 2, which Stimulus selected last: it ends on 2 and starts from
    // the 1 that sweep 1 left.
    CHECK(ABFGetPostEpochLevel(abf.Handle(), 0, &level) == kAbfOk);
    CHECK(level == 2.0);
    CHECK(ABFGetHoldingLevel(abf.Handle(), 0, &level) == kAbfOk);
    CHECK(level == 1.0);
  }
  SUBCASE("user lists give a value per sweep, repeated or held at the end") {
    for (const std::int16_t repeat : {0, 1}) {
      CAPTURE(repeat);
      AbfRecording recording = StimulusSetup(1.83, 4);
      // The 99 must not show in any sweep, because the list replaces the level from the first
      // sweep on.
      recording.epochs = {Epoch(0, kAbfEpochStep, 99, 2)};
      recording.userLists = {{0, kAbfListEpochLevel, repeat, "5, 6"}};
      AbfTestFile abf(recording);
      REQUIRE(abf.OpenStatus() == kAbfOk);
      std::vector<double> levels;
      for (int sweep = 1; sweep <= 4; ++sweep) {
        std::vector<double> values;
        REQUIRE(abf.Stimulus(sweep, 0, &values) == kAbfOk);
        levels.push_back(values[1]);
      }
      // Sweeps 3 and 4 lie past the two listed values: with repeat the list starts over, without
      // it the last value, 6, stays.
      CHECK(levels ==
            (repeat != 0 ? std::vector<double>{5, 6, 5, 6} : std::vector<double>{5, 6, 6, 6}));
    }
  }
  SUBCASE("user lists of durations and of the holding level") {
    AbfRecording recording = StimulusSetup(2.0, 2);
    recording.epochs = {Epoch(0, kAbfEpochStep, 3, 1)};
    // Sweep 2 takes the second value, so the step lasts 4 samples instead of the 1 in its record.
    // A blank parts the values here, a comma in the other lists.
    recording.userLists = {{0, kAbfListEpochDuration, 0, "2 4"}};
    AbfTestFile durations(recording);
    std::vector<double> values;
    REQUIRE(durations.Stimulus(2, 0, &values) == kAbfOk);
    CHECK(Head(values, 0, 6) == std::vector<double>{0, 3, 3, 3, 3, 0});

    // The first file is already built, so changing the recording does not touch it. With the
    // duration list gone, the step is back to its own single sample, and -2 stands on both sides
    // of it.
    recording.userLists = {{0, kAbfListHoldingLevel, 0, "-1,-2"}};
    AbfTestFile holding(recording);
    REQUIRE(holding.Stimulus(2, 0, &values) == kAbfOk);
    CHECK(Head(values, 0, 3) == std::vector<double>{-2, 3, -2});
  }
  SUBCASE("alternating outputs: DAC 0 on odd sweeps, DAC 1 on even ones") {
    AbfRecording recording = StimulusSetup(2.0, 2);
    recording.alternateDacOutput = 1;
    recording.dacs[1].waveformEnable = 1;
    recording.epochs = {Epoch(0, kAbfEpochStep, 4, 2), Epoch(0, kAbfEpochStep, 8, 2)};
    // Both records are for epoch 0, but on different DACs, so the second does not count as a
    // repeat that takes no part.
    recording.epochs[1].dac = 1;
    AbfTestFile abf(recording);
    std::vector<double> values;
    REQUIRE(abf.Stimulus(1, 0, &values) == kAbfOk);
    CHECK(values[1] == 4.0);
    REQUIRE(abf.Stimulus(1, 1, &values) == kAbfOk);
    // The DAC whose turn it is not still reads with kAbfOk and gives its holding level, here 0,
    // for the whole sweep.
    CHECK(values == std::vector<double>(64, 0.0));
    REQUIRE(abf.Stimulus(2, 1, &values) == kAbfOk);
    CHECK(values[1] == 8.0);
    REQUIRE(abf.Stimulus(2, 0, &values) == kAbfOk);
    CHECK(values == std::vector<double>(64, 0.0));
  }
}

TEST_CASE("a stimulus that was not put out is refused") {
  struct Case {
    const char* what;
    AbfRecording recording;
    int dac;
    int status;
    // For DAC 8 this is the -1 that the variable holds before the call, since a bad channel number
    // gets no source.
    int source;  // what ABFGetWaveformSource reports
  };
  AbfRecording gapFree = StimulusSetup();
  // DAC 0 keeps its epoch source and its output stays on, so the mode alone makes the reader
  // report no waveform.
  gapFree.operationMode = kAbfGapFree;
  gapFree.episodes = 0;
  AbfRecording noSource = StimulusSetup();
  noSource.dacs[0].waveformSource = kAbfNoWaveform;
  AbfRecording disabled = StimulusSetup();
  disabled.dacs[1].waveformSource = kAbfEpochWaveform;  // a source, but the output is off
  AbfRecording fourDacs = StimulusSetup();
  // Records exist for DACs 0 to 3. DAC 5 is then a valid number with nothing behind it, which
  // gives kAbfStimulusDisabled, while DAC 8 is no valid number and gives kAbfBadChannel.
  fourDacs.dacs.resize(4);
  AbfRecording version1Train = StimulusSetup(1.83);
  version1Train.epochs = {Epoch(0, kAbfEpochPulseTrain, 1, 10)};  // version 1.x has no periods
  AbfRecording noDacFile = StimulusSetup(1.83);
  noDacFile.dacs[0].waveformSource = kAbfDacFileWaveform;  // a DAC file placed nowhere
  // A DAC file whose converter range is no number would give no number for any sample.
  AbfRecording unscaledDacFile = StimulusSetup();
  unscaledDacFile.dacs[0].waveformSource = kAbfDacFileWaveform;
  unscaledDacFile.dacs[0].placeDacFile = true;
  // One count for each of the 64 samples, so a lack of data cannot be the reason for the refusal.
  unscaledDacFile.dacFileSamples.assign(64, 100);
  unscaledDacFile.dacRange = std::numeric_limits<float>::quiet_NaN();
  // Epochs whose levels are no number, or infinite, would give such samples too.
  AbfRecording levelOfNoNumber = StimulusSetup();
  levelOfNoNumber.epochs = {Epoch(0, kAbfEpochStep, std::numeric_limits<float>::quiet_NaN(), 10)};
  AbfRecording infiniteHolding = StimulusSetup();
  infiniteHolding.dacs[0].holdingLevel = std::numeric_limits<float>::infinity();
  const Case cases[] = {
      {"DAC 8", StimulusSetup(), 8, kAbfBadChannel, -1},
      {"not episodic", gapFree, 0, kAbfStimulusDisabled, kAbfNoWaveform},
      {"no waveform source", noSource, 0, kAbfStimulusDisabled, kAbfNoWaveform},
      {"a source whose output is off", disabled, 1, kAbfStimulusDisabled, kAbfNoWaveform},
      {"a DAC that the file has no record for", fourDacs, 5, kAbfStimulusDisabled, kAbfNoWaveform},
      {"a train without a period", version1Train, 0, kAbfStimulusDisabled, kAbfEpochWaveform},
      {"a DAC file at block 0", noDacFile, 0, kAbfStimulusDisabled, kAbfDacFileWaveform},
      {"a DAC file scaled by no number", unscaledDacFile, 0, kAbfCorrupted, kAbfDacFileWaveform},
      {"a step to no number", levelOfNoNumber, 0, kAbfCorrupted, kAbfEpochWaveform},
      {"an infinite holding level", infiniteHolding, 0, kAbfCorrupted, kAbfEpochWaveform},
  };
  for (const Case& c : cases) {
    CAPTURE(c.what);
    AbfTestFile abf(c.recording);
    // The file itself opens in each of these cases; the refusal comes only when the stimulus is
    // read.
    REQUIRE(abf.OpenStatus() == kAbfOk);
    std::vector<double> values;
    CHECK(abf.Stimulus(1, c.dac, &values) == c.status);
    int source = -1;
    ABFGetWaveformSource(abf.Handle(), c.dac, &source);
    CHECK(source == c.source);
  }
  // Calls the reader directly, because the Stimulus helper would select a sweep first. A single
  // double is room enough only as long as the call is refused.
  AbfTestFile abf(StimulusSetup());
  double value = 0;
  CHECK(ABFReadStimulus(abf.Handle(), 0, &value) == kAbfNoSweepSelected);
}

TEST_CASE("a DAC file holds converter counts of the first channel of each instant") {
  struct Case {
    double version;
    int sweep;
    std::int16_t expected;  // the count of the stored sweep that the sweep shows
  };
  // Two stored sweeps of two channels; the second channel's counts are never shown.
  std::vector<std::int16_t> counts;
  for (int stored = 0; stored < 2; ++stored) {
    for (int i = 0; i < 64; ++i) {
      // The first value of a sweep is enough to tell the stored sweeps apart, -19653 against 1000,
      // and the 9999 after each count would give away a read of the wrong channel.
      counts.push_back(std::int16_t(stored == 0 ? -19653 : 1000 + i));
      counts.push_back(9999);
    }
  }
  // fileEpisodes is 1 in all three cases. Version 1.3 therefore shows the first stored sweep again
  // in sweep 2, while version 2.0 goes on to the second one.
  const Case cases[] = {{1.3, 1, -19653}, {1.3, 2, -19653}, {2.0, 2, 1000}};
  for (const Case& c : cases) {
    CAPTURE(c.version);
    CAPTURE(c.sweep);
    AbfRecording recording = StimulusSetup(c.version, 2);
    recording.channels.resize(2);
    recording.channels[1].physical = 1;
    // 2 channels of 64 samples in 2 sweeps, 256 in all, the same layout as the counts of the DAC
    // file.
    recording.samples.assign(std::size_t{2} * 64 * 2, 0);
    AbfDacSetup& dac = recording.dacs[0];
    dac.units = "mV";
    dac.waveformSource = kAbfDacFileWaveform;
    dac.scaleFactor = 20.0f;
    dac.fileScale = 100.0f;  // the counts are already the converter's, so this stays unused
    dac.fileEpisodes = 1;    // the old layout repeats its one stored sweep
    dac.placeDacFile = true;
    recording.dacFileSamples = counts;
    AbfTestFile abf(recording);
    REQUIRE(abf.OpenStatus() == kAbfOk);
    std::vector<double> values;
    REQUIRE(abf.Stimulus(c.sweep, 0, &values) == kAbfOk);
    // -19653 * 10 / 32768 is about -5.998 at the converter; times the scale factor of 20 that
    // makes -119.95 mV, or -0.11995 in volts.
    CHECK(values[0] == doctest::Approx(c.expected * 10.0 / 32768 * 20 * 1e-3));
  }
}
