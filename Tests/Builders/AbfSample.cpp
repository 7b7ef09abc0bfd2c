// The made-up ABF recording that Scripts/build leaves in build/samples, and the seeds of the ABF
// fuzz target.
#include <cmath>

#include "Builders/AbfBuilder.h"
#include "Builders/Samples.h"
#include "Builders/TempFile.h"

namespace {

// Four sweeps of a cell's response to voltage steps: the membrane follows the command with a
// time constant of 5 ms, and the current is a capacitive transient plus a leak.
AbfRecording SampleRecording() {
  constexpr int kSweeps = 4;
  constexpr int kSamples = 2000;
  constexpr double kInterval = 100e-6;
  // Integer division gives 31, so samples 0 to 30 stay at holding and the step covers samples 31
  // to 1030.
  constexpr int kStepStart = kSamples / 64;
  constexpr int kStepLength = 1000;
  AbfRecording recording;
  recording.version = 2.06;
  recording.episodes = kSweeps;
  recording.sampleIntervalUs = float(kInterval * 1e6);
  recording.episodeStartToStart = 1.0f;
  recording.comment = "Made-up cell, voltage steps";
  AbfChannelSetup current;
  current.name = "Im";
  current.units = "pA";
  current.instrumentScaleFactor = 0.01f;  // 10 mV per pA
  AbfChannelSetup voltage;
  voltage.name = "Vm";
  voltage.units = "mV";
  voltage.instrumentScaleFactor = 0.01f;
  voltage.logical = 1;
  recording.channels = {current, voltage};
  AbfDacSetup command;
  command.name = "Cmd 0";
  command.units = "mV";
  command.holdingLevel = -70.0f;
  command.waveformEnable = 1;
  command.waveformSource = 1;
  recording.dacs = {command, AbfDacSetup{}};
  AbfEpochSetup step;
  step.type = 1;
  step.initLevel = -90.0f;
  // Must agree with `level` in the loop below: both give -90, -70, -50 and -30 mV, so the second
  // sweep never leaves the holding level.
  step.levelInc = 20.0f;
  step.initDuration = kStepLength;
  recording.epochs = {step};
  recording.tags = {{6000, "Bath applied", 1, 0}, {14000, "Wash", 1, 0}};
  // Both channels have the scale factor 0.01, so one conversion serves both: 32.768 counts per
  // unit, which stores -70 mV as -2294.
  const double countsPerUnit = 0.01 * 32768.0 / 10.0;
  for (int s = 0; s < kSweeps; ++s) {
    const double level = -90.0 + 20.0 * s;
    double vm = -70.0;
    for (int i = 0; i < kSamples; ++i) {
      const double target = i >= kStepStart && i < kStepStart + kStepLength ? level : -70.0;
      // Each sample covers 1 - exp(-0.02), about 2%, of the distance left to the target, so the
      // membrane nears it without overshoot. The change dv also drives the capacitive part of the
      // current below.
      const double dv = (target - vm) * (1.0 - std::exp(-kInterval / 5e-3));
      vm += dv;
      const double im = 40.0 * dv + 0.5 * (vm + 70.0) + 3.0 * std::sin(i * 0.05);
      // The samples are interleaved, current before voltage, in the order of recording.channels.
      recording.samples.push_back(std::int16_t(std::lround(im * countsPerUnit)));
      recording.samples.push_back(std::int16_t(std::lround(vm * countsPerUnit)));
    }
  }
  return recording;
}

// The recording is built when the lambda is called, not when it is registered.
const SampleRegistration kSample{"sample.abf", [](const std::wstring& path) {
                                   return WriteFileBytes(path, BuildAbf(SampleRecording()));
                                 }};

std::vector<std::uint8_t> Version1Seed(double version) {
  AbfRecording recording = SimpleAbfRecording(version, 3, 16);
  // Three stretches of 32, starting 100 apart, so 68 lie unrecorded between one and the next.
  recording.synch = {{0, 32}, {100, 32}, {200, 32}};
  recording.tags = {{10, "tag", 1, 0}};
  recording.userLists = {{0, 21, 1, "1, 2, 3"}};
  AbfDacSetup dac;
  dac.waveformEnable = 1;
  dac.waveformSource = 1;
  recording.dacs = {dac};
  AbfEpochSetup step;
  step.initLevel = 5;
  step.initDuration = 4;
  recording.epochs = {step};
  return BuildAbf(recording);
}

const SeedRegistration kSeeds[] = {
    {"abf", "sample", [] { return BuildAbf(SampleRecording()); }},
    {"abf", "version-1.3", [] { return Version1Seed(1.3); }},
    {"abf", "version-1.6", [] { return Version1Seed(1.6); }},
    {"abf", "version-1.83", [] { return Version1Seed(1.83); }},
    {"abf", "version-2",
     [] {
       AbfRecording recording = SimpleAbfRecording(2.0, 2, 8);
       recording.annotations = {"a", "b"};
       recording.deltas = {{1, 4, 2}};
       recording.dacs = {AbfDacSetup{}};
       recording.dacs[0].waveformEnable = 1;
       // The waveform here comes with its own stored samples, the 32 values of 7 below, where the
       // other seeds with a waveform describe it by an epoch.
       recording.dacs[0].waveformSource = 2;
       recording.dacs[0].placeDacFile = true;
       recording.dacFileSamples.assign(32, 7);
       return BuildAbf(recording);
     }},
    {"abf", "events",
     [] {
       AbfRecording recording;
       recording.operationMode = 1;
       recording.episodes = 2;
       // The lengths 3 and 4 add up to the 7 samples below; change them together.
       recording.synch = {{0, 3}, {9, 4}};
       recording.samples = {1, 2, 3, 4, 5, 6, 7};
       return BuildAbf(recording);
     }},
};

}  // namespace
