// The reader's handle and the helpers that its operations share: the checks that open them,
// per-channel and per-DAC values of either header generation, epochs, user lists, sweep
// geometry and time units.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Abf/AbfHeader.h"
#include "Abf/AbfReader.h"
#include "Common/SystemTypes.h"

struct ABFSynchEntry {
  std::int32_t start;
  std::int32_t length;
};

inline constexpr std::uint32_t kAbfTagSize = 64;
inline constexpr std::uint32_t kAbfDeltaSize = 12;

struct ABFEpochValues {
  int number;
  int type;
  float initLevel, levelInc;
  std::int32_t initDuration, durationInc, pulsePeriod, pulseWidth;
};

// The assignment that resets a handle loops over the header's arrays with names of the compiler's.
// NOLINTNEXTLINE(bugprone-reserved-identifier)
struct ABFHandle {
  ABFHeader header{};
  FileHandle file = nullptr;
  std::int64_t fileSize = 0;
  std::vector<ABFSynchEntry> synchArray;  // empty: the file has no usable synch array
  // When the synch lengths add up to the data section, they count the samples of each sweep;
  // then sweepStarts holds where each sweep begins, in samples of one channel.
  bool synchGivesSweeps = false;
  std::vector<std::int64_t> sweepStarts;
  // Samples of all channels that the data section holds: the header's count, cut to the bytes
  // that the file has after the section's start.
  std::int64_t heldSamples = 0;
  // Start of each sweep in seconds when a user list gives the start-to-start intervals: the
  // running sum of the list's values, taken once at open.
  std::vector<double> listStartTimes;
  std::vector<std::uint8_t> tags;    // 64-byte entries as stored
  std::vector<std::uint8_t> deltas;  // 12-byte entries as stored
  std::vector<std::string> annotations;
  double scale = 0.0;
  double offset = 0.0;
  std::vector<std::uint8_t> readBuffer;
  int currentSweep = 0;
  SystemError lastError = 0;
  std::vector<double> userListValues[kAbfMaxUserLists];
  // The epochs of each DAC in the order they are put out, indexed once at open: a waveform
  // and the levels it starts and ends at then look epochs up among ten, not among every record.
  std::vector<ABFEpochValues> dacEpochs[kAbfMaxDacs];
  std::unique_ptr<ABF2Tables> abf2;
};

// ---- Checks that open the operations ------------------------------------------------------
inline int CheckOpen(const ABFHandle* h) { return h != nullptr && h->file != nullptr ? 0 : 6; }
int CheckChannel(const ABFHandle* h, int channel);
int CheckDac(const ABFHandle* h, int dac);
int CheckSweepSelected(const ABFHandle* h);
// Open, a valid DAC and episodic stimulation mode.
int CheckEpisodicDac(const ABFHandle* h, int dac);
// As CheckEpisodicDac, then an epoch table for the DAC and, when asked, a selected sweep.
int CheckEpochTable(const ABFHandle* h, int dac, bool needsSweep);

// ---- Values of either generation ----------------------------------------------------------
struct ABFChannelValues {
  float instrumentScaleFactor, programmableGain, signalGain, instrumentOffset, signalOffset;
  std::int16_t telegraphEnable;
  float telegraphAdditGain;
};
ABFChannelValues ChannelValues(const ABFHandle& h, int channel);

// A DAC's values; a version 2 file without a record for the DAC gives all zeros (no waveform).
struct ABFDacValues {
  std::int16_t waveformEnable, waveformSource, interEpisodeLevel;
  float holdingLevel, scaleFactor, calibrationFactor, calibrationOffset, fileScale, fileOffset;
  std::int32_t fileBlock, fileEpisodes;
  std::int16_t conditEnable;
  std::int32_t conditNumPulses;
  float baselineDuration, baselineLevel, stepDuration, stepLevel, postTrainPeriod, postTrainLevel;
  std::int16_t pnPolarity, pnNumPulses;
  float pnHoldingLevel;
  std::int16_t ltpUsage, ltpPresynapticPulses;
};
ABFDacValues DacValues(const ABFHandle& h, int dac);
// The waveform source of an enabled waveform, else 0.
int EnabledWaveformSource(const ABFHandle& h, int dac);

// The epoch of a DAC; none when a version 2 file has no record for the pair.
std::optional<ABFEpochValues> FindEpoch(const ABFHandle& h, int dac, int epoch);
// The epochs of a DAC in the order they are put out.
inline const std::vector<ABFEpochValues>& DacEpochs(const ABFHandle& h, int dac) {
  return h.dacEpochs[dac];
}
// Indexes the epochs of every DAC; done once at open.
void IndexEpochs(ABFHandle* h);

// ---- User lists ---------------------------------------------------------------------------
bool UserListEnabled(const ABFHandle& h, int list);
// Enabled, varying this parameter and holding at least one value.
bool UserListApplies(const ABFHandle& h, int list, int parameter);
// The value for a 0-based sweep index: past the end the list repeats or keeps its last value.
double ABFUserListValue(const ABFHandle& h, int list, int index);
// The value of a user list of DAC d for the selected sweep when it applies, else fallback.
double UserListOr(const ABFHandle& h, int dac, int parameter, double fallback);
// Parses a list of numbers separated by white space or commas, up to the first text that is none.
std::vector<double> ParseUserListValues(const char* text);

// ---- Sweeps, samples and times ------------------------------------------------------------
int SweepCount(const ABFHandle& h);
int SweepLength(const ABFHandle& h, int sweep, int* length);
// Where a sweep begins, in samples of one channel from the start of the data section.
int SweepStart(const ABFHandle& h, int sweep, std::int64_t* start);
double SweepDurationSeconds(const ABFHandle& h, int sweep, int* status);
// Seconds of a synch, tag or delta time.
double FileTimeToSeconds(const ABFHandle& h, std::int32_t time);
// Reads count samples of one channel at an absolute instant of the data section.
int ReadSamples(ABFHandle* h, std::int64_t byteOffset, std::int64_t endOffset, int elementSize,
                int channel, int count, double* values);
int SetChannelScaling(ABFHandle* h, int channel);

// ---- Small conversions --------------------------------------------------------------------
// A double from a file as a 32-bit integer, truncated toward zero and held inside the range.
std::int32_t SaturatedInt32(double value);
// Copies a fixed-width field: min(length, width + 1) - 1 bytes, terminated, trailing blanks
// removed. A null buffer or a length below 1 writes nothing.
void CopyFieldText(const char* field, int width, char* buffer, int length);
// A units text without its prefix letter (mV gives V, pA gives A, mvolts gives V).
void UnitsWithoutPrefix(const char* units, int width, char* buffer, int length);
