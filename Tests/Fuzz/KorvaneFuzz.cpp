// Opens each input as a Korvane file and asks for every series, sweep, segment, channel and
// marker it names: the queries one by one for the first few of each, and every list line and
// the writers' reads for all of them.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "Fuzz/FuzzInput.h"
#include "Korvane/KorvaneAccess.h"

static void WalkSweep(KorvaneHandle* h) {
  std::int32_t markers = 0;
  KorvaneGetMarkerCount(h, &markers);
  markers = std::clamp(markers, 0, 1000);
  std::vector<double> numbers(static_cast<std::size_t>(markers) + 1);
  std::vector<std::int32_t> types(static_cast<std::size_t>(markers) + 1);
  KorvaneGetMarkerTimes(h, 0, markers, numbers.data());
  KorvaneGetMarkerValues(h, 0, markers, numbers.data());
  KorvaneGetMarkerTypes(h, 0, markers, types.data());
  for (int i = 0; i < std::min(markers, 50); ++i) {
    wchar_t text[256];
    std::uint8_t data[256];
    std::int32_t type = 0, textLength = 0, dataLength = 0;
    std::int64_t time = 0, fileDataLength = 0;
    double value = 0;
    KorvaneGetMarkerInfo(h, i, &type, &time, &value, &textLength, &dataLength, &fileDataLength);
    KorvaneGetMarkerText(h, i, text, 256);
    KorvaneGetMarkerData(h, i, data, 256);
    KorvaneReadMarkerData(h, i, data, 256);
  }
  wchar_t text[256];
  std::int64_t samples = 0;
  double seconds = 0;
  KorvaneGetSweepName(h, text, 256);
  KorvaneGetSweepLength(h, &samples);
  KorvaneGetSweepTime(h, &seconds);
  KorvaneGetSweepSecondText(h, text, 256);
  KorvaneGetSweepText(h, text, 256);
  KorvaneGetBlockSize(h, &samples);
  std::int32_t segments = 0;
  KorvaneGetSegmentCount(h, &segments);
  std::vector<double> values(4096);
  for (int g = 0; g < std::min(segments, 4); ++g) {
    if (KorvaneSelectSegment(h, g) != 0) continue;
    std::int64_t length = 0, start = 0;
    KorvaneGetSegmentLength(h, &length);
    KorvaneGetSegmentStart(h, &start);
    const auto n = static_cast<std::int32_t>(std::clamp<std::int64_t>(length, 0, 4096));
    for (int c = -1; c < 5; ++c) {
      std::int32_t blocks = 0;
      std::int64_t samples = 0;
      KorvaneGetBlockCount(h, c, &blocks);
      for (int b = -1; b <= std::min(blocks, 4); ++b) KorvaneGetBlockLength(h, c, b, &samples);
      KorvaneReadData(h, c, 0, n, values.data());
      if (n > 2) KorvaneReadData(h, c, n / 2, n - n / 2, values.data());
      // A read that runs one past the segment's end, and one from its last sample.
      if (length > 0 && length < INT32_MAX) {
        const auto last = static_cast<std::int32_t>(length - 1);
        KorvaneReadData(h, c, last, 1, values.data());
        KorvaneReadData(h, c, last, 2, values.data());
      }
    }
  }
}

// What the import dialog's lists ask of the selected sweep for every marker and segment, its
// longest-segment measure, and the writers' reads: every segment's data in blocks, and the
// markers' columns.
static void AskSweepLikeDialogAndWriters(KorvaneHandle* h, int channels) {
  wchar_t text[256];
  std::int32_t markers = 0;
  KorvaneGetMarkerCount(h, &markers);
  for (int i = 0; i < markers; ++i) {
    std::int32_t type = 0, textLength = 0, dataLength = 0, exponent = 0;
    std::int64_t time = 0, fileDataLength = 0;
    double value = 0;
    KorvaneGetMarkerInfo(h, i, &type, &time, &value, &textLength, &dataLength, &fileDataLength);
    KorvaneGetMarkerDefinition(h, type, text, 256, nullptr, 0, text, 256, &exponent, nullptr, 0);
    if (textLength > 0) KorvaneGetMarkerText(h, i, text, 256);
  }
  std::int32_t segments = 0;
  KorvaneGetSegmentCount(h, &segments);
  for (int g = 0; g < segments; ++g) {
    std::int64_t start = 0, length = 0;
    KorvaneSelectSegment(h, g);
    KorvaneGetSegmentStart(h, &start);
    KorvaneGetSegmentLength(h, &length);
  }
  for (int g = 0; g < segments; ++g) {
    std::int64_t length = 0;
    if (KorvaneSelectSegment(h, g) != 0 || KorvaneGetSegmentLength(h, &length) != 0) continue;
    for (int c = 0; c < channels; ++c) {
      ReadLikeWriter<double>(0, length, [&](int first, int count, double* out) {
        return KorvaneReadData(h, c, first, count, out);
      });
    }
  }
  if (markers < 0) return;
  std::vector<double> numbers(static_cast<std::size_t>(markers) + 1);
  std::vector<std::int32_t> types(static_cast<std::size_t>(markers) + 1);
  KorvaneGetMarkerTimes(h, 0, markers, numbers.data());
  KorvaneGetMarkerValues(h, 0, markers, numbers.data());
  KorvaneGetMarkerTypes(h, 0, markers, types.data());
  std::int32_t definitions = 0;
  KorvaneGetMarkerDefinitionCount(h, &definitions);
  for (int d = 0; d < definitions; ++d)
    KorvaneGetMarkerDefinition(h, d, text, 256, nullptr, 0, nullptr, 0, nullptr, nullptr, 0);
  for (int i = 0; i < markers; ++i) KorvaneGetMarkerText(h, i, text, 256);
}

// What one click of the dialog asks, for a few of the clicks a person can make: every line of
// the channel and series lists; for the first two series and the last, every line of the sweep
// list that a click on the series fills; for the first two sweeps of those and the last, the
// marker and segment lists that a click on the sweep fills, and the writers' reads. Each click
// must cost in proportion to the file, not the sum of all the clicks there could be.
static void AskLikeDialogAndWriters(KorvaneHandle* h) {
  wchar_t text[256];
  double seconds = 0;
  std::int32_t channels = 0, series = 0;
  KorvaneGetChannelCount(h, &channels);
  for (int c = 0; c < channels; ++c) KorvaneGetChannelName(h, c, text, 256, text, 256);
  KorvaneGetSeriesCount(h, &series);
  for (int s = 0; s < series; ++s) {
    KorvaneSelectSeries(h, s);
    KorvaneGetSeriesTime(h, &seconds);
    KorvaneGetSeriesName(h, text, 256);
    KorvaneGetSeriesText(h, text, 256);
  }
  for (int s : Edges(0, series, 2)) {
    if (s < 0 || s >= series || KorvaneSelectSeries(h, s) != 0) continue;
    std::int32_t sweeps = 0;
    KorvaneGetSweepCount(h, &sweeps);
    for (int w = -1; w <= sweeps; ++w) {
      std::int64_t length = 0;
      KorvaneDescribeSweep(h, w, &seconds, &length, text, 256, text, 256);
    }
    for (int w : Edges(0, sweeps, 2)) {
      if (w >= 0 && w < sweeps && KorvaneSelectSeriesSweep(h, s, w) == 0)
        AskSweepLikeDialogAndWriters(h, channels);
    }
  }
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  KorvaneHandle* h = nullptr;
  if (KorvaneCreate(&h) != 0) return 0;
  if (KorvaneOpen(h, FuzzFile(".korvane", data, size).c_str()) == 0) {
    wchar_t text[256];
    KorvaneGetFileText(h, text, 256);
    KorvaneGetVersionText(h, text, 256);
    KorvaneGetFileSecondText(h, text, 256);
    std::uint64_t id = 0;
    std::uint8_t signature[16];
    double rate = 0;
    KorvaneGetFileId(h, &id);
    KorvaneGetCreationTime(h, &id);
    KorvaneGetFileSignature(h, signature);
    KorvaneGetSampleRate(h, &rate);
    std::int32_t channels = 0, definitions = 0, series = 0;
    KorvaneGetChannelCount(h, &channels);
    KorvaneGetMarkerDefinitionCount(h, &definitions);
    for (int d = 0; d < std::min(definitions, 8); ++d) {
      std::int32_t exponent = 0;
      double value = 0;
      KorvaneGetMarkerDefinition(h, d, text, 256, text, 256, text, 256, &exponent, text, 256);
      KorvaneGetMarkerDefinitionValue(h, d, &value);
    }
    KorvaneGetSeriesCount(h, &series);
    for (int s = 0; s < std::min(series, 4); ++s) {
      KorvaneSelectSeries(h, s);
      double seconds = 0;
      KorvaneGetSeriesName(h, text, 256);
      KorvaneGetSeriesText(h, text, 256);
      KorvaneGetSeriesTime(h, &seconds);
      std::int32_t sweeps = 0;
      KorvaneGetSweepCount(h, &sweeps);
      for (int w = 0; w < std::min(sweeps, 4); ++w) {
        if (KorvaneSelectSeriesSweep(h, s, w) != 0) continue;
        for (int c = -1; c <= std::min(channels, 4); ++c) {
          double low = 0, high = 0;
          std::int64_t levels = 0;
          std::int32_t flag = 0;
          KorvaneGetChannelName(h, c, text, 256, text, 256);
          KorvaneGetChannelRange(h, c, &low, &high);
          KorvaneGetChannelLevelCount(h, c, &levels);
          KorvaneGetChannelGain(h, c, &low, text, 256, &flag);
        }
        WalkSweep(h);
        KorvaneSelectSweep(h, w);
        KorvaneSelectSweepSegment(h, s, w, 0);
      }
      KorvaneSelectSweep(h, sweeps);
    }
    AskLikeDialogAndWriters(h);
  }
  KorvaneDestroy(h);
  return 0;
}
