// Opens each input as a Pulse file set (parts: ".pul", ".pgf", ".dat", ".sol") and reads every
// group, series and sweep it names: every query for the first few of each, the last, and one
// below and one past each end; then every line of the dialog's lists and the writers' reads.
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
  // The sample reads by stored format, for each trace: from the first sample, across the end,
  // from one below the first and one past the end, and a count below 0.
  using SampleRead = int (*)(PulseHandle*, int, int, int, double*);
  for (const SampleRead read : {PulseReadSamplesInt16, PulseReadSamplesInt32,
                                PulseReadSamplesFloat32, PulseReadSamplesFloat64}) {
    for (int trace = -1; trace <= 2; ++trace) {
      read(h, trace, 0, count, values.data());
      read(h, trace, length > 1 ? length - 1 : 0, 2, values.data());
      read(h, trace, -1, 1, values.data());
      read(h, trace, 0, -1, values.data());
      read(h, trace, length, 1, values.data());
      read(h, trace, 0, 0, values.data());
    }
  }
  if (PulseGetStimulusLength(h, &stimulus) == 0 && stimulus >= 0 && stimulus <= n)
    PulseReadWholeStimulus(h, values.data());
  PulseGetTriggerCount(h, &triggers);
  for (int t : Edges(1, triggers, 4)) {
    int segment = 0, kind = 0;
    double time = 0, duration = 0, value = 0;
    PulseGetTrigger(h, t, &segment, &time, &duration, &value, &kind);
  }
  PulseGetSegmentCount(h, &segments);
  for (int s : Edges(1, segments, 8)) {
    int segmentClass = 0, samples = 0;
    double level = 0;
    PulseGetSegment(h, s, &segmentClass, &level, &samples);
  }
  double sweepTime = 0, dataTime = 0, low = 0, high = 0, a = 0, b = 0, c = 0, d = 0, e = 0;
  PulseGetSweepTime(h, &sweepTime, &dataTime);
  for (int channel = -1; channel <= 3; ++channel) PulseGetChannelRange(h, channel, &low, &high);
  for (int s : Edges(1, segments, 8)) PulseGetSegmentParameters(h, s, &triggers, &a, &b, &c, &d);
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
  for (int channel = -1; channel <= 3; ++channel) PulseGetStimulusChannelValue(h, channel, &i);
  PulseGetPlannedSweepCount(h, &i);
  PulseGetChannelCount(h, &i);
  PulseHasLeak(h, &i);
  PulseGetSweepLabel(h, text, 64);
  PulseGetSweepIndex(h, &i);
  for (int result = -1; result <= 8; ++result) PulseGetOnlineResult(h, result, &a, &b);
  PulseGetSweepValues(h, &a, &b, &c, &d, &e);
  PulseGetSweepValue176(h, &a);
  PulseGetSweepValue200(h, &a);
  for (int channel = -1; channel <= 3; ++channel) {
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

// The series dialog's lines for every sweep of the selected series, its leak test and
// longest-sweep measure, and the writers' reads of the first and last sweep in blocks.
void AskSeriesLikeDialogAndWriters(PulseHandle* h, int group, int series) {
  char text[64];
  int sweeps = 0, channels = 0, longest = 0, leak = 0;
  PulseSelectGroupSeries(h, group, series);
  PulseGetSweepCount(h, &sweeps);
  for (int sweep = 1; sweep <= sweeps; ++sweep) {
    double sweepTime = 0, dataTime = 0;
    int traces = 0, length = 0;
    PulseSelectSweep(h, sweep);
    PulseGetSweepTime(h, &sweepTime, &dataTime);
    PulseGetChannelCount(h, &traces);
    if (PulseGetSweepLength(h, &length) == 0) longest = std::max(longest, length);
    PulseHasLeak(h, &leak);
  }
  PulseSelectGroupSeries(h, group, series);
  PulseGetADChannelCount(h, &channels);
  for (int channel = 0; channel < std::clamp(channels, 0, 2); ++channel)
    PulseGetChannelUnits(h, channel, text, 3);
  for (const int sweep : {1, sweeps}) {
    int length = 0, traces = 0;
    if (PulseSelectGroupSeriesSweep(h, group, series, sweep) != 0 ||
        PulseGetSweepLength(h, &length) != 0)
      continue;
    PulseGetChannelCount(h, &traces);
    for (int channel = 0; channel < std::min(traces, 2); ++channel) {
      ReadLikeWriter<double>(0, length, [&](int first, int count, double* out) {
        return PulseReadData(h, channel, first, count, out);
      });
    }
    ReadLikeWriter<double>(0, length, [&](int first, int count, double* out) {
      return PulseReadLeak(h, first, count, out);
    });
    ReadLikeWriter<double>(0, length, [&](int first, int count, double* out) {
      return PulseReadRawData(h, first, count, out);
    });
    ReadLikeWriter<double>(0, length, [&](int first, int count, double* out) {
      return PulseReadStimulus(h, first, count, out);
    });
  }
}

// Every line of the group and series lists, and the lists of each series as a click on it
// fills them.
void AskLikeDialogAndWriters(PulseHandle* h) {
  char text[81];
  int groups = 0;
  PulseGetGroupCount(h, &groups);
  for (int group = 1; group <= groups; ++group) {
    int series = 0;
    PulseSelectGroup(h, group);
    PulseGetGroupLabel(h, text, 15);
    PulseGetGroupText(h, text, 81);
    if (PulseSelectGroup(h, group) != 0 || PulseGetSeriesCount(h, &series) != 0) continue;
    for (int s = 1; s <= series; ++s) {
      double interval = 0;
      int internal = 0, external = 0;
      PulseSelectGroupSeries(h, group, s);
      PulseGetStimulusName(h, text, 15);
      PulseGetSeriesText(h, text, 81);
      PulseGetSampleInterval(h, &interval);
      PulseGetSolutions(h, &internal, &external);
      AskSeriesLikeDialogAndWriters(h, group, s);
    }
  }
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
    for (int i : Edges(0, solutions, 4)) {
      int chemicals = 0;
      double value = 0;
      char name[64];
      PulseGetChemicalCount(h, i, &chemicals);
      for (int c : Edges(0, chemicals, 2)) PulseGetChemical(h, i, c, &value, name, 64);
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
    for (int g : Edges(1, groups, 4)) {
      if (PulseSelectGroup(h, g) != 0) continue;
      char text[64];
      int code = 0;
      PulseGetGroupLabel(h, text, 64);
      PulseGetGroupText(h, text, 64);
      PulseGetGroupCode(h, &code);
      int series = 0;
      PulseGetSeriesCount(h, &series);
      for (int s : Edges(1, series, 4)) {
        if (PulseSelectGroupSeries(h, g, s) != 0) continue;
        WalkSeries(h);
        int sweeps = 0;
        PulseGetSweepCount(h, &sweeps);
        for (int w = 1; w <= std::min(sweeps, 4); ++w) {
          if (PulseSelectSweep(h, w) == 0) WalkSweep(h, values);
        }
        if (PulseSelectGroupSeriesSweep(h, g, s, sweeps) == 0) WalkSweep(h, values);
        PulseSelectSweep(h, 0);
        PulseSelectSweep(h, sweeps + 1);
      }
    }
    AskLikeDialogAndWriters(h);
  }
  PulseDestroy(h);
  return 0;
}
