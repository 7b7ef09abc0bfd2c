// Opening and closing, status texts, sweeps, samples and tags.
#include "Abf/AbfReader.h"

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <new>

#include "Abf/AbfHandle.h"
#include "Common/File.h"
#include "Common/SystemText.h"
#include "Common/Text.h"
#include "Common/Truncate.h"

namespace {

// Each entry is two 32-bit integers, the start in synch units and then the length.
constexpr std::uint32_t kSynchEntrySize = 8;
constexpr std::uint32_t kAnnotationHeaderSize = 44;
// Upper limit of the read buffer. OpenFile trims it to a whole number of sampling instants.
constexpr std::int64_t kReadBufferBytes = 262144;
constexpr int kInterfaceVersion = 9;

// Fills synchArray and, when sweep lengths can differ, sweepStarts. A file without a usable array
// is no error: the array stays empty, and later code tests for that to choose another way.
int ReadSynchArray(ABFHandle* h, const ABFFileReader& file) {
  const ABFHeader& a = h->header;
  const bool usesSynch =
      a.operationMode == kAbfVariableLengthEvents || a.operationMode == kAbfFixedLengthEvents ||
      a.operationMode == kAbfHighSpeedOscilloscope || a.operationMode == kAbfEpisodic;
  // The array is used only if it has exactly one entry per episode. Otherwise the entry for a
  // sweep could be missing or belong to another one, so the whole array is ignored.
  if (!usesSynch || a.synchArrayCount != a.actualEpisodes || a.synchArrayCount <= 0 ||
      a.synchArrayBlock == 0) {
    return kAbfOk;
  }
  std::vector<std::uint8_t> bytes;
  if (const int status =
          file.ReadRecords(a.synchArrayBlock, a.synchArrayCount, kSynchEntrySize, &bytes)) {
    return status;
  }
  const ByteView view(bytes.data(), bytes.size());
  h->synchArray.resize(std::size_t(a.synchArrayCount));
  std::int64_t total = 0;
  // The sum alone would not do, since a negative length can hide in it: 150 and -50 add up to 100
  // just as two lengths of 50 do.
  bool allCounts = true;
  for (std::size_t i = 0; i < h->synchArray.size(); ++i) {
    const std::uint64_t at = std::uint64_t{kSynchEntrySize} * i;
    h->synchArray[i] = {view.Int32(at), view.Int32(at + 4)};
    allCounts = allCounts && h->synchArray[i].length >= 0;
    total += h->synchArray[i].length;
  }
  // Lengths that add up to the data section count its samples, whatever the header's episode
  // size or synch unit says: they are then the sweeps as stored.
  h->synchGivesSweeps = allCounts && total == a.actualAcqLength;
  if (h->synchGivesSweeps || a.operationMode == kAbfVariableLengthEvents) {
    // The starts are running sums: lengths 100, 250 and 50 give 0, 100 and 350. They are built in
    // a local vector and moved in at the end, so a sweep whose length cannot be found leaves
    // sweepStarts empty, not half filled.
    std::vector<std::int64_t> starts(h->synchArray.size());
    std::int64_t start = 0;
    for (std::size_t i = 0; i < starts.size(); ++i) {
      int length = 0;
      if (SweepLength(*h, int(i) + 1, &length) != kAbfOk) return kAbfOk;  // reported at use
      starts[i] = start;
      start += length;
    }
    h->sweepStarts = std::move(starts);
  }
  return kAbfOk;
}

// A header whose sweeps could not fit in the data that the file holds is damaged: no sweep may
// be longer than that data, and no more sweeps may start in it than it has sampling instants.
// This keeps what the callers allocate and list in proportion to the file.
int CheckSweepGeometry(const ABFHandle& h) {
  const ABFHeader& a = h.header;
  const std::int64_t elementSize = a.dataFormat != 0 ? 4 : 2;
  // Bytes taken by one sample of every channel: 8 for four channels of 16-bit data. It is a
  // divisor below, so there must be at least one channel by now.
  const std::int64_t instant = elementSize * a.adcChannelCount;
  const std::int64_t available = h.heldSamples * elementSize;
  const int sweeps = SweepCount(h);
  // With 800 bytes held and 8 per instant, up to 101 sweeps pass. The extra one lets a file that
  // holds no data still have a sweep.
  if (sweeps > available / instant + 1) return kAbfCorrupted;
  // Without a synch array the sweeps share one length, so the first stands for all of them. The
  // minimum makes the loop do nothing when there are no sweeps.
  const int lengthsToCheck = h.synchArray.empty() ? std::min(sweeps, 1) : sweeps;
  for (int s = 1; s <= lengthsToCheck; ++s) {
    int length = 0;
    if (SweepLength(h, s, &length) != kAbfOk) continue;  // reported when the sweep is used
    if (length * instant > available) return kAbfCorrupted;
  }
  return kAbfOk;
}

// The samples of all channels that the data section holds: as many as the header counts, or
// fewer when the file ends before them.
int MeasureHeldSamples(ABFHandle* h) {
  const ABFHeader& a = h->header;
  if (a.dataSectionBlock < 0 || a.actualAcqLength < 0) return kAbfCorrupted;
  const std::int64_t elementSize = a.dataFormat != 0 ? 4 : 2;
  // The block number is widened before it is multiplied, as the byte position can exceed 32 bits.
  const std::int64_t dataStart = std::int64_t(a.dataSectionBlock) * kAbfBlockSize;
  // A data section that starts beyond the end of the file holds nothing, not a negative amount.
  // The division drops a sample that is cut in half: 10001 bytes in the file and a start at 4000
  // give 3000 samples of two bytes.
  const std::int64_t inFile = std::max<std::int64_t>(0, h->fileSize - dataStart) / elementSize;
  h->heldSamples = std::min<std::int64_t>(inFile, a.actualAcqLength);
  return kAbfOk;
}

// With a user list of start-to-start intervals, of DAC 0 or else DAC 1, sweep s starts at the
// sum of the list's values for sweeps 1 to s - 1. The sums are taken once, in sweep order, so
// that asking for every sweep costs in proportion to the sweeps.
void SumListStartTimes(ABFHandle* h) {
  if (h->header.operationMode != kAbfEpisodic) return;
  // The first list that varies the interval wins and ends the search. If neither does,
  // listStartTimes stays empty and ABFGetSweepStartTime turns to the synch array or the header.
  for (int list = 0; list < 2; ++list) {
    if (!UserListApplies(*h, list, kAbfListEpisodeStartToStart)) continue;
    const int sweeps = SweepCount(*h);
    h->listStartTimes.resize(std::size_t(sweeps));
    double start = 0.0;
    // Each start is stored before its own interval is added, so intervals of 1, 2 and 3 give
    // starts of 0, 1 and 3. The last interval affects no sweep.
    for (int k = 0; k < sweeps; ++k) {
      h->listStartTimes[std::size_t(k)] = start;
      start += ABFUserListValue(*h, list, k);
    }
    return;
  }
}

int ReadAnnotations(ABFHandle* h, const ABFFileReader& file) {
  const ABFHeader& a = h->header;
  // A zero block or count means that there are no annotations, which is normal; negative values
  // are damage.
  if (a.annotationSectionBlock == 0 || a.annotationCount == 0) return kAbfOk;
  if (a.annotationSectionBlock < 0 || a.annotationCount < 0) return kAbfCorrupted;
  const std::int64_t start = std::int64_t(a.annotationSectionBlock) * kAbfBlockSize;
  std::uint8_t head[kAnnotationHeaderSize];
  if (const int status = file.Read(start, head, sizeof head)) return status;
  const ByteView header(head, sizeof head);
  // The section repeats the count in its own header. If the two disagree, the block does not point
  // at a matching section.
  if (header.UInt32(8) != std::uint32_t(a.annotationCount)) return kAbfCorrupted;
  const std::uint32_t size = header.UInt32(16);
  // Tested before the allocation, so that a damaged size cannot ask for far more memory than the
  // file could fill.
  if (size > file.FileSize()) return kAbfCorrupted;
  std::vector<char> texts(size);
  if (const int status = file.Read(start + kAnnotationHeaderSize, texts.data(), size)) {
    return status;
  }
  // The texts lie end to end, each closed by a zero byte. For "ab", an empty text and "c", at
  // takes the values 0, 3 and 4.
  std::size_t at = 0;
  for (std::int32_t i = 0; i < a.annotationCount; ++i) {
    // Fewer texts than the count promises is damage. A last text without its zero byte is accepted
    // and runs to the end of the section; at then lies past the end, which this test also catches
    // if another text is due.
    if (at >= texts.size()) return kAbfCorrupted;
    const std::size_t end =
        std::find(texts.begin() + std::ptrdiff_t(at), texts.end(), 0) - texts.begin();
    h->annotations.emplace_back(texts.data() + at, end - at);
    at = end + 1;
  }
  return kAbfOk;
}

int ReadOptionalTable(const ABFFileReader& file, std::int32_t block, std::int32_t count,
                      std::uint32_t size, std::vector<std::uint8_t>* bytes) {
  // An absent table leaves the vector empty, and the tag and delta queries then refuse every
  // number because they take their limit from its size.
  if (block == 0 || count == 0) return kAbfOk;
  return file.ReadRecords(block, count, size, bytes);
}

int OpenFile(ABFHandle* h, const wchar_t* path) {
  // On failure the file is set to null so that the clean-up in ABFOpen does not close a handle
  // that was never opened. Later failures leave the file open here and rely on ABFOpen to close
  // it.
  if (const SystemError error = FileOpen(&h->file, path, kFileReadOnly)) {
    h->lastError = error;
    h->file = nullptr;
    return kAbfSystemError;
  }
  if (const SystemError error = FileGetSize(h->file, &h->fileSize)) {
    h->lastError = error;
    return kAbfSystemError;
  }
  const ABFFileReader file(h->file, h->fileSize, &h->lastError);
  char magic[4];
  if (const int status = file.Read(0, magic, sizeof magic)) return status;
  // The first four bytes pick the reader; all other files go to the version 1 reader, which does
  // its own checking. Whether abf2 is set is what the queries test later to tell the formats
  // apart.
  if (std::memcmp(magic, "ABF2", 4) == 0) {
    h->abf2 = std::make_unique<ABF2Tables>();
    if (const int status = ABFReadVersion2Header(file, &h->header, h->abf2.get())) return status;
  } else {
    if (const int status = ABFReadVersion1Header(file, &h->header)) return status;
  }
  // Every time and duration is counted in the sampling interval, and synch, tag and delta times
  // in the synch unit: one that is no number, an infinity or negative would make them up.
  for (const float unit : {h->header.sequenceInterval, h->header.synchTimeUnit}) {
    if (!IsUsableInterval(unit)) return kAbfCorrupted;
  }
  IndexEpochs(h);
  // The order matters: the geometry check needs both the held samples measured here and the synch
  // array read next. It also has to pass before anything is sized by the number of sweeps, as
  // SumListStartTimes does at the end.
  if (const int status = MeasureHeldSamples(h)) return status;
  if (const int status = ReadSynchArray(h, file)) return status;
  if (const int status = CheckSweepGeometry(*h)) return status;
  const ABFHeader& a = h->header;
  if (const int status =
          ReadOptionalTable(file, a.tagSectionBlock, a.tagCount, kAbfTagSize, &h->tags)) {
    return status;
  }
  if (const int status =
          ReadOptionalTable(file, a.deltaSectionBlock, a.deltaCount, kAbfDeltaSize, &h->deltas)) {
    return status;
  }
  if (const int status = ReadAnnotations(h, file)) return status;

  // Whole sampling instants of 16-bit or 32-bit samples.
  const std::int64_t instant = 4 * std::int64_t(a.adcChannelCount);
  h->readBuffer.assign(std::size_t(kReadBufferBytes - kReadBufferBytes % instant), 0);

  for (int l = 0; l < kAbfMaxUserLists; ++l) {
    // The enable flag decides in the older format alone; for ABF2 each list's text is parsed. The
    // last byte of the text is set to zero first, so that the parser finds an end even when the
    // field is full.
    if (h->abf2 || a.ulEnable[l] != 0) {
      h->header.ulParamValueList[l][sizeof a.ulParamValueList[l] - 1] = 0;
      h->userListValues[l] = ParseUserListValues(a.ulParamValueList[l]);
    }
  }
  // Must follow the parsing, because the start times are sums of the parsed values.
  SumListStartTimes(h);
  return kAbfOk;
}

// Returns null for a status it does not know, which ABFGetStatusText uses to tell known from
// unknown. kAbfSystemError is not listed because its text depends on the error stored in the
// handle.
const wchar_t* StatusMessage(int status) {
  switch (status) {
    case kAbfOk: return L"ABF: No error.";
    case kAbfOutOfMemory: return L"ABF: Out of memory.";
    case kAbfStringExpected: return L"ABF: String parameter expected.";
    case kAbfCorrupted: return L"ABF: The file is corrupted.";
    case kAbfAlreadyOpen: return L"ABF: A file is already open.";
    case kAbfNotOpen: return L"ABF: No file is open.";
    case kAbfNoData: return L"ABF: The file contains no data.";
    case kAbfNoSweepSelected: return L"ABF: No sweep is selected.";
    case kAbfBadAnnotation: return L"ABF: Invalid annotation number.";
    case kAbfBadChannel: return L"ABF: Invalid channel number.";
    case kAbfBadDelta: return L"ABF: Invalid delta number.";
    case kAbfBadSweep: return L"ABF: Invalid sweep number.";
    case kAbfBadEpoch: return L"ABF: Invalid epoch number.";
    case kAbfBadIdentifier: return L"ABF: Invalid identifier number.";
    case kAbfBadUserList: return L"ABF: Invalid user parameter number.";
    case kAbfBadSweepSection: return L"ABF: Invalid sweep section.";
    case kAbfBadFileType: return L"ABF: Invalid file type.";
    case kAbfBadVersion: return L"ABF: Invalid file version.";
    case kAbfBadTag: return L"ABF: Invalid tag number.";
    case kAbfNoEpochTable: return L"ABF: There is no epoch table in the file.";
    case kAbfStimulusDisabled: return L"ABF: Stimulus was disabled.";
    default: return nullptr;
  }
}

// The limit is what was loaded at opening, counted in whole entries. TagEntry makes no test of its
// own, so each tag query calls this first.
int CheckTag(const ABFHandle* h, int tag) {
  if (const int status = CheckOpen(h)) return status;
  return tag >= 0 && std::size_t(tag) < h->tags.size() / kAbfTagSize ? kAbfOk : kAbfBadTag;
}

ByteView TagEntry(const ABFHandle* h, int tag) {
  return ByteView(h->tags.data(), h->tags.size())
      .Sub(std::uint64_t(tag) * kAbfTagSize, kAbfTagSize);
}

// Days from 1 January 1601 to the date, of the proleptic Gregorian calendar.
std::int64_t DaysSince1601(int year, int month, int day) {
  // The year is taken to begin in March, so January and February belong to the year before. The
  // leap day then comes last and shifts no other month.
  const int y = year - (month <= 2 ? 1 : 0);
  const int era = y / 400;
  const int yearOfEra = y - era * 400;
  // Gives the days before the month, counted from March, plus the day: 1 March is 0, and 1 January
  // is (153 * 10 + 2) / 5 = 306.
  const int dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
  const int dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
  // An era of 400 years always has 146097 days. For 1 January 1970 the first two terms come to
  // 719468, so the result is 0, and the method returns 134774; 1 January 1601 returns 0.
  const std::int64_t daysSince1970 = std::int64_t(era) * 146097 + dayOfEra - 719468;
  return daysSince1970 + 134774;
}

// Century years are leap years only when 400 divides them: 2000 is one, 1900 is not.
bool IsLeapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

}  // namespace

int ABFCreate(ABFHandle** handle) {
  *handle = new (std::nothrow) ABFHandle();
  // The allocation gives null instead of throwing, so running out of memory reaches the caller as
  // a status.
  return *handle != nullptr ? kAbfOk : kAbfOutOfMemory;
}

void ABFDestroy(ABFHandle* handle) {
  if (handle == nullptr) return;
  // Closing comes first because the file has to be released through FileClose before the handle
  // goes. A null handle is accepted.
  ABFClose(handle);
  delete handle;
}

int ABFOpen(ABFHandle* handle, const wchar_t* path) {
  if (handle == nullptr) return kAbfNotOpen;
  // A handle holds one file at a time. Opening another needs ABFClose first, and the file already
  // open is left as it is.
  if (handle->file != nullptr) return kAbfAlreadyOpen;
  if (path == nullptr) return kAbfStringExpected;
  int status = kAbfOk;
  // Tables, texts and buffers are allocated while opening. Running out of memory there is turned
  // into a status, so that this exception does not reach the caller.
  try {
    status = OpenFile(handle, path);
  } catch (const std::bad_alloc&) {
    status = kAbfOutOfMemory;
  }
  if (status != kAbfOk) {
    // ABFClose resets the whole handle, including the error code. It is saved and put back so that
    // ABFGetStatusText can still explain a failed opening.
    const SystemError error = handle->lastError;
    ABFClose(handle);
    handle->lastError = error;
  }
  return status;
}

void ABFClose(ABFHandle* handle) {
  if (handle == nullptr) return;
  // The file is closed before the handle is overwritten, or its reference would be lost. The
  // assignment then drops the tables, the parsed lists and the selected sweep together, so nothing
  // carries over to the next file.
  if (handle->file != nullptr) FileClose(handle->file);
  *handle = ABFHandle();
}

int ABFGetStatusText(const ABFHandle* handle, int status, wchar_t* buffer, int length) {
  if (buffer == nullptr || length < 1) return 0;
  // A system error is described from the code last stored in the handle, so ask for the text
  // before another call replaces it. Without a handle, code 0 is used.
  if (status == kAbfSystemError) {
    return SystemErrorText(handle != nullptr ? handle->lastError : 0, buffer, length);
  }
  const wchar_t* message = StatusMessage(status);
  CopyToBuffer(message != nullptr ? message : L"ABF: Unknown status.", buffer, length);
  // An unknown status still gets a text in the buffer; the result of 0 is what tells it apart.
  return message != nullptr ? 1 : 0;
}

int ABFGetInterfaceVersion() { return kInterfaceVersion; }

int ABFGetChannelCount(ABFHandle* handle, int* count) {
  if (const int status = CheckOpen(handle)) return status;
  *count = handle->header.adcChannelCount;
  return kAbfOk;
}

int ABFGetChannelName(ABFHandle* handle, int channel, char* buffer, int length) {
  if (const int status = CheckChannel(handle, channel)) return status;
  const ABFHeader& a = handle->header;
  CopyFieldText(a.adcChannelName[a.adcSamplingSeq[channel]], 10, buffer, length);
  return kAbfOk;
}

int ABFGetChannelUnits(ABFHandle* handle, int channel, char* buffer, int length) {
  if (const int status = CheckChannel(handle, channel)) return status;
  // A length of 1 has room for just the closing zero, so it is treated like a missing buffer:
  // success, with nothing written.
  if (buffer == nullptr || length <= 1) return kAbfOk;
  const ABFHeader& a = handle->header;
  UnitsWithoutPrefix(a.adcUnits[a.adcSamplingSeq[channel]], 8, buffer, length);
  return kAbfOk;
}

int ABFGetSweepCount(ABFHandle* handle, int* count) {
  if (const int status = CheckOpen(handle)) return status;
  *count = SweepCount(*handle);
  return kAbfOk;
}

int ABFSelectSweep(ABFHandle* handle, int sweep) {
  if (const int status = CheckOpen(handle)) return status;
  // Sweeps count from 1, unlike channels, tags and epochs. A refused number leaves the earlier
  // selection in place.
  if (sweep < 1 || sweep > SweepCount(*handle)) return kAbfBadSweep;
  handle->currentSweep = sweep;
  return kAbfOk;
}

int ABFGetSweepLength(ABFHandle* handle, int* length) {
  if (const int status = CheckSweepSelected(handle)) return status;
  return SweepLength(*handle, handle->currentSweep, length);
}

int ABFGetSweepStartTime(ABFHandle* handle, double* seconds) {
  if (const int status = CheckSweepSelected(handle)) return status;
  const ABFHandle& h = *handle;
  const ABFHeader& a = h.header;
  const int s = h.currentSweep;
  switch (a.operationMode) {
    case kAbfVariableLengthEvents:
    case kAbfFixedLengthEvents:
    case kAbfHighSpeedOscilloscope:
      // In these modes sweeps start whenever an event occurs, so their times cannot be worked out
      // without the synch array.
      if (h.synchArray.empty()) return kAbfCorrupted;
      *seconds = FileTimeToSeconds(h, h.synchArray[std::size_t(s) - 1].start);
      return kAbfOk;
    case kAbfGapFree: *seconds = 0.0; return kAbfOk;
    case kAbfEpisodic: break;
    default: return kAbfCorrupted;
  }
  // Start times from a user list take precedence over the synch array and the header's interval.
  if (!h.listStartTimes.empty()) {
    *seconds = h.listStartTimes[std::size_t(s) - 1];
    return kAbfOk;
  }
  double offset = 0.0;
  bool useSynch = !h.synchArray.empty();
  // With a trigger action set, just the first sweep uses its own synch entry. Later ones are
  // placed at regular steps from that entry: with a first start of 0.5 s and an interval of 2 s,
  // sweep 3 starts at 0.5 + 2 * 2 = 4.5 s.
  if (useSynch && s != 1 && a.triggerAction != 0) {
    useSynch = false;
    offset = FileTimeToSeconds(h, h.synchArray[0].start);
  }
  if (useSynch) {
    *seconds = FileTimeToSeconds(h, h.synchArray[std::size_t(s) - 1].start);
  } else if (a.episodeStartToStart == 0.0f) {
    // An interval of zero means that sweeps follow each other without a gap, so the step is the
    // sweep's duration: at 1.5 s each, sweep 3 starts 3 s after the offset.
    int status = kAbfOk;
    const double duration = SweepDurationSeconds(h, s, &status);
    if (status != kAbfOk) return status;
    *seconds = (s - 1) * duration + offset;
  } else {
    *seconds = double(float(s - 1) * a.episodeStartToStart) + offset;
  }
  return kAbfOk;
}

int ABFGetSweepDuration(ABFHandle* handle, double* seconds) {
  if (const int status = CheckSweepSelected(handle)) return status;
  int status = kAbfOk;
  const double duration = SweepDurationSeconds(*handle, handle->currentSweep, &status);
  // The output is written on success alone, so a failure leaves the caller's value unchanged.
  if (status == kAbfOk) *seconds = duration;
  return status;
}

int ABFReadData(ABFHandle* handle, int channel, int first, int count, double* values) {
  if (const int status = CheckSweepSelected(handle)) return status;
  if (const int status = CheckChannel(handle, channel)) return status;
  ABFHandle& h = *handle;
  int length = 0;
  if (const int status = SweepLength(h, h.currentSweep, &length)) return status;
  // The range is in samples of one channel, with first counting from 0. In a sweep of 1000, first
  // 990 with count 10 passes and count 11 does not. The sum is made in 64 bits so that large
  // arguments cannot wrap round and pass.
  if (count < 1 || first < 0 || std::int64_t(first) + count > length) return kAbfBadSweepSection;
  // ReadSamples receives the handle and not the scaling, so the scale and offset must be set for
  // this channel beforehand.
  if (const int status = SetChannelScaling(&h, channel)) return status;
  const ABFHeader& a = h.header;
  const int elementSize = a.dataFormat != 0 ? 4 : 2;
  std::int64_t sweepStart = 0;
  if (const int status = SweepStart(h, h.currentSweep, &sweepStart)) return status;
  if (a.dataSectionBlock < 0 || a.actualAcqLength < 0) return kAbfCorrupted;
  const std::int64_t section = std::int64_t(a.dataSectionBlock) * kAbfBlockSize;
  const std::int64_t instant = std::int64_t(elementSize) * a.adcChannelCount;
  // Channels are interleaved, so positions advance by whole instants. With two 16-bit channels an
  // instant is 4 bytes, and sample 10 of a sweep that starts at 1000 lies 4040 bytes into the
  // section. The second argument is the end of the section as the header counts it.
  return ReadSamples(&h, section + (sweepStart + first) * instant,
                     section + std::int64_t(a.actualAcqLength) * elementSize, elementSize, channel,
                     count, values);
}

int ABFGetSampleInterval(ABFHandle* handle, double* seconds) {
  // The header holds the interval in microseconds: 100 becomes 0.0001 s.
  if (const int status = CheckOpen(handle)) return status;
  *seconds = double(handle->header.sequenceInterval) / 1e6;
  return kAbfOk;
}

int ABFGetSecondInterval(ABFHandle* handle, double* seconds, int* sample) {
  if (const int status = CheckOpen(handle)) return status;
  *seconds = 0.0;
  *sample = 0;
  return kAbfOk;
}

int ABFGetTagCount(ABFHandle* handle, int* count) {
  // Counted from the loaded entries, so each number below this count passes CheckTag.
  if (const int status = CheckOpen(handle)) return status;
  *count = int(handle->tags.size() / kAbfTagSize);
  return kAbfOk;
}

int ABFGetTagTime(ABFHandle* handle, int tag, double* seconds) {
  if (const int status = CheckTag(handle, tag)) return status;
  *seconds = FileTimeToSeconds(*handle, TagEntry(handle, tag).Int32(0));
  return kAbfOk;
}

int ABFGetTagComment(ABFHandle* handle, int tag, char* buffer, int length) {
  if (const int status = CheckTag(handle, tag)) return status;
  // The comment fills bytes 4 to 59 of the entry, between the time at 0 and the type at 60. The
  // index follows at 62.
  char comment[56];
  TagEntry(handle, tag).Copy(4, comment, sizeof comment);
  CopyFieldText(comment, sizeof comment, buffer, length);
  return kAbfOk;
}

int ABFGetTagType(ABFHandle* handle, int tag, int* type) {
  if (const int status = CheckTag(handle, tag)) return status;
  *type = TagEntry(handle, tag).Int16(60);
  return kAbfOk;
}

int ABFGetTagIndex(ABFHandle* handle, int tag, int* index) {
  if (const int status = CheckTag(handle, tag)) return status;
  *index = TagEntry(handle, tag).Int16(62);
  return kAbfOk;
}

int ABFGetFileSignature(ABFHandle* handle, std::uint8_t* signature) {
  if (const int status = CheckOpen(handle)) return status;
  // The signature takes 16 bytes, and the caller must supply them all, since no length is passed.
  if (signature == nullptr) return kAbfStringExpected;
  std::int64_t size = 0;
  if (const SystemError error = FileGetSize(handle->file, &size)) {
    handle->lastError = error;
    return kAbfSystemError;
  }
  // Writes the lowest byte first whatever the machine's own order, so a file gives the same
  // signature everywhere: 0x1234 in four bytes becomes 34 12 00 00.
  const auto put = [&](int at, std::uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) signature[at + i] = std::uint8_t(value >> (8 * i));
  };
  put(0, std::uint64_t(size), 8);
  put(8, handle->header.fileStartDate, 4);
  put(12, handle->header.fileStartTimeMS, 4);
  return kAbfOk;
}

int ABFGetFileTime(ABFHandle* handle, std::uint64_t* fileTime) {
  if (const int status = CheckOpen(handle)) return status;
  // The date is a decimal number of year, month and day: 20240315 splits into 2024, 3 and 15.
  const std::uint32_t date = handle->header.fileStartDate;
  int year = int(date / 10000);
  const int month = int(date / 100 % 100);
  const int day = int(date % 100);
  // Years of two digits are placed between 1980 and 2079: 79 becomes 2079 and 80 becomes 1980. A
  // year from 100 to 1600 is kept and then fails the test below.
  if (year < 80) {
    year += 2000;
  } else if (year < 100) {
    year += 1900;
  }
  // Milliseconds are dropped, so the result is in whole seconds: 1999 ms counts as 1 s.
  const std::uint32_t seconds = handle->header.fileStartTimeMS / 1000;
  const std::uint32_t hour = seconds / 3600;
  static constexpr int kDaysInMonth[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // The month is tested before it is used to find the number of days, and 29 February passes in
  // leap years alone. Year 30827 is the last one that Windows system times allow.
  const bool valid =
      year >= 1601 && year <= 30827 && month >= 1 && month <= 12 && day >= 1 &&
      day <= kDaysInMonth[std::max(month, 1) - 1] + (month == 2 && IsLeapYear(year) ? 1 : 0) &&
      hour < 24;
  // A date that names no day gives the earliest file time.
  if (!valid) {
    *fileTime = 0;
    return kAbfOk;
  }
  // File times count units of 100 ns from 1601, so the seconds are multiplied by ten million. One
  // second past midnight on 2 January 1601 is 86401 s, or 864010000000 units.
  const std::uint64_t totalSeconds =
      std::uint64_t(DaysSince1601(year, month, day)) * 86400 + seconds;
  *fileTime = totalSeconds * 10000000;
  return kAbfOk;
}

int ABFGetFileSize(ABFHandle* handle, std::int64_t* size) {
  if (const int status = CheckOpen(handle)) return status;
  // The system is asked again, so the answer is the size now and may differ from the one noted at
  // opening.
  if (const SystemError error = FileGetSize(handle->file, size)) {
    handle->lastError = error;
    return kAbfSystemError;
  }
  return kAbfOk;
}

int ABFGetVersionText(ABFHandle* handle, wchar_t* buffer, int length) {
  if (const int status = CheckOpen(handle)) return status;
  if (buffer == nullptr || length < 1) return kAbfOk;
  // The version is shown with two decimals, so 1.83 reads "ABF 1.83". The text is formatted in
  // narrow characters and widened for the caller's buffer.
  CopyToBuffer(Widen(Format("ABF %.2f", double(handle->header.fileVersion))), buffer, length);
  return kAbfOk;
}
