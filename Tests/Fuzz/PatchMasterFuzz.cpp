// Opens each input as a PatchMaster file set (a bundle, or three parts for the separate
// files) and reads every group, series, sweep, channel and stimulus it names, within limits
// that keep one input quick.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "Fuzz/FuzzInput.h"
#include "PatchMaster/PatchMasterReader.h"

namespace {

void WalkSweep(PatchMasterReader& reader, std::vector<double>& values) {
  int channels = 0, stimuli = 0;
  reader.GetChannelCount(&channels);
  reader.GetStimulusChannelCount(&stimuli);
  const int n = static_cast<int>(values.size());
  for (int c = 0; c < std::min(channels, 4); ++c) {
    char text[64];
    int points = 0, block = 0, skip = 0;
    double low = 0, high = 0;
    reader.GetChannelLabel(c, text, 64);
    reader.GetChannelRange(c, &low, &high);
    reader.GetInterleave(c, &points, &block, &skip);
    const int count = std::clamp(points, 1, n);
    reader.ReadData(c, 0, count, values.data());
    reader.ReadLeak(c, 0, count, values.data());
    reader.ReadRawData(c, std::max(0, points - count), count, values.data());
  }
  for (int d = 0; d < std::min(stimuli, 4); ++d) {
    int length = 0, segments = 0;
    reader.GetStimulusLength(d, &length);
    reader.GetSegmentCount(d, &segments);
    for (int s = 1; s <= std::min(segments, 8); ++s) {
      int segmentClass = 0, samples = 0;
      double level = 0;
      reader.GetSegment(d, s, &segmentClass, &level, &samples);
    }
    reader.ReadStimulus(d, 0, n, values.data());
    reader.ReadStimulus(d, 1000000, 16, values.data());
    if (length >= 0 && length <= n) reader.ReadWholeStimulus(d, values.data());
  }
  double start = 0, dataStart = 0;
  reader.GetSweepTime(&start, &dataStart);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view pul = FuzzPart(data, size, 1);
  const std::string_view pgf = FuzzPart(data, size, 2);
  const std::string_view dat = FuzzPart(data, size, 0);
  const std::wstring& path =
      FuzzFile(".dat", reinterpret_cast<const std::uint8_t*>(dat.data()), dat.size());
  FuzzFile(".pul", reinterpret_cast<const std::uint8_t*>(pul.data()), pul.size());
  FuzzFile(".pgf", reinterpret_cast<const std::uint8_t*>(pgf.data()), pgf.size());
  PatchMasterReader reader;
  if (reader.Open(path.c_str()) != 0) return 0;
  std::vector<double> values(4096);
  int groups = 0;
  reader.GetGroupCount(&groups);
  for (int g = 1; g <= std::min(groups, 4); ++g) {
    if (reader.SelectGroup(g) != 0) continue;
    int series = 0;
    reader.GetSeriesCount(&series);
    for (int s = 1; s <= std::min(series, 4); ++s) {
      if (reader.SelectGroupSeries(g, s) != 0) continue;
      int sweeps = 0;
      reader.GetSweepCount(&sweeps);
      for (int w = 1; w <= std::min(sweeps, 4); ++w) {
        if (reader.SelectSweep(w) == 0) WalkSweep(reader, values);
      }
    }
  }
  return 0;
}
