/*
 * Opens a SON file read-only through the filing library, scans its channels once, and then answers
 * queries from what the scan stored plus further reads. Open fills two tables, one of event-like
 * channels with their item times and one of waveform channels with their segments; a reader
 * channel index runs through the event table first and then the waveform table, so it is not the
 * SON channel number. Queries check the open file and the index before they touch the library.
 * Marker codes, values, traces and texts come through one item buffer per channel, which
 * BufferItems refills on demand. Library failures leave their code in lastCode_, where
 * GetStatusText finds it until another failure or Close replaces it.
 */
#include "Son/SONReader.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>

#include "Common/ByteView.h"
#include "Common/Text.h"
#include "Common/Truncate.h"
#include "Son/Filing/SonFiling.h"

namespace {

// Items read per run while counting events, reading marker codes and values, and buffering
// whole items for the wave-marker traces and the text-marker texts.
constexpr int kCountRun = 10000;
// The number of items asked for at a time by ForEachBufferedItem. It is no upper limit on the
// buffer, because BufferItems extends a run to take in whole ticks.
constexpr int kMarkerRun = 100;
constexpr int kBufferedItems = 10;

// Cuts the text to length - 1 characters and ends it with a zero: a length of 4 turns "SON: No
// error." into "SON". With no buffer, or a length below 1, nothing is written.
void CopyWide(const wchar_t* text, wchar_t* buffer, int length) {
  if (buffer == nullptr || length < 1) return;
  int n = 0;
  while (n < length - 1 && text[n] != 0) {
    buffer[n] = text[n];
    ++n;
  }
  buffer[n] = 0;
  // The last place is zeroed even when the text ended earlier; the places between the two zeros
  // keep what they held.
  buffer[length - 1] = 0;
}

void CopyNarrow(const char* text, char* buffer, int length) {
  if (buffer == nullptr || length < 1) return;
  AnsiCopy(buffer, text, length);
}

// The texts are literals, so the pointer stays good after the reader is gone. A code outside the
// list still gets a text, never null.
const wchar_t* LibraryText(int code) {
  switch (code) {
    case kSonNoFile: return L"SON: Library: No file.";
    case kSonNoHandles: return L"SON: Library: No handles.";
    case kSonNoAccess: return L"SON: Library: No access.";
    case kSonBadHandle: return L"SON: Library: Bad handle.";
    case kSonOutOfMemory: return L"SON: Library: Out of memory.";
    case kSonNoChannel: return L"SON: Library: No channel.";
    case kSonChannelUsed: return L"SON: Library: Channel used.";
    case kSonChannelUnused: return L"SON: Library: Channel unused.";
    case kSonPastEndOfFile: return L"SON: Library: Past end of file.";
    case kSonWrongFile: return L"SON: Library: Wrong file.";
    case kSonNoExtra: return L"SON: Library: No extra.";
    case kSonOutOfHandles: return L"SON: Library: Out of handles.";
    case kSonBadRead: return L"SON: Library: Bad read.";
    case kSonBadWrite: return L"SON: Library: Bad write.";
    case kSonCorruptFile: return L"SON: Library: Corrupt file.";
    case kSonPastStartOfFile: return L"SON: Library: Past start of file.";
    case kSonReadOnly: return L"SON: Library: Read only.";
    case kSonBadParameter: return L"SON: Library: Bad parameter.";
    default: return L"SON: Unknown library status.";
  }
}

// Counts a channel's items by reading their times in runs. A run resumes at the tick where the
// last one ended and passes over the items of that tick it has already counted, so items that
// share a tick are all counted; a run that is all one tick is read again with more room.
std::int32_t SONCountItems(SONHandle handle, SONChannel channel) {
  std::vector<std::int32_t> times;
  std::int32_t room = kCountRun;
  std::int32_t count = 0;
  std::int32_t from = 0;
  std::int32_t counted = 0;  // items at tick `from` already counted
  std::uint8_t level = 0;
  for (;;) {
    try {
      // The resize stands inside the loop because room can double between runs.
      times.resize(static_cast<std::size_t>(room));
    } catch (const std::bad_alloc&) {
      return kSonOutOfMemory;
    }
    const std::int32_t n =
        SONReadEventTimes(handle, channel, times.data(), room, from, kSonMaxTime, &level, nullptr);
    if (n < 0) return n;
    // A run returns at least the items of its first tick, so one no longer than counted brings
    // nothing new. On the first run counted is 0, and an empty channel ends here with 0.
    if (n <= counted) return count;
    // Say the first run returns 10000 items, the last three at tick 500. The next starts at 500
    // and returns 4000, of which three are known, so the count becomes 10000 + 3997 = 13997, and
    // as 4000 is less than the room the scan ends.
    count += n - counted;
    if (n < room) return count;
    // How many items at the end of the run share its last tick decides how many the next run has
    // to pass over.
    const std::int32_t last = times[n - 1];
    std::int32_t atLast = 0;
    while (atLast < n && times[n - 1 - atLast] == last) ++atLast;
    // Times that do not rise along the channel would have the count go round for ever.
    if (last < from || (last == from && atLast < n)) return kSonCorruptFile;
    if (atLast == n) {
      // Room must stay within 32 bits when doubled: 0x3FFFFFFF doubles to 0x7FFFFFFE, while one
      // more would overflow.
      if (room > 0x3FFFFFFF) return kSonOutOfMemory;
      room *= 2;
    }
    // Resuming at the last tick and not one past it catches items of that tick that did not fit in
    // this run.
    from = last;
    counted = atLast;
  }
}

// Days from 1 January 1601 to the civil date.
std::int64_t DaysSince1601(int year, int month, int day) {
  // The year is taken to begin in March, which puts the leap day at its end; January and February
  // therefore belong to the year before.
  year -= month <= 2 ? 1 : 0;
  const std::int64_t era = year / 400;
  const std::int64_t yearOfEra = year - era * 400;
  // Counts from 0 at 1 March, so 1 January comes out as (153 * 10 + 2) / 5 + 1 - 1 = 306.
  const std::int64_t dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
  const std::int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
  // For 1 January 1980 the year becomes 1979, the era 4 and the day of the era 138732, giving
  // 584388 + 138732 - 719468 = 3652 days since 1970 and 138426 since 1601.
  const std::int64_t daysSince1970 = era * 146097 + dayOfEra - 719468;
  return daysSince1970 + 134774;
}

}  // namespace

// A reader destroyed with its file open still gives the handle back to the library.
SONReader::~SONReader() { Close(); }

// Returns the status as well as storing the code, so a caller can record a failure and leave in
// one statement.
int SONReader::LibraryError(std::int32_t code) {
  lastCode_ = code;
  return kSonReaderLibraryError;
}

// Running out of memory gets the same status whether the library or this class met it; lastCode_
// is then left as it was.
int SONReader::ScanError(std::int32_t code) {
  return code == kSonOutOfMemory ? kSonReaderOutOfMemory : LibraryError(code);
}

int SONReader::Open(const char* path) {
  if (IsOpen()) return kSonReaderAlreadyOpen;
  if (path == nullptr || path[0] == 0) return kSonReaderInvalidParameter;
  const SONHandle handle = SONOpenFile(path, kSonOpenReadOnly);
  // A failed open stores its negative code here, which IsOpen takes as closed, so Open may be
  // tried again. If building the tables fails instead, the handle stays valid and the reader stays
  // open, with the channels added so far, until Close.
  handle_ = handle;
  if (handle < 0) return LibraryError(handle);
  return BuildChannelTables();
}

// Leaves the reader in the state of an Open that the library answered with kSonReadOnly: the code
// stands in both handle_ and lastCode_.
int SONReader::RefusePath() {
  if (IsOpen()) return kSonReaderAlreadyOpen;
  handle_ = kSonReadOnly;
  return LibraryError(kSonReadOnly);
}

// May be called with nothing open, and then only resets the codes. Pointers from EventChannel and
// WaveformChannel end here with the tables, and status 1 no longer leads to the text of the
// earlier failure.
int SONReader::Close() {
  lastCode_ = 0;
  if (IsOpen()) {
    events_.clear();
    waveforms_.clear();
    SONClose(static_cast<SONHandle>(handle_));
  }
  handle_ = -1;
  return kSonReaderOk;
}

// Takes the channels in ascending SON number and stops at the first failure; kinds that fit
// neither table are passed over. With a waveform on channel 0, events on 1 and a waveform on 2,
// reader index 0 is channel 1, index 1 is channel 0 and index 2 is channel 2.
int SONReader::BuildChannelTables() {
  const SONHandle handle = static_cast<SONHandle>(handle_);
  const int channels = SONChannelCount(handle);
  for (int channel = 0; channel < channels; ++channel) {
    const int kind = SONGetChannelKind(handle, static_cast<SONChannel>(channel));
    int status = kSonReaderOk;
    if (IsSonWaveformKind(kind)) status = AddWaveformChannel(channel);
    if (IsSonEventKind(kind) || IsSonMarkerKind(kind)) status = AddEventChannel(channel);
    if (status != kSonReaderOk) return status;
  }
  return kSonReaderOk;
}

// Counts the items first and then reads their times into a vector of just that size. The entry
// joins the table only at the end, so a failure on the way adds none; a channel without items is
// added with a count of 0.
int SONReader::AddEventChannel(int channel) {
  const SONHandle handle = static_cast<SONHandle>(handle_);
  const auto son = static_cast<SONChannel>(channel);
  try {
    auto entry = std::make_unique<SONChannelEvent>(channel);
    const std::int32_t count = SONCountItems(handle, son);
    if (count < 0) return ScanError(count);
    if (count > 0) {
      entry->times.resize(static_cast<std::size_t>(count));
      std::uint8_t level = 0;
      const std::int32_t read = SONReadEventTimes(handle, son, entry->times.data(), count, 0,
                                                  kSonMaxTime, &level, nullptr);
      if (read < 0) return ScanError(read);
      // The later code indexes times up to eventCount, so the counting pass and this read have to
      // agree on the number.
      if (read != count) return kSonReaderUnexpectedReply;
      entry->eventCount = count;
      const int kind = SONGetChannelKind(handle, son);
      // A marker's codes, values and text are read by its time: with times that turn back the
      // items would be taken from others' places, each under the number of another.
      if (IsSonMarkerKind(kind) && !std::is_sorted(entry->times.begin(), entry->times.end())) {
        return LibraryError(kSonCorruptFile);
      }
      if (kind == kSonAdcMark || kind == kSonTextMark) {
        // Only the first allocation: bufferedCount is still 0, so no item passes for buffered, and
        // BufferItems sizes the buffer anew for each read.
        entry->itemBuffer.resize(static_cast<std::size_t>(kBufferedItems) *
                                 SONItemSize(handle, son));
      }
    }
    events_.push_back(std::move(entry));
  } catch (const std::bad_alloc&) {
    return kSonReaderOutOfMemory;
  }
  return kSonReaderOk;
}

// Walks the channel from tick 0, one segment per call. The entry is in the table before the search
// begins, so a failure leaves it there with the segments found so far.
int SONReader::AddWaveformChannel(int channel) {
  const SONHandle handle = static_cast<SONHandle>(handle_);
  try {
    waveforms_.push_back(std::make_unique<SONChannelWaveform>(channel));
    SONChannelWaveform& entry = *waveforms_.back();
    std::int32_t time = 0;
    for (;;) {
      std::int32_t end = -1;
      const std::int32_t found =
          SONFindSegment(handle, static_cast<SONChannel>(channel), &time, &end);
      if (found < 0) return ScanError(found);
      if (found == 0) return kSonReaderOk;
      // The call has moved time from where the search began to the start of the segment it found.
      // Starts and ends are pushed in pairs, so the same position in both vectors is the same
      // segment.
      entry.segmentStarts.push_back(time);
      entry.segmentEnds.push_back(end);
      // A segment that reaches the largest time can have none after it, and end + 1 would lie
      // beyond that limit.
      if (end == kSonMaxTime) return kSonReaderOk;
      time = end + 1;
    }
  } catch (const std::bad_alloc&) {
    return kSonReaderOutOfMemory;
  }
}

// Status 1 is explained by the last library code kept, so its text has to be fetched before
// another library failure or Close changes that code. Asking with no buffer is no error.
int SONReader::GetStatusText(int status, wchar_t* buffer, int length) const {
  if (buffer == nullptr || length < 1) return kSonReaderOk;
  switch (status) {
    case kSonReaderOk: CopyWide(L"SON: No error.", buffer, length); break;
    case kSonReaderLibraryError: GetLibraryStatusText(lastCode_, buffer, length); break;
    case kSonReaderOutOfMemory: CopyWide(L"SON: Out of memory.", buffer, length); break;
    case kSonReaderAlreadyOpen: CopyWide(L"SON: A file is already open.", buffer, length); break;
    case kSonReaderNotOpen: CopyWide(L"SON: No file is open.", buffer, length); break;
    case kSonReaderInvalidParameter: CopyWide(L"SON: Invalid parameter.", buffer, length); break;
    case kSonReaderUnexpectedReply:
      CopyWide(L"SON: Unexpected reply from the SON library.", buffer, length);
      break;
    default: CopyWide(L"SON: Unknown status.", buffer, length); break;
  }
  return kSonReaderOk;
}

int SONReader::GetLibraryStatusText(int code, wchar_t* buffer, int length) {
  CopyWide(LibraryText(code), buffer, length);
  return kSonReaderOk;
}

SONChannelEvent* SONReader::EventChannel(int index) const {
  if (index < 0 || index >= static_cast<int>(events_.size())) return nullptr;
  return events_[static_cast<std::size_t>(index)].get();
}

// Waveform indexes start where the event table ends: with three event channels, index 3 is the
// first waveform, and indexes 0 to 2 give null here.
SONChannelWaveform* SONReader::WaveformChannel(int index) const {
  const int at = index - static_cast<int>(events_.size());
  if (at < 0 || at >= static_cast<int>(waveforms_.size())) return nullptr;
  return waveforms_[static_cast<std::size_t>(at)].get();
}

// At most one of the two lookups finds a channel, as their index ranges do not overlap. After
// Close both tables are empty and the answer is -1.
int SONReader::GetSONChannel(int index) const {
  if (const SONChannelEvent* channel = EventChannel(index)) return channel->sonChannel;
  if (const SONChannelWaveform* channel = WaveformChannel(index)) return channel->sonChannel;
  return -1;
}

int SONReader::GetChannelCount(int* count) const {
  if (!IsOpen()) return kSonReaderNotOpen;
  *count = static_cast<int>(events_.size() + waveforms_.size());
  return kSonReaderOk;
}

// Success is 0, which lets callers write the check as an if with the status in it. The channel
// number is set only on success.
int SONReader::CheckChannel(int index, SONChannel* son) const {
  if (!IsOpen()) return kSonReaderNotOpen;
  const int number = GetSONChannel(index);
  if (number < 0) return kSonReaderInvalidParameter;
  *son = static_cast<SONChannel>(number);
  return kSonReaderOk;
}

int SONReader::GetChannelKind(int index, int* kind) const {
  SONChannel son = 0;
  if (const int status = CheckChannel(index, &son)) return status;
  *kind = SONGetChannelKind(Handle(), son);
  return kSonReaderOk;
}

// A waveform index is refused as an invalid parameter, because only the event table is searched.
// The pointer handed out belongs to the table and lasts until Close.
int SONReader::CheckEvent(int index, SONChannelEvent** channel, SONChannel* son) const {
  if (!IsOpen()) return kSonReaderNotOpen;
  *channel = EventChannel(index);
  if (*channel == nullptr) return kSonReaderInvalidParameter;
  *son = static_cast<SONChannel>((*channel)->sonChannel);
  return kSonReaderOk;
}

int SONReader::GetChannelTitle(int index, char* buffer, int length) const {
  SONChannel son = 0;
  if (const int status = CheckChannel(index, &son)) return status;
  // The library is given no length here, so this array has to hold the longest title together with
  // its terminator.
  char title[10];
  SONGetChannelTitle(Handle(), son, title);
  CopyNarrow(title, buffer, length);
  return kSonReaderOk;
}

int SONReader::GetChannelUnits(int index, char* buffer, int length) const {
  SONChannel son = 0;
  if (const int status = CheckChannel(index, &son)) return status;
  // Starts out as zeros because the library is asked only for sampled kinds; for the others the
  // caller gets an empty text and status 0.
  char units[6] = {};
  if (IsSonSampledKind(SONGetChannelKind(Handle(), son))) {
    SONGetAdcInfo(Handle(), son, nullptr, nullptr, units, nullptr, nullptr);
  }
  CopyNarrow(units, buffer, length);
  return kSonReaderOk;
}

int SONReader::GetChannelComment(int index, char* buffer, int length) const {
  SONChannel son = 0;
  if (const int status = CheckChannel(index, &son)) return status;
  // The limit passed is one less than the array, which keeps a byte spare for the terminator.
  char comment[72];
  SONGetChannelComment(Handle(), son, comment, 71);
  CopyNarrow(comment, buffer, length);
  return kSonReaderOk;
}

int SONReader::GetFileComment(int number, char* buffer, int length) const {
  if (!IsOpen()) return kSonReaderNotOpen;
  if (number < 0 || number >= kSonFileCommentCount) return kSonReaderInvalidParameter;
  char comment[80];
  SONGetFileComment(Handle(), number, comment, 79);
  CopyNarrow(comment, buffer, length);
  return kSonReaderOk;
}

int SONReader::GetChannelRange(int index, double* minimum, double* maximum) const {
  SONChannel son = 0;
  if (const int status = CheckChannel(index, &son)) return status;
  const int kind = SONGetChannelKind(Handle(), son);
  double from = 0.0;
  double to = 0.0;
  if (IsSonSampledKind(kind)) {
    float scale = 0.0f;
    float offset = 0.0f;
    SONGetAdcInfo(Handle(), son, &scale, &offset, nullptr, nullptr, nullptr);
    // The scale is in user units per 6553.6 raw steps, the same rule GetWaveMarkTrace applies to
    // its samples.
    const float step = scale / 6553.6f;
    // A scale of 1 and offset 0 give -5.0 to about 4.99985. A negative scale turns the two ends
    // round, which is why the results are sorted before they are returned.
    from = -32768.0 * step + offset;
    to = 32767.0 * step + offset;
  } else if (kind == kSonRealMark) {
    float low = 0.0f;
    float high = 0.0f;
    SONGetValueRange(Handle(), son, &low, &high);
    from = low;
    to = high;
  } else {
    // A kind that is neither sampled nor kSonRealMark has no value range, and the out-parameters
    // stay untouched.
    return kSonReaderInvalidParameter;
  }
  *minimum = std::min(from, to);
  *maximum = std::max(from, to);
  return kSonReaderOk;
}

int SONReader::GetChannelMaxTime(int index, double* seconds) const {
  SONChannel son = 0;
  if (const int status = CheckChannel(index, &son)) return status;
  *seconds = SONGetChannelLastTime(Handle(), son) * GetSecondsPerTick();
  return kSonReaderOk;
}

int SONReader::GetSampleInterval(int index, double* seconds) const {
  SONChannel son = 0;
  if (const int status = CheckChannel(index, &son)) return status;
  // Channels that are not sampled report one tick. For a sampled one with a divide of 100 and a
  // tick of 0.00001 s the interval is 0.001 s.
  const bool sampled = IsSonSampledKind(SONGetChannelKind(Handle(), son));
  *seconds = (sampled ? SONGetDivide(Handle(), son) : 1) * GetSecondsPerTick();
  return kSonReaderOk;
}

int SONReader::GetPreTriggerPoints(int index, int* points) const {
  SONChannel son = 0;
  if (const int status = CheckChannel(index, &son)) return status;
  if (SONGetChannelKind(Handle(), son) != kSonAdcMark) return kSonReaderInvalidParameter;
  std::int16_t preTrigger = 0;
  SONGetAdcInfo(Handle(), son, nullptr, nullptr, nullptr, nullptr, &preTrigger);
  *points = preTrigger;
  return kSonReaderOk;
}

int SONReader::GetPointsPerTrace(int index, int* points) const {
  SONChannel son = 0;
  if (const int status = CheckChannel(index, &son)) return status;
  if (SONGetChannelKind(Handle(), son) != kSonAdcMark) return kSonReaderInvalidParameter;
  std::uint16_t perTrace = 0;
  SONGetAdcInfo(Handle(), son, nullptr, nullptr, nullptr, &perTrace, nullptr);
  *points = perTrace;
  return kSonReaderOk;
}

int SONReader::GetTraceCount(int index, int* traces) const {
  SONChannel son = 0;
  if (const int status = CheckChannel(index, &son)) return status;
  *traces = SONGetTraceCount(Handle(), son);
  return kSonReaderOk;
}

int SONReader::GetTextMarkSize(int index, int* bytes) const {
  SONChannel son = 0;
  if (const int status = CheckChannel(index, &son)) return status;
  const SONChannelHeader* header = SONChannelHeaderOf(Handle(), son);
  // The pointer is tested before the kind is read through it. The size returned is the most text
  // bytes GetTextMarkText can copy from one item.
  if (header == nullptr || header->kind != kSonTextMark) return kSonReaderInvalidParameter;
  *bytes = header->extraBytes;
  return kSonReaderOk;
}

int SONReader::GetRealMarkValueCount(int index, int* count) const {
  SONChannelEvent* channel = nullptr;
  SONChannel son = 0;
  if (const int status = CheckEvent(index, &channel, &son)) return status;
  const SONChannelHeader* header = SONChannelHeaderOf(Handle(), son);
  // The values are 4-byte floats, so 12 extra bytes per item mean three values.
  if (header == nullptr || header->kind != kSonRealMark) return kSonReaderInvalidParameter;
  *count = header->extraBytes / 4;
  return kSonReaderOk;
}

int SONReader::GetVersionText(wchar_t* buffer, int length) const {
  if (!IsOpen()) return kSonReaderNotOpen;
  CopyWide(Widen(Format("SON %d", SONFileVersion(Handle()))).c_str(), buffer, length);
  return kSonReaderOk;
}

// Writes 16 bytes, which the caller must provide: eight for the size and eight for the date.
int SONReader::GetFileSignature(std::uint8_t* signature) const {
  if (!IsOpen()) return kSonReaderNotOpen;
  // The size of the file's data, then its start date as stored.
  const auto bytes = static_cast<std::uint64_t>(static_cast<std::int64_t>(SONFileBytes(Handle())));
  // Lowest byte first, whatever the machine's own order: a size of 1000, or 0x3E8, gives E8, 03
  // and six zeros.
  for (int i = 0; i < 8; ++i) signature[i] = static_cast<std::uint8_t>(bytes >> (8 * i));
  SONTimeDate date;
  SONAccessCreationDate(Handle(), &date, nullptr);
  // The fields go in unchecked, so a date that GetCreationTime would reject still counts towards
  // the signature. The year is split low byte first: 2004, or 0x07D4, gives D4 and 07.
  const std::uint8_t stored[8] = {date.hundredths,
                                  date.seconds,
                                  date.minutes,
                                  date.hours,
                                  date.day,
                                  date.month,
                                  static_cast<std::uint8_t>(date.year & 0xFF),
                                  static_cast<std::uint8_t>(date.year >> 8)};
  std::memcpy(signature + 8, stored, 8);
  return kSonReaderOk;
}

int SONReader::GetCreationTime(std::uint64_t* fileTime) const {
  if (!IsOpen()) return kSonReaderNotOpen;
  SONTimeDate date;
  const int state = SONAccessCreationDate(Handle(), &date, nullptr);
  // A state of 0 from the library puts 1 January 1980 in place of the date it returned.
  if (state == 0) date = {.day = 1, .month = 1, .year = 1980};
  *fileTime = 0;
  // A date that fails the check is no error: the result is file time 0 with status 0, so callers
  // have to treat 0 as no date.
  if (SONCheckTimeDate(date) != 1) return kSonReaderOk;
  // Worked in 64 bits, since the seconds since 1601 do not fit in 32. Midnight on 1 January 1980
  // is 138426 * 86400 = 11960006400 seconds, hence 119600064000000000 units; a hundredth of a
  // second adds 100000 units.
  const std::int64_t seconds = DaysSince1601(date.year, date.month, date.day) * 86400 +
                               std::int64_t{date.hours} * 3600 + std::int64_t{date.minutes} * 60 +
                               date.seconds;
  *fileTime =
      static_cast<std::uint64_t>(seconds) * 10000000u + std::uint64_t{date.hundredths} * 100000u;
  return kSonReaderOk;
}

double SONReader::GetSecondsPerTick() const {
  // With no file the tick is 0, and TicksOf divides by it, so its callers make their open check
  // first.
  if (!IsOpen()) return 0.0;
  return SONAccessTimeBase(Handle(), 0.0) * SONGetTickUnits(Handle());
}

int SONReader::GetEventCount(int index, int* count) const {
  SONChannelEvent* channel = nullptr;
  SONChannel son = 0;
  if (const int status = CheckEvent(index, &channel, &son)) return status;
  *count = channel->eventCount;
  return kSonReaderOk;
}

double SONReader::TicksOf(double seconds) const {
  // In doubles 0.3 / 0.1 is 2.9999999999999996; taken as it is, a range ending at 0.3 s would miss
  // an event at tick 3.
  return WholeIfRounded(seconds / GetSecondsPerTick());
}

// Both ends belong to the range. The first loop skips the items before the start and the second
// counts on until one lies past the end: times 10, 20, 20, 30 with a range of 20 to 30 give 3. A
// range that ends before it starts gives 0.
int SONReader::CountEventsInRange(int index, double start, double end, int* count) const {
  SONChannelEvent* channel = nullptr;
  SONChannel son = 0;
  if (const int status = CheckEvent(index, &channel, &son)) return status;
  const double from = TicksOf(start);
  const double to = TicksOf(end);
  int i = 0;
  while (i < channel->eventCount && channel->times[i] < from) ++i;
  int n = 0;
  while (i + n < channel->eventCount && channel->times[i + n] <= to) ++n;
  *count = n;
  return kSonReaderOk;
}

int SONReader::GetEventTimes(int index, int first, double* seconds, int count) const {
  SONChannelEvent* channel = nullptr;
  SONChannel son = 0;
  if (const int status = CheckEvent(index, &channel, &son)) return status;
  // The sum is taken in 64 bits so that a large first plus count cannot wrap round and pass. A
  // count of 0 is accepted even with first at the event count, and writes nothing.
  if (first < 0 || count < 0 || static_cast<std::int64_t>(first) + count > channel->eventCount) {
    return kSonReaderInvalidParameter;
  }
  const double tick = GetSecondsPerTick();
  for (int i = 0; i < count; ++i) seconds[i] = channel->times[first + i] * tick;
  return kSonReaderOk;
}

// No such event is not a failure: the status is 0 and the event -1. Among items that share the
// tick the first is found, so times 10, 20, 20, 30 searched for tick 20 give item 1.
int SONReader::FindFirstEventAtOrAfter(int index, double time, int* event) const {
  SONChannelEvent* channel = nullptr;
  SONChannel son = 0;
  if (const int status = CheckEvent(index, &channel, &son)) return status;
  *event = -1;
  const double ticks = TicksOf(time);
  for (int i = 0; i < channel->eventCount; ++i) {
    if (channel->times[i] >= ticks) {
      *event = i;
      break;
    }
  }
  return kSonReaderOk;
}

// Searches from the end, so of several items at one tick it finds the last: times 10, 20, 20, 30
// searched for tick 20 give item 2.
int SONReader::FindLastEventAtOrBefore(int index, double time, int* event) const {
  SONChannelEvent* channel = nullptr;
  SONChannel son = 0;
  if (const int status = CheckEvent(index, &channel, &son)) return status;
  *event = -1;
  const double ticks = TicksOf(time);
  for (int i = channel->eventCount - 1; i >= 0; --i) {
    if (channel->times[i] <= ticks) {
      *event = i;
      break;
    }
  }
  return kSonReaderOk;
}

// Relies on equal times lying side by side, which the order check in AddEventChannel ensures for
// marker channels. For times 10, 20, 20, 30 and index 2 the result is 1 and 3. The index must be a
// valid item.
std::pair<int, int> SONReader::ItemsOfTick(const SONChannelEvent& channel, int index) const {
  const std::int32_t tick = channel.times[static_cast<std::size_t>(index)];
  int first = index;
  while (first > 0 && channel.times[static_cast<std::size_t>(first) - 1] == tick) --first;
  int end = index + 1;
  while (end < channel.eventCount && channel.times[static_cast<std::size_t>(end)] == tick) ++end;
  return {first, end};
}

// Marker reads go through the item buffer a run at a time: each run is buffered once and its
// items handed over in order.
template <typename Visit>
int SONReader::ForEachBufferedItem(SONChannelEvent& channel, int first, int count, Visit visit) {
  const auto itemSize =
      static_cast<std::size_t>(SONItemSize(Handle(), static_cast<SONChannel>(channel.sonChannel)));
  // The step is made at the foot of the loop, as a pass takes as many items as the buffer holds. A
  // failure in a later run leaves the earlier items already visited, so the caller's array may be
  // partly filled.
  for (int done = 0; done < count;) {
    const int next = first + done;
    if (const int status = BufferItems(channel, next, std::min(kMarkerRun, count - done)))
      return status;
    // A buffered run holds the wanted item, so each pass takes at least one.
    const int take = std::min(channel.firstBuffered + channel.bufferedCount - next, count - done);
    // Made anew for each run, because BufferItems can resize the vector and move its bytes.
    const ByteView items(channel.itemBuffer.data(), channel.itemBuffer.size());
    // The buffer may begin before the wanted item: with firstBuffered 40, next 43 and items of 8
    // bytes the run starts at byte 24.
    const std::size_t at = static_cast<std::size_t>(next - channel.firstBuffered) * itemSize;
    for (int i = 0; i < take; ++i)
      visit(done + i, items, at + static_cast<std::size_t>(i) * itemSize);
    done += take;
  }
  return kSonReaderOk;
}

int SONReader::GetMarkerCodes(int index, int first, std::uint8_t* codes, int count) {
  SONChannelEvent* channel = nullptr;
  SONChannel son = 0;
  if (const int status = CheckEvent(index, &channel, &son)) return status;
  if (!IsSonMarkerKind(SONGetChannelKind(Handle(), son)) || first < 0 || count < 0 ||
      static_cast<std::int64_t>(first) + count > channel->eventCount) {
    return kSonReaderInvalidParameter;
  }
  // The four code bytes follow the item's time.
  return ForEachBufferedItem(*channel, first, count, [&](int n, ByteView items, std::size_t at) {
    // The caller's array needs 4 * count bytes; item n fills the four from 4 * n on.
    std::memcpy(codes + 4 * static_cast<std::ptrdiff_t>(n), items.Data() + at + 4, 4);
  });
}

int SONReader::GetRealMarkFirstValues(int index, int first, float* values, int count) {
  SONChannelEvent* channel = nullptr;
  SONChannel son = 0;
  if (const int status = CheckEvent(index, &channel, &son)) return status;
  const SONChannelHeader* header = SONChannelHeaderOf(Handle(), son);
  // Only channels with exactly one value per item are accepted; one with several is refused rather
  // than cut to its first.
  if (header == nullptr || header->kind != kSonRealMark || header->extraBytes / 4 != 1 ||
      first < 0 || count < 0 || static_cast<std::int64_t>(first) + count > channel->eventCount) {
    return kSonReaderInvalidParameter;
  }
  return ForEachBufferedItem(*channel, first, count, [&](int n, ByteView items, std::size_t at) {
    // The value follows the 4-byte time and the four code bytes.
    values[n] = items.Float32(at + 8);
  });
}

// A read starts at a tick and returns its items from the first, so the items of the wanted
// one's tick are read whole and all kept: reading them in pieces would read the tick's first
// items again for every piece. Each item of a channel read from its first item to its last is
// then read once, however many share a tick, and the buffer holds no more items than the
// channel.
int SONReader::BufferItems(SONChannelEvent& channel, int wanted, int run) {
  if (wanted >= channel.firstBuffered && wanted < channel.firstBuffered + channel.bufferedCount) {
    return kSonReaderOk;
  }
  const auto son = static_cast<SONChannel>(channel.sonChannel);
  const auto itemSize = static_cast<std::size_t>(SONItemSize(Handle(), son));
  const auto [first, tickEnd] = ItemsOfTick(channel, wanted);
  // With item 7 wanted, a run of 10, and items 5 to 7 on its tick in a channel of 100, first is 5
  // and end is max(8, 17) = 17, so 12 items are read. The sum is in 64 bits so that it cannot
  // overflow near the top of the range.
  const auto end = static_cast<int>(std::max<std::int64_t>(
      tickEnd, std::min<std::int64_t>(std::int64_t{wanted} + run, channel.eventCount)));
  try {
    channel.itemBuffer.resize(static_cast<std::size_t>(end - first) * itemSize);
    const std::int32_t read =
        SONReadMarkerItems(Handle(), son, channel.itemBuffer.data(), end - first,
                           channel.times[static_cast<std::size_t>(wanted)], kSonMaxTime, nullptr);
    if (read < 0) {
      // The old contents may be overwritten by now, so the buffer is declared empty and the next
      // request reads again.
      channel.bufferedCount = 0;
      return LibraryError(read);
    }
    // The reply must reach the wanted item: with first 5 and item 7 wanted, at least three items.
    // A shorter run than asked for is accepted if it does.
    if (read <= wanted - first) {
      channel.bufferedCount = 0;
      return kSonReaderUnexpectedReply;
    }
    // The read began at the wanted item's tick, so the first item returned is number first and not
    // number wanted.
    channel.firstBuffered = first;
    channel.bufferedCount = read;
  } catch (const std::bad_alloc&) {
    channel.bufferedCount = 0;
    return kSonReaderOutOfMemory;
  }
  return kSonReaderOk;
}

int SONReader::GetWaveMarkTrace(int index, int item, int trace, float* values) {
  SONChannelEvent* channel = nullptr;
  SONChannel son = 0;
  if (const int status = CheckEvent(index, &channel, &son)) return status;
  const SONChannelHeader* header = SONChannelHeaderOf(Handle(), son);
  if (header == nullptr || header->kind != kSonAdcMark || item < 0 || item >= channel->eventCount ||
      trace < 0 || trace >= header->traceCount) {
    return kSonReaderInvalidParameter;
  }
  // Reading ten items at a time lets calls for neighbouring items, or for other traces of the same
  // item, be served without another read.
  if (const int status = BufferItems(*channel, item, kBufferedItems)) return status;
  const int itemSize = SONItemSize(Handle(), son);
  const ByteView data(channel->itemBuffer.data(), channel->itemBuffer.size());
  const std::size_t at = static_cast<std::size_t>(item - channel->firstBuffered) * itemSize + 8;
  const int traces = header->traceCount;
  // Samples take 2 bytes each and are shared evenly among the traces. The check that trace is
  // below traceCount also rules out a division by zero. The caller's array must hold this many
  // values.
  const int points = header->extraBytes / (2 * traces);
  const float step = header->channelScale / 6553.6f;
  for (int j = 0; j < points; ++j) {
    // The traces are interleaved, point by point: with four traces, point 2 of trace 1 is sample 2
    // * 4 + 1 = 9, which is 18 bytes into the data.
    const std::int16_t sample = data.Int16(at + 2 * (static_cast<std::size_t>(j) * traces + trace));
    values[j] = sample * step + header->channelOffset;
  }
  return kSonReaderOk;
}

int SONReader::GetTextMarkText(int index, int item, char* buffer, int length) {
  SONChannelEvent* channel = nullptr;
  SONChannel son = 0;
  if (const int status = CheckEvent(index, &channel, &son)) return status;
  const SONChannelHeader* header = SONChannelHeaderOf(Handle(), son);
  if (header == nullptr || header->kind != kSonTextMark || item < 0 ||
      item >= channel->eventCount) {
    return kSonReaderInvalidParameter;
  }
  if (const int status = BufferItems(*channel, item, kBufferedItems)) return status;
  // Tested only after the item has been buffered, so a call without a buffer still reports whether
  // the item can be read.
  if (buffer == nullptr || length < 1) return kSonReaderOk;
  const int itemSize = SONItemSize(Handle(), son);
  const ByteView data(channel->itemBuffer.data(), channel->itemBuffer.size());
  const std::size_t at = static_cast<std::size_t>(item - channel->firstBuffered) * itemSize + 8;
  // One byte is kept for the terminator: 80 text bytes and a length of 20 copy 19. The zero
  // written after them ends the text even if the item's own bytes contain none.
  const int n = std::min<int>(header->extraBytes, length - 1);
  data.Copy(at, buffer, static_cast<std::size_t>(n));
  buffer[n] = 0;
  return kSonReaderOk;
}

int SONReader::GetSegmentCount(int index, int* count) const {
  if (!IsOpen()) return kSonReaderNotOpen;
  const SONChannelWaveform* channel = WaveformChannel(index);
  // An event index gives null here as well, so only waveform channels have segments to ask for.
  if (channel == nullptr) return kSonReaderInvalidParameter;
  *count = static_cast<int>(channel->segmentStarts.size());
  return kSonReaderOk;
}

int SONReader::GetSegmentInfo(int index, int segment, double* start, int* samples) const {
  if (!IsOpen()) return kSonReaderNotOpen;
  const SONChannelWaveform* channel = WaveformChannel(index);
  if (channel == nullptr || segment < 0 ||
      segment >= static_cast<int>(channel->segmentStarts.size())) {
    return kSonReaderInvalidParameter;
  }
  const auto son = static_cast<SONChannel>(channel->sonChannel);
  const std::int64_t first = channel->segmentStarts[static_cast<std::size_t>(segment)];
  const std::int64_t last = channel->segmentEnds[static_cast<std::size_t>(segment)];
  *start = static_cast<double>(first) * GetSecondsPerTick();
  // Both ends are samples, hence the 1 added: ticks 0 to 900 with a divide of 100 hold 10. The
  // count is formed in 64 bits and capped, as ticks 0 to 0x7FFFFFFF with a divide of 1 would give
  // one more than an int can hold.
  const std::int64_t count = (last - first) / SONGetDivide(Handle(), son) + 1;
  *samples = static_cast<int>(std::min<std::int64_t>(count, 0x7FFFFFFF));
  return kSonReaderOk;
}

int SONReader::GetSegmentSamples(int index, int segment, int first, int count, float* values) {
  int samples = 0;
  double start = 0.0;
  // This also checks the open file, the channel and the segment, so the pointer fetched below
  // cannot be null.
  if (const int status = GetSegmentInfo(index, segment, &start, &samples)) return status;
  // Refusing samples past the segment's end keeps a read from running on into the next segment.
  if (first < 0 || count < 0 || static_cast<std::int64_t>(first) + count > samples) {
    return kSonReaderInvalidParameter;
  }
  const SONChannelWaveform* channel = WaveformChannel(index);
  const auto son = static_cast<SONChannel>(channel->sonChannel);
  // The tick of the first wanted sample: a segment starting at 1000 with a divide of 100 has its
  // sample 5 at tick 1500.
  const std::int64_t from = channel->segmentStarts[static_cast<std::size_t>(segment)] +
                            static_cast<std::int64_t>(first) * SONGetDivide(Handle(), son);
  const std::int32_t read = SONReadRealSamples(
      Handle(), son, values, count, static_cast<std::int32_t>(from), kSonMaxTime, nullptr, nullptr);
  if (read < 0) return LibraryError(read);
  // Fewer samples than the segment promised count as a failure, though those that were read are
  // already in the caller's array.
  return read == count ? kSonReaderOk : kSonReaderUnexpectedReply;
}
