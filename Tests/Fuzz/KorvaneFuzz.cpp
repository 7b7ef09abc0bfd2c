// Opens each input as a Korvane file and asks for every series, sweep, segment, channel and
// marker it names, within limits that keep one input quick.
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
  std::int32_t segments = 0;
  KorvaneGetSegmentCount(h, &segments);
  std::vector<double> values(4096);
  for (int g = 0; g < std::min(segments, 4); ++g) {
    if (KorvaneSelectSegment(h, g) != 0) continue;
    std::int64_t length = 0;
    KorvaneGetSegmentLength(h, &length);
    const auto n = static_cast<std::int32_t>(std::clamp<std::int64_t>(length, 0, 4096));
    for (int c = 0; c < 4; ++c) {
      std::int32_t blocks = 0;
      std::int64_t samples = 0;
      KorvaneGetBlockCount(h, c, &blocks);
      KorvaneGetBlockLength(h, c, 0, &samples);
      KorvaneReadData(h, c, 0, n, values.data());
      if (n > 2) KorvaneReadData(h, c, n / 2, n - n / 2, values.data());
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
    std::int32_t channels = 0, definitions = 0, series = 0;
    KorvaneGetChannelCount(h, &channels);
    KorvaneGetMarkerDefinitionCount(h, &definitions);
    for (int d = 0; d < std::min(definitions, 8); ++d) {
      std::int32_t exponent = 0;
      KorvaneGetMarkerDefinition(h, d, text, 256, text, 256, text, 256, &exponent, text, 256);
    }
    KorvaneGetSeriesCount(h, &series);
    for (int s = 0; s < std::min(series, 4); ++s) {
      KorvaneSelectSeries(h, s);
      std::int32_t sweeps = 0;
      KorvaneGetSweepCount(h, &sweeps);
      for (int w = 0; w < std::min(sweeps, 4); ++w) {
        if (KorvaneSelectSeriesSweep(h, s, w) != 0) continue;
        for (int c = 0; c < std::min(channels, 4); ++c) {
          double low = 0, high = 0;
          KorvaneGetChannelName(h, c, text, 256, text, 256);
          KorvaneGetChannelRange(h, c, &low, &high);
        }
        WalkSweep(h);
      }
    }
  }
  KorvaneDestroy(h);
  return 0;
}
