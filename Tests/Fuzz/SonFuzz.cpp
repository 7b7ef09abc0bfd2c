// Opens each input as a SON file and asks for every channel, segment, event and item it names:
// each query for the first few, and everything that the writers read of every channel.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "Common/Text.h"
#include "Fuzz/FuzzInput.h"
#include "Son/SONReader.h"

static void WalkEvents(SONReader& reader, int index, int kind) {
  int count = 0;
  reader.GetEventCount(index, &count);
  const int n = std::clamp(count, 0, 3000);
  std::vector<double> times(static_cast<std::size_t>(n) + 1);
  std::vector<std::uint8_t> codes(4 * static_cast<std::size_t>(n) + 4);
  std::vector<float> values(static_cast<std::size_t>(n) + 1);
  reader.GetEventTimes(index, 0, times.data(), n);
  reader.GetMarkerCodes(index, 0, codes.data(), n);
  reader.GetRealMarkFirstValues(index, 0, values.data(), n);
  int first = -1;
  int last = -1;
  int inRange = 0;
  reader.FindFirstEventAtOrAfter(index, 0.001, &first);
  reader.FindLastEventAtOrBefore(index, 0.5, &last);
  reader.CountEventsInRange(index, 0.0, 1.0, &inRange);
  int points = 0;
  int traces = 0;
  int bytes = 0;
  reader.GetPointsPerTrace(index, &points);
  reader.GetTraceCount(index, &traces);
  reader.GetTextMarkSize(index, &bytes);
  int extra = 0;
  reader.GetPreTriggerPoints(index, &extra);
  reader.GetRealMarkValueCount(index, &extra);
  std::vector<float> trace(static_cast<std::size_t>(std::clamp(points, 0, 4096)) + 1);
  std::vector<char> text(static_cast<std::size_t>(std::clamp(bytes, 0, 65536)) + 1);
  for (int item = 0; item < std::min(count, 25); ++item) {
    if (kind == 6 && points <= 4096) {
      for (int t = 0; t < std::min(traces, 4); ++t)
        reader.GetWaveMarkTrace(index, item, t, trace.data());
    }
    if (kind == 8) reader.GetTextMarkText(index, item, text.data(), static_cast<int>(text.size()));
  }
}

static void WalkWaveform(SONReader& reader, int index) {
  int segments = 0;
  reader.GetSegmentCount(index, &segments);
  std::vector<float> values(4096);
  for (int s = 0; s < std::min(segments, 8); ++s) {
    double start = 0.0;
    int samples = 0;
    reader.GetSegmentInfo(index, s, &start, &samples);
    const int n = std::clamp(samples, 0, 4096);
    reader.GetSegmentSamples(index, s, 0, n, values.data());
    if (samples > 2) reader.GetSegmentSamples(index, s, samples / 2, 1, values.data());
  }
}

// What the writers read of a channel, all of its items: a waveform's every segment in blocks,
// an event channel's times, codes and values in blocks of kEventBlockRows, and each wave mark's
// traces and text mark's text item by item.
static void ReadLikeWriters(SONReader& reader, int index, int kind) {
  constexpr int kEventBlock = 1024;
  if (kind == 1 || kind == 9) {
    int segments = 0;
    reader.GetSegmentCount(index, &segments);
    for (int s = 0; s < segments; ++s) {
      double start = 0.0;
      int samples = 0;
      if (reader.GetSegmentInfo(index, s, &start, &samples) != kSonReaderOk) continue;
      ReadLikeWriter<float>(0, samples, [&](int first, int count, float* out) {
        return reader.GetSegmentSamples(index, s, first, count, out);
      });
    }
    return;
  }
  int count = 0, first = -1;
  reader.GetEventCount(index, &count);
  reader.FindFirstEventAtOrAfter(index, 0.0, &first);
  if (first < 0) return;
  static std::vector<double> times(kEventBlock);
  static std::vector<std::uint8_t> codes(4 * kEventBlock);
  static std::vector<float> values(kEventBlock);
  for (int at = first; at < count; at += kEventBlock) {
    const int n = std::min(kEventBlock, count - at);
    if (reader.GetEventTimes(index, at, times.data(), n) != kSonReaderOk) break;
    reader.GetMarkerCodes(index, at, codes.data(), n);
    reader.GetRealMarkFirstValues(index, at, values.data(), n);
  }
  int points = 0, traces = 0, bytes = 0;
  reader.GetPointsPerTrace(index, &points);
  reader.GetTraceCount(index, &traces);
  reader.GetTextMarkSize(index, &bytes);
  std::vector<float> trace(static_cast<std::size_t>(std::clamp(points, 0, 65536)) + 1);
  std::vector<char> text(static_cast<std::size_t>(std::clamp(bytes, 0, 65536)) + 1);
  for (int item = first; item < count; ++item) {
    if (kind == 6 && points <= 65536) {
      for (int t = 0; t < traces; ++t) {
        if (reader.GetWaveMarkTrace(index, item, t, trace.data()) != kSonReaderOk) return;
      }
    }
    if (kind == 8 && reader.GetTextMarkText(index, item, text.data(),
                                            static_cast<int>(text.size())) != kSonReaderOk)
      return;
  }
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  SONReader reader;
  const std::string path = Narrow(FuzzFile(".smr", data, size));
  if (reader.Open(path.c_str()) == kSonReaderOk) {
    wchar_t text[256];
    reader.GetVersionText(text, 256);
    std::uint8_t signature[16];
    std::uint64_t created = 0;
    reader.GetFileSignature(signature);
    reader.GetCreationTime(&created);
    reader.GetSecondsPerTick();
    for (int number = -1; number <= 5; ++number) {
      char comment[80];
      reader.GetFileComment(number, comment, 80);
    }
    int channels = 0;
    reader.GetChannelCount(&channels);
    for (int index = -1; index <= channels; ++index) {
      char name[80];
      int kind = 0;
      double low = 0.0;
      double high = 0.0;
      reader.GetChannelKind(index, &kind);
      reader.GetChannelTitle(index, name, 80);
      reader.GetChannelUnits(index, name, 80);
      reader.GetChannelComment(index, name, 80);
      reader.GetChannelRange(index, &low, &high);
      reader.GetChannelMaxTime(index, &low);
      reader.GetSampleInterval(index, &low);
      if (kind == 1 || kind == 9) {
        WalkWaveform(reader, index);
      } else {
        WalkEvents(reader, index, kind);
      }
      if (index >= 0 && index < channels) ReadLikeWriters(reader, index, kind);
    }
  }
  return 0;
}
