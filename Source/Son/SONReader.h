// The SON import's view of one file: it opens the file read-only through the filing library,
// keeps every event time of the event-like channels and the segments of the waveform channels,
// and answers in seconds and user units. Every method returns a status (SONReaderStatus) and
// passes results through its out-parameters.
#pragma once

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

enum SONReaderStatus : int {
  kSonReaderOk = 0,
  kSonReaderLibraryError = 1,
  kSonReaderOutOfMemory = 2,
  kSonReaderAlreadyOpen = 3,
  kSonReaderNotOpen = 4,
  kSonReaderInvalidParameter = 5,
  kSonReaderUnexpectedReply = 6,
};

// An event, marker or wave-marker channel with all its item times in memory.
struct SONChannelEvent {
  explicit SONChannelEvent(int channel) : sonChannel(channel) {}
  std::int32_t sonChannel;
  std::vector<std::int32_t> times;
  std::int32_t eventCount = 0;
  // Whole items of the channel as last read, for marker codes, values, traces and texts.
  std::vector<std::uint8_t> itemBuffer;
  std::int32_t firstBuffered = 0;
  std::int32_t bufferedCount = 0;
};

// A waveform channel and its runs of contiguous samples.
struct SONChannelWaveform {
  explicit SONChannelWaveform(int channel) : sonChannel(channel) {}
  std::int32_t sonChannel;
  std::vector<std::int32_t> segmentStarts;
  std::vector<std::int32_t> segmentEnds;
};

class SONReader {
 public:
  SONReader() = default;
  ~SONReader();
  SONReader(const SONReader&) = delete;
  SONReader& operator=(const SONReader&) = delete;

  int Open(const char* path);
  // An open refused before the library is asked, for a path that cannot be given to it in
  // 8-bit text: the status and text of a file that it cannot open read-only.
  int RefusePath();
  int Close();
  int GetStatusText(int status, wchar_t* buffer, int length) const;
  static int GetLibraryStatusText(int code, wchar_t* buffer, int length);

  int GetChannelCount(int* count) const;
  // The SON channel number of a reader channel index, or -1.
  int GetSONChannel(int index) const;
  int GetChannelKind(int index, int* kind) const;
  int GetChannelTitle(int index, char* buffer, int length) const;
  int GetChannelUnits(int index, char* buffer, int length) const;
  int GetChannelComment(int index, char* buffer, int length) const;
  int GetFileComment(int number, char* buffer, int length) const;
  int GetChannelRange(int index, double* minimum, double* maximum) const;
  int GetChannelMaxTime(int index, double* seconds) const;
  int GetSampleInterval(int index, double* seconds) const;
  int GetPreTriggerPoints(int index, int* points) const;
  int GetPointsPerTrace(int index, int* points) const;
  int GetTraceCount(int index, int* traces) const;
  int GetTextMarkSize(int index, int* bytes) const;
  int GetRealMarkValueCount(int index, int* count) const;
  int GetVersionText(wchar_t* buffer, int length) const;
  int GetFileSignature(std::uint8_t* signature) const;
  // The recording's start as a file time (100 ns units since 1601, no time-zone change).
  int GetCreationTime(std::uint64_t* fileTime) const;
  double GetSecondsPerTick() const;
  static int GetInterfaceVersion() { return 9; }

  int GetEventCount(int index, int* count) const;
  int CountEventsInRange(int index, double start, double end, int* count) const;
  int GetEventTimes(int index, int first, double* seconds, int count) const;
  int FindFirstEventAtOrAfter(int index, double time, int* event) const;
  int FindLastEventAtOrBefore(int index, double time, int* event) const;
  // Four code bytes per marker.
  int GetMarkerCodes(int index, int first, std::uint8_t* codes, int count);
  int GetRealMarkFirstValues(int index, int first, float* values, int count);
  // Points-per-trace values of one trace of one wave-marker item, in user units.
  int GetWaveMarkTrace(int index, int item, int trace, float* values);
  int GetTextMarkText(int index, int item, char* buffer, int length);

  int GetSegmentCount(int index, int* count) const;
  int GetSegmentInfo(int index, int segment, double* start, int* samples) const;
  int GetSegmentSamples(int index, int segment, int first, int count, float* values);

 private:
  int BuildChannelTables();
  int AddEventChannel(int channel);
  int AddWaveformChannel(int channel);
  // Status 1, keeping the library's code for the status text.
  int LibraryError(std::int32_t code);
  // Status 1 or, for the library's out of memory, 2.
  int ScanError(std::int32_t code);
  SONChannelEvent* EventChannel(int index) const;
  SONChannelWaveform* WaveformChannel(int index) const;
  bool IsOpen() const { return handle_ >= 0; }
  std::int16_t Handle() const { return static_cast<std::int16_t>(handle_); }
  // The checks that open every query of a channel: a file is open and the index names one.
  int CheckChannel(int index, std::uint16_t* son) const;
  // As CheckChannel, for an index of the event table.
  int CheckEvent(int index, SONChannelEvent** channel, std::uint16_t* son) const;
  // Makes item `wanted` a buffered one: unless it is already, reads into the channel's item
  // buffer every item of its tick and at least `run` items (as many as there are, at most)
  // from it on.
  int BufferItems(SONChannelEvent& channel, int wanted, int run);
  // Calls visit(n, items, at) for items first to first + count - 1 of the channel, n counted from
  // 0, with the item at byte at of the buffered items; the caller has checked the range.
  template <typename Visit>
  int ForEachBufferedItem(SONChannelEvent& channel, int first, int count, Visit visit);
  // The items that share the tick of item index, as the first of them and one past the last.
  std::pair<int, int> ItemsOfTick(const SONChannelEvent& channel, int index) const;
  // A time in seconds as ticks, a whole number of them where it is one but for rounding, so
  // that a time stated in seconds at an event's tick is that event's time.
  double TicksOf(double seconds) const;

  std::int32_t lastCode_ = 0;
  std::int32_t handle_ = -1;
  std::vector<std::unique_ptr<SONChannelEvent>> events_;
  std::vector<std::unique_ptr<SONChannelWaveform>> waveforms_;
};
