/*
 * Gives callers a plain function interface over one open file, whatever its layout. KorvaneOpen
 * reads the first 48 bytes, picks a reader class from them, attaches it to the handle and passes
 * it the file; from then on the data calls go through Forward, which hands the attached reader to
 * a small lambda and returns its status. The selected series, sweep and segment are state of that
 * reader, so calls without such a number depend on earlier Select calls. A handle can be opened
 * again after KorvaneClose, but holds one file at a time.
 */
#include "Korvane/KorvaneAccess.h"

#include <new>

#include "Common/ByteView.h"
#include "Common/File.h"
#include "Common/SystemText.h"
#include "Common/Text.h"
#include "Korvane/KorvaneVersionReaders.h"

// Every forwarding function: 11 without a reader, and no exception leaves the library.
template <typename Call>
static KorvaneStatus Forward(KorvaneHandle* handle, Call call) {
  // A null handle and a closed one get the same answer, so the lambdas below can rely on a reader
  // being there.
  if (handle == nullptr || handle->reader == nullptr) return kKorvaneNotOpen;
  try {
    // The lambda's status goes back unchanged. When it is kKorvaneReadError, the system's error
    // stays in the reader, where KorvaneGetStatusText looks for it.
    return call(*handle->reader);
  } catch (const std::bad_alloc&) {
    // Strings built during a call, such as the version text, can run out of memory. The reader
    // stays attached to the handle.
    return kKorvaneOutOfMemory;
  }
}

// A null buffer or a length below 1 skips the text and still counts as success, so a caller of
// KorvaneDescribeSweep can take the name without the text, or neither.
static KorvaneStatus PutWideText(std::wstring_view text, wchar_t* buffer, int length) {
  if (buffer != nullptr && length >= 1) CopyToBuffer(text, buffer, length);
  return kKorvaneOk;
}

// ---- The handle ----

KorvaneStatus KorvaneCreate(KorvaneHandle** handle) {
  *handle = new (std::nothrow) KorvaneHandle;
  // The nothrow form gives null where plain new would throw; this function runs outside Forward,
  // which would otherwise turn the exception into a status.
  return *handle != nullptr ? kKorvaneOk : kKorvaneOutOfMemory;
}

// Closing comes first because the handle holds its reader by a raw pointer: deleting the handle
// alone would leak the reader. Null and a handle that was never opened are both accepted.
void KorvaneDestroy(KorvaneHandle* handle) {
  if (handle == nullptr) return;
  KorvaneClose(handle);
  delete handle;
}

// May be called repeatedly. Resetting the pointer makes Forward answer 11 again and lets
// KorvaneOpen accept the handle for another file; lastError keeps its value.
void KorvaneClose(KorvaneHandle* handle) {
  if (handle == nullptr || handle->reader == nullptr) return;
  // The reader took over the file when its Open succeeded, so it has to close it before it is
  // deleted.
  handle->reader->Close();
  delete handle->reader;
  handle->reader = nullptr;
}

// ---- Opening: the file head tells the layout ----

// The head: a magic, a 32-bit byte-order word that reads 1 in the file's order, a 32-bit
// version word and, in the newest layout, the minor version.
static constexpr std::uint32_t kHeadSize = 48;
// The magic fills bytes 0 to 7; the byte-order word follows at 8, the version word at 12 and the
// minor version at 16.
static constexpr std::uint64_t kMagicSize = 8;
// Accepted only in a big-endian head; the three words below are accepted only in the other order.
static constexpr std::uint32_t kVersion1 = 1;
static constexpr std::uint32_t kVersion2 = 2;
static constexpr std::uint32_t kVersion4 = 4;
static constexpr std::uint32_t kVersion5 = 6;  // the head's word; the reader reports 5

// The reader of the head's layout, or a status: 12, 13 or 14 for a head of no known layout.
static KorvaneStatus ReaderForHead(const std::uint8_t* bytes, KorvaneReader** reader) {
  // The view spans kHeadSize bytes, so the caller has to pass a buffer of at least that size.
  const ByteView head(bytes, kHeadSize);
  // The extra byte stays zero and ends the text even when the file fills all eight bytes.
  char magic[kMagicSize + 1] = {};
  head.Copy(0, magic, kMagicSize);
  // Either name will do. A head with neither is refused before its byte order or version is looked
  // at.
  if (AnsiCompare(magic, "QUORIN") != 0 && AnsiCompare(magic, "Velmora") != 0) {
    return kKorvaneNotVelmora;
  }
  // The word tells the order because 1 reads as 1 in one order only: the bytes 00 00 00 01 give 1
  // in big-endian order and 16777216 in little-endian order.
  const ByteView big = head.WithOrder(ByteOrder::kBig);
  if (head.UInt32(8) == 1) {
    switch (head.UInt32(12)) {
      case kVersion2: *reader = new (std::nothrow) KorvaneV2Reader; break;
      case kVersion4: *reader = new (std::nothrow) KorvaneV4Reader; break;
      // Of the four readers, this one alone is given the minor version. A version word of 6 leads
      // here, while 3 or 5 ends in kKorvaneBadVersion.
      case kVersion5: *reader = new (std::nothrow) KorvaneV5Reader(head.Int32(16)); break;
      default: return kKorvaneBadVersion;
    }
  } else if (big.UInt32(8) == 1) {
    // The version words are tied to the byte order: a big-endian head with word 2 is refused,
    // although 2 is a known word in the other order.
    if (big.UInt32(12) != kVersion1) return kKorvaneBadVersion;
    *reader = new (std::nothrow) KorvaneV1Reader;
  } else {
    // The magic matched but the word at 8 is 1 in neither order, hence a status of its own.
    return kKorvaneNotKorvane;
  }
  // Each path to this line has tried to allocate a reader, so null means lack of memory and not an
  // unknown layout.
  return *reader != nullptr ? kKorvaneOk : kKorvaneOutOfMemory;
}

// The file belongs to this function until the reader's Open succeeds, and to the reader
// afterwards. Each failure after FileOpen therefore closes the file here, and a failure of the
// reader's Open also deletes the reader and detaches it.
KorvaneStatus KorvaneOpen(KorvaneHandle* handle, const wchar_t* path) {
  if (handle == nullptr) return kKorvaneNullArgument;
  // Tested before the path, so an open handle with a null path gets kKorvaneAlreadyOpen. The file
  // that is open stays untouched.
  if (handle->reader != nullptr) return kKorvaneAlreadyOpen;
  if (path == nullptr) return kKorvaneNullArgument;

  FileHandle file = nullptr;
  SystemError error = FileOpen(&file, path, kFileReadOnly);
  if (error != 0) {
    // Kept in the handle because the caller asks for the text later, through KorvaneGetStatusText.
    handle->lastError = error;
    return kKorvaneOpenError;
  }
  std::uint8_t head[kHeadSize] = {};
  error = FileReadAt(file, 0, head, kHeadSize);
  if (error != 0) {
    handle->lastError = error;
    FileClose(file);
    return kKorvaneOpenError;
  }
  KorvaneReader* reader = nullptr;
  KorvaneStatus status = ReaderForHead(head, &reader);
  if (status != kKorvaneOk) {
    // The system reported no error here, so lastError is left alone; the status alone tells the
    // cause.
    FileClose(file);
    return status;
  }
  handle->reader = reader;
  status = reader->Open(file);
  if (status == kKorvaneOk) return kKorvaneOk;
  // The reader's error would vanish with the reader, so it moves to the handle, and the status
  // becomes the one that stands for the handle's error. Other statuses are returned as they are.
  if (status == kKorvaneReadError) {
    handle->lastError = reader->LastError();
    status = kKorvaneOpenError;
  }
  FileClose(file);
  delete reader;
  // Without this reset the next KorvaneOpen would answer kKorvaneAlreadyOpen, and Forward would
  // call a deleted reader.
  handle->reader = nullptr;
  return status;
}

// ---- Texts ----

static const wchar_t* const kStatusTexts[] = {
    L"Korvane: No error.",
    nullptr,  // the system's text of the handle's error
    nullptr,  // the system's text of the reader's error
    L"Korvane: Out of memory.",
    L"Korvane: String parameter expected.",
    L"Korvane: A file is already open.",
    L"Korvane: Invalid channel number.",
    L"Korvane: Invalid sweep number.",
    L"Korvane: Invalid series number.",
    L"Korvane: Invalid segment number.",
    L"Korvane: Invalid block number.",
    L"Korvane: A file is not open.",
    L"Korvane: The file is not a Velmora data file.",
    L"Korvane: The file is not an Korvane data file.",
    L"Korvane: The Korvane file format version is not supported.",
    L"Korvane: The file contains no data.",
    L"Korvane: No series is selected.",
    L"Korvane: No sweep is selected.",
    L"Korvane: No segment is selected.",
    L"Korvane: Invalid segment section.",
    L"The sweep markers have been corrupted.",
    L"Korvane: Invalid marker index.",
};

// Needs no open file and accepts a null handle, so a failed KorvaneCreate or KorvaneOpen can be
// explained too.
int KorvaneGetStatusText(KorvaneHandle* handle, KorvaneStatus code, wchar_t* buffer, int length) {
  if (buffer == nullptr || length < 1) return 0;
  // These two codes must leave before the table is used, since their entries there are null.
  if (code == kKorvaneOpenError || code == kKorvaneReadError) {
    // A read error belongs to the reader; without one the handle's last error is all there is.
    SystemError error = handle != nullptr ? handle->lastError : 0;
    if (code == kKorvaneReadError && handle != nullptr && handle->reader != nullptr) {
      error = handle->reader->LastError();
    }
    return SystemErrorText(error, buffer, length);
  }
  // The code is the index into the table, so a new status needs its text at the matching position.
  // With 22 entries the codes 0 to 21 are known, and 22 is the first unknown one.
  constexpr auto kKnown = static_cast<KorvaneStatus>(std::size(kStatusTexts));
  if (code < 0 || code >= kKnown) {
    // The buffer gets a text in this case as well; only the result 0 tells that the code is
    // unknown.
    CopyToBuffer(L"Korvane: Unknown status.", buffer, length);
    return 0;
  }
  CopyToBuffer(kStatusTexts[code], buffer, length);
  return 1;
}

KorvaneStatus KorvaneGetVersionText(KorvaneHandle* handle, wchar_t* buffer, int length) {
  return Forward(handle, [&](KorvaneReader& r) -> KorvaneStatus {
    // The numbers are those the reader reports, not the head's version word: a file with word 6
    // and a reported minor version of 2 gives "Korvane 5.2".
    const std::string text = Format("Korvane %d.%d", r.GetMajorVersion(), r.GetMinorVersion());
    return PutWideText(Widen(text), buffer, length);
  });
}

int KorvaneGetInterfaceVersion() { return 9; }

// ---- Forwarding ----

KorvaneStatus KorvaneGetBlockCount(KorvaneHandle* handle, int channel, std::int32_t* count) {
  // The channel number is neither checked nor shifted on its way, so callers must count channels
  // as the reader does.
  return Forward(
      handle, [&](KorvaneReader& r) -> KorvaneStatus { return r.GetBlockCount(channel, count); });
}

KorvaneStatus KorvaneGetBlockSize(KorvaneHandle* handle, std::int64_t* samples) {
  return Forward(handle,
                 [&](KorvaneReader& r) -> KorvaneStatus { return r.GetBlockSize(samples); });
}

KorvaneStatus KorvaneGetBlockLength(KorvaneHandle* handle, int channel, int block,
                                    std::int64_t* samples) {
  return Forward(handle, [&](KorvaneReader& r) -> KorvaneStatus {
    return r.GetBlockLength(channel, block, samples);
  });
}

KorvaneStatus KorvaneGetChannelCount(KorvaneHandle* handle, std::int32_t* count) {
  return Forward(handle,
                 [&](KorvaneReader& r) -> KorvaneStatus { return r.GetChannelCount(count); });
}

KorvaneStatus KorvaneGetChannelName(KorvaneHandle* handle, int channel, wchar_t* name,
                                    int nameLength, wchar_t* second, int secondLength) {
  return Forward(handle, [&](KorvaneReader& r) -> KorvaneStatus {
    return r.GetChannelName(channel, name, nameLength, second, secondLength);
  });
}

KorvaneStatus KorvaneGetChannelLevelCount(KorvaneHandle* handle, int channel,
                                          std::int64_t* levels) {
  return Forward(handle, [&](KorvaneReader& r) -> KorvaneStatus {
    return r.GetChannelLevelCount(channel, levels);
  });
}

KorvaneStatus KorvaneGetChannelRange(KorvaneHandle* handle, int channel, double* minimum,
                                     double* maximum) {
  return Forward(handle, [&](KorvaneReader& r) -> KorvaneStatus {
    double low = 0;
    double high = 0;
    // Read into locals first, so that the two values can be put in order and the caller's
    // variables stay unchanged on failure.
    const KorvaneStatus status = r.GetChannelRange(channel, &low, &high);
    if (status != kKorvaneOk) return status;
    // A reader may give the ends reversed: low 10 and high -10 are stored as minimum -10 and
    // maximum 10.
    if (low > high) std::swap(low, high);
    StoreResult(minimum, low);
    StoreResult(maximum, high);
    return kKorvaneOk;
  });
}

KorvaneStatus KorvaneGetChannelGain(KorvaneHandle* handle, int channel, double* gain,
                                    wchar_t* units, int unitsLength, std::int32_t* flag) {
  return Forward(handle, [&](KorvaneReader& r) -> KorvaneStatus {
    return r.GetChannelGain(channel, gain, units, unitsLength, flag);
  });
}

KorvaneStatus KorvaneGetMarkerDefinition(KorvaneHandle* handle, int index, wchar_t* name,
                                         int nameLength, wchar_t* second, int secondLength,
                                         wchar_t* unit, int unitLength, std::int32_t* exponent,
                                         wchar_t* fourth, int fourthLength) {
  return Forward(handle, [&](KorvaneReader& r) -> KorvaneStatus {
    return r.GetMarkerDefinition(index, name, nameLength, second, secondLength, unit, unitLength,
                                 exponent, fourth, fourthLength);
  });
}

KorvaneStatus KorvaneGetMarkerDefinitionCount(KorvaneHandle* handle, std::int32_t* count) {
  return Forward(
      handle, [&](KorvaneReader& r) -> KorvaneStatus { return r.GetMarkerDefinitionCount(count); });
}

KorvaneStatus KorvaneGetMarkerDefinitionValue(KorvaneHandle* handle, int index, double* value) {
  return Forward(handle, [&](KorvaneReader& r) -> KorvaneStatus {
    return r.GetMarkerDefinitionValue(index, value);
  });
}

KorvaneStatus KorvaneGetFileId(KorvaneHandle* handle, std::uint64_t* id) {
  return Forward(handle, [&](KorvaneReader& r) -> KorvaneStatus { return r.GetFileId(id); });
}

KorvaneStatus KorvaneGetSampleRate(KorvaneHandle* handle, double* samplesPerSecond) {
  return Forward(
      handle, [&](KorvaneReader& r) -> KorvaneStatus { return r.GetSampleRate(samplesPerSecond); });
}

KorvaneStatus KorvaneGetFileText(KorvaneHandle* handle, wchar_t* buffer, int length) {
  return Forward(handle,
                 [&](KorvaneReader& r) -> KorvaneStatus { return r.GetFileText(buffer, length); });
}

KorvaneStatus KorvaneGetFileSecondText(KorvaneHandle* handle, wchar_t* buffer, int length) {
  return Forward(handle, [&](KorvaneReader& r) -> KorvaneStatus {
    return r.GetFileSecondText(buffer, length);
  });
}

KorvaneStatus KorvaneGetCreationTime(KorvaneHandle* handle, std::uint64_t* fileTime) {
  return Forward(handle,
                 [&](KorvaneReader& r) -> KorvaneStatus { return r.GetCreationTime(fileTime); });
}

KorvaneStatus KorvaneGetFileSignature(KorvaneHandle* handle, std::uint8_t* signature) {
  return Forward(handle, [&](KorvaneReader& r) -> KorvaneStatus {
    // Tested inside the lambda, so a closed handle answers kKorvaneNotOpen even when signature is
    // null. No length is passed: the caller's buffer must hold all 16 bytes.
    return signature == nullptr ? kKorvaneNullArgument : r.GetFileSignature(signature);
  });
}

// The time is an integer handed on as the reader gives it, without conversion;
// KorvaneGetMarkerTimes is the call whose result is in seconds.
KorvaneStatus KorvaneGetMarkerInfo(KorvaneHandle* handle, int index, std::int32_t* type,
                                   std::int64_t* time, double* value, std::int32_t* textLength,
                                   std::int32_t* dataLength, std::int64_t* fileDataLength) {
  return Forward(handle, [&](KorvaneReader& r) -> KorvaneStatus {
    return r.GetMarkerInfo(index, type, time, value, textLength, dataLength, fileDataLength);
  });
}

KorvaneStatus KorvaneGetMarkerTypes(KorvaneHandle* handle, int first, int count,
                                    std::int32_t* types) {
  return Forward(handle, [&](KorvaneReader& r) -> KorvaneStatus {
    return r.GetMarkerTypes(first, count, types);
  });
}

KorvaneStatus KorvaneGetMarkerCount(KorvaneHandle* handle, std::int32_t* count) {
  return Forward(handle,
                 [&](KorvaneReader& r) -> KorvaneStatus { return r.GetMarkerCount(count); });
}

KorvaneStatus KorvaneGetMarkerData(KorvaneHandle* handle, int index, void* buffer, int size) {
  return Forward(handle, [&](KorvaneReader& r) -> KorvaneStatus {
    return r.GetMarkerData(index, buffer, size);
  });
}

KorvaneStatus KorvaneReadMarkerData(KorvaneHandle* handle, int index, void* buffer, int size) {
  return Forward(handle, [&](KorvaneReader& r) -> KorvaneStatus {
    return r.ReadMarkerData(index, buffer, size);
  });
}

KorvaneStatus KorvaneGetMarkerText(KorvaneHandle* handle, int index, wchar_t* buffer, int length) {
  return Forward(handle, [&](KorvaneReader& r) -> KorvaneStatus {
    return r.GetMarkerText(index, buffer, length);
  });
}

KorvaneStatus KorvaneGetMarkerTimes(KorvaneHandle* handle, int first, int count, double* seconds) {
  return Forward(handle, [&](KorvaneReader& r) -> KorvaneStatus {
    return r.GetMarkerTimes(first, count, seconds);
  });
}

KorvaneStatus KorvaneGetMarkerValues(KorvaneHandle* handle, int first, int count, double* values) {
  return Forward(handle, [&](KorvaneReader& r) -> KorvaneStatus {
    return r.GetMarkerValues(first, count, values);
  });
}

// No series or sweep number is passed, so the answer rests on what the reader has selected.
KorvaneStatus KorvaneGetSegmentCount(KorvaneHandle* handle, std::int32_t* count) {
  return Forward(handle,
                 [&](KorvaneReader& r) -> KorvaneStatus { return r.GetSegmentCount(count); });
}

KorvaneStatus KorvaneGetSegmentLength(KorvaneHandle* handle, std::int64_t* samples) {
  return Forward(handle,
                 [&](KorvaneReader& r) -> KorvaneStatus { return r.GetSegmentLength(samples); });
}

KorvaneStatus KorvaneGetSegmentStart(KorvaneHandle* handle, std::int64_t* sample) {
  return Forward(handle,
                 [&](KorvaneReader& r) -> KorvaneStatus { return r.GetSegmentStart(sample); });
}

// The position and count are 32-bit, while KorvaneGetSegmentLength reports 64-bit lengths, so a
// caller going from one to the other has to convert.
KorvaneStatus KorvaneReadData(KorvaneHandle* handle, int channel, std::int32_t first,
                              std::int32_t count, double* values) {
  return Forward(handle, [&](KorvaneReader& r) -> KorvaneStatus {
    return r.ReadData(channel, first, count, values);
  });
}

KorvaneStatus KorvaneSelectSegment(KorvaneHandle* handle, int segment) {
  return Forward(handle,
                 [&](KorvaneReader& r) -> KorvaneStatus { return r.SelectSegment(segment); });
}

KorvaneStatus KorvaneGetSeriesName(KorvaneHandle* handle, wchar_t* buffer, int length) {
  return Forward(
      handle, [&](KorvaneReader& r) -> KorvaneStatus { return r.GetSeriesName(buffer, length); });
}

KorvaneStatus KorvaneGetSeriesCount(KorvaneHandle* handle, std::int32_t* count) {
  return Forward(handle,
                 [&](KorvaneReader& r) -> KorvaneStatus { return r.GetSeriesCount(count); });
}

KorvaneStatus KorvaneGetSeriesText(KorvaneHandle* handle, wchar_t* buffer, int length) {
  return Forward(
      handle, [&](KorvaneReader& r) -> KorvaneStatus { return r.GetSeriesText(buffer, length); });
}

// The seconds between two file times, whose difference is taken as a signed tick count.
static double SecondsBetween(std::uint64_t from, std::uint64_t to) {
  // File times count ticks of 100 nanoseconds, 10,000,000 to the second. The unsigned difference
  // wraps when the second time is earlier, and the cast makes it negative again: from 50,000,000
  // to 20,000,000 gives -3.0.
  return static_cast<double>(static_cast<std::int64_t>(to - from)) / 10000000.0;
}

KorvaneStatus KorvaneGetSeriesTime(KorvaneHandle* handle, double* seconds) {
  return Forward(handle, [&](KorvaneReader& r) -> KorvaneStatus {
    std::uint64_t series = 0;
    std::uint64_t creation = 0;
    KorvaneStatus status = r.GetSeriesTime(&series);
    if (status == kKorvaneOk) status = r.GetCreationTime(&creation);
    // Stored only when both times were read; otherwise the first failing status is returned and
    // seconds keeps its value.
    if (status == kKorvaneOk) StoreResult(seconds, SecondsBetween(creation, series));
    return status;
  });
}

KorvaneStatus KorvaneSelectSeries(KorvaneHandle* handle, int series) {
  return Forward(handle, [&](KorvaneReader& r) -> KorvaneStatus { return r.SelectSeries(series); });
}

KorvaneStatus KorvaneGetSweepName(KorvaneHandle* handle, wchar_t* buffer, int length) {
  return Forward(handle,
                 [&](KorvaneReader& r) -> KorvaneStatus { return r.GetSweepName(buffer, length); });
}

KorvaneStatus KorvaneGetSweepCount(KorvaneHandle* handle, std::int32_t* count) {
  return Forward(handle, [&](KorvaneReader& r) -> KorvaneStatus { return r.GetSweepCount(count); });
}

KorvaneStatus KorvaneGetSweepLength(KorvaneHandle* handle, std::int64_t* samples) {
  return Forward(handle,
                 [&](KorvaneReader& r) -> KorvaneStatus { return r.GetSweepLength(samples); });
}

// The seconds from the start of the selected series to a sweep's file time.
static KorvaneStatus SecondsIntoSeries(KorvaneReader& r, std::uint64_t sweep, double* seconds) {
  // Shared by KorvaneGetSweepTime and KorvaneDescribeSweep, so both give the same seconds for a
  // sweep. With a series time of 0, a creation time of 1,000,000,000 and a sweep time of
  // 1,025,000,000 the result is 2.5.
  std::uint64_t base = 0;
  KorvaneStatus status = r.GetSeriesTime(&base);
  // A series without a time of its own starts when the file was created.
  if (status == kKorvaneOk && base == 0) status = r.GetCreationTime(&base);
  if (status == kKorvaneOk) StoreResult(seconds, SecondsBetween(base, sweep));
  return status;
}

KorvaneStatus KorvaneGetSweepTime(KorvaneHandle* handle, double* seconds) {
  return Forward(handle, [&](KorvaneReader& r) -> KorvaneStatus {
    std::uint64_t sweep = 0;
    const KorvaneStatus status = r.GetSweepTime(&sweep);
    // The sweep's time is an absolute file time, so it still has to be set against the start of
    // the series.
    return status != kKorvaneOk ? status : SecondsIntoSeries(r, sweep, seconds);
  });
}

KorvaneStatus KorvaneDescribeSweep(KorvaneHandle* handle, int sweep, double* seconds,
                                   std::int64_t* samples, wchar_t* name, int nameLength,
                                   wchar_t* text, int textLength) {
  return Forward(handle, [&](KorvaneReader& r) -> KorvaneStatus {
    KorvaneSweepLine line;
    // The sweep number counts within the selected series, whose start is also the base of the
    // seconds below.
    KorvaneStatus status = r.DescribeSweep(sweep, &line);
    double at = 0;
    // Goes to a local because this step can still fail: the outputs are written only after both
    // steps have succeeded, so a caller never gets half a line.
    if (status == kKorvaneOk) status = SecondsIntoSeries(r, line.time, &at);
    if (status != kKorvaneOk) return status;
    StoreResult(seconds, at);
    StoreResult(samples, line.length);
    PutWideText(line.name, name, nameLength);
    return PutWideText(line.text, text, textLength);
  });
}

KorvaneStatus KorvaneGetSweepSecondText(KorvaneHandle* handle, wchar_t* buffer, int length) {
  return Forward(handle, [&](KorvaneReader& r) -> KorvaneStatus {
    return r.GetSweepSecondText(buffer, length);
  });
}

KorvaneStatus KorvaneGetSweepText(KorvaneHandle* handle, wchar_t* buffer, int length) {
  return Forward(handle,
                 [&](KorvaneReader& r) -> KorvaneStatus { return r.GetSweepText(buffer, length); });
}

KorvaneStatus KorvaneSelectSweep(KorvaneHandle* handle, int sweep) {
  return Forward(handle, [&](KorvaneReader& r) -> KorvaneStatus { return r.SelectSweep(sweep); });
}

// Names all three levels in one call, outermost first. The three are plain ints, so arguments in
// the wrong order would compile without a word.
KorvaneStatus KorvaneSelectSweepSegment(KorvaneHandle* handle, int series, int sweep, int segment) {
  return Forward(handle, [&](KorvaneReader& r) -> KorvaneStatus {
    return r.SelectSweepSegment(series, sweep, segment);
  });
}

// No segment is named here, so which one is current afterwards is up to the reader;
// KorvaneSelectSweepSegment sets it explicitly.
KorvaneStatus KorvaneSelectSeriesSweep(KorvaneHandle* handle, int series, int sweep) {
  return Forward(handle, [&](KorvaneReader& r) -> KorvaneStatus {
    return r.SelectSeriesSweep(series, sweep);
  });
}
