// The PatchMaster reader: opens a file set (three files, or one bundle file), keeps a selection
// of one group, series and sweep, answers queries about them and reads traces and rebuilt
// stimuli. Every operation returns a PatchMasterStatus and writes its results only on success.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <utility>

#include "Common/SystemTypes.h"
#include "PatchMaster/PatchMasterTrees.h"

// The three items of a file set packed into one ".dat" file behind a "DAT2" header. An item's
// start is a byte offset into the file, which may lie beyond 2 GiB, as the traces' samples may.
struct PatchMasterBundle {
  std::uint32_t datStart = 0;
  std::int32_t datLength = 0;
  std::uint32_t pulStart = 0;
  std::int32_t pulLength = 0;
  std::uint32_t pgfStart = 0;
  std::int32_t pgfLength = 0;
  const PatchMasterValueReader* reader = nullptr;
  PatchMasterValueReaderReturn returnReader;
  PatchMasterValueReaderSwap swapReader;

  // 0 when the first 256 bytes of a ".dat" file are a bundle header that names all three items.
  int ReadHeader(const std::uint8_t* bytes);
};

inline constexpr int kPatchMasterBundleHeaderSize = 256;

class PatchMasterReader : public PatchMasterTrees {
 public:
  PatchMasterReader() = default;
  PatchMasterReader(const PatchMasterReader&) = delete;
  PatchMasterReader& operator=(const PatchMasterReader&) = delete;
  ~PatchMasterReader() { Close(); }

  // File set.
  int Open(const wchar_t* path);
  void Close();
  bool GetStatusText(int status, wchar_t* buffer, int length) const;
  int GetFileSignature(std::uint8_t* signature);
  int GetComment(char* buffer, int length) const;
  int GetVersionName(char* buffer, int length) const;
  int GetVersionText(wchar_t* buffer, int length) const;
  int GetCreationTime(std::uint64_t* fileTime) const;
  int GetRootFlag(int* flag) const;
  int GetPulFileSize(std::int64_t* size);
  int GetPgfFileSize(std::int64_t* size);
  int GetDatFileSize(std::int64_t* size);
  int GetInterfaceVersion() const { return 9; }
  int GetStimulusRange(double* minimum, double* maximum) const;
  int ReadPulHeader(const std::uint8_t* start, const std::uint8_t* end);
  int ReadPgfHeader(const std::uint8_t* start, const std::uint8_t* end);

  // Selection.
  int SelectGroup(int group);
  int SelectSeries(int series);
  int SelectSweep(int sweep);
  int SelectGroupSeries(int group, int series);
  int SelectGroupSeriesSweep(int group, int series, int sweep);

  // Groups and series.
  int GetGroupCount(int* count) const;
  int GetGroupLabel(char* buffer, int length) const;
  int GetGroupText(char* buffer, int length) const;
  int GetGroupValue(int* value) const;
  int GetGroupFlag(int* flag) const;
  int GetSeriesCount(int* count) const;
  int GetSeriesText(char* buffer, int length) const;
  int GetSeriesComment(char* buffer, int length) const;
  int GetSeriesFlag(int* flag) const;
  int GetSeriesTime(double* seconds) const;
  int GetSeriesFileTime(std::int64_t* fileTime) const;
  int GetSeriesParameter(int index, char* name, int nameLength, double* value, char* unit,
                         int unitLength) const;
  int GetSweepCount(int* count) const;
  int GetPlannedSweepCount(int* count) const;
  int GetStimulationName(char* buffer, int length) const;
  int GetSampleInterval(double* seconds) const;
  int GetDataStart(int* segment, int* offset) const;
  int GetStimulationByte(int* value) const;
  int GetChannelCount(int* count) const;
  int GetStimulusChannelCount(int* count) const;

  // Sweeps.
  int GetSweepLabel(char* buffer, int length) const;
  int GetSweepFlag(int* flag) const;
  int GetSweepTime(double* start, double* dataStart) const;
  int GetSweepSolutions(int* internal, int* external) const;
  int GetStimulusSweepNumber(int* number) const;
  int GetSweepValue56(double* value) const;
  int GetSweepValue96(double* value) const;
  int GetSweepShortValue(int* value) const;
  int GetSweepParameter(int index, char* name, int nameLength, double* value, char* unit,
                        int unitLength) const;
  int GetMaxPointCount(int* count) const;
  // What the dialog's lists show of a whole sweep, at a cost in proportion to its traces rather
  // than to the channels: whether any AD channel's trace is missing from it; whether any AD
  // channel with a trace in it has its leak trace there too; and the longest AD trace in raw
  // samples (its points times its channel's compression factor).
  int HasDeletedChannel(bool* deleted) const;
  int HasAnyLeak(bool* leak) const;
  int GetLongestTrace(std::int64_t* samples) const;

  // AD channels of the selected series (0-based).
  int GetChannelNumber(int channel, int* number) const;
  int GetChannelLabel(int channel, char* buffer, int length) const;
  int GetChannelUnit(int channel, char* buffer, int length) const;
  int GetChannelUnitCode(int channel, int* code) const;
  int GetChannelCompression(int channel, int* factor, int* skip, int* mode2, int* mode4) const;
  int GetChannelSampleInterval(int channel, double* seconds) const;
  int IsChannelPresent(int channel, bool* present) const;
  int HasLeak(int channel, bool* present) const;
  int IsLeakChannel(int channel, bool* leak) const;
  int GetLinkedStimulusChannel(int channel, int* stimulusChannel) const;
  int GetPointCount(int channel, int* count) const;
  int GetInterleave(int channel, int* points, int* block, int* skip) const;
  int GetChannelRange(int channel, double* minimum, double* maximum) const;
  int GetTraceFlag(int channel, int* flag) const;
  int GetTraceScaling(int channel, double* factor, double* value176, double* value184,
                      double* value192) const;
  int GetTraceValue68(int channel, int* value) const;
  int GetTraceValue144(int channel, double* value) const;
  int GetTraceValue152(int channel, double* value) const;
  int GetTraceValue160(int channel, double* value) const;
  int GetTraceValue168(int channel, double* value) const;
  int GetTraceSum(int channel, double* value) const;

  // Stimulus channels (0-based) and their segments (1-based).
  int GetStimulusChannelNumber(int channel, int* number) const;
  int GetStimulusChannelUnit(int channel, char* buffer, int length) const;
  int GetStimulusUnitCode(int channel, int* code) const;
  int IsStimulusFromTemplate(int channel, bool* fromTemplate) const;
  int GetStimulusChannelValues(int channel, int* value32, int* value36) const;
  int GetStimulusChannelInfo(int channel, int* value148, double* value64, double* value56,
                             int* value73, int* value74, double* value128) const;
  int GetSineParameters(int channel, int* cycle, double* amplitude) const;
  int GetSegmentCount(int channel, int* count) const;
  int GetSegment(int channel, int segment, int* segmentClass, double* level, int* samples) const;
  int GetSegmentDefinition(int channel, int segment, int* segmentClass, double* level,
                           double* voltageIncrement, double* duration,
                           double* durationIncrement) const;
  int GetSegmentFlag(int channel, int segment, bool* flag) const;
  int GetHoldingLevel(int channel, double* level) const;
  int GetStimulusLength(int channel, int* samples) const;
  int HasSimpleStimulus(int channel, bool* simple) const;

  // Reads of the selected sweep (PatchMasterTraces.cpp).
  int ReadData(int channel, int first, int count, double* out);
  int ReadLeak(int channel, int first, int count, double* out);
  int ReadRawData(int channel, int first, int count, double* out);
  // The first sample counts raw samples of the sweep, which a compressed channel's traces can
  // stretch past the largest int.
  int ReadStimulus(int channel, std::int64_t first, int count, double* out) const;
  int ReadWholeStimulus(int channel, double* out) const;
  int ReadInt16Samples(const PatchMasterTraceRecord& trace, std::int64_t offset, int count,
                       double* out);
  int ReadInt32Samples(const PatchMasterTraceRecord& trace, std::int64_t offset, int count,
                       double* out);
  int ReadFloat32Samples(const PatchMasterTraceRecord& trace, std::int64_t offset, int count,
                         double* out);
  int ReadFloat64Samples(const PatchMasterTraceRecord& trace, std::int64_t offset, int count,
                         double* out);

  int FindTrace(const PatchMasterSweepRecord& sweep, std::int32_t number) const;
  int CountStimulusChannels(const PatchMasterStimulationRecord& stimulation, int n) const;

 private:
  enum class Need { kOpen, kGroup, kSeries, kSweep };
  // The checks that open a query, in their order: open, group, series, sweep; from the series
  // on also that the first sweep names an existing stimulation.
  int Check(Need need) const;
  const PatchMasterStimulationRecord& Stimulation() const;
  int CheckAd(Need need, int channel) const;
  int CheckDa(Need need, int channel) const;
  const PatchMasterChannelRecord& AdRecord(int channel) const;
  const PatchMasterChannelRecord& DaRecord(int channel) const;
  // The selected sweep's entries of the trace index whose numbers lie in first .. last.
  std::span<const std::pair<std::int32_t, std::int32_t>> IndexedTraces(std::int32_t first,
                                                                       std::int32_t last) const;
  // The selected sweep's data trace of an AD channel, or its leak trace; none when deleted.
  const PatchMasterTraceRecord* DataTrace(int channel) const;
  const PatchMasterTraceRecord* LeakTrace(int channel) const;
  int ReadTrace(const PatchMasterTraceRecord& trace, int first, int count, double* out);
  int ReadRun(const PatchMasterTraceRecord& trace, std::int64_t offset, int count, double* out);
  int LoadTree(int item);
  int ReadFailure(SystemError error);
  int Fail(int status) {
    Close();
    return status;
  }
  int SystemFailure(SystemError error) {
    lastError_ = error;
    return kPatchMasterSystemError;
  }

  std::unique_ptr<PatchMasterBundle> bundle_;
  FileHandle pulFile_ = nullptr;
  FileHandle pgfFile_ = nullptr;
  FileHandle datFile_ = nullptr;
  std::int64_t datSize_ = 0;
  const PatchMasterGroupRecord* group_ = nullptr;
  const PatchMasterSeriesRecord* series_ = nullptr;
  const PatchMasterSweepRecord* sweep_ = nullptr;
  SystemError lastError_ = 0;
};

// Seconds on the PatchMaster clock as a Windows file time (100 ns since 1601).
void PatchMasterTimeToFileTime(double seconds, std::uint64_t* fileTime);
