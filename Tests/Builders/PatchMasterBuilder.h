// Lays out made-up PatchMaster file sets: the recording tree, the stimulus tree and the sample
// file, as three files or as one bundle, in either byte order. Every field stands at the offset
// of the record tables; what a test leaves alone is 0 or the usual value.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "Common/ByteView.h"

namespace pmbuild {

struct Trace {
  std::string label;
  std::int32_t number = 1;     // 1 .. AD count for data, then the leak traces
  std::uint32_t position = 0;  // byte offset within the sample bytes (the builder adds the base)
  std::int32_t points = 0;
  std::int16_t kind = 1;   // bit 0 samples little-endian, bit 1 a leak trace
  std::int8_t format = 0;  // 0 int16, 1 int32, 2 float32, 3 float64
  double factor = 1.0;
  std::int32_t interleaveSize = 0;
  std::int32_t interleaveSkip = 0;
  std::int32_t flags = 0;
};

struct Sweep {
  std::string label;
  std::int32_t stimulation = 1;
  std::int32_t stimulusSweep = 1;
  double time = 0.0;
  std::int32_t internalSolution = 0;
  std::int32_t externalSolution = 0;
  std::vector<Trace> traces;
};

struct Series {
  std::string text;
  std::string comment;
  double time = 0.0;
  std::vector<Sweep> sweeps;
};

struct Group {
  std::string label;
  std::string text;
  std::int32_t value = 0;
  std::vector<Series> series;
};

struct Segment {
  std::int8_t segmentClass = 0;  // 0 constant, 1 ramp, 3 sine, 4 square
  double voltage = 0.0;
  std::int32_t voltageSource = 0;
  double voltageFactor = 1.0;
  double voltageIncrement = 0.0;
  std::int8_t voltageMode = 0;
  double duration = 0.0;
  std::int32_t durationSource = 0;
  double durationFactor = 1.0;
  double durationIncrement = 0.0;
  std::int8_t durationMode = 0;
};

struct Channel {
  bool ad = true;
  bool da = false;
  std::string adUnit = "A";
  std::string daUnit = "V";
  std::int16_t adNumber = 0;
  std::int16_t daNumber = 0;
  std::int8_t leakMode = 0;
  std::int8_t carryOver = 0;
  std::int32_t linked = 0;
  std::int32_t compression = 1;
  std::int32_t compressionSkip = 0;
  std::int16_t compressionMode = 0;
  std::int16_t stimulusFlags = 0;
  double holding = 0.0;
  double sineCycle = 0.0;
  double sineAmplitude = 0.0;
  std::vector<Segment> segments;
};

struct Stimulation {
  std::string label = "stim";
  std::int32_t dataStartSegment = 0;
  double dataStartTime = 0.0;
  double interval = 1e-4;
  std::int32_t sweepCount = 1;
  std::int8_t rampRate = 0;
  std::vector<Channel> channels;
};

struct FileSet {
  ByteOrder order = ByteOrder::kLittle;
  std::int32_t version = 9;
  std::int32_t pgfVersion = 9;
  std::string versionName = "v2x90";
  std::string rootText;
  double startTime = 0.0;
  std::array<double, 10> parameters{};
  std::vector<Group> groups;
  std::vector<Stimulation> stimulations;
  // Record sizes: root, group, series, sweep, trace; root, stimulation, channel, segment.
  std::array<std::int32_t, 5> pulLevels{544, 120, 1120, 160, 300};
  std::array<std::int32_t, 4> pgfLevels{128, 168, 112, 64};
  // The sample bytes; trace positions count from their start.
  std::vector<std::uint8_t> samples;

  // Appends stored sample numbers in the format and byte order; returns their position.
  std::uint32_t AddSamples(const std::vector<double>& stored, std::int8_t format,
                           ByteOrder sampleOrder = ByteOrder::kLittle);
};

// The tree files alone.
std::vector<std::uint8_t> PulTree(const FileSet& set, std::uint32_t dataBase = 0);
std::vector<std::uint8_t> PgfTree(const FileSet& set);
// A bundle: the 256-byte header (items in the header's byte order), the sample bytes as the
// ".dat" item, then the ".pul" and ".pgf" items.
std::vector<std::uint8_t> Bundle(const FileSet& set, ByteOrder headerOrder = ByteOrder::kLittle);
// Writes base + ".dat", ".pul" and ".pgf"; false when a file cannot be written.
bool WriteSeparate(const FileSet& set, const std::wstring& base);

// A small set: one group, one series of the given sweeps, one AD channel recorded as int16
// samples (stored value = 100 x (sweep mod 300) + (sample index mod 1000)) with factor 0.5, and one
// DA channel with a step from holding -70 to -10 and back.
FileSet SimpleSet(int sweeps, int points, ByteOrder order = ByteOrder::kLittle);

// The made-up recording of the samples: one group, one series of three sweeps of 1000 samples
// at 0.1 ms, an int16 current channel with leak traces and a float32 voltage channel, and one
// stimulus channel that steps from -70 mV to a level 10 mV higher each sweep and ramps back.
FileSet ExampleSet(ByteOrder order = ByteOrder::kLittle);

}  // namespace pmbuild
