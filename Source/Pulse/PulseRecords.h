// The three trees of a Pulse file set as the reader holds them: the recording tree (root,
// groups, series, sweeps), the stimulus tree (root, stimuli, segments) and the optional
// solutions tree (root, solutions, chemicals).
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

// Holds the file set's contents as plain values, with no methods and no checks of their own.
// Parents own their children through vectors, so copying a group copies its series and sweeps, and
// growing a vector moves the records in it. A sweep leads to its stimulus record, and the holding
// fields of its series together with its own index turn that record into levels and lengths.
// Values may be out of range as stored, so the code that uses them does the clamping and checking.
struct PulseSweepRecord {
  double time = 0.0;
  std::int32_t stimulus = 0;
  // The k of the segment arithmetic; the holding increment counts from 1, so index 1 has none.
  std::int32_t index = 0;
  std::int32_t value16 = 0;
  // Nonzero when a leak trace follows channel 0, which moves channel 1 from trace 1 to trace 2.
  std::int32_t leak = 0;
  std::int32_t secondChannel = 0;
  std::string label;
  // Samples per trace, not per sweep: all stored traces have this length, and it is the stride
  // between them.
  std::int32_t sampleCount = 0;
  // Byte position of the first trace; widened to 64 bits before trace offsets are added, so that
  // the sum can't wrap.
  std::uint32_t dataOffset = 0;
  // Scales channel 0 and its leak trace, while factor1 scales channel 1.
  double factor0 = 0.0;
  double factor1 = 0.0;
  std::int32_t littleEndian = 0;
  std::int32_t dataFormat = 0;
  double value64 = 0.0, value72 = 0.0, value80 = 0.0, value88 = 0.0;
  double online1First = 0.0, online1Second = 0.0;
  double online2First = 0.0, online2Second = 0.0;
  double value176 = 0.0, value200 = 0.0, value208 = 0.0;
};

struct PulseUserValue {
  double value = 0.0;
  std::string name;
  std::string unit;
};

struct PulseSeriesRecord {
  std::vector<PulseSweepRecord> sweeps;
  double time = 0.0;
  double holdingA = 0.0;
  double holdingB = 0.0;
  double value8 = 0.0, value32 = 0.0, value40 = 0.0, value48 = 0.0, value56 = 0.0, value64 = 0.0;
  std::int32_t internalSolution = 0;
  std::int32_t externalSolution = 0;
  PulseUserValue user1;
  PulseUserValue user2;
  std::int32_t holdingMode = 0;
  std::string text;
  std::string unit0;
  std::string unit1;
};

struct PulseGroupRecord {
  std::vector<PulseSeriesRecord> series;
  std::string label;
  std::string text;
  std::int32_t code = 0;
};

struct PulseTriggerEntry {
  std::int32_t segment = 0;
  double time = 0.0;
  double duration = 0.0;
  double value = 0.0;
  std::int32_t kind = 0;
};

enum PulseSegmentClass : std::int32_t {
  kPulseRamp = 1,
  kPulseShortened = 2,  // a segment that a section's stimulus shortens
  kPulseSine = 4,
  kPulseSquare = 5,
};

struct PulseSegmentRecord {
  std::int32_t segmentClass = 0;
  // Nonzero makes the segment sit at the sweep's holding value and ignore its level and
  // increments, except in rate mode or with kPulseLevelAbsoluteAlways.
  std::int32_t holding = 0;
  double level = 0.0;
  // Seconds, except for a ramp in rate mode, where it is level change per second.
  double duration = 0.0;
  double levelFactor = 0.0;
  double levelIncrement = 0.0;
  double durationFactor = 0.0;
  double durationIncrement = 0.0;
};

inline constexpr int kPulseTriggers = 3;

// Level modes of a stimulus.
inline constexpr std::int32_t kPulseLevelAbsolute = 0;
inline constexpr std::int32_t kPulseLevelRelative = 1;
inline constexpr std::int32_t kPulseLevelAbsoluteAlways = 2;
// The stimulus flag word's bit that gives ramps by their rate.
inline constexpr std::int32_t kPulseRateMode = 0x8000;

struct PulseStimulusRecord {
  std::vector<PulseSegmentRecord> segments;
  std::string name;
  double sampleInterval = 0.0;
  double value44 = 0.0;
  std::int32_t plannedSweeps = 0;
  std::int32_t value56 = 0;
  double value60 = 0.0;
  std::string text68;
  double value82 = 0.0;
  std::int32_t value1 = 0;
  double value2 = 0.0, value3 = 0.0;
  std::int32_t value4 = 0, value5 = 0;
  double value6 = 0.0;
  std::array<PulseTriggerEntry, kPulseTriggers> triggers{};
  // May differ from the array's size, so it is clamped to 0 .. kPulseTriggers before use.
  std::int32_t triggerCount = 0;
  std::int32_t wordA = 0, wordB = 0;
  std::int32_t incrementMode = 0;
  std::int32_t adChannels = 0;
  std::int32_t levelMode = 0;
  std::int32_t geometric = 0;
  std::int32_t value226 = 0;
  std::int32_t adValue0 = 0, adValue1 = 0;
  std::array<std::uint8_t, 4> bytes232{};
  double holdingIncrement = 0.0;
  std::int32_t value366 = 0, value368 = 0;
  std::int32_t flags = 0;
  double wavePeriod = 0.0;
  double waveAmplitude = 0.0;
  // Nonzero switches holdingIncrement off, so that all sweeps keep the same holding value.
  std::int32_t fixedHolding = 0;
};

struct PulseChemicalRecord {
  std::string name;
  double value = 0.0;
};

struct PulseSolutionRecord {
  std::vector<PulseChemicalRecord> chemicals;
  std::int32_t number = 0;
  std::string name;
  double value1 = 0.0;
  std::string text1;
  double value2 = 0.0;
  std::string text2;
  double value3 = 0.0;
};
