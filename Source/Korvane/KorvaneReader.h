// The reader interface behind the Korvane access functions. KorvaneOpen looks at the file's head
// and creates the reader of its layout; every access function forwards to one operation here.
// Operations return a status and write their outputs only on success. Series, sweeps, segments,
// channels, blocks, markers and marker definitions are numbered from 0. Times are file times
// (100-nanosecond ticks since 1601-01-01).
#pragma once

#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>

#include "Common/ByteView.h"
#include "Common/SystemTypes.h"
#include "Korvane/KorvaneStatus.h"

// What a list of sweeps shows of one: its time (a file time), length in samples, name and text.
struct KorvaneSweepLine {
  std::uint64_t time = 0;
  std::int64_t length = 0;
  std::wstring name;
  std::wstring text;
};

class KorvaneReader {
 public:
  KorvaneReader() = default;
  KorvaneReader(const KorvaneReader&) = delete;
  KorvaneReader& operator=(const KorvaneReader&) = delete;
  virtual ~KorvaneReader() = default;

  // Sample blocks of the selected segment.
  virtual KorvaneStatus GetBlockCount(int channel, std::int32_t* count) = 0;
  virtual KorvaneStatus GetBlockSize(std::int64_t* samples) = 0;
  virtual KorvaneStatus GetBlockLength(int channel, int block, std::int64_t* samples) = 0;

  // Channels.
  virtual KorvaneStatus GetChannelCount(std::int32_t* count) = 0;
  virtual KorvaneStatus GetChannelName(int channel, wchar_t* name, int nameLength, wchar_t* second,
                                       int secondLength) = 0;
  virtual KorvaneStatus GetChannelLevelCount(int channel, std::int64_t* levels) = 0;
  virtual KorvaneStatus GetChannelRange(int channel, double* minimum, double* maximum) = 0;
  virtual KorvaneStatus GetChannelGain(int channel, double* gain, wchar_t* units, int unitsLength,
                                       std::int32_t* flag) = 0;

  // Marker definitions: none unless a layout has them.
  virtual KorvaneStatus GetMarkerDefinition(int index, wchar_t* name, int nameLength,
                                            wchar_t* second, int secondLength, wchar_t* unit,
                                            int unitLength, std::int32_t* exponent, wchar_t* fourth,
                                            int fourthLength);
  virtual KorvaneStatus GetMarkerDefinitionCount(std::int32_t* count);
  virtual KorvaneStatus GetMarkerDefinitionValue(int index, double* value);

  // The file.
  virtual KorvaneStatus GetFileId(std::uint64_t* id) = 0;
  // Frees the reader's memory, clears the selection and closes the file.
  virtual void Close() = 0;
  // Reads the header and directory of the open file. On failure the reader forgets the
  // handle: the caller closes it.
  virtual KorvaneStatus Open(FileHandle file) = 0;
  virtual KorvaneStatus GetSampleRate(double* samplesPerSecond) = 0;
  virtual KorvaneStatus GetFileText(wchar_t* buffer, int length) = 0;
  virtual KorvaneStatus GetFileSecondText(wchar_t* buffer, int length);
  virtual KorvaneStatus GetCreationTime(std::uint64_t* fileTime) = 0;
  // The 64-bit file identifier, then the creation time, each as 8 little-endian bytes.
  virtual KorvaneStatus GetFileSignature(std::uint8_t* signature) = 0;
  virtual int GetMajorVersion() = 0;
  virtual int GetMinorVersion();

  // Markers of the selected sweep, in time order: none unless a layout has them.
  virtual KorvaneStatus GetMarkerInfo(int index, std::int32_t* type, std::int64_t* time,
                                      double* value, std::int32_t* textLength,
                                      std::int32_t* dataLength, std::int64_t* fileDataLength);
  virtual KorvaneStatus GetMarkerTypes(int first, int count, std::int32_t* types);
  virtual KorvaneStatus GetMarkerCount(std::int32_t* count);
  virtual KorvaneStatus GetMarkerData(int index, void* buffer, int size);
  virtual KorvaneStatus ReadMarkerData(int index, void* buffer, int size);
  virtual KorvaneStatus GetMarkerText(int index, wchar_t* buffer, int length);
  virtual KorvaneStatus GetMarkerTimes(int first, int count, double* seconds);
  virtual KorvaneStatus GetMarkerValues(int first, int count, double* values);

  // Segments of the selected sweep and their samples.
  virtual KorvaneStatus GetSegmentCount(std::int32_t* count) = 0;
  virtual KorvaneStatus GetSegmentLength(std::int64_t* samples) = 0;
  virtual KorvaneStatus GetSegmentStart(std::int64_t* sample) = 0;
  // count samples of the selected segment from first, scaled to physical units.
  virtual KorvaneStatus ReadData(int channel, std::int32_t first, std::int32_t count,
                                 double* values) = 0;
  virtual KorvaneStatus SelectSegment(int segment) = 0;

  // Series: a layout without series behaves as one series, number 0, that starts when the
  // file was created.
  virtual KorvaneStatus GetSeriesName(wchar_t* buffer, int length);
  virtual KorvaneStatus GetSeriesCount(std::int32_t* count);
  virtual KorvaneStatus GetSeriesText(wchar_t* buffer, int length);
  virtual KorvaneStatus GetSeriesTime(std::uint64_t* fileTime);
  virtual KorvaneStatus SelectSeries(int series);

  // Sweeps of the selected series.
  virtual KorvaneStatus GetSweepName(wchar_t* buffer, int length);
  virtual KorvaneStatus GetSweepCount(std::int32_t* count) = 0;
  virtual KorvaneStatus GetSweepLength(std::int64_t* samples) = 0;
  virtual KorvaneStatus GetSweepSecondText(wchar_t* buffer, int length);
  virtual KorvaneStatus GetSweepTime(std::uint64_t* fileTime) = 0;
  virtual KorvaneStatus GetSweepText(wchar_t* buffer, int length);
  virtual KorvaneStatus SelectSweep(int sweep) = 0;
  virtual KorvaneStatus SelectSweepSegment(int series, int sweep, int segment) = 0;
  virtual KorvaneStatus SelectSeriesSweep(int series, int sweep) = 0;
  // A sweep of the selected series as a list of every sweep shows it, without selecting it:
  // selecting loads the sweep's markers, which such a list has no use for.
  virtual KorvaneStatus DescribeSweep(int sweep, KorvaneSweepLine* line) = 0;

  // The system error code of the last failed seek or read (status 2).
  SystemError LastError() const { return lastError_; }

 protected:
  // A text result: nothing is written into a null buffer or one shorter than 1; otherwise the
  // text is cut to length - 1 characters and terminated.
  static KorvaneStatus PutText(std::wstring_view text, wchar_t* buffer, int length);
  // A fixed-width field of 8-bit characters, each widened by itself, ending at the first NUL.
  static std::wstring NarrowField(ByteView bytes, std::uint64_t offset, std::uint64_t chars);
  // A fixed-width field of UTF-16 units, ending at the first NUL.
  static std::wstring Utf16Field(ByteView bytes, std::uint64_t offset, std::uint64_t chars);

  // Records a failed seek or read.
  KorvaneStatus ReadFailed(SystemError error) {
    lastError_ = error;
    return kKorvaneReadError;
  }
  // A position, size or count of the file that cannot be right.
  KorvaneStatus Corrupt() { return ReadFailed(kErrorFileCorrupt); }

  FileHandle file_ = nullptr;

 private:
  SystemError lastError_ = 0;
};

// The sample rate by which sample numbers become seconds: the file's, or 1 sample per second
// when the file's is not a positive number whose interval is a finite number of seconds.
inline double KorvaneUsableRate(double samplesPerSecond) {
  return samplesPerSecond > 0 && std::isfinite(samplesPerSecond) &&
                 std::isfinite(1.0 / samplesPerSecond)
             ? samplesPerSecond
             : 1.0;
}

// Stores a result when the caller gave a place for it.
template <typename T, typename V>
inline void StoreResult(T* out, V value) {
  if (out != nullptr) *out = static_cast<T>(value);
}
