// Lays out made-up Pulse file sets: recording, stimulus and solutions trees and the sample
// file, each tree in the byte order of the test's choosing. Every field stands at the offset of
// the record tables; what a test leaves alone is 0 or the usual value.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "Common/ByteView.h"

namespace pulsebuild {

struct Sweep {
  double time = 0.0;
  std::int32_t stimulus = 1;
  std::int32_t index = 1;
  std::int8_t leak = 0;
  std::int8_t secondChannel = 0;
  std::string label = "sweep";
  std::int32_t samples = 0;
  std::int32_t sampleOverride = 0;
  std::uint32_t dataOffset = 0;
  double factor0 = 1.0;
  double factor1 = 1.0;
  std::int32_t flags = 8 | 16;  // the data format counts; samples little-endian
  std::int8_t format = 0;
  double value200 = 0.0;
};

struct Series {
  double time = 0.0;
  double holdingA = 0.0;
  double holdingB = 0.0;
  std::int8_t holdingMode = 2;  // holding level = value A
  std::string text;
  std::int8_t internalSolution = 0;
  std::int8_t externalSolution = 0;
  std::string unit0;
  std::string unit1;
  std::vector<Sweep> sweeps;
};

struct Group {
  std::string label;
  std::string text;
  std::int32_t code = 0;
  std::vector<Series> series;
};

struct Trigger {
  std::int16_t segment = 1;
  double time = 0.0;
  double duration = 0.0;
  double value = 0.0;
  std::int16_t kind = 0;
};

struct Segment {
  std::int8_t segmentClass = 0;  // 1 ramp, 2 shortened in sections, 4 sine, 5 square
  std::int8_t holding = 0;
  double level = 0.0;
  double duration = 0.0;
  double levelFactor = 1.0;
  double levelIncrement = 0.0;
  double durationFactor = 1.0;
  double durationIncrement = 0.0;
};

struct Stimulus {
  std::string name = "stim";
  double interval = 1e-3;
  std::int32_t plannedSweeps = 1;
  std::vector<Trigger> triggers;
  std::optional<std::int16_t> triggerCount;  // the number of triggers unless given
  std::int8_t incrementMode = 0;
  std::int16_t adChannels = 1;
  std::int8_t levelMode = 0;
  std::int8_t geometric = 0;
  float holdingIncrement = 0.0f;
  std::int16_t flags = 0;
  double wavePeriod = 0.0;
  double waveAmplitude = 0.0;
  std::int8_t fixedHolding = 0;
  std::vector<Segment> segments;
};

struct Chemical {
  float value = 0.0f;
  std::string name;
};

struct Solution {
  std::int32_t number = 0;
  std::string name;
  float value1 = 0.0f;
  std::string text1;
  std::vector<Chemical> chemicals;
};

struct FileSet {
  ByteOrder order = ByteOrder::kLittle;
  ByteOrder pgfOrder = ByteOrder::kLittle;
  ByteOrder solOrder = ByteOrder::kLittle;
  std::int16_t version = 7;
  std::int16_t pgfVersion = 7;
  std::int16_t solVersion = 1;
  std::string versionName = "v8.3";
  std::string rootText;
  double rootTime = 0.0;
  std::vector<Group> groups;
  std::vector<Stimulus> stimuli;
  std::vector<Solution> solutions;
  bool withSolutions = false;
  // Record sizes: ".pul" root, group, series, sweep; ".pgf" root, stimulus, segment; ".sol"
  // root, solution, chemical.
  std::array<std::int32_t, 4> pulLevels{440, 100, 320, 216};
  std::array<std::int32_t, 3> pgfLevels{8, 376, 50};
  std::array<std::int32_t, 3> solLevels{84, 156, 34};
  std::vector<std::uint8_t> samples;

  // Appends a sweep's traces (channel 0, its leak trace, channel 1: those given) as stored
  // numbers of the sweep's format, in its byte order, and points the sweep at them.
  void AddSweepData(Sweep& sweep, const std::vector<std::vector<double>>& traces);
  // Sets every order to the one given.
  void SetOrder(ByteOrder all) { order = pgfOrder = solOrder = all; }
};

std::vector<std::uint8_t> PulTree(const FileSet& set);
std::vector<std::uint8_t> PgfTree(const FileSet& set);
std::vector<std::uint8_t> SolTree(const FileSet& set);
// Writes base + ".pul", ".dat", ".pgf" and, when the set has them, ".sol".
bool WriteSet(const FileSet& set, const std::wstring& base);

// One group and one series of the given sweeps, each of the given samples: channel 0 stored as
// 100 x (sweep mod 300) + (index mod 1000) (factor 0.001), with a leak trace of 1 and a channel 1
// of -(index mod 1000) when asked; the stimulus is a step from the holding level -0.07 to -0.02 and
// back, with trigger 1 at the start of segment 2.
FileSet SimpleSet(int sweeps, int samples, bool leak, bool secondChannel,
                  ByteOrder order = ByteOrder::kLittle);

// The made-up recording of the samples: one group with one series of three sweeps of 2000
// samples at 0.05 ms, two channels and a leak trace, a stimulus that steps 10 mV further each
// sweep with trigger 1 at its start, and a solutions file.
FileSet ExampleSet(ByteOrder order = ByteOrder::kLittle);
// The four trees and the samples as the fuzz target's parts: ".pul", ".pgf", ".dat", ".sol".
std::vector<std::uint8_t> FuzzParts(const FileSet& set);

}  // namespace pulsebuild
