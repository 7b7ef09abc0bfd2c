// The made-up ABF recording that Scripts/build leaves in build/samples, and the seeds of the ABF
// fuzz target.
#include <cmath>

#include "Builders/AbfBuilder.h"
#include "Builders/Samples.h"
#include "Builders/TempFile.h"

namespace {

// Four sweeps of a cell's response to voltage steps: the membrane follows the command with a
// time constant of 5 ms, and the current is a capacitive transient plus a leak.
AbfFileSpec SampleSpec() {
  constexpr int kSweeps = 4;
  constexpr int kSamples = 2000;
  constexpr double kInterval = 100e-6;
  constexpr int kStepStart = kSamples / 64;
  constexpr int kStepLength = 1000;
  AbfFileSpec spec;
  spec.version = 2.06;
  spec.episodes = kSweeps;
  spec.sampleIntervalUs = float(kInterval * 1e6);
  spec.episodeStartToStart = 1.0f;
  spec.comment = "Made-up cell, voltage steps";
  AbfChannelSpec current;
  current.name = "Im";
  current.units = "pA";
  current.instrumentScaleFactor = 0.01f;  // 10 mV per pA
  AbfChannelSpec voltage;
  voltage.name = "Vm";
  voltage.units = "mV";
  voltage.instrumentScaleFactor = 0.01f;
  voltage.logical = 1;
  spec.channels = {current, voltage};
  AbfDacSpec command;
  command.name = "Cmd 0";
  command.units = "mV";
  command.holdingLevel = -70.0f;
  command.waveformEnable = 1;
  command.waveformSource = 1;
  spec.dacs = {command, AbfDacSpec{}};
  AbfEpochSpec step;
  step.type = 1;
  step.initLevel = -90.0f;
  step.levelInc = 20.0f;
  step.initDuration = kStepLength;
  spec.epochs = {step};
  spec.tags = {{6000, "Bath applied", 1, 0}, {14000, "Wash", 1, 0}};
  const double countsPerUnit = 0.01 * 32768.0 / 10.0;
  for (int s = 0; s < kSweeps; ++s) {
    const double level = -90.0 + 20.0 * s;
    double vm = -70.0;
    for (int i = 0; i < kSamples; ++i) {
      const double target = i >= kStepStart && i < kStepStart + kStepLength ? level : -70.0;
      const double dv = (target - vm) * (1.0 - std::exp(-kInterval / 5e-3));
      vm += dv;
      const double im = 40.0 * dv + 0.5 * (vm + 70.0) + 3.0 * std::sin(i * 0.05);
      spec.samples.push_back(std::int16_t(std::lround(im * countsPerUnit)));
      spec.samples.push_back(std::int16_t(std::lround(vm * countsPerUnit)));
    }
  }
  return spec;
}

const SampleRegistration kSample{"sample.abf", [](const std::wstring& path) {
                                   return WriteFileBytes(path, BuildAbf(SampleSpec()));
                                 }};

std::vector<std::uint8_t> Version1Seed(double version) {
  AbfFileSpec spec = SimpleAbfSpec(version, 3, 16);
  spec.synch = {{0, 32}, {100, 32}, {200, 32}};
  spec.tags = {{10, "tag", 1, 0}};
  spec.userLists = {{0, 21, 1, "1, 2, 3"}};
  AbfDacSpec dac;
  dac.waveformEnable = 1;
  dac.waveformSource = 1;
  spec.dacs = {dac};
  AbfEpochSpec step;
  step.initLevel = 5;
  step.initDuration = 4;
  spec.epochs = {step};
  return BuildAbf(spec);
}

const SeedRegistration kSeeds[] = {
    {"abf", "sample", [] { return BuildAbf(SampleSpec()); }},
    {"abf", "version-1.3", [] { return Version1Seed(1.3); }},
    {"abf", "version-1.6", [] { return Version1Seed(1.6); }},
    {"abf", "version-1.83", [] { return Version1Seed(1.83); }},
    {"abf", "version-2",
     [] {
       AbfFileSpec spec = SimpleAbfSpec(2.0, 2, 8);
       spec.annotations = {"a", "b"};
       spec.deltas = {{1, 4, 2}};
       spec.dacs = {AbfDacSpec{}};
       spec.dacs[0].waveformEnable = 1;
       spec.dacs[0].waveformSource = 2;
       spec.dacs[0].placeDacFile = true;
       spec.dacFileSamples.assign(32, 7);
       return BuildAbf(spec);
     }},
    {"abf", "events",
     [] {
       AbfFileSpec spec;
       spec.operationMode = 1;
       spec.episodes = 2;
       spec.synch = {{0, 3}, {9, 4}};
       spec.samples = {1, 2, 3, 4, 5, 6, 7};
       return BuildAbf(spec);
     }},
};

}  // namespace
