// The Pulse reader's selection and queries.
#include <algorithm>
#include <bit>
#include <cstring>
#include <iterator>
#include <limits>

#include "Common/File.h"
#include "Common/SampleFormat.h"
#include "Common/SystemText.h"
#include "Common/Text.h"
#include "Common/Truncate.h"
#include "Pulse/PulseAccess.h"

using pulse::Check;
using pulse::CopyText;
using pulse::Need;
using pulse::SeriesStimulus;

namespace {

// PulseGetStatusText indexes this table with the status code itself, so a sentence's position is
// its meaning. Inserting one in the middle would shift every later sentence to another code; a new
// one belongs at the end, together with the matching code.
const wchar_t* const kStatusTexts[] = {
    L"Pulse: No error.",
    L"",
    L"Pulse: Out of memory.",
    L"Pulse: String parameter expected.",
    L"Pulse: Tree file (pul) not found.",
    L"Pulse: Stimulus file (pgf) not found.",
    L"Pulse: Data file (dat) not found.",
    L"Pulse: The file is corrupted.",
    L"Pulse: A file is already open.",
    L"Pulse: A file is not open.",
    L"Pulse: The file is not an Pulse data file.",
    L"Pulse: The Pulse file format version is not supported.",
    L"Pulse: The file set contains no data.",
    L"Pulse: No group is selected.",
    L"Pulse: No series is selected.",
    L"Pulse: No sweep is selected.",
    L"Pulse: Invalid group number.",
    L"Pulse: Invalid series number.",
    L"Pulse: Invalid sweep number.",
    L"Pulse: Invalid segment number.",
    L"Pulse: Invalid channel number.",
    L"Pulse: Invalid sweep section.",
    L"Pulse: Invalid file comment index.",
    L"Pulse: Invalid online result number.",
    L"Pulse: Invalid solution index.",
    L"Pulse: Invalid chemical index.",
    L"Pulse: Invalid trigger index.",
    L"Pulse: The solution was not found.",
    L"Pulse: The sweep contains no leak subtraction data.",
    L"Pulse: The channel has been deleted.",
    L"Pulse: Invalid stimulus index.",
};
// Taken from the array, so the range test in PulseGetStatusText follows when a sentence is added.
constexpr int kStatusCount = static_cast<int>(std::size(kStatusTexts));

// Seconds from 1601 to 1990, and file-time units a second.
constexpr double kEpochShift = 12275625600.0;
constexpr double kFileTimeUnits = 10000000.0;

// The input counts seconds from 1990, so 0.0 gives 122756256000000000. The shift is added before
// scaling, and a double near 1.2e10 has steps of about 2 microseconds, so finer parts of the time
// are lost before the truncation.
std::uint64_t FileTime(double seconds) {
  return static_cast<std::uint64_t>(TruncateToInt64((seconds + kEpochShift) * kFileTimeUnits));
}

// The triggers that the record can hold, of those its count names.
int TriggerCount(const PulseStimulusRecord& stimulus) {
  // The clamp keeps every index into triggers inside the array: a negative stored count acts as 0
  // and a too large one as kPulseTriggers. Code that reads triggers[0] or loops over triggers must
  // test this number and not the stored count.
  return std::clamp(stimulus.triggerCount, 0, kPulseTriggers);
}

// Where the recorded samples begin in the stimulus: trigger 1, or the first segment (the second
// when the first is one that sections shorten).
void DataStart(const PulseStimulusRecord& stimulus, int* segment, int* offset) {
  // The trigger's time counts from the start of its segment. Adding 0.5 before the truncation
  // rounds to the nearest sample: 0.01 s at an interval of 0.0001 s gives 100.5 and so offset 100.
  // Segment numbers are 1-based, here and in the case without a trigger, where the offset is 0.
  if (TriggerCount(stimulus) > 0) {
    *segment = stimulus.triggers[0].segment;
    *offset = TruncateToInt32(stimulus.triggers[0].time / stimulus.sampleInterval + 0.5);
    return;
  }
  *segment =
      !stimulus.segments.empty() && stimulus.segments[0].segmentClass == kPulseShortened ? 2 : 1;
  *offset = 0;
}

}  // namespace

namespace pulse {

// The limit counts the terminator, so a limit of 14 lets through at most 13 characters. It must be
// at least 1, because 0 would turn into a huge unsigned size below.
void CopyText(std::string_view text, char* buffer, int length, int limit) {
  // A missing or empty buffer is skipped silently, which lets the queries treat their text outputs
  // as optional and still return kPulseOk.
  if (buffer == nullptr || length < 1) return;
  // The shortest of text, buffer and limit wins: 20 characters into a buffer of 10 with limit 14
  // copy 9, leaving room for the terminator.
  const std::size_t n =
      std::min(text.size(), static_cast<std::size_t>(std::min(length, limit) - 1));
  // The text may lack a terminator of its own, since it is a view, so the copy goes by size and
  // the zero is added afterwards.
  std::memcpy(buffer, text.data(), n);
  buffer[n] = 0;
}

}  // namespace pulse

// Selection.

int PulseSelectGroup(PulseHandle* handle, int group) {
  // A selection is a chain of pointers from group to series to sweep, each into the container of
  // the level above. They rely on those containers keeping their elements in place while a
  // selection is held.
  if (!handle->open) return kPulseNotOpen;
  // Numbers are 1-based, so 0 is invalid and group 1 is element 0. A refused number returns before
  // anything is assigned and leaves the old selection whole.
  if (group < 1 || group > static_cast<int>(handle->groups.size())) return kPulseBadGroup;
  handle->group = &handle->groups[static_cast<std::size_t>(group - 1)];
  // The old series and sweep belong to the group selected before. Keeping them would let later
  // queries mix records of two groups, so both must be selected anew.
  handle->series = nullptr;
  handle->sweep = nullptr;
  return kPulseOk;
}

int PulseSelectSeries(PulseHandle* handle, int series) {
  // Check returns a status, and this form relies on success being zero: any other value goes
  // straight back to the caller. The same pattern guards the queries below.
  if (const int status = Check(handle, Need::kGroup)) return status;
  if (series < 1 || series > static_cast<int>(handle->group->series.size())) return kPulseBadSeries;
  handle->series = &handle->group->series[static_cast<std::size_t>(series - 1)];
  // The sweep pointer still refers to the previous series, so it is dropped even when the same
  // series is selected again.
  handle->sweep = nullptr;
  return kPulseOk;
}

int PulseSelectSweep(PulseHandle* handle, int sweep) {
  if (const int status = Check(handle, Need::kSeries)) return status;
  // The number is a 1-based position in the series' list. It is separate from the record's own
  // index field, which the level and length calculations use.
  if (sweep < 1 || sweep > static_cast<int>(handle->series->sweeps.size())) return kPulseBadSweep;
  handle->sweep = &handle->series->sweeps[static_cast<std::size_t>(sweep - 1)];
  return kPulseOk;
}

int PulseSelectGroupSeries(PulseHandle* handle, int group, int series) {
  // The steps are not undone on failure. With a valid group and an invalid series number, the new
  // group stays selected and no series or sweep is.
  if (const int status = PulseSelectGroup(handle, group)) return status;
  return PulseSelectSeries(handle, series);
}

int PulseSelectGroupSeriesSweep(PulseHandle* handle, int group, int series, int sweep) {
  // A bad sweep number likewise leaves the new group and series selected with no sweep, so the
  // caller must not count on the earlier selection after an error.
  if (const int status = PulseSelectGroupSeries(handle, group, series)) return status;
  return PulseSelectSweep(handle, sweep);
}

// File set.

namespace {

// Shared by the three size queries and the signature. The size is written only on success.
int FileSize(PulseHandle* handle, FileHandle file, std::uint64_t* size) {
  if (!handle->open) return kPulseNotOpen;
  std::int64_t value = 0;
  if (const SystemError error = FileGetSize(file, &value)) {
    // The system's own error is kept in the handle because the returned code only says that a
    // system call failed. PulseGetStatusText reads it from there, and the next failure here
    // overwrites it.
    handle->lastError = error;
    return kPulseSystemError;
  }
  *size = static_cast<std::uint64_t>(value);
  return kPulseOk;
}

}  // namespace

// Writes 16 bytes, which the caller's buffer must hold: the summed size of the three files in the
// first 8 and the root time in the last 8.
int PulseGetFileSignature(PulseHandle* handle, std::uint8_t* signature) {
  if (!handle->open) return kPulseNotOpen;
  if (signature == nullptr) return kPulseNoPath;
  std::uint64_t sum = 0;
  // All sizes are read before the first byte is written, so a failure leaves the caller's buffer
  // untouched. With sizes of 100, 20 and 3 the sum is 123.
  for (FileHandle file : {handle->pulFile, handle->pgfFile, handle->datFile}) {
    std::uint64_t size = 0;
    if (const int status = FileSize(handle, file, &size)) return status;
    sum += size;
  }
  // The bits of the double are taken as they are, so even the smallest change in the stored time
  // changes the signature; a conversion to an integer would drop the fraction.
  const std::uint64_t time = std::bit_cast<std::uint64_t>(handle->rootTime);
  for (int i = 0; i < 8; ++i) {
    // Shifting puts the low byte first whatever the byte order of the machine: a sum of 0x0102 is
    // stored as 02 01 followed by six zeros.
    signature[i] = static_cast<std::uint8_t>(sum >> (8 * i));
    signature[8 + i] = static_cast<std::uint8_t>(time >> (8 * i));
  }
  return kPulseOk;
}

int PulseGetTreeFileSize(PulseHandle* handle, std::uint64_t* size) {
  // The file handle is only passed along here; FileSize tests that the set is open before using
  // it.
  return FileSize(handle, handle->pulFile, size);
}
int PulseGetStimulusFileSize(PulseHandle* handle, std::uint64_t* size) {
  return FileSize(handle, handle->pgfFile, size);
}
int PulseGetDataFileSize(PulseHandle* handle, std::uint64_t* size) {
  return FileSize(handle, handle->datFile, size);
}

int PulseGetRootText(PulseHandle* handle, char* buffer, int length) {
  if (!handle->open) return kPulseNotOpen;
  // Up to 400 characters and the terminator.
  CopyText(handle->rootText, buffer, length, 401);
  return kPulseOk;
}

int PulseGetRootTime(PulseHandle* handle, std::uint64_t* fileTime) {
  if (!handle->open) return kPulseNotOpen;
  *fileTime = FileTime(handle->rootTime);
  return kPulseOk;
}

int PulseGetVersionText(PulseHandle* handle, wchar_t* buffer, int length) {
  if (!handle->open) return kPulseNotOpen;
  // An unusable buffer is not an error; the call then only confirms that a file is open.
  if (buffer != nullptr && length >= 1)
    CopyToBuffer(Widen(Format("Pulse %d", handle->version)), buffer, length);
  return kPulseOk;
}

int PulseGetVersionName(PulseHandle* handle, wchar_t* buffer, int length) {
  if (!handle->open) return kPulseNotOpen;
  // The test also protects the size computed below, where a length of 0 would make length - 1
  // negative.
  if (buffer == nullptr || length < 1) return kPulseOk;
  // Each byte becomes one code unit.
  const std::size_t n =
      std::min(handle->versionName.size(), static_cast<std::size_t>(std::min(13, length - 1)));
  // Going through unsigned char matters where char is signed: byte 0xE9 must become 0x00E9, and a
  // direct cast would extend its sign. Unlike the limits of CopyText, the 13 above excludes the
  // terminator, so a buffer of 14 holds the longest name.
  for (std::size_t i = 0; i < n; ++i)
    buffer[i] = static_cast<wchar_t>(static_cast<unsigned char>(handle->versionName[i]));
  buffer[n] = 0;
  return kPulseOk;
}

// Returns 1 or 0 rather than a status. It does not ask for an open file, so the failure of an open
// can be described too. For kPulseSystemError the text comes from the last error stored in the
// handle, so fetch it before another call replaces that error.
int PulseGetStatusText(PulseHandle* handle, int code, wchar_t* buffer, int length) {
  if (buffer == nullptr || length < 1) return 0;
  // 0 when the system has no text for its error and the fallback sentence stands in.
  if (code == kPulseSystemError) return SystemErrorText(handle->lastError, buffer, length);
  // The lower bound is needed as well, because the code comes from the caller and a negative one
  // would index before the table.
  const bool known = code >= 0 && code < kStatusCount;
  CopyToBuffer(known ? kStatusTexts[code] : L"Pulse: Unknown status.", buffer, length);
  return known ? 1 : 0;
}

int PulseGetGroupCount(PulseHandle* handle, int* count) {
  if (!handle->open) return kPulseNotOpen;
  *count = static_cast<int>(handle->groups.size());
  return kPulseOk;
}

// Groups and series.

// The macro's type argument names a type in a declaration, where it cannot be bracketed.
// NOLINTBEGIN(bugprone-macro-parentheses)
#define PULSE_QUERY(name, need, type, expression)              \
  int name(PulseHandle* handle, type* out) {                   \
    if (const int status = Check(handle, need)) return status; \
    *out = expression;                                         \
    return kPulseOk;                                           \
  }
// NOLINTEND(bugprone-macro-parentheses)

PULSE_QUERY(PulseGetGroupCode, Need::kGroup, int, handle->group->code)
PULSE_QUERY(PulseGetSeriesCount, Need::kGroup, int, static_cast<int>(handle->group->series.size()))
PULSE_QUERY(PulseGetSweepCount, Need::kSeries, int, static_cast<int>(handle->series->sweeps.size()))
PULSE_QUERY(PulseGetSeriesTime, Need::kSeries, double, handle->series->time - handle->rootTime)
PULSE_QUERY(PulseGetSeriesFileTime, Need::kSeries, std::uint64_t, FileTime(handle->series->time))
PULSE_QUERY(PulseGetHoldingMode, Need::kSeries, int, handle->series->holdingMode)
PULSE_QUERY(PulseGetHoldingLevel, Need::kSeries, double,
            PulseHoldingValue(handle->series->holdingMode, handle->series->holdingA,
                              handle->series->holdingB))
PULSE_QUERY(PulseGetHoldingValueB, Need::kSeries, double, handle->series->holdingB)
PULSE_QUERY(PulseGetSeriesValue8, Need::kSeries, double, handle->series->value8)
PULSE_QUERY(PulseGetSeriesValue40, Need::kSeries, double, handle->series->value40)
PULSE_QUERY(PulseGetSeriesValue48, Need::kSeries, double, handle->series->value48)
PULSE_QUERY(PulseGetSeriesValue56, Need::kSeries, double, handle->series->value56)
PULSE_QUERY(PulseGetSweepLength, Need::kSweep, int, handle->sweep->sampleCount)
PULSE_QUERY(PulseGetChannelCount, Need::kSweep, int, handle->sweep->secondChannel != 0 ? 2 : 1)
PULSE_QUERY(PulseHasLeak, Need::kSweep, int, handle->sweep->leak)
PULSE_QUERY(PulseGetSweepIndex, Need::kSweep, int, handle->sweep->index)
PULSE_QUERY(PulseGetSweepValue176, Need::kSweep, double, handle->sweep->value176)
PULSE_QUERY(PulseGetSweepValue200, Need::kSweep, double, handle->sweep->value200)
PULSE_QUERY(PulseGetSweepValue208, Need::kSweep, double, handle->sweep->value208)

int PulseGetGroupLabel(PulseHandle* handle, char* buffer, int length) {
  if (const int status = Check(handle, Need::kGroup)) return status;
  CopyText(handle->group->label, buffer, length, 14);
  return kPulseOk;
}

int PulseGetGroupText(PulseHandle* handle, char* buffer, int length) {
  if (const int status = Check(handle, Need::kGroup)) return status;
  CopyText(handle->group->text, buffer, length, 80);
  return kPulseOk;
}

int PulseGetSeriesText(PulseHandle* handle, char* buffer, int length) {
  if (const int status = Check(handle, Need::kSeries)) return status;
  CopyText(handle->series->text, buffer, length, 80);
  return kPulseOk;
}

int PulseGetSolutions(PulseHandle* handle, int* internal, int* external) {
  // Both outputs are written without a null test, so the caller must pass two valid pointers; they
  // stay unwritten when no series is selected.
  if (const int status = Check(handle, Need::kSeries)) return status;
  *internal = handle->series->internalSolution;
  *external = handle->series->externalSolution;
  return kPulseOk;
}

int PulseGetSeriesValues(PulseHandle* handle, double* holdingA, double* value32, double* value64) {
  if (const int status = Check(handle, Need::kSeries)) return status;
  *holdingA = handle->series->holdingA;
  *value32 = handle->series->value32;
  *value64 = handle->series->value64;
  return kPulseOk;
}

namespace {

// The pointer to member picks which of the series' two user values to read, so both public queries
// share one body. Name and unit are optional, while value must be a valid pointer.
int UserValue(PulseHandle* handle, const PulseUserValue PulseSeriesRecord::*field, char* name,
              int nameLength, double* value, char* unit, int unitLength) {
  if (const int status = Check(handle, Need::kSeries)) return status;
  const PulseUserValue& user = handle->series->*field;
  // A buffer of length 1 is left untouched here, whereas CopyText alone would write an empty
  // string into it.
  if (name != nullptr && nameLength >= 2) CopyText(user.name, name, nameLength, 14);
  *value = user.value;
  // The limit of 2 leaves one character for the unit, plus the terminator.
  if (unit != nullptr && unitLength >= 2) CopyText(user.unit, unit, unitLength, 2);
  return kPulseOk;
}

}  // namespace

int PulseGetSeriesUserValue1(PulseHandle* handle, char* name, int nameLength, double* value,
                             char* unit, int unitLength) {
  return UserValue(handle, &PulseSeriesRecord::user1, name, nameLength, value, unit, unitLength);
}

int PulseGetSeriesUserValue2(PulseHandle* handle, char* name, int nameLength, double* value,
                             char* unit, int unitLength) {
  return UserValue(handle, &PulseSeriesRecord::user2, name, nameLength, value, unit, unitLength);
}

int PulseGetChannelUnits(PulseHandle* handle, int channel, char* buffer, int length) {
  if (const int status = Check(handle, Need::kSeries)) return status;
  // Channels are numbered from 0, unlike groups, series, sweeps and segments.
  if (channel != 0 && channel != 1) return kPulseBadChannel;
  std::string_view unit = channel == 0 ? handle->series->unit0 : handle->series->unit1;
  // A series without a stored unit gets the channel's default, so the caller receives a unit for
  // either channel.
  if (unit.empty()) unit = channel == 0 ? "A" : "V";
  CopyText(unit, buffer, length, 5);
  return kPulseOk;
}

int PulseGetChannelUnitCode(PulseHandle* handle, int channel, int* code) {
  if (const int status = Check(handle, Need::kSeries)) return status;
  if (channel != 0 && channel != 1) return kPulseBadChannel;
  const std::string& unit = channel == 0 ? handle->series->unit0 : handle->series->unit1;
  // Only the first character decides. A unit that starts with neither A nor V, or is empty, takes
  // the channel's default: -3 for channel 0 and -1 for channel 1, matching the defaults "A" and
  // "V" of PulseGetChannelUnits.
  const char first = unit.empty() ? 0 : unit[0];
  if (first == 'A')
    *code = -3;
  else if (first == 'V')
    *code = -1;
  else
    *code = channel == 0 ? -3 : -1;
  return kPulseOk;
}

// The series' stimulus.

// The macro's type argument names a type in a declaration, where it cannot be bracketed.
// NOLINTBEGIN(bugprone-macro-parentheses)
#define PULSE_STIMULUS_QUERY(name, type, expression)                                        \
  int name(PulseHandle* handle, type* out) {                                                \
    const PulseStimulusRecord* stimulus = nullptr;                                          \
    if (const int status = SeriesStimulus(handle, Need::kSeries, &stimulus)) return status; \
    *out = expression;                                                                      \
    return kPulseOk;                                                                        \
  }
// NOLINTEND(bugprone-macro-parentheses)

PULSE_STIMULUS_QUERY(PulseGetADChannelCount, int, stimulus->adChannels)
PULSE_STIMULUS_QUERY(PulseGetPlannedSweepCount, int, stimulus->plannedSweeps)
PULSE_STIMULUS_QUERY(PulseGetSegmentCount, int, static_cast<int>(stimulus->segments.size()))
PULSE_STIMULUS_QUERY(PulseGetTriggerCount, int, stimulus->triggerCount)
PULSE_STIMULUS_QUERY(PulseGetTriggerTime, double,
                     TriggerCount(*stimulus) > 0 ? stimulus->triggers[0].time : 0.0)
PULSE_STIMULUS_QUERY(PulseGetLevelMode, int, stimulus->levelMode)
PULSE_STIMULUS_QUERY(PulseGetStimulusValue226, int, stimulus->value226)

int PulseGetSampleInterval(PulseHandle* handle, double* seconds) {
  const PulseStimulusRecord* stimulus = nullptr;
  if (const int status = SeriesStimulus(handle, Need::kSeries, &stimulus)) return status;
  // The interval is tested before it is handed out, so on kPulseCorrupt the output keeps its old
  // value.
  if (!IsUsableInterval(stimulus->sampleInterval)) return kPulseCorrupt;
  *seconds = stimulus->sampleInterval;
  return kPulseOk;
}

int PulseGetStimulusName(PulseHandle* handle, char* buffer, int length) {
  const PulseStimulusRecord* stimulus = nullptr;
  if (const int status = SeriesStimulus(handle, Need::kSeries, &stimulus)) return status;
  CopyText(stimulus->name, buffer, length, 14);
  return kPulseOk;
}

int PulseGetStimulusChannelValue(PulseHandle* handle, int channel, int* value) {
  const PulseStimulusRecord* stimulus = nullptr;
  if (const int status = SeriesStimulus(handle, Need::kSeries, &stimulus)) return status;
  // The stimulus is looked up first, so a missing selection is reported ahead of a bad channel
  // number.
  if (channel != 0 && channel != 1) return kPulseBadChannel;
  *value = channel == 0 ? stimulus->adValue0 : stimulus->adValue1;
  return kPulseOk;
}

int PulseGetSegment(PulseHandle* handle, int segment, int* segmentClass, double* level,
                    int* length) {
  const PulseStimulusRecord* stimulus = nullptr;
  // A sweep is required, not just a series, because level and length can change from sweep to
  // sweep and are worked out for the selected sweep's index. PulseGetSegmentParameters gives the
  // underlying parameters without a sweep.
  if (const int status = SeriesStimulus(handle, Need::kSweep, &stimulus)) return status;
  if (segment < 1 || segment > static_cast<int>(stimulus->segments.size())) return kPulseBadSegment;
  // A selected sweep implies a selected series, since the selection calls clear every level below
  // the one they change.
  const PulseSeriesRecord& series = *handle->series;
  const std::int32_t k = handle->sweep->index;
  *segmentClass = stimulus->segments[static_cast<std::size_t>(segment - 1)].segmentClass;
  *level = PulseSegmentLevel(*stimulus, k, segment, series.holdingMode, series.holdingA,
                             series.holdingB);
  *length = PulseSegmentLength(*stimulus, k, segment);
  return kPulseOk;
}

int PulseGetSegmentParameters(PulseHandle* handle, int segment, int* segmentClass, double* level,
                              double* levelIncrement, double* duration, double* durationIncrement) {
  const PulseStimulusRecord* stimulus = nullptr;
  // Describes the segment by its starting values and increments. The level is the one computed for
  // sweep 1, while the duration is the stored one.
  if (const int status = SeriesStimulus(handle, Need::kSeries, &stimulus)) return status;
  if (segment < 1 || segment > static_cast<int>(stimulus->segments.size())) return kPulseBadSegment;
  // For a segment marked as holding, the increment is reported as 0 unless the level mode is
  // kPulseLevelAbsoluteAlways: a stored increment of 0.01 comes out as 0.01 in that mode and as
  // 0.0 in the others.
  const PulseSegmentRecord& at = stimulus->segments[static_cast<std::size_t>(segment - 1)];
  const PulseSeriesRecord& series = *handle->series;
  *segmentClass = at.segmentClass;
  *level = PulseSegmentLevel(*stimulus, 1, segment, series.holdingMode, series.holdingA,
                             series.holdingB);
  *levelIncrement =
      at.holding != 0 && stimulus->levelMode != kPulseLevelAbsoluteAlways ? 0.0 : at.levelIncrement;
  *duration = at.duration;
  *durationIncrement = at.durationIncrement;
  return kPulseOk;
}

int PulseGetTrigger(PulseHandle* handle, int trigger, int* segment, double* time, double* duration,
                    double* value, int* kind) {
  const PulseStimulusRecord* stimulus = nullptr;
  if (const int status = SeriesStimulus(handle, Need::kSeries, &stimulus)) return status;
  // The bound is the clamped count, so a stored count beyond the array cannot lead to a read past
  // its end.
  if (trigger < 1 || trigger > TriggerCount(*stimulus)) return kPulseBadTrigger;
  const PulseTriggerEntry& entry = stimulus->triggers[static_cast<std::size_t>(trigger - 1)];
  // The kind word's low byte is the kind; for digital kinds its high byte holds 8 bit flags.
  const int low = entry.kind & 0xFF;
  const int high = (entry.kind >> 8) & 0xFF;
  double reported = entry.value;
  // 6 is the code for kinds that none of the branches below recognises, such as 4 or 17; their
  // value is reported as 0. Kinds 0 to 3 keep their number, and they and 16 keep the stored value.
  int code = 6;
  if (low <= 3) {
    code = low;
  } else if (low >= 5 && low <= 12) {
    code = 4;
    // The kinds 5 to 12 select bits 0 to 7 of the high byte, and the result is the masked bit, not
    // 0 or 1. For kind word 0x0407, low is 7 and high is 4; bit 2 has the mask 4, so the value is
    // 4.0. With that flag clear it is 0.0.
    reported = static_cast<double>(high & (1 << (low - 5)));
  } else if (low == 16) {
    code = 5;
  } else {
    reported = 0.0;
  }
  *segment = entry.segment;
  *time = entry.time;
  *duration = entry.duration;
  *value = reported;
  *kind = code;
  return kPulseOk;
}

int PulseGetDataStart(PulseHandle* handle, int* segment, int* offset) {
  const PulseStimulusRecord* stimulus = nullptr;
  if (const int status = SeriesStimulus(handle, Need::kSeries, &stimulus)) return status;
  DataStart(*stimulus, segment, offset);
  return kPulseOk;
}

int PulseGetWaveParameters(PulseHandle* handle, int* period, double* amplitude) {
  const PulseStimulusRecord* stimulus = nullptr;
  // The period is returned in samples, rounded to the nearest: 0.02 s at an interval of 0.0001 s
  // gives 200.
  if (const int status = SeriesStimulus(handle, Need::kSeries, &stimulus)) return status;
  *period = TruncateToInt32(stimulus->wavePeriod / stimulus->sampleInterval + 0.5);
  *amplitude = stimulus->waveAmplitude;
  return kPulseOk;
}

int PulseGetStimulusWords(PulseHandle* handle, int* wordA, int* wordB) {
  const PulseStimulusRecord* stimulus = nullptr;
  if (const int status = SeriesStimulus(handle, Need::kSeries, &stimulus)) return status;
  *wordA = stimulus->wordA;
  *wordB = stimulus->wordB;
  return kPulseOk;
}

int PulseGetStimulusValues(PulseHandle* handle, int* value1, double* value2, double* value3,
                           int* value4, int* value5, double* value6) {
  const PulseStimulusRecord* stimulus = nullptr;
  if (const int status = SeriesStimulus(handle, Need::kSeries, &stimulus)) return status;
  *value1 = stimulus->value1;
  *value2 = stimulus->value2;
  *value3 = stimulus->value3;
  *value4 = stimulus->value4;
  *value5 = stimulus->value5;
  *value6 = stimulus->value6;
  return kPulseOk;
}

int PulseIsSimpleStimulus(PulseHandle* handle, int* simple) {
  const PulseStimulusRecord* stimulus = nullptr;
  if (const int status = SeriesStimulus(handle, Need::kSeries, &stimulus)) return status;
  // Starts from the holding flag, and each later test can only turn the result to false. A
  // stimulus without segments therefore depends on this flag alone.
  bool result = stimulus->fixedHolding != 0;
  for (const PulseSegmentRecord& segment : stimulus->segments) {
    if (!result) break;
    // Each segment must be of class 0 or a ramp and have factors of exactly 1.0, the value that
    // leaves a product unchanged. Plain increments of level or duration pass here; the duration
    // increments are looked at below.
    result = (segment.segmentClass == 0 || segment.segmentClass == kPulseRamp) &&
             stimulus->incrementMode == 0 && stimulus->geometric == 0 &&
             segment.durationFactor == 1.0 && segment.levelFactor == 1.0;
  }
  if (result && TriggerCount(*stimulus) > 0) {
    // Segments before the data start must keep their length, or the data would move.
    const std::size_t before = static_cast<std::size_t>(
        std::clamp<std::int32_t>(stimulus->triggers[0].segment - 1, 0,
                                 static_cast<std::int32_t>(stimulus->segments.size())));
    // Only segments ahead of the trigger's are tested. With trigger 1 in segment 3, before is 2
    // and elements 0 and 1 must have no duration increment, while segment 3 may have one. The
    // clamp above keeps a stored segment number outside the list from running the loop past its
    // end.
    for (std::size_t s = 0; s < before; ++s)
      result = result && stimulus->segments[s].durationIncrement == 0.0;
  }
  *simple = result ? 1 : 0;
  return kPulseOk;
}

int PulseGetSweepHoldingLevel(PulseHandle* handle, double* level) {
  const PulseStimulusRecord* stimulus = nullptr;
  // The holding value is computed for one sweep's index, so a selected sweep is needed, unlike for
  // PulseGetHoldingLevel, which works from the series alone.
  if (const int status = SeriesStimulus(handle, Need::kSweep, &stimulus)) return status;
  const PulseSeriesRecord& series = *handle->series;
  *level = PulseSweepHoldingValue(*stimulus, handle->sweep->index, series.holdingMode,
                                  series.holdingA, series.holdingB);
  return kPulseOk;
}

int PulseGetStimulusUnits(PulseHandle*, char* buffer, int length) {
  // The answer is the same for every file, so the handle is not used and no file need be open.
  CopyText("V", buffer, length, 2);
  return kPulseOk;
}

int PulseGetStimulusUnitCode(PulseHandle* handle, int* code) {
  // The code is fixed too, -1 as for "V" in PulseGetChannelUnitCode, but this query does require
  // an open file.
  if (!handle->open) return kPulseNotOpen;
  *code = -1;
  return kPulseOk;
}

int PulseGetStimulusRange(PulseHandle* handle, double* minimum, double* maximum) {
  // The limits are constants rather than values read from the file; the handle serves only for the
  // open test.
  if (!handle->open) return kPulseNotOpen;
  *minimum = -10.24;
  *maximum = 10.24;
  return kPulseOk;
}

// The selected sweep.

int PulseGetSweepLabel(PulseHandle* handle, char* buffer, int length) {
  if (const int status = Check(handle, Need::kSweep)) return status;
  CopyText(handle->sweep->label, buffer, length, 14);
  return kPulseOk;
}

int PulseGetSweepTime(PulseHandle* handle, double* sweepTime, double* dataTime) {
  const PulseStimulusRecord* stimulus = nullptr;
  if (const int status = SeriesStimulus(handle, Need::kSweep, &stimulus)) return status;
  // Times are relative to the start of the series. A sweep stamped earlier than its series counts
  // as starting at 0 instead of at a negative time.
  const double start = std::max(0.0, handle->sweep->time - handle->series->time);
  double data = start;
  // Without a trigger the data begins with the sweep, and both outputs are equal.
  if (TriggerCount(*stimulus) > 0) {
    // Whole segments before the trigger's are added first, then the trigger's time within its own
    // segment. With trigger 1 at 0.005 s in segment 3, earlier lengths of 100 and 200 samples and
    // an interval of 0.0001 s, the data starts 0.035 s after the sweep. A segment number below 2
    // adds no segments.
    const std::int32_t segments = std::min<std::int32_t>(
        stimulus->triggers[0].segment - 1, static_cast<std::int32_t>(stimulus->segments.size()));
    for (std::int32_t s = 1; s <= segments; ++s)
      data += PulseSegmentLength(*stimulus, handle->sweep->index, s) * stimulus->sampleInterval;
    data += stimulus->triggers[0].time;
  }
  *sweepTime = start;
  *dataTime = data;
  return kPulseOk;
}

int PulseGetStimulusLength(PulseHandle* handle, int* samples) {
  if (const int status = Check(handle, Need::kSweep)) return status;
  // Looks the stimulus up through the sweep record itself, where the other queries ask for the
  // series' stimulus; a null result is reported as kPulseCorrupt.
  const PulseStimulusRecord* stimulus = pulse::StimulusOf(handle, *handle->sweep);
  if (stimulus == nullptr) return kPulseCorrupt;
  // The sum is kept in 64 bits because many int lengths together can exceed an int; the result is
  // then capped at the largest int instead of wrapping.
  std::int64_t total = 0;
  const auto segments = static_cast<std::int32_t>(stimulus->segments.size());
  for (std::int32_t s = 1; s <= segments; ++s)
    total += PulseSegmentLength(*stimulus, handle->sweep->index, s);
  *samples = static_cast<int>(std::min<std::int64_t>(total, std::numeric_limits<int>::max()));
  return kPulseOk;
}

int PulseGetChannelRange(PulseHandle* handle, int channel, double* minimum, double* maximum) {
  if (const int status = Check(handle, Need::kSeries)) return status;
  if (channel != 0 && channel != 1) return kPulseBadChannel;
  // Tested after the channel number, so with a series but no sweep selected a bad channel is still
  // reported as kPulseBadChannel.
  if (const int status = Check(handle, Need::kSweep)) return status;
  const PulseSweepRecord& sweep = *handle->sweep;
  const double f = channel == 0 ? sweep.factor0 : sweep.factor1;
  // The range is that of the raw sample type times the channel's factor, with 16-bit samples as
  // the default: a factor of 0.001 gives -32.768 to 32.767.
  double low = -32768.0 * f;
  double high = 32767.0 * f;
  if (sweep.dataFormat == kSampleInt32) {
    low = -2147483648.0 * f;
    high = 2147483647.0 * f;
  } else if (sweep.dataFormat == kSampleFloat32 || sweep.dataFormat == kSampleFloat64) {
    // Floating-point samples have no fixed full scale to derive limits from, so both limits are 0
    // and the caller must treat that as no range.
    low = high = 0.0;
  }
  // A negative factor turns the range round: -0.001 gives 32.768 and -32.767, which must be
  // swapped for minimum to stay below maximum.
  if (low > high) std::swap(low, high);
  *minimum = low;
  *maximum = high;
  return kPulseOk;
}

int PulseGetOnlineResult(PulseHandle* handle, int result, double* first, double* second) {
  if (const int status = Check(handle, Need::kSweep)) return status;
  // Results are numbered 1 and 2, and both values of the chosen one are returned together.
  if (result != 1 && result != 2) return kPulseBadOnlineResult;
  const PulseSweepRecord& sweep = *handle->sweep;
  *first = result == 1 ? sweep.online1First : sweep.online2First;
  *second = result == 1 ? sweep.online1Second : sweep.online2Second;
  return kPulseOk;
}

int PulseGetSweepValues(PulseHandle* handle, double* factor0, double* factor1, double* value64,
                        double* value72, double* value80) {
  if (const int status = Check(handle, Need::kSweep)) return status;
  // The two factors are the ones PulseGetChannelRange applies to raw samples.
  const PulseSweepRecord& sweep = *handle->sweep;
  *factor0 = sweep.factor0;
  *factor1 = sweep.factor1;
  *value64 = sweep.value64;
  *value72 = sweep.value72;
  *value80 = sweep.value80;
  return kPulseOk;
}

// Solutions.

int PulseGetSolutionCount(PulseHandle* handle, int* count) {
  *count = static_cast<int>(handle->solutions.size());
  return kPulseOk;
}

int PulseFindSolution(PulseHandle* handle, int number, int* index) {
  // Turns a solution's own number into the 0-based index that the queries below take. If several
  // solutions share a number, the first wins. When none matches, including when the list is empty,
  // the index is not written.
  for (std::size_t i = 0; i < handle->solutions.size(); ++i) {
    if (handle->solutions[i].number == number) {
      *index = static_cast<int>(i);
      return kPulseOk;
    }
  }
  return kPulseSolutionNotFound;
}

int PulseGetSolution(PulseHandle* handle, int index, int* number, char* name, int nameLength,
                     double* value1, char* text1, int text1Length, double* value2, char* text2,
                     int text2Length, double* value3) {
  // The index is 0-based, as PulseFindSolution returns it, in contrast to the 1-based numbers of
  // the selection calls.
  if (index < 0 || index >= static_cast<int>(handle->solutions.size())) return kPulseBadSolution;
  const PulseSolutionRecord& solution = handle->solutions[static_cast<std::size_t>(index)];
  // These texts have no fixed limit, so only the buffer's length cuts them. Each text is optional:
  // a null buffer, or one too short for a character and the terminator, is left alone, while the
  // number and the values are still written.
  const auto text = [](const std::string& from, char* buffer, int length) {
    if (buffer != nullptr && length >= 2)
      CopyText(from, buffer, length, std::numeric_limits<int>::max());
  };
  *number = solution.number;
  text(solution.name, name, nameLength);
  *value1 = solution.value1;
  text(solution.text1, text1, text1Length);
  *value2 = solution.value2;
  text(solution.text2, text2, text2Length);
  *value3 = solution.value3;
  return kPulseOk;
}

int PulseGetChemicalCount(PulseHandle* handle, int solution, int* count) {
  // Casting the size to int keeps the comparison signed; an unsigned one would turn a negative
  // index into a large number.
  if (solution < 0 || solution >= static_cast<int>(handle->solutions.size()))
    return kPulseBadSolution;
  *count = static_cast<int>(handle->solutions[static_cast<std::size_t>(solution)].chemicals.size());
  return kPulseOk;
}

int PulseGetChemical(PulseHandle* handle, int solution, int chemical, double* value, char* name,
                     int nameLength) {
  if (solution < 0 || solution >= static_cast<int>(handle->solutions.size()))
    return kPulseBadSolution;
  const auto& chemicals = handle->solutions[static_cast<std::size_t>(solution)].chemicals;
  // The chemical's index is 0-based within its solution, and it is tested only after the
  // solution's index has been accepted.
  if (chemical < 0 || chemical >= static_cast<int>(chemicals.size())) return kPulseBadChemical;
  const PulseChemicalRecord& at = chemicals[static_cast<std::size_t>(chemical)];
  *value = at.value;
  // The name goes straight to CopyText, so a buffer of length 1 receives an empty string here,
  // while the texts of PulseGetSolution leave such a buffer unchanged.
  CopyText(at.name, name, nameLength, std::numeric_limits<int>::max());
  return kPulseOk;
}
