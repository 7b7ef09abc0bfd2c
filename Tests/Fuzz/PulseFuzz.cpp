// Opens each input as a Pulse file set (parts: ".pul", ".pgf", ".dat", ".sol") and reads every
// group, series and sweep it names, within limits that keep one input quick.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "Fuzz/FuzzInput.h"
#include "Pulse/PulseReader.h"

namespace {

void WalkSweep(PulseHandle* h, std::vector<double>& values) {
  const int n = static_cast<int>(values.size());
  int length = 0, stimulus = 0, triggers = 0, segments = 0;
  PulseGetSweepLength(h, &length);
  const int count = std::clamp(length, 1, n);
  PulseReadData(h, 0, 0, count, values.data());
  PulseReadData(h, 1, std::max(0, length - count), count, values.data());
  PulseReadLeak(h, 0, count, values.data());
  PulseReadRawData(h, 0, count, values.data());
  PulseReadStimulus(h, 0, count, values.data());
  PulseReadStimulus(h, std::max(0, length - 3), 3, values.data());
  if (PulseGetStimulusLength(h, &stimulus) == 0 && stimulus >= 0 && stimulus <= n)
    PulseReadWholeStimulus(h, values.data());
  PulseGetTriggerCount(h, &triggers);
  for (int t = 1; t <= 4; ++t) {
    int segment = 0, kind = 0;
    double time = 0, duration = 0, value = 0;
    PulseGetTrigger(h, t, &segment, &time, &duration, &value, &kind);
  }
  PulseGetSegmentCount(h, &segments);
  for (int s = 1; s <= std::min(segments, 8); ++s) {
    int segmentClass = 0, samples = 0;
    double level = 0;
    PulseGetSegment(h, s, &segmentClass, &level, &samples);
  }
  double sweepTime = 0, dataTime = 0, low = 0, high = 0;
  PulseGetSweepTime(h, &sweepTime, &dataTime);
  PulseGetChannelRange(h, 1, &low, &high);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const char* const extensions[] = {".pul", ".pgf", ".dat", ".sol"};
  std::wstring path;
  for (int i = 0; i < 4; ++i) {
    const std::string_view part = FuzzPart(data, size, i);
    path = FuzzFile(extensions[i], reinterpret_cast<const std::uint8_t*>(part.data()), part.size());
  }
  PulseHandle* h = nullptr;
  if (PulseCreate(&h) != 0) return 0;
  if (PulseOpen(h, path.c_str()) == 0) {
    std::vector<double> values(4096);
    int groups = 0, solutions = 0;
    PulseGetGroupCount(h, &groups);
    PulseGetSolutionCount(h, &solutions);
    for (int i = 0; i < std::min(solutions, 4); ++i) {
      int chemicals = 0;
      double value = 0;
      char name[64];
      PulseGetChemicalCount(h, i, &chemicals);
      PulseGetChemical(h, i, 0, &value, name, 64);
    }
    for (int g = 1; g <= std::min(groups, 4); ++g) {
      if (PulseSelectGroup(h, g) != 0) continue;
      int series = 0;
      PulseGetSeriesCount(h, &series);
      for (int s = 1; s <= std::min(series, 4); ++s) {
        if (PulseSelectGroupSeries(h, g, s) != 0) continue;
        int sweeps = 0;
        PulseGetSweepCount(h, &sweeps);
        for (int w = 1; w <= std::min(sweeps, 4); ++w) {
          if (PulseSelectSweep(h, w) == 0) WalkSweep(h, values);
        }
      }
    }
  }
  PulseDestroy(h);
  return 0;
}
