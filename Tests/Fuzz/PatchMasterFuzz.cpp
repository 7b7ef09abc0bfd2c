// Opens each input as a PatchMaster file set (a bundle, or three parts for the separate
// files) and reads every group, series, sweep, channel and stimulus it names: every query for
// the first few of each, the last, and one below and one past each end; then every line of the
// dialog's lists and the writers' reads for all of them.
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
  char text[64];
  int i = 0, j = 0, k = 0, m = 0;
  double a = 0, b = 0, c1 = 0, d1 = 0;
  bool yes = false;
  reader.GetSweepLabel(text, 64);
  reader.GetSweepFlag(&i);
  reader.GetSweepSolutions(&i, &j);
  reader.GetStimulusSweepNumber(&i);
  reader.GetSweepValue56(&a);
  reader.GetSweepValue96(&a);
  reader.GetSweepShortValue(&i);
  for (int p = -1; p <= 16; ++p) reader.GetSweepParameter(p, text, 64, &a, text, 64);
  reader.GetMaxPointCount(&i);
  for (int c : Edges(0, channels, 4)) {
    int points = 0, block = 0, skip = 0;
    double low = 0, high = 0;
    reader.GetChannelNumber(c, &i);
    reader.GetChannelUnit(c, text, 64);
    reader.GetChannelUnitCode(c, &i);
    reader.GetChannelCompression(c, &i, &j, &k, &m);
    reader.GetChannelSampleInterval(c, &a);
    reader.IsChannelPresent(c, &yes);
    reader.HasLeak(c, &yes);
    reader.IsLeakChannel(c, &yes);
    reader.GetLinkedStimulusChannel(c, &i);
    reader.GetPointCount(c, &i);
    reader.GetTraceFlag(c, &i);
    reader.GetTraceScaling(c, &a, &b, &c1, &d1);
    reader.GetTraceValue68(c, &i);
    reader.GetTraceValue144(c, &a);
    reader.GetTraceValue152(c, &a);
    reader.GetTraceValue160(c, &a);
    reader.GetTraceValue168(c, &a);
    reader.GetTraceSum(c, &a);
    reader.GetChannelLabel(c, text, 64);
    reader.GetChannelRange(c, &low, &high);
    reader.GetInterleave(c, &points, &block, &skip);
    const int count = std::clamp(points, 1, n);
    reader.ReadData(c, 0, count, values.data());
    reader.ReadLeak(c, 0, count, values.data());
    reader.ReadRawData(c, points > count ? points - count : 0, count, values.data());
  }
  for (int d : Edges(0, stimuli, 4)) {
    int length = 0, segments = 0;
    reader.GetStimulusLength(d, &length);
    reader.GetSegmentCount(d, &segments);
    reader.GetStimulusChannelNumber(d, &i);
    reader.GetStimulusChannelUnit(d, text, 64);
    reader.GetStimulusUnitCode(d, &i);
    reader.IsStimulusFromTemplate(d, &yes);
    reader.GetStimulusChannelValues(d, &i, &j);
    reader.GetStimulusChannelInfo(d, &i, &a, &b, &j, &k, &c1);
    reader.GetSineParameters(d, &i, &a);
    reader.GetHoldingLevel(d, &a);
    reader.HasSimpleStimulus(d, &yes);
    for (int s : Edges(1, segments, 8)) {
      int segmentClass = 0, samples = 0;
      double level = 0;
      reader.GetSegment(d, s, &segmentClass, &level, &samples);
      reader.GetSegmentDefinition(d, s, &segmentClass, &level, &a, &b, &c1);
      reader.GetSegmentFlag(d, s, &yes);
    }
    reader.ReadStimulus(d, 0, n, values.data());
    reader.ReadStimulus(d, 1000000, 16, values.data());
    if (length >= 0 && length <= n) reader.ReadWholeStimulus(d, values.data());
  }
  double start = 0, dataStart = 0;
  reader.GetSweepTime(&start, &dataStart);
}

void WalkSeries(PatchMasterReader& reader) {
  char text[64];
  int i = 0, j = 0;
  double a = 0;
  std::int64_t time = 0;
  reader.GetSeriesText(text, 64);
  reader.GetSeriesComment(text, 64);
  reader.GetSeriesFlag(&i);
  reader.GetSeriesTime(&a);
  reader.GetSeriesFileTime(&time);
  for (int p = -1; p <= 16; ++p) reader.GetSeriesParameter(p, text, 64, &a, text, 64);
  reader.GetPlannedSweepCount(&i);
  reader.GetStimulationName(text, 64);
  reader.GetSampleInterval(&a);
  reader.GetDataStart(&i, &j);
  reader.GetStimulationByte(&i);
}

// The series dialog's lines for every sweep and channel of the selected series, its leak test
// and longest-sweep measure over every sweep and channel, and the writers' reads of the chosen
// sweeps: data, leak and raw data per channel, and stimulus per stimulus channel, in blocks.
void AskSeriesLikeDialogAndWriters(PatchMasterReader& reader, int group, int series) {
  char text[64];
  int sweeps = 0, channels = 0, stimuli = 0;
  reader.SelectGroupSeries(group, series);
  reader.GetSweepCount(&sweeps);
  reader.GetChannelCount(&channels);
  reader.GetStimulusChannelCount(&stimuli);
  for (int sweep = 1; sweep <= sweeps; ++sweep) {
    reader.SelectSweep(sweep);
    double start = 0, dataStart = 0;
    int points = 0, internal = 0, external = 0;
    reader.GetSweepTime(&start, &dataStart);
    reader.GetPointCount(0, &points);
    reader.GetSweepSolutions(&internal, &external);
    for (int channel = 0; channel < channels; ++channel) {
      bool present = true;
      reader.IsChannelPresent(channel, &present);
      if (!present) break;
    }
  }
  if (reader.SelectGroupSeriesSweep(group, series, 1) == 0) {
    for (int channel = 0; channel < channels; ++channel) {
      bool present = false;
      int number = 0, factor = 1, skip = 0, mode2 = 0, mode4 = 0;
      reader.IsChannelPresent(channel, &present);
      if (present) {
        reader.GetChannelLabel(channel, text, 33);
        reader.GetChannelUnit(channel, text, 9);
      }
      reader.GetChannelNumber(channel, &number);
      reader.GetChannelCompression(channel, &factor, &skip, &mode2, &mode4);
    }
  }
  for (int channel = 0; channel < stimuli; ++channel) {
    bool fromTemplate = false;
    reader.GetStimulusChannelUnit(channel, text, 9);
    reader.IsStimulusFromTemplate(channel, &fromTemplate);
  }
  std::int64_t longest = 0;
  for (int sweep = 1; sweep <= sweeps; ++sweep) {
    if (reader.SelectSweep(sweep) != 0) continue;
    for (int channel = 0; channel < channels; ++channel) {
      bool present = false, leak = false;
      int points = 0, factor = 1, skip = 0, mode2 = 0, mode4 = 0;
      reader.IsChannelPresent(channel, &present);
      if (present) reader.HasLeak(channel, &leak);
      reader.GetPointCount(channel, &points);
      reader.GetChannelCompression(channel, &factor, &skip, &mode2, &mode4);
      longest = std::max<std::int64_t>(longest, static_cast<std::int64_t>(points) * factor);
    }
  }
  using Read = int (PatchMasterReader::*)(int, int, int, double*);
  for (const int sweep : {1, sweeps}) {
    if (reader.SelectSweep(sweep) != 0) continue;
    for (int channel = 0; channel < channels; ++channel) {
      bool present = false;
      int points = 0;
      reader.IsChannelPresent(channel, &present);
      if (!present || reader.GetPointCount(channel, &points) != 0) continue;
      for (const Read read : {&PatchMasterReader::ReadData, &PatchMasterReader::ReadLeak,
                              &PatchMasterReader::ReadRawData}) {
        ReadLikeWriter<double>(0, points, [&](int first, int count, double* out) {
          return (reader.*read)(channel, first, count, out);
        });
      }
    }
    for (int channel = 0; channel < stimuli; ++channel) {
      ReadLikeWriter<double>(0, longest, [&](int first, int count, double* out) {
        return reader.ReadStimulus(channel, first, count, out);
      });
    }
  }
}

// Every line of the group and series lists, and the lists of each series as a click on it
// fills them.
void AskLikeDialogAndWriters(PatchMasterReader& reader) {
  char text[81];
  int groups = 0;
  reader.GetGroupCount(&groups);
  for (int group = 1; group <= groups; ++group) {
    int series = 0;
    reader.SelectGroup(group);
    reader.GetGroupLabel(text, 33);
    reader.GetGroupText(text, 81);
    if (reader.SelectGroup(group) != 0 || reader.GetSeriesCount(&series) != 0) continue;
    for (int s = 1; s <= series; ++s) {
      double interval = 0;
      int planned = 0, sweeps = 0;
      reader.SelectGroupSeries(group, s);
      reader.GetStimulationName(text, 33);
      reader.GetSeriesText(text, 81);
      reader.GetSampleInterval(&interval);
      reader.GetPlannedSweepCount(&planned);
      reader.GetSweepCount(&sweeps);
      AskSeriesLikeDialogAndWriters(reader, group, s);
    }
  }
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
  {
    char text[64];
    wchar_t wide[64];
    std::uint8_t signature[16];
    std::uint64_t time = 0;
    std::int64_t bytes = 0;
    int flag = 0;
    double low = 0, high = 0;
    reader.GetFileSignature(signature);
    reader.GetComment(text, 64);
    reader.GetVersionName(text, 64);
    reader.GetVersionText(wide, 64);
    reader.GetCreationTime(&time);
    reader.GetRootFlag(&flag);
    reader.GetPulFileSize(&bytes);
    reader.GetPgfFileSize(&bytes);
    reader.GetDatFileSize(&bytes);
    reader.GetStimulusRange(&low, &high);
  }
  int groups = 0;
  reader.GetGroupCount(&groups);
  for (int g : Edges(1, groups, 4)) {
    if (reader.SelectGroup(g) != 0) continue;
    char text[64];
    int value = 0;
    reader.GetGroupLabel(text, 64);
    reader.GetGroupText(text, 64);
    reader.GetGroupValue(&value);
    reader.GetGroupFlag(&value);
    int series = 0;
    reader.GetSeriesCount(&series);
    for (int s : Edges(1, series, 4)) {
      if (reader.SelectGroupSeries(g, s) != 0) continue;
      WalkSeries(reader);
      int sweeps = 0;
      reader.GetSweepCount(&sweeps);
      for (int w = 1; w <= std::min(sweeps, 4); ++w) {
        if (reader.SelectSweep(w) == 0) WalkSweep(reader, values);
      }
      if (sweeps > 4 && reader.SelectGroupSeriesSweep(g, s, sweeps) == 0) WalkSweep(reader, values);
      reader.SelectSweep(0);
      reader.SelectSweep(sweeps + 1);
    }
  }
  AskLikeDialogAndWriters(reader);
  return 0;
}
