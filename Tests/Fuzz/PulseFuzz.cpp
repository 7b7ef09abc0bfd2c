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
  // A damaged length may be negative: the last reads start at 0 then.
  PulseReadData(h, 1, length > count ? length - count : 0, count, values.data());
  PulseReadLeak(h, 0, count, values.data());
  PulseReadRawData(h, 0, count, values.data());
  PulseReadStimulus(h, 0, count, values.data());
  PulseReadStimulus(h, length > 3 ? length - 3 : 0, 3, values.data());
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
  double sweepTime = 0, dataTime = 0, low = 0, high = 0, a = 0, b = 0, c = 0, d = 0, e = 0;
  PulseGetSweepTime(h, &sweepTime, &dataTime);
  for (int channel = 0; channel <= 3; ++channel) PulseGetChannelRange(h, channel, &low, &high);
  for (int s = 0; s <= std::min(segments, 8) + 1; ++s)
    PulseGetSegmentParameters(h, s, &triggers, &a, &b, &c, &d);
  char text[64];
  int i = 0, j = 0, k = 0, m = 0;
  PulseGetTriggerTime(h, &a);
  PulseGetDataStart(h, &i, &j);
  PulseGetWaveParameters(h, &i, &a);
  PulseGetLevelMode(h, &i);
  PulseGetStimulusWords(h, &i, &j);
  PulseGetStimulusValue226(h, &i);
  PulseGetStimulusValues(h, &i, &a, &b, &j, &k, &c);
  PulseIsSimpleStimulus(h, &i);
  PulseGetSweepHoldingLevel(h, &a);
  PulseGetStimulusUnits(h, text, 64);
  PulseGetStimulusUnitCode(h, &i);
  PulseGetStimulusRange(h, &a, &b);
  PulseGetStimulusName(h, text, 64);
  PulseGetSampleInterval(h, &a);
  PulseGetADChannelCount(h, &i);
  for (int channel = 0; channel <= 3; ++channel) PulseGetStimulusChannelValue(h, channel, &i);
  PulseGetPlannedSweepCount(h, &i);
  PulseGetChannelCount(h, &i);
  PulseHasLeak(h, &i);
  PulseGetSweepLabel(h, text, 64);
  PulseGetSweepIndex(h, &i);
  for (int result = 0; result <= 8; ++result) PulseGetOnlineResult(h, result, &a, &b);
  PulseGetSweepValues(h, &a, &b, &c, &d, &e);
  PulseGetSweepValue176(h, &a);
  PulseGetSweepValue200(h, &a);
  for (int channel = 0; channel <= 3; ++channel) {
    PulseGetChannelUnits(h, channel, text, 64);
    PulseGetChannelUnitCode(h, channel, &m);
  }
}

void WalkSeries(PulseHandle* h) {
  char text[64];
  std::uint64_t time = 0;
  double a = 0, b = 0, c = 0;
  int i = 0, j = 0;
  PulseGetSeriesText(h, text, 64);
  PulseGetSeriesTime(h, &a);
  PulseGetSeriesFileTime(h, &time);
  PulseGetSolutions(h, &i, &j);
  PulseGetHoldingMode(h, &i);
  PulseGetHoldingLevel(h, &a);
  PulseGetHoldingValueB(h, &a);
  PulseGetSeriesValues(h, &a, &b, &c);
  PulseGetSeriesValue8(h, &a);
  PulseGetSeriesValue40(h, &a);
  PulseGetSeriesValue48(h, &a);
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
      PulseGetChemical(h, i, chemicals, &value, name, 64);
      int number = 0, found = 0;
      char text1[64], text2[64];
      double v1 = 0, v2 = 0, v3 = 0;
      PulseGetSolution(h, i, &number, name, 64, &v1, text1, 64, &v2, text2, 64, &v3);
      PulseFindSolution(h, number, &found);
    }
    {
      std::uint8_t signature[16];
      std::uint64_t value = 0;
      char text[64];
      wchar_t wide[64];
      PulseGetFileSignature(h, signature);
      PulseGetTreeFileSize(h, &value);
      PulseGetStimulusFileSize(h, &value);
      PulseGetDataFileSize(h, &value);
      PulseGetRootText(h, text, 64);
      PulseGetRootTime(h, &value);
      PulseGetVersionText(h, wide, 64);
      PulseGetVersionName(h, wide, 64);
    }
    for (int g = 1; g <= std::min(groups, 4); ++g) {
      if (PulseSelectGroup(h, g) != 0) continue;
      char text[64];
      int code = 0;
      PulseGetGroupLabel(h, text, 64);
      PulseGetGroupText(h, text, 64);
      PulseGetGroupCode(h, &code);
      int series = 0;
      PulseGetSeriesCount(h, &series);
      for (int s = 1; s <= std::min(series, 4); ++s) {
        if (PulseSelectGroupSeries(h, g, s) != 0) continue;
        WalkSeries(h);
        int sweeps = 0;
        PulseGetSweepCount(h, &sweeps);
        for (int w = 1; w <= std::min(sweeps, 4); ++w) {
          if (PulseSelectSweep(h, w) == 0) WalkSweep(h, values);
        }
        if (PulseSelectGroupSeriesSweep(h, g, s, sweeps) == 0) WalkSweep(h, values);
        PulseSelectSweep(h, sweeps + 1);
      }
    }
  }
  PulseDestroy(h);
  return 0;
}
