// Crafted recordings that make a reader do the most work for its size, each against the same
// recording with a tenth of the items: the queries that the import dialogs make for every list
// line, and the reads that the writers make in blocks of 65,536. A reader whose work grows in
// proportion to the items stays near 10; one that starts again from the first item for every
// item grows with their square.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Abf/AbfReader.h"
#include "Bench.h"
#include "Builders/AbfBuilder.h"
#include "Builders/KorvaneBuilder.h"
#include "Builders/PatchMasterBuilder.h"
#include "Builders/SonBuilder.h"
#include "Builders/TempFile.h"
#include "Common/ByteView.h"
#include "Common/Text.h"
#include "CraftedTree.h"
#include "Korvane/KorvaneAccess.h"
#include "PatchMaster/PatchMasterReader.h"
#include "PatchMaster/PatchMasterTrees.h"
#include "Son/Filing/SonFiling.h"
#include "Son/SONReader.h"

namespace {

constexpr int kBlock = 65536;

// Runs walk over the larger recording against the smaller; each is made once, before.
template <typename Made>
void CompareTenfold(Bench& bench, int smaller,
                    const std::function<std::unique_ptr<Made>(int)>& make,
                    const std::function<void(const Made&, int)>& walk) {
  const std::unique_ptr<Made> small = make(smaller);
  const std::unique_ptr<Made> large = make(10 * smaller);
  bench.Compare([&] { walk(*large, 10 * smaller); }, [&] { walk(*small, smaller); });
}

bool Near(double value, double expected) {
  return std::fabs(value - expected) <= 1e-9 * std::max(1.0, std::fabs(expected));
}

// ABF: one-sample sweeps whose starts come from a user list of start-to-start intervals that
// repeats 0.5 s and 1.5 s. The sweep list asks every sweep for its start and length.
const BenchRegistration kAbfStarts{
    "ABF sweep list with start-to-start list, 100,000 sweeps against 10,000", 12.0,
    [](Bench& bench) {
      CompareTenfold<TempFile>(
          bench, 10000,
          [](int sweeps) {
            AbfRecording recording;
            recording.episodes = sweeps;
            recording.samplesPerEpisode = 1;
            recording.samples.assign(std::size_t(sweeps), 7);
            recording.userLists.push_back({.list = 0,
                                           .parameter = kAbfListEpisodeStartToStart,
                                           .repeat = 1,
                                           .values = "0.5,1.5"});
            auto file = std::make_unique<TempFile>(".abf");
            file->Write(BuildAbf(recording));
            return file;
          },
          [](const TempFile& file, int sweeps) {
            ABFHandle* reader = nullptr;
            ABFCreate(&reader);
            BenchRequire(ABFOpen(reader, file.Path().c_str()) == kAbfOk, "ABF open");
            int count = 0;
            ABFGetSweepCount(reader, &count);
            BenchRequire(count == sweeps, "ABF sweep count");
            double start = 0;
            for (int s = 1; s <= count; ++s) {
              int length = 0;
              BenchRequire(ABFSelectSweep(reader, s) == kAbfOk &&
                               ABFGetSweepStartTime(reader, &start) == kAbfOk &&
                               ABFGetSweepLength(reader, &length) == kAbfOk && length == 1,
                           "ABF sweep start");
            }
            // Sweep n starts after n - 1 intervals, which alternate 0.5 s and 1.5 s.
            const int before = count - 1;
            BenchRequire(Near(start, (before / 2) * 2.0 + (before % 2) * 0.5), "ABF last start");
            ABFDestroy(reader);
          });
    }};

// ABF: a version 2 sweep whose epoch table holds a record for each of many one-sample steps,
// each of its own level; the records would fill the first half of the sweep. Only epochs 0 to 9
// exist, so the others are passed over; the writer reads the whole stimulus of every sweep.
struct EpochFile {
  TempFile file{".abf"};
  int epochs = 0;
};

std::unique_ptr<EpochFile> MakeEpochFile(int epochs) {
  AbfRecording recording;
  recording.samplesPerEpisode = 2 * epochs;
  recording.samples.assign(std::size_t(2 * epochs), 0);
  recording.dacs.push_back(
      {.units = "V", .waveformEnable = 1, .waveformSource = kAbfEpochWaveform});
  for (int e = 0; e < epochs; ++e) {
    recording.epochs.push_back(
        {.epoch = e, .type = kAbfEpochStep, .initLevel = float(e % 1000), .initDuration = 1});
  }
  auto made = std::make_unique<EpochFile>();
  made->epochs = epochs;
  made->file.Write(BuildAbf(recording));
  return made;
}

const BenchRegistration kAbfEpochs{
    "ABF stimulus of 30,000 epoch records against 3,000", 12.0, [](Bench& bench) {
      CompareTenfold<EpochFile>(bench, 3000, MakeEpochFile, [](const EpochFile& made, int) {
        ABFHandle* reader = nullptr;
        ABFCreate(&reader);
        BenchRequire(ABFOpen(reader, made.file.Path().c_str()) == kAbfOk &&
                         ABFSelectSweep(reader, 1) == kAbfOk,
                     "ABF open");
        std::vector<double> stimulus(std::size_t(2 * made.epochs));
        BenchRequire(ABFReadStimulus(reader, 0, stimulus.data()) == kAbfOk, "ABF stimulus");
        // The first 1/64 of the sweep precedes the epochs; after the ten steps the holding
        // level stands.
        constexpr int kEpochsThatExist = 10;
        const int before = 2 * made.epochs / 64;
        for (int e = 0; e <= kEpochsThatExist; ++e) {
          BenchRequire(stimulus[std::size_t(before + e)] == (e < kEpochsThatExist ? e : 0),
                       "ABF epoch level");
        }
        BenchRequire(stimulus.back() == 0.0, "ABF level after the epochs");
        ABFDestroy(reader);
      });
    }};

// PatchMaster: the stimulus of a sweep late in a protocol whose holding level carries over
// from sweep to sweep, on a channel of many segments (every other one of no length) that add
// the holding level. The sweep's stimulus number and the segments are ten times as many in the
// larger set. The writer reads the stimulus in blocks of 65,536 over the whole trace.
struct CarrySet {
  SetFiles files;
  int samples = 0;
  double holding = 0;  // where the holding level stands when the sweep starts
};

constexpr double kCarryIncrement = 1e-9;

std::unique_ptr<CarrySet> MakeCarrySet(int items) {
  auto made = std::make_unique<CarrySet>();
  const int sweepNumber = 10 * items;  // 100,000 earlier sweeps in the larger set
  const int segments = items;
  pmbuild::FileSet set = pmbuild::SimpleSet(0, 1);
  pmbuild::Stimulation& stimulation = set.stimulations[0];
  stimulation.sweepCount = sweepNumber;
  pmbuild::Channel& channel = stimulation.channels[0];
  channel.holding = 0.0;
  channel.carryOver = 1;
  channel.stimulusFlags = kPatchMasterMayUseHolding | kPatchMasterAddHolding;
  channel.segments.clear();
  for (int s = 0; s < segments; ++s) {
    channel.segments.push_back(
        {.duration = s % 2 == 0 ? stimulation.interval : 0.0, .durationFactor = 1.0});
  }
  // The last segment steps up by the increment at every sweep, which the holding level keeps.
  channel.segments.back().voltageIncrement = kCarryIncrement;
  made->samples = (segments + 1) / 2;
  // Sweep k leaves the level (k - 1) x increment higher: sweep n starts at the sum of those.
  made->holding = kCarryIncrement * double(sweepNumber - 1) * double(sweepNumber - 2) / 2.0;
  const std::vector<double> stored(std::size_t(made->samples), 1.0);
  pmbuild::Trace trace{.label = "Imon", .number = 1, .points = made->samples, .factor = 1.0};
  trace.position = set.AddSamples(stored, 0);
  pmbuild::Sweep sweep{.label = "sweep", .stimulusSweep = sweepNumber, .time = 1011.0};
  sweep.traces.push_back(trace);
  set.groups[0].series[0].sweeps.push_back(sweep);
  BenchRequire(pmbuild::WriteSeparate(set, made->files.Base()), "PatchMaster set");
  return made;
}

const BenchRegistration kPatchMasterCarry{
    "PatchMaster stimulus, carried holding: 100,000 sweeps x 10,000 segments against a tenth", 12.0,
    [](Bench& bench) {
      CompareTenfold<CarrySet>(bench, 1000, MakeCarrySet, [](const CarrySet& set, int) {
        PatchMasterReader reader;
        BenchRequire(reader.Open(set.files.Path().c_str()) == kPatchMasterOk, "PatchMaster open");
        BenchRequire(reader.SelectGroupSeriesSweep(1, 1, 1) == kPatchMasterOk, "PatchMaster sweep");
        int points = 0;
        BenchRequire(reader.GetPointCount(0, &points) == kPatchMasterOk && points == set.samples,
                     "PatchMaster points");
        std::vector<double> block(kBlock);
        for (int first = 0; first < points; first += kBlock) {
          const int n = std::min(kBlock, points - first);
          BenchRequire(reader.ReadStimulus(0, first, n, block.data()) == kPatchMasterOk &&
                           Near(block[0], set.holding),
                       "PatchMaster stimulus");
        }
      });
    }};

// PatchMaster: a sweep of as many traces as its stimulation has AD channels, which the channel
// list, the leak test and the longest-sweep measure each ask for every channel.
std::unique_ptr<SetFiles> MakeWideSweep(int channels) {
  pmbuild::FileSet set = pmbuild::SimpleSet(0, 1);
  pmbuild::Stimulation& stimulation = set.stimulations[0];
  stimulation.channels.clear();
  stimulation.channels.resize(std::size_t(channels), pmbuild::Channel{});
  pmbuild::Sweep sweep{.label = "sweep", .stimulusSweep = 1, .time = 1011.0};
  const std::uint32_t position = set.AddSamples({7.0}, 0);
  for (int c = 1; c <= channels; ++c) {
    sweep.traces.push_back(
        {.label = "Imon", .number = c, .position = position, .points = 1, .factor = 1.0});
  }
  set.groups[0].series[0].sweeps.push_back(std::move(sweep));
  auto files = std::make_unique<SetFiles>();
  BenchRequire(pmbuild::WriteSeparate(set, files->Base()), "PatchMaster set");
  return files;
}

const BenchRegistration kPatchMasterChannels{
    "PatchMaster channel queries, 80,000 channels x traces against 8,000", 12.0, [](Bench& bench) {
      CompareTenfold<SetFiles>(bench, 8000, MakeWideSweep, [](const SetFiles& files, int traces) {
        PatchMasterReader reader;
        BenchRequire(reader.Open(files.Path().c_str()) == kPatchMasterOk, "PatchMaster open");
        BenchRequire(reader.SelectGroupSeriesSweep(1, 1, 1) == kPatchMasterOk, "PatchMaster sweep");
        int channels = 0;
        reader.GetChannelCount(&channels);
        BenchRequire(channels == traces, "PatchMaster channel count");
        int found = 0;
        for (int c = 0; c < channels; ++c) {
          bool present = false, leak = true;
          int points = 0;
          double value = 0;
          reader.IsChannelPresent(c, &present);
          reader.HasLeak(c, &leak);
          reader.GetPointCount(c, &points);
          if (present && !leak && points == 1 &&
              reader.ReadData(c, 0, 1, &value) == kPatchMasterOk && value == 7.0)
            ++found;
        }
        BenchRequire(found == traces, "PatchMaster every channel");
      });
    }};

// Korvane, first layout: one sweep of one-sample segments, each found from its record as the
// segment list asks for it.
std::unique_ptr<TempFile> MakeKorvaneSegments(int segments) {
  KorvaneRecording recording;
  recording.channels.push_back({.name = "Vm"});
  KorvaneBuildSweep sweep{.name = "sweep"};
  sweep.segments.reserve(std::size_t(segments));
  for (int s = 0; s < segments; ++s) {
    KorvaneBuildSegment segment{.start = 2 * std::int64_t(s)};
    segment.raw = {{7}};
    sweep.segments.push_back(std::move(segment));
  }
  recording.series.push_back({.name = "series", .sweeps = {std::move(sweep)}});
  auto file = std::make_unique<TempFile>(".korvane");
  file->Write(BuildKorvaneFile(recording, 1));
  return file;
}

const BenchRegistration kKorvaneLayout1{
    "Korvane first layout, segment list of 100,000 against 10,000", 12.0, [](Bench& bench) {
      CompareTenfold<TempFile>(
          bench, 10000, MakeKorvaneSegments, [](const TempFile& file, int built) {
            KorvaneHandle* reader = nullptr;
            KorvaneCreate(&reader);
            BenchRequire(KorvaneOpen(reader, file.Path().c_str()) == kKorvaneOk, "Korvane open");
            BenchRequire(KorvaneSelectSweepSegment(reader, 0, 0, 0) == kKorvaneOk,
                         "Korvane select");
            std::int32_t segments = 0;
            KorvaneGetSegmentCount(reader, &segments);
            BenchRequire(segments == built, "Korvane segment count");
            for (int s = 0; s < segments; ++s) {
              std::int64_t start = -1, length = 0;
              BenchRequire(KorvaneSelectSegment(reader, s) == kKorvaneOk &&
                               KorvaneGetSegmentStart(reader, &start) == kKorvaneOk &&
                               KorvaneGetSegmentLength(reader, &length) == kKorvaneOk &&
                               start == 2 * std::int64_t(s) && length == 1,
                           "Korvane segment");
            }
            KorvaneDestroy(reader);
          });
    }};

// Korvane, first layout: a sweep record of a file of a few KB that counts 600,000,000 segments,
// against the same file as it was built. The segment list asks for every segment that the
// sweep counts.
void WalkKorvaneSegmentList(const TempFile& file, bool damaged) {
  KorvaneHandle* reader = nullptr;
  KorvaneCreate(&reader);
  BenchRequire(KorvaneOpen(reader, file.Path().c_str()) == kKorvaneOk, "Korvane open");
  const KorvaneStatus selected = KorvaneSelectSeriesSweep(reader, 0, 0);
  BenchRequire(damaged ? selected == kKorvaneReadError : selected == kKorvaneOk,
               "Korvane sweep reported damaged");
  std::int32_t segments = 0;
  KorvaneGetSegmentCount(reader, &segments);
  for (int s = 0; s < segments; ++s) {
    std::int64_t start = 0, length = 0;
    KorvaneSelectSegment(reader, s);
    KorvaneGetSegmentStart(reader, &start);
    KorvaneGetSegmentLength(reader, &length);
  }
  KorvaneDestroy(reader);
}

const BenchRegistration kKorvaneCountedSegments{
    "Korvane first layout, 600,000,000 segments counted in 3 KB against the file as built", 12.0,
    [](Bench& bench) {
      std::vector<std::uint8_t> bytes = BuildKorvaneFile(KorvaneExampleRecording(), 1);
      const TempFile good(".korvane", bytes);
      const ByteView view(bytes.data(), bytes.size(), ByteOrder::kBig);
      const std::size_t header = bytes.size() - 1024;
      const std::size_t directory = view.UInt32(header + 120);
      const std::size_t record = directory + view.UInt32(directory + view.UInt32(header + 128));
      for (int i = 0; i < 4; ++i)
        bytes[record + 4 + std::size_t(i)] = std::uint8_t(600000000 >> (24 - 8 * i));
      const TempFile damaged(".korvane", bytes);
      bench.Compare([&] { WalkKorvaneSegmentList(damaged, true); },
                    [&] { WalkKorvaneSegmentList(good, false); });
    }};

// Korvane, fourth layout: 2,000 sweeps whose sweep-table entries take turns between the first
// two sweep records, each with 2,000 markers, against the same file with every entry its own.
// A sweep's markers load as it is selected, which the sweep list must not do for every sweep.
std::vector<std::uint8_t> KorvaneSharedMarkers(bool shared) {
  constexpr int kSweeps = 2000;
  constexpr int kMarkers = 2000;
  KorvaneRecording recording;
  recording.channels.push_back({.name = "Vm"});
  recording.definitions.push_back({.name = "mark"});
  KorvaneBuildSeries series{.name = "series"};
  for (int w = 0; w < kSweeps; ++w) {
    KorvaneBuildSweep sweep{.name = "sweep"};
    KorvaneBuildSegment segment;
    segment.raw = {{7}};
    sweep.segments.push_back(std::move(segment));
    for (int m = 0; m < (w < 2 ? kMarkers : 0); ++m)
      sweep.markers.push_back({.type = 0, .time = m, .value = 1.0});
    series.sweeps.push_back(std::move(sweep));
  }
  recording.series.push_back(std::move(series));
  std::vector<std::uint8_t> bytes = BuildKorvaneFile(recording, 4);
  if (!shared) return bytes;
  const ByteView view(bytes.data(), bytes.size(), ByteOrder::kLittle);
  const std::size_t header = bytes.size() - 976;
  const std::size_t table = view.UInt64(header + 432) + view.UInt64(header + 440);
  for (std::size_t w = 2; w < kSweeps; ++w)
    std::copy_n(bytes.begin() + std::ptrdiff_t(table + 8 * (w % 2)), 8,
                bytes.begin() + std::ptrdiff_t(table + 8 * w));
  return bytes;
}

// The sweep list describes every sweep; then the first sweep is selected, which loads its
// markers.
void WalkKorvaneSweepList(const TempFile& file) {
  KorvaneHandle* reader = nullptr;
  KorvaneCreate(&reader);
  BenchRequire(KorvaneOpen(reader, file.Path().c_str()) == kKorvaneOk, "Korvane open");
  std::int32_t sweeps = 0;
  KorvaneSelectSeries(reader, 0);
  KorvaneGetSweepCount(reader, &sweeps);
  BenchRequire(sweeps == 2000, "Korvane sweep count");
  for (int w = 0; w < sweeps; ++w) {
    wchar_t name[81];
    wchar_t text[81];
    double seconds = 0;
    std::int64_t length = 0;
    BenchRequire(
        KorvaneDescribeSweep(reader, w, &seconds, &length, name, 81, text, 81) == kKorvaneOk &&
            length == 1,
        "Korvane sweep line");
  }
  std::int32_t markers = 0;
  BenchRequire(KorvaneSelectSweep(reader, 0) == kKorvaneOk &&
                   KorvaneGetMarkerCount(reader, &markers) == kKorvaneOk && markers == 2000,
               "Korvane markers of the first sweep");
  KorvaneDestroy(reader);
}

const BenchRegistration kKorvaneSharedMarkers{
    "Korvane fourth layout, 2,000 sweeps sharing 2 records of 2,000 markers against their own",
    12.0, [](Bench& bench) {
      const TempFile shared(".korvane", KorvaneSharedMarkers(true));
      const TempFile own(".korvane", KorvaneSharedMarkers(false));
      bench.Compare([&] { WalkKorvaneSweepList(shared); }, [&] { WalkKorvaneSweepList(own); });
    }};

// SON: a text-mark channel whose items all share one tick, read as the writer reads it: times
// and codes in blocks of 1,024 rows, then each item's text. Item i carries its number in its
// codes and in its text.
constexpr int kSonEventBlock = 1024;

std::unique_ptr<TempFile> MakeSonTextMarks(int items) {
  SonFileBuilder builder(6);
  SonBuilderChannel& marks = builder.Channel(0, kSonTextMark);
  marks.extraBytes = 8;
  marks.blockSize = 8192;
  std::vector<SonBuilderMarker> markers(static_cast<std::size_t>(items));
  for (int i = 0; i < items; ++i) {
    SonBuilderMarker& marker = markers[std::size_t(i)];
    marker.time = 100;
    marker.codes = {std::uint8_t(i), std::uint8_t(i >> 8), std::uint8_t(i >> 16), 0};
    const std::string text = std::to_string(i);
    marker.data.assign(text.begin(), text.end());
  }
  builder.AddMarkers(0, markers);
  auto file = std::make_unique<TempFile>(".smr");
  file->Write(builder.Build());
  return file;
}

const BenchRegistration kSonOneTick{
    "SON text marks on one tick, 100,000 against 10,000", 12.0, [](Bench& bench) {
      CompareTenfold<TempFile>(bench, 10000, MakeSonTextMarks, [](const TempFile& file, int items) {
        SONReader reader;
        BenchRequire(reader.Open(Narrow(file.Path()).c_str()) == kSonReaderOk, "SON open");
        int count = 0;
        BenchRequire(reader.GetEventCount(0, &count) == kSonReaderOk && count == items,
                     "SON item count");
        std::vector<double> times(kSonEventBlock);
        std::vector<std::uint8_t> codes(4 * kSonEventBlock);
        for (int first = 0; first < count; first += kSonEventBlock) {
          const int n = std::min(kSonEventBlock, count - first);
          BenchRequire(reader.GetEventTimes(0, first, times.data(), n) == kSonReaderOk &&
                           reader.GetMarkerCodes(0, first, codes.data(), n) == kSonReaderOk,
                       "SON codes");
          for (int i = 0; i < n; ++i) {
            const int number = codes[4 * std::size_t(i)] | codes[4 * std::size_t(i) + 1] << 8 |
                               codes[4 * std::size_t(i) + 2] << 16;
            BenchRequire(number == first + i, "SON item's codes");
          }
        }
        char text[16];
        for (int i = 0; i < count; ++i) {
          BenchRequire(reader.GetTextMarkText(0, i, text, sizeof text) == kSonReaderOk &&
                           std::to_string(i) == text,
                       "SON item's text");
        }
      });
    }};

// The tree walk that PatchMaster and Pulse share, over a crafted recording tree (see
// CraftedTree.h) that the open reports damaged.
const BenchRegistration kPatchMasterTree{
    "PatchMaster crafted tree, 4 MB against 400 KB", 12.0, [](Bench& bench) {
      CompareTenfold<SetFiles>(
          bench, 400000,
          [](int bytes) {
            auto files = std::make_unique<SetFiles>();
            WriteCraftedSet(*files, TreeFormat::kPatchMaster, std::size_t(bytes));
            return files;
          },
          [](const SetFiles& files, int) { OpenCraftedSet(files, TreeFormat::kPatchMaster); });
    }};

const BenchRegistration kPulseTree{
    "Pulse crafted tree, 4 MB against 400 KB", 12.0, [](Bench& bench) {
      CompareTenfold<SetFiles>(
          bench, 400000,
          [](int bytes) {
            auto files = std::make_unique<SetFiles>();
            WriteCraftedSet(*files, TreeFormat::kPulse, std::size_t(bytes));
            return files;
          },
          [](const SetFiles& files, int) { OpenCraftedSet(files, TreeFormat::kPulse); });
    }};

}  // namespace
