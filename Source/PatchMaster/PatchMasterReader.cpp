// The PatchMaster reader's selection and queries.
#include "PatchMaster/PatchMasterReader.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <limits>

#include "Common/File.h"
#include "Common/SampleFormat.h"
#include "Common/SystemText.h"
#include "Common/Text.h"
#include "Common/Truncate.h"
#include "PatchMaster/PatchMasterStimulus.h"

namespace {

// The status code is the index, so the order of the texts must follow the numbering of the codes,
// and a new code needs its text at the same place.
const wchar_t* const kStatusTexts[] = {
    L"PatchMaster: No error.",
    L"",
    L"PatchMaster: Out of memory.",
    L"PatchMaster: String parameter expected.",
    L"PatchMaster: Tree file (pul) not found.",
    L"PatchMaster: Stimulus file (pgf) not found.",
    L"PatchMaster: Data file (dat) not found.",
    L"PatchMaster: The file is corrupted.",
    L"PatchMaster: A file is already open.",
    L"PatchMaster: A file is not open.",
    L"PatchMaster: The file is not an PatchMaster data file.",
    L"PatchMaster: The PatchMaster file format version is not supported.",
    L"PatchMaster: The file set contains no data.",
    L"PatchMaster: The group contains no data.",
    L"PatchMaster: The series contains no data.",
    L"PatchMaster: The sweep contains no data.",
    L"PatchMaster: No group is selected.",
    L"PatchMaster: No series is selected.",
    L"PatchMaster: No sweep is selected.",
    L"PatchMaster: Invalid group number.",
    L"PatchMaster: Invalid series number.",
    L"PatchMaster: Invalid sweep number.",
    L"PatchMaster: Invalid segment number.",
    L"PatchMaster: Invalid channel number.",
    L"PatchMaster: Invalid sweep section.",
    L"PatchMaster: Invalid parameter index.",
    L"PatchMaster: Invalid trigger index.",
    L"PatchMaster: The sweep contains no leak subtraction data.",
    L"PatchMaster: The channel has been deleted.",
    L"PatchMaster: Invalid stimulus index.",
};
// Taken from the table, so the bound in GetStatusText follows when a text is added.
constexpr int kStatusCount = static_cast<int>(std::size(kStatusTexts));

// Copies at most length - 1 characters and terminates; nothing without a buffer.
void CopyText(const std::string& text, char* buffer, int length) {
  // A buffer of 9 takes 8 characters and the terminator, and a length of 1 gives an empty string.
  // Longer text is cut without a sign to the caller.
  if (buffer == nullptr || length < 1) return;
  const std::size_t n = std::min(text.size(), static_cast<std::size_t>(length - 1));
  std::memcpy(buffer, text.data(), n);
  buffer[n] = 0;
}

// Lets a text query answer kPatchMasterOk before it looks anything up when there is nowhere to
// write.
bool HasBuffer(const char* buffer, int length) { return buffer != nullptr && length >= 1; }

// A unit beginning with 'A' is a current; anything else counts as a voltage.
int UnitCode(const std::string& unit) { return !unit.empty() && unit[0] == 'A' ? -3 : -1; }

// Bounds the index into the parameter names and values of both series and sweeps.
constexpr int kParameterCount = 4;
// Clock offsets of the time conversions, in seconds.
constexpr double kClockShift = 1580970496.0;
// 2 to the power of 32: one full turn of a 32-bit count of seconds.
constexpr double kClockWrap = 4294967296.0;
constexpr double kClockToFileTime = 9561652096.0;
// Equals kClockToFileTime - kClockShift (9561652096 - 1580970496), so the series conversion does
// shift and offset in one addition. Unlike PatchMasterTimeToFileTime it has no wrap for times
// before the shift. A change to one of the three constants must keep this relation.
constexpr double kSeriesClockToFileTime = 7980681600.0;
// A Windows file time counts steps of 100 nanoseconds, ten million to the second.
constexpr double kFileTimeUnits = 10000000.0;

// The place of the first entry of a sweep's trace index whose number is n or more. A sweep's
// traces are nearly always numbered one after another, so the entry that lies as far from the
// first as n from the first number is tried before a search: one look a query rather than one
// that grows with the traces.
std::size_t FirstIndexedFrom(const std::vector<std::pair<std::int32_t, std::int32_t>>& index,
                             std::int64_t n) {
  // The index must be sorted by trace number. With numbers 1, 2, 4, 5 and n = 2 the guess is 1 and
  // is right at once. With n = 4 the guess is 3, but the entry before it is already 4, so the
  // search runs and finds 2.
  if (index.empty()) return 0;
  // A number below the first entry is guessed at 0 and one far beyond the last at the size, which
  // is a valid answer meaning that no entry is large enough. n has 64 bits so that a caller may
  // pass the largest 32-bit number plus one.
  const std::size_t guess = static_cast<std::size_t>(std::clamp<std::int64_t>(
      n - index.front().first, 0, static_cast<std::int64_t>(index.size())));
  // The guess counts only if the entry before it is smaller than n and its own entry is not. That
  // is the same place lower_bound would find, so both ways agree, even with repeated numbers.
  if ((guess == 0 || index[guess - 1].first < n) &&
      (guess == index.size() || index[guess].first >= n))
    return guess;
  const auto at =
      std::lower_bound(index.begin(), index.end(), n,
                       [](const auto& entry, std::int64_t v) { return entry.first < v; });
  return static_cast<std::size_t>(at - index.begin());
}

}  // namespace

void PatchMasterTimeToFileTime(double seconds, std::uint64_t* fileTime) {
  // A time before the shift is taken to have wrapped: 0 seconds gives -1580970496, and the wrap
  // makes it 2713996800 before the offset to file time is added.
  double x = seconds - kClockShift;
  if (x < 0) x += kClockWrap;
  *fileTime = static_cast<std::uint64_t>(TruncateToInt64((x + kClockToFileTime) * kFileTimeUnits));
}

bool PatchMasterReader::GetStatusText(int status, wchar_t* buffer, int length) const {
  if (buffer == nullptr || length < 1) return false;
  // False when the system has no text for its error and the fallback sentence stands in.
  if (status == kPatchMasterSystemError) return SystemErrorText(lastError_, buffer, length) != 0;
  // A code outside the table still fills the buffer with a sentence, and the result false tells
  // the caller that the code was not known.
  const bool known = status >= 0 && status < kStatusCount;
  CopyToBuffer(known ? kStatusTexts[status] : L"PatchMaster: Unknown status.", buffer, length);
  return known;
}

// Answers the first thing missing, from the open file down to the sweep. The comparisons rely on
// the values of Need rising from group to series to sweep, so each need includes those before it.
int PatchMasterReader::Check(Need need) const {
  if (!open_) return kPatchMasterNotOpen;
  if (need >= Need::kGroup && group_ == nullptr) return kPatchMasterNoGroup;
  if (need >= Need::kSeries && series_ == nullptr) return kPatchMasterNoSeries;
  if (need >= Need::kSweep && sweep_ == nullptr) return kPatchMasterNoSweep;
  if (need >= Need::kSeries) {
    // Everything about channels and stimuli comes from the stimulation of the first sweep.
    const std::int32_t number = series_->sweeps.front().stimulation;
    // Stimulation numbers count from 1, so with 3 stimulations 1 to 3 pass and 0 or 4 is corrupt.
    // This is the test that lets Stimulation() index without one of its own.
    if (number < 1 || number > static_cast<std::int32_t>(stimulations_.size()))
      return kPatchMasterCorrupt;
  }
  return kPatchMasterOk;
}

// Call this only after Check has passed for a series or a sweep; neither the selection nor the
// number is tested again here.
const PatchMasterStimulationRecord& PatchMasterReader::Stimulation() const {
  return stimulations_[static_cast<std::size_t>(series_->sweeps.front().stimulation - 1)];
}

int PatchMasterReader::CheckAd(Need need, int channel) const {
  // The status has to be settled before the next line, because Stimulation() depends on the
  // selection and the number that Check has tested.
  if (const int status = Check(need)) return status;
  if (channel < 0 || channel >= Stimulation().adCount) return kPatchMasterBadChannel;
  return kPatchMasterOk;
}

// The counterpart of CheckAd for stimulus channels, which are numbered from 0 on their own and
// have their own count.
int PatchMasterReader::CheckDa(Need need, int channel) const {
  if (const int status = Check(need)) return status;
  if (channel < 0 || channel >= Stimulation().daCount) return kPatchMasterBadChannel;
  return kPatchMasterOk;
}

// Translates an AD channel into its place among the stimulation's channel records: with adIndex
// {0, 2}, AD channel 1 is record 2. The channel must have passed CheckAd.
const PatchMasterChannelRecord& PatchMasterReader::AdRecord(int channel) const {
  const PatchMasterStimulationRecord& stimulation = Stimulation();
  return stimulation.channels[static_cast<std::size_t>(stimulation.adIndex[channel])];
}

// The same translation through daIndex; the channel must have passed CheckDa, or be known to lie
// below daCount as in GetSweepTime.
const PatchMasterChannelRecord& PatchMasterReader::DaRecord(int channel) const {
  const PatchMasterStimulationRecord& stimulation = Stimulation();
  return stimulation.channels[static_cast<std::size_t>(stimulation.daIndex[channel])];
}

int PatchMasterReader::FindTrace(const PatchMasterSweepRecord& sweep, std::int32_t number) const {
  const auto& index = sweep.traceIndex;
  const std::size_t at = FirstIndexedFrom(index, number);
  // FirstIndexedFrom finds the first number that is not smaller, which need not be the one wanted:
  // looking for 2 among 1 and 3 lands on 3. Without the comparison a missing trace would be
  // answered with its neighbour. The result is a position in the sweep's traces, or -1.
  return at < index.size() && index[at].first == number ? index[at].second : -1;
}

std::span<const std::pair<std::int32_t, std::int32_t>> PatchMasterReader::IndexedTraces(
    std::int32_t first, std::int32_t last) const {
  const auto& index = sweep_->traceIndex;
  // Both ends are included: numbers 1 to 3 of an index holding 1, 3, 4 give the entries 1 and 3.
  // The span points into the selected sweep's index, so it must not outlive the loaded file.
  const std::size_t begin = FirstIndexedFrom(index, first);
  // The addition is done in 64 bits, so the largest 32-bit number does not overflow. The maximum
  // turns a range whose last lies before its first into an empty span.
  const std::size_t end = std::max(begin, FirstIndexedFrom(index, std::int64_t{last} + 1));
  return {index.data() + begin, index.data() + end};
}

const PatchMasterTraceRecord* PatchMasterReader::DataTrace(int channel) const {
  // The data trace of AD channel c carries the number c + 1. A null result means that the sweep
  // has no such trace, which the queries report as a deleted channel or as no points.
  const int at = FindTrace(*sweep_, channel + 1);
  return at < 0 ? nullptr : &sweep_->traces[static_cast<std::size_t>(at)];
}

const PatchMasterTraceRecord* PatchMasterReader::LeakTrace(int channel) const {
  // The stimulation gives each AD channel the number of its leak trace, with 0 for none. Null can
  // therefore mean that no leak trace is assigned or that this sweep lacks it.
  const std::int32_t number = Stimulation().leakNumber[static_cast<std::size_t>(channel)];
  if (number == 0) return nullptr;
  const int at = FindTrace(*sweep_, number);
  return at < 0 ? nullptr : &sweep_->traces[static_cast<std::size_t>(at)];
}

int PatchMasterReader::CountStimulusChannels(const PatchMasterStimulationRecord& stimulation,
                                             int n) const {
  if (n < 0) return -1;
  // The DA channels' positions stand in order in their table.
  const auto& positions = stimulation.daIndex;
  // Counts the DA channels that stand before record n. If record n is itself a DA channel, this is
  // its DA number: with positions {1, 3}, n = 3 gives 1. The table must stay sorted for the search
  // to hold.
  return static_cast<int>(std::lower_bound(positions.begin(), positions.end(), n) -
                          positions.begin());
}

// File set.

int PatchMasterReader::GetFileSignature(std::uint8_t* signature) {
  // The signature takes 16 bytes, and the caller's buffer must have them: first the sum of the
  // sizes, then the start time, both with the low byte first. SignatureOf in the import dialog
  // uses it to tie remembered settings to a file, so a change to the layout or the sum makes a
  // known file look new.
  if (!open_) return kPatchMasterNotOpen;
  if (signature == nullptr) return kPatchMasterNoPath;
  std::int64_t sum = 0;
  if (bundle_) {
    // The three lengths are added as unsigned 32-bit values, so an overflow wraps in a defined
    // way, and the sum is then widened with its sign. Lengths totalling 3,000,000,000 become
    // -1,294,967,296.
    const std::uint32_t lengths = static_cast<std::uint32_t>(bundle_->datLength) +
                                  static_cast<std::uint32_t>(bundle_->pgfLength) +
                                  static_cast<std::uint32_t>(bundle_->pulLength);
    sum = static_cast<std::int32_t>(lengths);
  } else {
    // Separate files are added in 64 bits without a wrap. A size that cannot be read ends the
    // query before the signature is touched.
    for (FileHandle file : {pulFile_, pgfFile_, datFile_}) {
      std::int64_t size = 0;
      if (const SystemError error = FileGetSize(file, &size)) return SystemFailure(error);
      sum += size;
    }
  }
  for (int i = 0; i < 8; ++i)
    signature[i] = static_cast<std::uint8_t>(static_cast<std::uint64_t>(sum) >> (8 * i));
  // The bits of the double are stored as they are, so two start times that differ in the last bit
  // give different signatures.
  const std::uint64_t time = std::bit_cast<std::uint64_t>(startTime_);
  for (int i = 0; i < 8; ++i) signature[8 + i] = static_cast<std::uint8_t>(time >> (8 * i));
  return kPatchMasterOk;
}

int PatchMasterReader::GetComment(char* buffer, int length) const {
  if (!open_) return kPatchMasterNotOpen;
  CopyText(rootText_, buffer, length);
  return kPatchMasterOk;
}

int PatchMasterReader::GetVersionName(char* buffer, int length) const {
  if (!open_) return kPatchMasterNotOpen;
  CopyText(versionName_, buffer, length);
  return kPatchMasterOk;
}

int PatchMasterReader::GetVersionText(wchar_t* buffer, int length) const {
  if (!open_) return kPatchMasterNotOpen;
  // A missing buffer is no error: the query then writes nothing and still answers kPatchMasterOk.
  if (buffer != nullptr && length >= 1)
    CopyToBuffer(Widen(Format("PatchMaster %d", version_)), buffer, length);
  return kPatchMasterOk;
}

int PatchMasterReader::GetCreationTime(std::uint64_t* fileTime) const {
  if (!open_) return kPatchMasterNotOpen;
  PatchMasterTimeToFileTime(startTime_, fileTime);
  return kPatchMasterOk;
}

int PatchMasterReader::GetRootFlag(int* flag) const {
  if (!open_) return kPatchMasterNotOpen;
  *flag = rootFlags_ & 1;
  return kPatchMasterOk;
}

int PatchMasterReader::GetPulFileSize(std::int64_t* size) {
  if (!open_) return kPatchMasterNotOpen;
  // In a bundle pulFile_ stays null, so the size has to come from the item's length.
  // GetPgfFileSize has the same reason.
  if (bundle_) {
    *size = bundle_->pulLength;
    return kPatchMasterOk;
  }
  if (const SystemError error = FileGetSize(pulFile_, size)) return SystemFailure(error);
  return kPatchMasterOk;
}

int PatchMasterReader::GetPgfFileSize(std::int64_t* size) {
  if (!open_) return kPatchMasterNotOpen;
  if (bundle_) {
    *size = bundle_->pgfLength;
    return kPatchMasterOk;
  }
  if (const SystemError error = FileGetSize(pgfFile_, size)) return SystemFailure(error);
  return kPatchMasterOk;
}

int PatchMasterReader::GetDatFileSize(std::int64_t* size) {
  if (!open_) return kPatchMasterNotOpen;
  // The open file is the whole bundle here. Its own size would include the header and both trees,
  // so the length of the data item is given.
  if (bundle_) {
    *size = bundle_->datLength;
    return kPatchMasterOk;
  }
  if (const SystemError error = FileGetSize(datFile_, size)) return SystemFailure(error);
  return kPatchMasterOk;
}

int PatchMasterReader::GetStimulusRange(double* minimum, double* maximum) const {
  if (!open_) return kPatchMasterNotOpen;
  *minimum = -10.24;
  *maximum = 10.24;
  return kPatchMasterOk;
}

// Selection.

int PatchMasterReader::SelectGroup(int group) {
  if (!open_) return kPatchMasterNotOpen;
  // A number out of range returns before anything changes, so the earlier selection survives it.
  if (group < 1 || group > static_cast<int>(groups_.size())) return kPatchMasterBadGroup;
  group_ = &groups_[static_cast<std::size_t>(group - 1)];
  // Series and sweep belong to the group selected before and must go with it, or later queries
  // would mix records of two groups.
  series_ = nullptr;
  sweep_ = nullptr;
  // An empty group ends with nothing selected, unlike a bad number. Whenever group_ is set, the
  // group therefore has at least one series.
  if (group_->series.empty()) {
    group_ = nullptr;
    return kPatchMasterEmptyGroup;
  }
  return kPatchMasterOk;
}

int PatchMasterReader::SelectSeries(int series) {
  if (!open_) return kPatchMasterNotOpen;
  if (group_ == nullptr) return kPatchMasterNoGroup;
  // As with groups, a bad number keeps the earlier series and sweep, while an empty series below
  // clears both and leaves the group selected.
  if (series < 1 || series > static_cast<int>(group_->series.size())) return kPatchMasterBadSeries;
  series_ = &group_->series[static_cast<std::size_t>(series - 1)];
  sweep_ = nullptr;
  // Check and Stimulation() read the series' first sweep without looking whether there is one, and
  // this refusal is what they rely on.
  if (series_->sweeps.empty()) {
    series_ = nullptr;
    return kPatchMasterEmptySeries;
  }
  return kPatchMasterOk;
}

int PatchMasterReader::SelectSweep(int sweep) {
  if (!open_) return kPatchMasterNotOpen;
  if (group_ == nullptr) return kPatchMasterNoGroup;
  if (series_ == nullptr) return kPatchMasterNoSeries;
  if (sweep < 1 || sweep > static_cast<int>(series_->sweeps.size())) return kPatchMasterBadSweep;
  sweep_ = &series_->sweeps[static_cast<std::size_t>(sweep - 1)];
  // Group and series stay selected after an empty sweep, so queries that need just a series go on
  // working.
  if (sweep_->traces.empty()) {
    sweep_ = nullptr;
    return kPatchMasterEmptySweep;
  }
  return kPatchMasterOk;
}

int PatchMasterReader::SelectGroupSeries(int group, int series) {
  // If the group fails, the series is not tried, since it would be looked up in the group selected
  // before. After an empty series the group stays selected, though the call has failed.
  if (const int status = SelectGroup(group)) return status;
  return SelectSeries(series);
}

int PatchMasterReader::SelectGroupSeriesSweep(int group, int series, int sweep) {
  if (const int status = SelectGroupSeries(group, series)) return status;
  return SelectSweep(sweep);
}

// Groups and series.

int PatchMasterReader::GetGroupCount(int* count) const {
  if (!open_) return kPatchMasterNotOpen;
  *count = static_cast<int>(groups_.size());
  return kPatchMasterOk;
}

// These checks test the open file and the selection but not the stimulation number, which Check
// tests as well. Queries that read plain fields of a record use them and so work even when the
// stimulation cannot be found. The last statement has no semicolon, because the place of use
// supplies it.
#define PM_GROUP_CHECK                    \
  if (!open_) return kPatchMasterNotOpen; \
  if (group_ == nullptr) return kPatchMasterNoGroup
#define PM_SERIES_CHECK \
  PM_GROUP_CHECK;       \
  if (series_ == nullptr) return kPatchMasterNoSeries
#define PM_SWEEP_CHECK \
  PM_SERIES_CHECK;     \
  if (sweep_ == nullptr) return kPatchMasterNoSweep

int PatchMasterReader::GetGroupLabel(char* buffer, int length) const {
  PM_GROUP_CHECK;
  CopyText(group_->label, buffer, length);
  return kPatchMasterOk;
}

int PatchMasterReader::GetGroupText(char* buffer, int length) const {
  PM_GROUP_CHECK;
  CopyText(group_->text, buffer, length);
  return kPatchMasterOk;
}

int PatchMasterReader::GetGroupValue(int* value) const {
  PM_GROUP_CHECK;
  *value = group_->value;
  return kPatchMasterOk;
}

int PatchMasterReader::GetGroupFlag(int* flag) const {
  PM_GROUP_CHECK;
  *flag = group_->flags & 1;
  return kPatchMasterOk;
}

int PatchMasterReader::GetSeriesCount(int* count) const {
  PM_GROUP_CHECK;
  *count = static_cast<int>(group_->series.size());
  return kPatchMasterOk;
}

int PatchMasterReader::GetSeriesText(char* buffer, int length) const {
  PM_SERIES_CHECK;
  CopyText(series_->text, buffer, length);
  return kPatchMasterOk;
}

int PatchMasterReader::GetSeriesComment(char* buffer, int length) const {
  PM_SERIES_CHECK;
  CopyText(series_->comment, buffer, length);
  return kPatchMasterOk;
}

int PatchMasterReader::GetSeriesFlag(int* flag) const {
  PM_SERIES_CHECK;
  *flag = series_->flags & 1;
  return kPatchMasterOk;
}

int PatchMasterReader::GetSeriesTime(double* seconds) const {
  PM_SERIES_CHECK;
  *seconds = series_->time - startTime_;
  return kPatchMasterOk;
}

int PatchMasterReader::GetSeriesFileTime(std::int64_t* fileTime) const {
  // Uses the series' absolute time, while GetSeriesTime gives the seconds since the start time of
  // the file.
  PM_SERIES_CHECK;
  *fileTime = TruncateToInt64((series_->time + kSeriesClockToFileTime) * kFileTimeUnits);
  return kPatchMasterOk;
}

namespace {

int ParameterOut(int index, const PatchMasterParameterName& names, double value, char* name,
                 int nameLength, double* out, char* unit, int unitLength) {
  // The value is written whenever the index is valid, so out must not be null. Name and unit are
  // optional: a null buffer, or one too short for a character and the terminator, is left
  // untouched.
  if (index < 0 || index >= kParameterCount) return kPatchMasterBadParameter;
  if (name != nullptr && nameLength >= 2) CopyText(names.name, name, nameLength);
  *out = value;
  if (unit != nullptr && unitLength >= 2) CopyText(names.unit, unit, unitLength);
  return kPatchMasterOk;
}

}  // namespace

int PatchMasterReader::GetSeriesParameter(int index, char* name, int nameLength, double* value,
                                          char* unit, int unitLength) const {
  PM_SERIES_CHECK;
  // ParameterOut tests the index too, but by then the arguments below would already have indexed
  // the arrays with it.
  if (index < 0 || index >= kParameterCount) return kPatchMasterBadParameter;
  return ParameterOut(index, series_->seriesParameterNames[static_cast<std::size_t>(index)],
                      series_->seriesParameters[static_cast<std::size_t>(index)], name, nameLength,
                      value, unit, unitLength);
}

int PatchMasterReader::GetSweepCount(int* count) const {
  PM_SERIES_CHECK;
  *count = static_cast<int>(series_->sweeps.size());
  return kPatchMasterOk;
}

int PatchMasterReader::GetPlannedSweepCount(int* count) const {
  if (const int status = Check(Need::kSeries)) return status;
  *count = Stimulation().sweepCount;
  return kPatchMasterOk;
}

int PatchMasterReader::GetStimulationName(char* buffer, int length) const {
  if (const int status = Check(Need::kSeries)) return status;
  CopyText(Stimulation().label, buffer, length);
  return kPatchMasterOk;
}

int PatchMasterReader::GetSampleInterval(double* seconds) const {
  if (const int status = Check(Need::kSeries)) return status;
  // An unusable interval is reported as corrupt and the output is left alone, so a caller's preset
  // 0 stays.
  if (!IsUsableInterval(Stimulation().sampleInterval)) return kPatchMasterCorrupt;
  *seconds = Stimulation().sampleInterval;
  return kPatchMasterOk;
}

int PatchMasterReader::GetDataStart(int* segment, int* offset) const {
  if (const int status = Check(Need::kSeries)) return status;
  const PatchMasterStimulationRecord& stimulation = Stimulation();
  // A start segment counts from 1, and without one the data begin at the first sample of segment
  // 1. Otherwise the time inside the segment is turned into samples and rounded: 0.005 s at an
  // interval of 0.0001 s is sample 50.
  if (stimulation.dataStartSegment > 0) {
    *segment = stimulation.dataStartSegment;
    *offset = TruncateToInt32(stimulation.dataStartTime / stimulation.sampleInterval + 0.5);
  } else {
    *segment = 1;
    *offset = 0;
  }
  return kPatchMasterOk;
}

int PatchMasterReader::GetStimulationByte(int* value) const {
  if (const int status = Check(Need::kSeries)) return status;
  *value = Stimulation().value164;
  return kPatchMasterOk;
}

int PatchMasterReader::GetChannelCount(int* count) const {
  if (const int status = Check(Need::kSeries)) return status;
  *count = Stimulation().adCount;
  return kPatchMasterOk;
}

int PatchMasterReader::GetStimulusChannelCount(int* count) const {
  if (const int status = Check(Need::kSeries)) return status;
  *count = Stimulation().daCount;
  return kPatchMasterOk;
}

// Sweeps.

int PatchMasterReader::GetSweepLabel(char* buffer, int length) const {
  PM_SWEEP_CHECK;
  CopyText(sweep_->label, buffer, length);
  return kPatchMasterOk;
}

int PatchMasterReader::GetSweepFlag(int* flag) const {
  PM_SWEEP_CHECK;
  *flag = sweep_->flags & 1;
  return kPatchMasterOk;
}

int PatchMasterReader::GetSweepTime(double* start, double* dataStart) const {
  if (const int status = Check(Need::kSweep)) return status;
  const PatchMasterStimulationRecord& stimulation = Stimulation();
  // The start is measured from the series, and a sweep stamped earlier than its series begins at 0
  // and not at a negative time.
  const double begin = std::max(0.0, sweep_->time - series_->time);
  double data = begin;
  // The recorded data begin inside the data start segment, measured on stimulus channel 0.
  if (stimulation.dataStartSegment > 0) {
    // Adds the lengths of the segments before the start segment. With start segment 3, segments of
    // 100 and 200 samples and an interval of 0.0001 s this gives 0.03 s; a start time of 0.005 s
    // then puts the data 0.035 s after the sweep's start. Without a stimulus channel that last
    // part is added alone.
    if (stimulation.daCount > 0) {
      const PatchMasterChannelRecord& channel = DaRecord(0);
      // The start segment itself is not counted in full, hence the - 1. The minimum keeps a start
      // segment beyond the stored ones from asking for segments that do not exist.
      const std::int32_t segments = std::min(stimulation.dataStartSegment - 1,
                                             static_cast<std::int32_t>(channel.segments.size()));
      for (std::int32_t s = 1; s <= segments; ++s)
        data += SegmentSampleCount(parameters_, stimulation, channel, sweep_->stimulusSweep, s) *
                stimulation.sampleInterval;
    }
    data += stimulation.dataStartTime;
  }
  *start = begin;
  *dataStart = data;
  return kPatchMasterOk;
}

int PatchMasterReader::GetSweepSolutions(int* internal, int* external) const {
  PM_SWEEP_CHECK;
  *internal = sweep_->internalSolution;
  *external = sweep_->externalSolution;
  return kPatchMasterOk;
}

int PatchMasterReader::GetStimulusSweepNumber(int* number) const {
  PM_SWEEP_CHECK;
  *number = sweep_->stimulusSweep;
  return kPatchMasterOk;
}

int PatchMasterReader::GetSweepValue56(double* value) const {
  PM_SWEEP_CHECK;
  *value = sweep_->value56;
  return kPatchMasterOk;
}

int PatchMasterReader::GetSweepValue96(double* value) const {
  PM_SWEEP_CHECK;
  *value = sweep_->value96;
  return kPatchMasterOk;
}

int PatchMasterReader::GetSweepShortValue(int* value) const {
  PM_SWEEP_CHECK;
  *value = sweep_->value112;
  return kPatchMasterOk;
}

int PatchMasterReader::GetSweepParameter(int index, char* name, int nameLength, double* value,
                                         char* unit, int unitLength) const {
  PM_SWEEP_CHECK;
  // Tested before the call for the same reason as in GetSeriesParameter: the arguments index the
  // arrays.
  if (index < 0 || index >= kParameterCount) return kPatchMasterBadParameter;
  return ParameterOut(index, series_->sweepParameterNames[static_cast<std::size_t>(index)],
                      sweep_->parameters[static_cast<std::size_t>(index)], name, nameLength, value,
                      unit, unitLength);
}

int PatchMasterReader::GetMaxPointCount(int* count) const {
  PM_SWEEP_CHECK;
  int most = 0;
  // Goes over all traces of the sweep, leak traces included, and counts stored points.
  // GetLongestTrace differs in both: it takes the data traces and multiplies by their compression.
  for (const PatchMasterTraceRecord& trace : sweep_->traces)
    most = std::max(most, trace.pointCount);
  *count = most;
  return kPatchMasterOk;
}

int PatchMasterReader::HasDeletedChannel(bool* deleted) const {
  if (const int status = Check(Need::kSweep)) return status;
  // The data traces are numbered from 1 to the AD count, so fewer entries in that range mean that
  // one is gone. With 3 channels and the numbers 1, 3, 4 the range holds 2 entries and the result
  // is true; trace 4 lies behind the data traces and does not count.
  const std::int32_t channels = Stimulation().adCount;
  *deleted = static_cast<std::int32_t>(IndexedTraces(1, channels).size()) < channels;
  return kPatchMasterOk;
}

int PatchMasterReader::HasAnyLeak(bool* leak) const {
  if (const int status = Check(Need::kSweep)) return status;
  const PatchMasterStimulationRecord& stimulation = Stimulation();
  // Leak traces are numbered on after the data traces, in the order of leakChannel. With 3 AD
  // channels, trace 5 belongs to leakChannel[5 - 3 - 1], the second entry.
  const auto leaks = static_cast<std::int32_t>(stimulation.leakChannel.size());
  *leak = false;
  for (const auto& [number, position] :
       IndexedTraces(stimulation.adCount + 1, stimulation.adCount + leaks)) {
    const std::int32_t channel =
        stimulation.leakChannel[static_cast<std::size_t>(number - stimulation.adCount - 1)];
    // A leak trace counts only when the data trace it belongs to is still in the sweep. One such
    // pair settles the answer.
    if (DataTrace(channel) != nullptr) {
      *leak = true;
      break;
    }
  }
  return kPatchMasterOk;
}

int PatchMasterReader::GetLongestTrace(std::int64_t* samples) const {
  if (const int status = Check(Need::kSweep)) return status;
  std::int64_t longest = 0;
  // The range stops at the AD count, which leaves leak traces out and keeps number - 1 a valid AD
  // channel for AdRecord.
  for (const auto& [number, position] : IndexedTraces(1, Stimulation().adCount)) {
    const PatchMasterTraceRecord& trace = sweep_->traces[static_cast<std::size_t>(position)];
    // A factor below 1 in the file counts as no compression, as GetChannelCompression has it.
    const std::int32_t factor = std::max(1, AdRecord(number - 1).compressionFactor);
    // 1000 stored points with factor 4 stand for 4000 raw samples. The product is formed in 64
    // bits, because a large point count times the factor can exceed an int.
    longest = std::max(longest, static_cast<std::int64_t>(trace.pointCount) * factor);
  }
  *samples = longest;
  return kPatchMasterOk;
}

// AD channels.

int PatchMasterReader::GetChannelNumber(int channel, int* number) const {
  if (const int status = CheckAd(Need::kSeries, channel)) return status;
  *number = AdRecord(channel).adChannel;
  return kPatchMasterOk;
}

int PatchMasterReader::GetChannelLabel(int channel, char* buffer, int length) const {
  if (const int status = Check(Need::kSweep)) return status;
  // Without a buffer the answer is kPatchMasterOk before the channel is looked at, so a bad
  // channel number goes unreported in that case.
  if (!HasBuffer(buffer, length)) return kPatchMasterOk;
  if (const int status = CheckAd(Need::kSweep, channel)) return status;
  const PatchMasterTraceRecord* trace = DataTrace(channel);
  // The AD number replaces the label when the sweep has no trace for the channel. A trace that is
  // there with an empty label gives an empty string.
  CopyText(trace != nullptr ? trace->label : Format("AD-%d", AdRecord(channel).adChannel), buffer,
           length);
  return kPatchMasterOk;
}

int PatchMasterReader::GetChannelUnit(int channel, char* buffer, int length) const {
  // The unit belongs to the stimulation's channel record and not to a trace, so a series is enough
  // here, while the label needs a sweep.
  if (const int status = Check(Need::kSeries)) return status;
  if (!HasBuffer(buffer, length)) return kPatchMasterOk;
  if (const int status = CheckAd(Need::kSeries, channel)) return status;
  CopyText(AdRecord(channel).adUnit, buffer, length);
  return kPatchMasterOk;
}

int PatchMasterReader::GetChannelUnitCode(int channel, int* code) const {
  if (const int status = CheckAd(Need::kSeries, channel)) return status;
  *code = UnitCode(AdRecord(channel).adUnit);
  return kPatchMasterOk;
}

// Mode bits are passed on in place: mode2 is 0 or 2 and mode4 is 0 or 4, so callers should test
// them against 0 and not against 1.
int PatchMasterReader::GetChannelCompression(int channel, int* factor, int* skip, int* mode2,
                                             int* mode4) const {
  if (const int status = CheckAd(Need::kSeries, channel)) return status;
  const PatchMasterChannelRecord& record = AdRecord(channel);
  int f = record.compressionFactor;
  int s = record.compressionSkip;
  // The factor is put right first, because the limit of the skip depends on it. Factor 4 with skip
  // 6 gives 4 and 3; factor 0 with skip 2 gives 1 and 0. Callers can count on a factor of at least
  // 1 and a skip from 0 to factor - 1.
  if (f < 1) f = 1;
  if (s >= f) s = f - 1;
  if (s < 0) s = 0;
  *factor = f;
  *skip = s;
  *mode2 = record.compressionMode & 2;
  *mode4 = record.compressionMode & 4;
  return kPatchMasterOk;
}

int PatchMasterReader::GetChannelSampleInterval(int channel, double* seconds) const {
  if (const int status = CheckAd(Need::kSeries, channel)) return status;
  if (!IsUsableInterval(Stimulation().sampleInterval)) return kPatchMasterCorrupt;
  *seconds = AdRecord(channel).compressionFactor * Stimulation().sampleInterval;
  return kPatchMasterOk;
}

int PatchMasterReader::IsChannelPresent(int channel, bool* present) const {
  if (const int status = CheckAd(Need::kSweep, channel)) return status;
  *present = DataTrace(channel) != nullptr;
  return kPatchMasterOk;
}

int PatchMasterReader::HasLeak(int channel, bool* present) const {
  // Asks whether the selected sweep holds the leak trace. IsLeakChannel asks whether the
  // stimulation assigns one, for which a selected series is enough.
  if (const int status = CheckAd(Need::kSweep, channel)) return status;
  *present = LeakTrace(channel) != nullptr;
  return kPatchMasterOk;
}

int PatchMasterReader::IsLeakChannel(int channel, bool* leak) const {
  if (const int status = CheckAd(Need::kSeries, channel)) return status;
  *leak = Stimulation().leakNumber[static_cast<std::size_t>(channel)] != 0;
  return kPatchMasterOk;
}

// Turns the link into a DA number. Link 3 means the record at position 2; with DA channels at
// positions 1 and 2, one of them stands before it and the result is 1. The result -1 means that no
// stimulus is linked.
int PatchMasterReader::GetLinkedStimulusChannel(int channel, int* stimulusChannel) const {
  if (const int status = CheckAd(Need::kSeries, channel)) return status;
  // A link counts channel records from 1; none, or one below that, links no stimulus channel.
  const std::int32_t linked = AdRecord(channel).linkedChannel;
  *stimulusChannel = linked < 1 ? -1 : CountStimulusChannels(Stimulation(), linked - 1);
  return kPatchMasterOk;
}

int PatchMasterReader::GetPointCount(int channel, int* count) const {
  if (const int status = CheckAd(Need::kSweep, channel)) return status;
  // A channel missing from the sweep has 0 points and no error, which the preview length in the
  // import dialog makes use of. The queries for range and scaling answer kPatchMasterDeleted
  // instead.
  const PatchMasterTraceRecord* trace = DataTrace(channel);
  *count = trace != nullptr ? trace->pointCount : 0;
  return kPatchMasterOk;
}

int PatchMasterReader::GetInterleave(int channel, int* points, int* block, int* skip) const {
  if (const int status = CheckAd(Need::kSweep, channel)) return status;
  const PatchMasterTraceRecord* trace = DataTrace(channel);
  *points = 0;
  // For a missing channel only the point count is set, so callers must preset block and skip, as
  // the import dialog does with 0.
  if (trace == nullptr) return kPatchMasterOk;
  const int size = SampleSize(trace->dataFormat);
  // A format without a known sample size has to stop here, as the size is the divisor below. The
  // stored block and skip are in bytes and are given in samples: 8192 bytes of 2-byte samples are
  // a block of 4096.
  if (size == 0) return kPatchMasterCorrupt;
  *points = trace->pointCount;
  *block = trace->interleaveSize / size;
  *skip = trace->interleaveSkip / size;
  return kPatchMasterOk;
}

int PatchMasterReader::GetChannelRange(int channel, double* minimum, double* maximum) const {
  if (const int status = CheckAd(Need::kSweep, channel)) return status;
  const PatchMasterTraceRecord* trace = DataTrace(channel);
  if (trace == nullptr) return kPatchMasterDeleted;
  const double f = trace->dataFactor;
  // The limits of a 16-bit sample are the starting point, and the other formats replace them. A
  // factor of 0.001 gives -32.768 to 32.767.
  double low = -32768.0 * f;
  double high = 32767.0 * f;
  if (trace->dataFormat == kSampleInt32) {
    low = -2147483648.0 * f;
    high = 2147483647.0 * f;
  } else if (trace->dataFormat == kSampleFloat32 || trace->dataFormat == kSampleFloat64) {
    // Floating-point samples have no integer limits to scale, so the range is given as 0 to 0, and
    // a caller must not take it for real bounds.
    low = high = 0.0;
  }
  // A negative factor turns the limits round; the exchange keeps the minimum the smaller one.
  if (low > high) std::swap(low, high);
  *minimum = low;
  *maximum = high;
  return kPatchMasterOk;
}

// The macro's type argument names a type in a declaration, where it cannot be bracketed.
// NOLINTBEGIN(bugprone-macro-parentheses)
#define PM_TRACE_QUERY(name, type, expression)                            \
  int PatchMasterReader::name(int channel, type* value) const {           \
    if (const int status = CheckAd(Need::kSweep, channel)) return status; \
    const PatchMasterTraceRecord* trace = DataTrace(channel);             \
    if (trace == nullptr) return kPatchMasterDeleted;                     \
    *value = expression;                                                  \
    return kPatchMasterOk;                                                \
  }
// NOLINTEND(bugprone-macro-parentheses)

PM_TRACE_QUERY(GetTraceFlag, int, trace->flags & 1)
PM_TRACE_QUERY(GetTraceValue68, int, trace->value68)
PM_TRACE_QUERY(GetTraceValue144, double, trace->value144)
PM_TRACE_QUERY(GetTraceValue152, double, trace->value152)
PM_TRACE_QUERY(GetTraceValue160, double, trace->value160)
PM_TRACE_QUERY(GetTraceValue168, double, trace->value168)
PM_TRACE_QUERY(GetTraceSum, double, trace->value112 + trace->value80)

int PatchMasterReader::GetTraceScaling(int channel, double* factor, double* value176,
                                       double* value184, double* value192) const {
  if (const int status = CheckAd(Need::kSweep, channel)) return status;
  const PatchMasterTraceRecord* trace = DataTrace(channel);
  if (trace == nullptr) return kPatchMasterDeleted;
  *factor = trace->dataFactor;
  *value176 = trace->value176;
  *value184 = trace->value184;
  *value192 = trace->value192;
  return kPatchMasterOk;
}

// Stimulus channels and segments.

int PatchMasterReader::GetStimulusChannelNumber(int channel, int* number) const {
  if (const int status = CheckDa(Need::kSeries, channel)) return status;
  *number = DaRecord(channel).daChannel;
  return kPatchMasterOk;
}

int PatchMasterReader::GetStimulusChannelUnit(int channel, char* buffer, int length) const {
  if (!open_) return kPatchMasterNotOpen;
  // Tested ahead of CheckDa, so a call without a selected group is answered with
  // kPatchMasterNoSeries; Check would have named the missing group. GetStimulusUnitCode answers
  // alike.
  if (series_ == nullptr) return kPatchMasterNoSeries;
  if (!HasBuffer(buffer, length)) return kPatchMasterOk;
  if (const int status = CheckDa(Need::kSeries, channel)) return status;
  CopyText(DaRecord(channel).daUnit, buffer, length);
  return kPatchMasterOk;
}

int PatchMasterReader::GetStimulusUnitCode(int channel, int* code) const {
  if (!open_) return kPatchMasterNotOpen;
  if (series_ == nullptr) return kPatchMasterNoSeries;
  if (const int status = CheckDa(Need::kSeries, channel)) return status;
  *code = UnitCode(DaRecord(channel).daUnit);
  return kPatchMasterOk;
}

int PatchMasterReader::IsStimulusFromTemplate(int channel, bool* fromTemplate) const {
  if (const int status = CheckDa(Need::kSeries, channel)) return status;
  *fromTemplate = (DaRecord(channel).stimulusFlags & kPatchMasterFromTemplate) != 0;
  return kPatchMasterOk;
}

int PatchMasterReader::GetStimulusChannelValues(int channel, int* value32, int* value36) const {
  if (const int status = CheckDa(Need::kSeries, channel)) return status;
  *value32 = DaRecord(channel).value32;
  *value36 = DaRecord(channel).value36;
  return kPatchMasterOk;
}

int PatchMasterReader::GetStimulusChannelInfo(int channel, int* value148, double* value64,
                                              double* value56, int* value73, int* value74,
                                              double* value128) const {
  if (const int status = CheckDa(Need::kSeries, channel)) return status;
  // The answer mixes two records: value148 and value128 belong to the stimulation and are the same
  // for each of its channels, the other four to this channel.
  const PatchMasterChannelRecord& record = DaRecord(channel);
  *value148 = Stimulation().value148;
  *value64 = record.value64;
  *value56 = record.value56;
  *value73 = record.value73;
  *value74 = record.value74;
  *value128 = Stimulation().value128;
  return kPatchMasterOk;
}

int PatchMasterReader::GetSineParameters(int channel, int* cycle, double* amplitude) const {
  if (const int status = CheckDa(Need::kSeries, channel)) return status;
  *cycle = TruncateToInt32(DaRecord(channel).sineCycle);
  *amplitude = DaRecord(channel).sineAmplitude;
  return kPatchMasterOk;
}

int PatchMasterReader::GetSegmentCount(int channel, int* count) const {
  if (const int status = CheckDa(Need::kSeries, channel)) return status;
  *count = static_cast<int>(DaRecord(channel).segments.size());
  return kPatchMasterOk;
}

int PatchMasterReader::GetSegment(int channel, int segment, int* segmentClass, double* level,
                                  int* samples) const {
  if (const int status = CheckDa(Need::kSweep, channel)) return status;
  const PatchMasterChannelRecord& record = DaRecord(channel);
  // Segments count from 1 although channels count from 0, so the record is found at segment - 1.
  if (segment < 1 || segment > static_cast<int>(record.segments.size()))
    return kPatchMasterBadSegment;
  const PatchMasterSegmentRecord& at = record.segments[static_cast<std::size_t>(segment - 1)];
  // Level and length can change from sweep to sweep, so they are worked out for the stimulus
  // number stored in the selected sweep, which need not be its place in the series.
  const std::int32_t n = sweep_->stimulusSweep;
  *segmentClass = at.segmentClass;
  *level = SegmentLevel(parameters_, Stimulation(), record, at, n);
  *samples = SegmentSampleCount(parameters_, Stimulation(), record, n, segment);
  return kPatchMasterOk;
}

int PatchMasterReader::GetSegmentDefinition(int channel, int segment, int* segmentClass,
                                            double* level, double* voltageIncrement,
                                            double* duration, double* durationIncrement) const {
  // A series is enough, because the definition does not depend on a sweep: it gives the level for
  // stimulus sweep 1 together with the increments. GetSegment gives the values that hold for one
  // sweep.
  if (const int status = CheckDa(Need::kSeries, channel)) return status;
  const PatchMasterChannelRecord& record = DaRecord(channel);
  if (segment < 1 || segment > static_cast<int>(record.segments.size()))
    return kPatchMasterBadSegment;
  const PatchMasterSegmentRecord& at = record.segments[static_cast<std::size_t>(segment - 1)];
  *segmentClass = at.segmentClass;
  *level = SegmentLevel(parameters_, Stimulation(), record, at, 1);
  // Both conditions are needed: the channel must allow the holding level and the segment must name
  // it as its source. The segment's own voltage increment is then reported as 0.
  const bool holding = (record.stimulusFlags & kPatchMasterMayUseHolding) != 0 &&
                       at.voltageSource == kPatchMasterHoldingSource;
  *voltageIncrement = holding ? 0.0 : at.voltageIncrement;
  *duration = at.duration;
  *durationIncrement = at.durationIncrement;
  return kPatchMasterOk;
}

int PatchMasterReader::GetSegmentFlag(int channel, int segment, bool* flag) const {
  if (const int status = CheckDa(Need::kSweep, channel)) return status;
  const PatchMasterChannelRecord& record = DaRecord(channel);
  if (segment < 1 || segment > static_cast<int>(record.segments.size()))
    return kPatchMasterBadSegment;
  *flag = record.segments[static_cast<std::size_t>(segment - 1)].flag;
  return kPatchMasterOk;
}

int PatchMasterReader::GetHoldingLevel(int channel, double* level) const {
  if (const int status = CheckDa(Need::kSweep, channel)) return status;
  *level = HoldingLevel(parameters_, Stimulation(), DaRecord(channel), sweep_->stimulusSweep);
  return kPatchMasterOk;
}

int PatchMasterReader::GetStimulusLength(int channel, int* samples) const {
  if (const int status = CheckDa(Need::kSweep, channel)) return status;
  const PatchMasterChannelRecord& record = DaRecord(channel);
  // Summed in 64 bits and capped when stored: three segments of 1,000,000,000 samples give
  // 2,147,483,647 and not a negative length.
  std::int64_t total = 0;
  const auto segments = static_cast<std::int32_t>(record.segments.size());
  for (std::int32_t s = 1; s <= segments; ++s)
    total += SegmentSampleCount(parameters_, Stimulation(), record, sweep_->stimulusSweep, s);
  *samples = static_cast<int>(std::min<std::int64_t>(total, std::numeric_limits<int>::max()));
  return kPatchMasterOk;
}

int PatchMasterReader::HasSimpleStimulus(int channel, bool* simple) const {
  if (const int status = CheckDa(Need::kSeries, channel)) return status;
  const PatchMasterStimulationRecord& stimulation = Stimulation();
  const PatchMasterChannelRecord& record = DaRecord(channel);
  // Conditions on the whole channel come first: no carried-over holding, no template file and no
  // ramp rate. If one fails, the loop over the segments is not entered.
  bool result = record.holdingCarryOver == 0 &&
                (record.stimulusFlags & kPatchMasterFromTemplate) == 0 && stimulation.rampRate == 0;
  // A segment passes only as a constant or a ramp with both modes 0 and both factors exactly 1.0.
  // Here s counts from 0 and the start segment from 1, so with start segment 3 the test on the
  // duration increment covers s = 0 and s = 1; later segments may change their length. A channel
  // without segments passes.
  for (std::size_t s = 0; result && s < record.segments.size(); ++s) {
    const PatchMasterSegmentRecord& at = record.segments[s];
    if ((at.segmentClass != kPatchMasterConstant && at.segmentClass != kPatchMasterRamp) ||
        at.voltageMode != 0 || at.durationMode != 0 || at.voltageFactor != 1.0 ||
        at.durationFactor != 1.0)
      result = false;
    // Segments before the data start must keep their length, or the data would move.
    if (static_cast<std::int32_t>(s) + 1 < stimulation.dataStartSegment &&
        at.durationIncrement != 0.0)
      result = false;
  }
  *simple = result;
  return kPatchMasterOk;
}
