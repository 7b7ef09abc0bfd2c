// The Pulse reader: plain functions on a PulseHandle that open a file set (".pul", ".dat",
// ".pgf" and an optional ".sol" with one base name), keep a selection of group, series and
// sweep, answer queries and read traces and synthesised stimuli. Every function but
// PulseCreate, PulseDestroy, PulseClose and PulseGetInterfaceVersion returns a PulseStatus and
// writes its out-parameters only on success.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "Common/ByteView.h"
#include "Common/SystemTypes.h"
#include "Pulse/PulseRecords.h"

// Keeps a reading session in one PulseHandle, so that later calls pass only the handle and what
// they ask for. Opening a file set comes first, then the selection, and the sweep reads start from
// the pointers that the selection left in the handle. A trace read goes from the selected sweep's
// record to a byte position in the ".dat" file. A stimulus read goes from the same sweep to its
// stimulus record and through the segment arithmetic declared at the end. Callers that share a
// handle also share its one selection and its last system error.
enum PulseStatus : int {
  // Must stay zero: callers test a status as a condition and pass on whatever is nonzero.
  kPulseOk = 0,
  // The trace reads leave the system's own code in the handle's lastError before they return this.
  kPulseSystemError = 1,
  kPulseNoMemory = 2,
  kPulseNoPath = 3,
  kPulseNoPulFile = 4,
  kPulseNoPgfFile = 5,
  kPulseNoDatFile = 6,
  // The trace and stimulus reads return this when the records contradict themselves or the data:
  // an unknown sample format, a factor that is not finite, samples past the end of the ".dat"
  // file, an unusable sample interval or a sweep without a stimulus record.
  kPulseCorrupt = 7,
  kPulseAlreadyOpen = 8,
  kPulseNotOpen = 9,
  kPulseNotPulse = 10,
  kPulseOldVersion = 11,
  kPulseNoData = 12,
  kPulseNoGroup = 13,
  kPulseNoSeries = 14,
  kPulseNoSweep = 15,
  kPulseBadGroup = 16,
  kPulseBadSeries = 17,
  kPulseBadSweep = 18,
  kPulseBadSegment = 19,
  // For PulseReadData a channel other than 0 and 1; for the typed sample reads a trace number that
  // is negative or not below the number of traces the sweep stores.
  kPulseBadChannel = 20,
  // A section needs first >= 0, count >= 1 and first + count within the sweep. With 1000 samples,
  // first 990 and count 10 pass, while count 11 fails; an empty section is refused too.
  kPulseBadSection = 21,
  kPulseBadComment = 22,
  kPulseBadOnlineResult = 23,
  kPulseBadSolution = 24,
  kPulseBadChemical = 25,
  kPulseBadTrigger = 26,
  kPulseSolutionNotFound = 27,
  // Comes from PulseReadLeak alone among the trace reads; PulseReadRawData treats a sweep without
  // a leak trace as a success and returns its data unchanged.
  kPulseNoLeak = 28,
  // PulseReadData returns this for channel 1 of a sweep that stores no second channel, which keeps
  // that case apart from a channel number that can't exist.
  kPulseDeleted = 29,
  kPulseBadStimulus = 30,
};

// Reads one number from a byte position: as stored (little-endian) or byte-reversed.
struct PulseValueReader {
  std::int16_t (*int16)(const void*);
  std::int32_t (*int32)(const void*);
  // Widens to double, so that record fields have one type whichever width the file uses.
  double (*float32)(const void*);
  double (*float64)(const void*);
};
std::int16_t PulseReadInt16(const void* bytes);
std::int32_t PulseReadInt32(const void* bytes);
double PulseReadFloat32(const void* bytes);
double PulseReadFloat64(const void* bytes);
std::int16_t PulseSwapInt16(const void* bytes);
std::int32_t PulseSwapInt32(const void* bytes);
double PulseSwapFloat32(const void* bytes);
double PulseSwapFloat64(const void* bytes);

struct PulseHandle {
  std::vector<PulseGroupRecord> groups;
  bool open = false;  // a recording tree with groups is held
  std::int32_t version = 0;
  std::string versionName;
  std::string rootText;
  double rootTime = 0.0;
  std::vector<PulseStimulusRecord> stimuli;
  std::vector<PulseSolutionRecord> solutions;
  std::string solutionsText;
  FileHandle pulFile = nullptr;
  FileHandle pgfFile = nullptr;
  FileHandle datFile = nullptr;
  // Upper bound for trace reads, compared with the end of the requested bytes before the file is
  // touched. While it is 0, a trace read ends in kPulseCorrupt.
  std::int64_t datSize = 0;
  // Four entries, as many as the recording tree has levels (root, group, series, sweep); the other
  // two trees have three levels each.
  std::array<std::int32_t, 4> pulLevels{};
  std::array<std::int32_t, 3> pgfLevels{};
  std::array<std::int32_t, 3> solLevels{};
  // The selection is held as plain pointers to records the handle's vectors own. Replacing or
  // growing a vector that holds a selected record leaves its pointer dangling, so the pointers
  // must be reset along with the trees.
  const PulseGroupRecord* group = nullptr;
  const PulseSeriesRecord* series = nullptr;
  const PulseSweepRecord* sweep = nullptr;
  // Meaningful only after kPulseSystemError: a trace read that succeeds, or that fails with
  // another status, leaves the old value in place.
  SystemError lastError = 0;
  // The byte order of the trees: the readers that the last ".pul" or ".sol" header chose, and
  // the recording tree's own, in which the stimulus tree is read.
  PulseValueReader readers{};
  // Concerns the trees only. Samples in the ".dat" file take their byte order from the
  // littleEndian field of their own sweep, so one file can mix both orders.
  ByteOrder order = ByteOrder::kLittle;
  ByteOrder pulOrder = ByteOrder::kLittle;
};

// Life cycle, file set and selection.
int PulseCreate(PulseHandle** handle);
void PulseDestroy(PulseHandle* handle);
int PulseOpen(PulseHandle* handle, const wchar_t* path);
void PulseClose(PulseHandle* handle);
int PulseGetInterfaceVersion();
int PulseLoadSolutionsFile(PulseHandle* handle, const wchar_t* path);
int PulseLoadSolutions(PulseHandle* handle, const wchar_t* path);
int PulseReadTreeHeader(PulseHandle* handle, const std::uint8_t* start, const std::uint8_t* end);
int PulseReadStimulusHeader(PulseHandle* handle, const std::uint8_t* start,
                            const std::uint8_t* end);
int PulseReadSolutionsHeader(PulseHandle* handle, const std::uint8_t* start,
                             const std::uint8_t* end);
int PulseSelectGroup(PulseHandle* handle, int group);
int PulseSelectSeries(PulseHandle* handle, int series);
// The trace and stimulus reads check for a selected sweep before anything else, and return that
// check's status when there is none.
int PulseSelectSweep(PulseHandle* handle, int sweep);
int PulseSelectGroupSeries(PulseHandle* handle, int group, int series);
int PulseSelectGroupSeriesSweep(PulseHandle* handle, int group, int series, int sweep);

// File set queries.
int PulseGetFileSignature(PulseHandle* handle, std::uint8_t* signature);
int PulseGetTreeFileSize(PulseHandle* handle, std::uint64_t* size);
int PulseGetStimulusFileSize(PulseHandle* handle, std::uint64_t* size);
int PulseGetDataFileSize(PulseHandle* handle, std::uint64_t* size);
int PulseGetRootText(PulseHandle* handle, char* buffer, int length);
int PulseGetRootTime(PulseHandle* handle, std::uint64_t* fileTime);
int PulseGetVersionText(PulseHandle* handle, wchar_t* buffer, int length);
int PulseGetVersionName(PulseHandle* handle, wchar_t* buffer, int length);
int PulseGetStatusText(PulseHandle* handle, int code, wchar_t* buffer, int length);
int PulseGetGroupCount(PulseHandle* handle, int* count);

// Groups and series.
int PulseGetGroupLabel(PulseHandle* handle, char* buffer, int length);
int PulseGetGroupText(PulseHandle* handle, char* buffer, int length);
int PulseGetGroupCode(PulseHandle* handle, int* code);
int PulseGetSeriesCount(PulseHandle* handle, int* count);
int PulseGetSeriesText(PulseHandle* handle, char* buffer, int length);
int PulseGetSweepCount(PulseHandle* handle, int* count);
int PulseGetSeriesTime(PulseHandle* handle, double* seconds);
int PulseGetSeriesFileTime(PulseHandle* handle, std::uint64_t* fileTime);
int PulseGetSolutions(PulseHandle* handle, int* internal, int* external);
int PulseGetHoldingMode(PulseHandle* handle, int* mode);
int PulseGetHoldingLevel(PulseHandle* handle, double* level);
int PulseGetHoldingValueB(PulseHandle* handle, double* value);
int PulseGetSeriesValues(PulseHandle* handle, double* holdingA, double* value32, double* value64);
int PulseGetSeriesValue8(PulseHandle* handle, double* value);
int PulseGetSeriesValue40(PulseHandle* handle, double* value);
int PulseGetSeriesValue48(PulseHandle* handle, double* value);
int PulseGetSeriesValue56(PulseHandle* handle, double* value);
int PulseGetSeriesUserValue1(PulseHandle* handle, char* name, int nameLength, double* value,
                             char* unit, int unitLength);
int PulseGetSeriesUserValue2(PulseHandle* handle, char* name, int nameLength, double* value,
                             char* unit, int unitLength);
int PulseGetChannelUnits(PulseHandle* handle, int channel, char* buffer, int length);
int PulseGetChannelUnitCode(PulseHandle* handle, int channel, int* code);

// The series' stimulus.
int PulseGetStimulusName(PulseHandle* handle, char* buffer, int length);
int PulseGetSampleInterval(PulseHandle* handle, double* seconds);
int PulseGetADChannelCount(PulseHandle* handle, int* count);
int PulseGetStimulusChannelValue(PulseHandle* handle, int channel, int* value);
int PulseGetPlannedSweepCount(PulseHandle* handle, int* count);
int PulseGetSegmentCount(PulseHandle* handle, int* count);
int PulseGetSegment(PulseHandle* handle, int segment, int* segmentClass, double* level,
                    int* length);
int PulseGetSegmentParameters(PulseHandle* handle, int segment, int* segmentClass, double* level,
                              double* levelIncrement, double* duration, double* durationIncrement);
int PulseGetTriggerCount(PulseHandle* handle, int* count);
int PulseGetTrigger(PulseHandle* handle, int trigger, int* segment, double* time, double* duration,
                    double* value, int* kind);
int PulseGetTriggerTime(PulseHandle* handle, double* time);
int PulseGetDataStart(PulseHandle* handle, int* segment, int* offset);
int PulseGetWaveParameters(PulseHandle* handle, int* period, double* amplitude);
int PulseGetLevelMode(PulseHandle* handle, int* mode);
int PulseGetStimulusWords(PulseHandle* handle, int* wordA, int* wordB);
int PulseGetStimulusValue226(PulseHandle* handle, int* value);
int PulseGetStimulusValues(PulseHandle* handle, int* value1, double* value2, double* value3,
                           int* value4, int* value5, double* value6);
int PulseIsSimpleStimulus(PulseHandle* handle, int* simple);
int PulseGetSweepHoldingLevel(PulseHandle* handle, double* level);
int PulseGetStimulusUnits(PulseHandle* handle, char* buffer, int length);
int PulseGetStimulusUnitCode(PulseHandle* handle, int* code);
int PulseGetStimulusRange(PulseHandle* handle, double* minimum, double* maximum);

// The selected sweep.
int PulseGetSweepLength(PulseHandle* handle, int* samples);
int PulseGetChannelCount(PulseHandle* handle, int* count);
int PulseHasLeak(PulseHandle* handle, int* leak);
int PulseGetSweepLabel(PulseHandle* handle, char* buffer, int length);
int PulseGetSweepIndex(PulseHandle* handle, int* index);
int PulseGetSweepTime(PulseHandle* handle, double* sweepTime, double* dataTime);
int PulseGetStimulusLength(PulseHandle* handle, int* samples);
int PulseGetChannelRange(PulseHandle* handle, int channel, double* minimum, double* maximum);
int PulseGetOnlineResult(PulseHandle* handle, int result, double* first, double* second);
int PulseGetSweepValues(PulseHandle* handle, double* factor0, double* factor1, double* value64,
                        double* value72, double* value80);
int PulseGetSweepValue176(PulseHandle* handle, double* value);
int PulseGetSweepValue200(PulseHandle* handle, double* value);
int PulseGetSweepValue208(PulseHandle* handle, double* value);

// Solutions (no file set needed).
int PulseGetSolutionCount(PulseHandle* handle, int* count);
int PulseFindSolution(PulseHandle* handle, int number, int* index);
int PulseGetSolution(PulseHandle* handle, int index, int* number, char* name, int nameLength,
                     double* value1, char* text1, int text1Length, double* value2, char* text2,
                     int text2Length, double* value3);
int PulseGetChemicalCount(PulseHandle* handle, int solution, int* count);
int PulseGetChemical(PulseHandle* handle, int solution, int chemical, double* value, char* name,
                     int nameLength);

// Traces and stimulus of the selected sweep.
int PulseReadData(PulseHandle* handle, int channel, int first, int count, double* out);
// Uses factor0, as channel 0 does, because the leak trace belongs to that channel; there is no
// leak trace for channel 1.
int PulseReadLeak(PulseHandle* handle, int first, int count, double* out);
// Reads channel 0 and adds the leak trace sample by sample: a data value of 5 with a leak of 2
// gives 7. The leak goes through a temporary buffer of count doubles, hence the possible
// kPulseNoMemory.
int PulseReadRawData(PulseHandle* handle, int first, int count, double* out);
// The first argument counts recorded samples, so the result lines up with PulseReadData for the
// same section. Sample 0 lies at the first trigger when there is one, not at the start of the
// stimulus, and samples past the last segment repeat the final value.
int PulseReadStimulus(PulseHandle* handle, int first, int count, double* out);
// No count is passed: out must have room for the lengths of all segments in the selected sweep, so
// segments of 100, 50 and 200 samples need 350 doubles. It starts at segment 1 whatever the
// triggers say and writes shortened segments at their full length.
int PulseReadWholeStimulus(PulseHandle* handle, double* out);
// These four reads take a stored trace number, not a channel: with a leak trace, 1 is the leak and
// 2 is channel 1; without one, 1 is channel 1. The function's format replaces the sweep's
// dataFormat and also sets the byte position. For trace 2, first 10 and 1000 samples per trace,
// 16-bit reading starts (2 * 1000 + 10) * 2 = 4020 bytes after dataOffset.
int PulseReadSamplesInt16(PulseHandle* handle, int trace, int first, int count, double* out);
int PulseReadSamplesInt32(PulseHandle* handle, int trace, int first, int count, double* out);
int PulseReadSamplesFloat32(PulseHandle* handle, int trace, int first, int count, double* out);
int PulseReadSamplesFloat64(PulseHandle* handle, int trace, int first, int count, double* out);

// Segment arithmetic; k is the sweep index of the sweep concerned.
double PulseSweepDependentValue(std::int32_t k, const PulseStimulusRecord& stimulus, double base,
                                double increment, double factor);
// With a = 70 and b = 100, mode 0 gives -70, mode 1 gives 30 and other modes give 70.
double PulseHoldingValue(std::int32_t mode, double a, double b);
double PulseSweepHoldingValue(const PulseStimulusRecord& stimulus, std::int32_t k,
                              std::int32_t mode, double a, double b);
// Segments count from 1. A number outside the stimulus gives the sweep's holding value instead of
// an error.
double PulseSegmentLevel(const PulseStimulusRecord& stimulus, std::int32_t k, std::int32_t n,
                         std::int32_t mode, double a, double b);
// The result is in samples and never negative; a segment number outside the stimulus gives 0.
std::int32_t PulseSegmentLength(const PulseStimulusRecord& stimulus, std::int32_t k,
                                std::int32_t n);
