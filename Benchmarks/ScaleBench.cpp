// How the readers grow with the size of a recording's tables: opening a recording of 100,000
// sweeps, segments, markers or events and going through all of them, against the same
// with 10,000 (SON waveform blocks: 65,000 against 6,500, since a channel's block count is
// 16 bits). A reader that grows in proportion stays near 10.
#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Abf/AbfReader.h"
#include "Bench.h"
#include "Builders/AbfBuilder.h"
#include "Builders/KorvaneBuilder.h"
#include "Builders/PatchMasterBuilder.h"
#include "Builders/PulseBuilder.h"
#include "Builders/SonBuilder.h"
#include "Builders/TempFile.h"
#include "Common/Text.h"
#include "Korvane/KorvaneAccess.h"
#include "PatchMaster/PatchMasterReader.h"
#include "Pulse/PulseReader.h"
#include "Son/Filing/SonFiling.h"
#include "Son/SONReader.h"

namespace {

// A benchmark supplies two functions: one makes a recording with a given number of items, the
// other opens it and walks through them. CompareSizes makes both recordings first and passes only
// the walks to Compare, so the time to open counts but the time to build does not. A walk takes
// its item count from the reader, and CompareSizes checks the result against what was made, so a
// reader that reports too few items fails instead of looking fast. Files keeps each recording on
// disk until the comparison is over.
constexpr int kSmall = 10000;
constexpr int kLarge = 100000;
constexpr int kSweepSamples = 10;

// A recording on disk, one file or a set of files with one base name.
class Files {
 public:
  explicit Files(std::string_view extension) : file_(extension) {}
  // A copy would name the same files, and whichever was destroyed first would remove them under
  // the other. With copying deleted there is no implicit move either, which is why the make
  // functions return a unique_ptr.
  Files(const Files&) = delete;
  Files& operator=(const Files&) = delete;
  ~Files() {
    // Only the PatchMaster and Pulse recordings use ".dat" and have companion files; the others
    // are a single file, which file_ looks after.
    if (!file_.Path().ends_with(L".dat")) return;
    for (const char* extension : {".pul", ".pgf", ".sol"})
      RemoveFile(file_.WithExtension(extension));
  }
  const TempFile& File() const { return file_; }
  const std::wstring& Path() const { return file_.Path(); }
  // The path without its extension, from which the set writers name the files they write.
  std::wstring Base() const { return file_.WithExtension(""); }

 private:
  TempFile file_;
};

// The larger run against the smaller, each of a recording made by make(count). A walk returns
// how many items it went through, which must be every one that was made: count x perCount.
void CompareSizes(Bench& bench, const std::function<std::unique_ptr<Files>(int)>& make,
                  const std::function<std::int64_t(const std::wstring&)>& walk,
                  int smaller = kSmall, int larger = kLarge, std::int64_t perCount = 1) {
  // Both recordings are made before the timing and stay on disk together until Compare returns.
  const std::unique_ptr<Files> small = make(smaller);
  const std::unique_ptr<Files> large = make(larger);
  const auto whole = [&](const Files& files, int count) {
    // The product is 64-bit because perCount is. For the SON blocks it is 65,000 x 246 =
    // 15,990,000 samples in the larger recording and 6,500 x 246 = 1,599,000 in the smaller.
    BenchRequire(walk(files.Path()) == count * perCount, "the walk went through every item made");
  };
  // The larger walk goes first, in the place of the code under test, and the smaller takes the
  // place of the floor, so the ratio is growth: ten times the items in ten times the time gives
  // 10.
  bench.Compare([&] { whole(*large, larger); }, [&] { whole(*small, smaller); });
}

const BenchRegistration kAbfSweeps{
    "ABF reader, 100,000 sweeps against 10,000", 12.0, [](Bench& bench) {
      CompareSizes(
          bench,
          [](int sweeps) {
            AbfRecording recording;
            recording.episodes = sweeps;
            recording.samplesPerEpisode = kSweepSamples;
            // One flat run holds the samples of all sweeps, ten for each: 100,000 sweeps need
            // 1,000,000 values. The product is formed as size_t.
            recording.samples.assign(std::size_t(sweeps) * kSweepSamples, 7);
            auto files = std::make_unique<Files>(".abf");
            files->File().Write(BuildAbf(recording));
            return files;
          },
          [](const std::wstring& path) -> std::int64_t {
            ABFHandle* reader = nullptr;
            ABFCreate(&reader);
            BenchRequire(ABFOpen(reader, path.c_str()) == 0, "ABF open");
            int sweeps = 0;
            BenchRequire(ABFGetSweepCount(reader, &sweeps) == 0, "ABF sweep count");
            double values[kSweepSamples];
            // ABF sweeps count from 1, so the loop includes the last number; the channel and the
            // first sample count from 0.
            for (int s = 1; s <= sweeps; ++s) {
              BenchRequire(ABFSelectSweep(reader, s) == 0 &&
                               ABFReadData(reader, 0, 0, kSweepSamples, values) == 0,
                           "ABF sweep");
            }
            ABFDestroy(reader);
            return sweeps;
          });
    }};

const BenchRegistration kPatchMasterSweeps{
    "PatchMaster reader, 100,000 sweeps against 10,000", 12.0, [](Bench& bench) {
      CompareSizes(
          bench,
          [](int sweeps) {
            pmbuild::FileSet set = pmbuild::SimpleSet(0, kSweepSamples);
            // The stimulation's sweep count is kept equal to the number of sweeps added below.
            set.stimulations[0].sweepCount = sweeps;
            const std::vector<double> stored(kSweepSamples, 7.0);
            for (int s = 1; s <= sweeps; ++s) {
              pmbuild::Trace trace{
                  .label = "Imon", .number = 1, .points = kSweepSamples, .factor = 0.5};
              // Every sweep stores ten samples of its own, and its trace takes the position that
              // AddSamples returns. This comes before the pushes below, which copy the trace into
              // the sweep and the sweep into the series.
              trace.position = set.AddSamples(stored, 0);
              pmbuild::Sweep sweep{.label = "sweep", .stimulusSweep = 1, .time = 1010.0 + s};
              sweep.traces.push_back(trace);
              set.groups[0].series[0].sweeps.push_back(sweep);
            }
            auto files = std::make_unique<Files>(".dat");
            pmbuild::WriteSeparate(set, files->Base());
            return files;
          },
          [](const std::wstring& path) -> std::int64_t {
            PatchMasterReader reader;
            BenchRequire(reader.Open(path.c_str()) == 0, "PatchMaster open");
            // The sweep count belongs to a series, so one is selected first. The loop then changes
            // only the sweep and relies on group and series staying selected.
            BenchRequire(reader.SelectGroupSeries(1, 1) == 0, "PatchMaster series");
            int sweeps = 0;
            BenchRequire(reader.GetSweepCount(&sweeps) == 0, "PatchMaster sweep count");
            double values[kSweepSamples];
            for (int s = 1; s <= sweeps; ++s) {
              BenchRequire(
                  reader.SelectSweep(s) == 0 && reader.ReadData(0, 0, kSweepSamples, values) == 0,
                  "PatchMaster sweep");
            }
            return sweeps;
          });
    }};

const BenchRegistration kPulseSweeps{
    "Pulse reader, 100,000 sweeps against 10,000", 12.0, [](Bench& bench) {
      CompareSizes(
          bench,
          [](int sweeps) {
            pulsebuild::FileSet set = pulsebuild::SimpleSet(0, kSweepSamples, false, false);
            set.stimuli[0].plannedSweeps = sweeps;
            // Room for all sweeps at once, so the pushes below do not move the sweeps already made
            // as the vector grows.
            set.groups[0].series[0].sweeps.reserve(std::size_t(sweeps));
            for (int s = 1; s <= sweeps; ++s) {
              pulsebuild::Sweep sweep{.time = 110.0 + s,
                                      .index = s,
                                      .samples = kSweepSamples,
                                      .factor0 = 0.001,
                                      .factor1 = 0.01};
              // The sweep is handed over before it is pushed: push_back copies it, so anything
              // written into it afterwards would not reach the set.
              set.AddSweepData(sweep, {std::vector<double>(kSweepSamples, 7.0)});
              set.groups[0].series[0].sweeps.push_back(sweep);
            }
            auto files = std::make_unique<Files>(".dat");
            pulsebuild::WriteSet(set, files->Base());
            return files;
          },
          [](const std::wstring& path) -> std::int64_t {
            PulseHandle* reader = nullptr;
            PulseCreate(&reader);
            BenchRequire(PulseOpen(reader, path.c_str()) == 0, "Pulse open");
            BenchRequire(PulseSelectGroupSeries(reader, 1, 1) == 0, "Pulse series");
            int sweeps = 0;
            BenchRequire(PulseGetSweepCount(reader, &sweeps) == 0, "Pulse sweep count");
            double values[kSweepSamples];
            for (int s = 1; s <= sweeps; ++s) {
              BenchRequire(PulseSelectSweep(reader, s) == 0 &&
                               PulseReadData(reader, 0, 0, kSweepSamples, values) == 0,
                           "Pulse sweep");
            }
            PulseDestroy(reader);
            return sweeps;
          });
    }};

// A Korvane recording of one sweep: segments of a few samples, or one segment and markers.
std::unique_ptr<Files> KorvaneFile(int segments, int markers) {
  KorvaneRecording recording;
  recording.channels.push_back({.name = "Vm"});
  KorvaneBuildSweep sweep{.name = "sweep"};
  for (int s = 0; s < segments; ++s) {
    // Segments follow one another without a gap: segment 2 starts at 20 and covers samples 20 to
    // 29. The cast makes the product 64-bit.
    KorvaneBuildSegment segment{.start = std::int64_t(s) * kSweepSamples};
    // The outer list has one entry for each channel, here the single "Vm"; the inner one holds its
    // samples.
    segment.raw = {std::vector<std::int32_t>(kSweepSamples, 7)};
    sweep.segments.push_back(std::move(segment));
  }
  for (int m = 0; m < markers; ++m) {
    sweep.markers.push_back({.type = 0, .time = m, .value = 1.0});
  }
  // One block for every 1,000 markers: 100,000 give 100 blocks and 10,000 give 10. A recording
  // without markers would come to 0, which is raised to 1.
  sweep.markerBlocks = std::max(1, markers / 1000);
  recording.definitions.push_back({.name = "mark"});
  recording.series.push_back({.name = "series", .sweeps = {std::move(sweep)}});
  auto files = std::make_unique<Files>(".korvane");
  files->File().Write(BuildKorvaneFile(recording, 5));
  return files;
}

const BenchRegistration kKorvaneSegments{
    "Korvane reader, 100,000 segments against 10,000", 12.0, [](Bench& bench) {
      CompareSizes(
          bench, [](int segments) { return KorvaneFile(segments, 0); },
          [](const std::wstring& path) -> std::int64_t {
            KorvaneHandle* reader = nullptr;
            KorvaneCreate(&reader);
            BenchRequire(KorvaneOpen(reader, path.c_str()) == kKorvaneOk, "Korvane open");
            BenchRequire(KorvaneSelectSweepSegment(reader, 0, 0, 0) == kKorvaneOk,
                         "Korvane select");
            std::int32_t segments = 0;
            BenchRequire(KorvaneGetSegmentCount(reader, &segments) == kKorvaneOk,
                         "Korvane segment count");
            double values[kSweepSamples];
            // Korvane series, sweeps and segments count from 0, unlike the sweeps of the other
            // readers here, so the loop stops before the count.
            for (int s = 0; s < segments; ++s) {
              BenchRequire(KorvaneSelectSegment(reader, s) == kKorvaneOk &&
                               KorvaneReadData(reader, 0, 0, kSweepSamples, values) == kKorvaneOk,
                           "Korvane segment");
            }
            KorvaneDestroy(reader);
            return segments;
          });
    }};

const BenchRegistration kKorvaneMarkers{
    "Korvane reader, 100,000 markers against 10,000", 12.0, [](Bench& bench) {
      // One segment is enough to make the sweep selectable, so the two recordings differ only in
      // their markers.
      CompareSizes(
          bench, [](int markers) { return KorvaneFile(1, markers); },
          [](const std::wstring& path) -> std::int64_t {
            KorvaneHandle* reader = nullptr;
            KorvaneCreate(&reader);
            BenchRequire(KorvaneOpen(reader, path.c_str()) == kKorvaneOk, "Korvane open");
            BenchRequire(KorvaneSelectSweepSegment(reader, 0, 0, 0) == kKorvaneOk,
                         "Korvane select");
            std::int32_t markers = 0;
            BenchRequire(KorvaneGetMarkerCount(reader, &markers) == kKorvaneOk,
                         "Korvane marker count");
            // At least one element, so that data() points at real storage even if the reader
            // reports no markers.
            std::vector<double> times(std::size_t(std::max(markers, 1)));
            // All times are fetched in one call, unlike the sweeps and segments, which are
            // selected and read one by one.
            BenchRequire(KorvaneGetMarkerTimes(reader, 0, markers, times.data()) == kKorvaneOk,
                         "Korvane markers");
            KorvaneDestroy(reader);
            return markers;
          });
    }};

const BenchRegistration kSonEvents{
    "SON reader, 100,000 events against 10,000", 12.0, [](Bench& bench) {
      CompareSizes(
          bench,
          [](int events) {
            SonFileBuilder builder(3);
            builder.Channel(0, kSonEventRise);
            std::vector<std::int32_t> times(static_cast<std::size_t>(events));
            // Times rise by 10, so no two events share one; the last of 100,000 is at 999,990,
            // well within 32 bits.
            for (int i = 0; i < events; ++i) times[std::size_t(i)] = 10 * i;
            builder.AddEvents(0, times);
            auto files = std::make_unique<Files>(".smr");
            files->File().Write(builder.Build());
            return files;
          },
          [](const std::wstring& path) -> std::int64_t {
            SONReader reader;
            // Open takes a narrow string here, where the other readers take the wide path. The
            // temporary that Narrow returns lives until the end of the full expression, so its
            // c_str() is valid throughout the call.
            BenchRequire(reader.Open(Narrow(path).c_str()) == 0, "SON open");
            int events = 0;
            BenchRequire(reader.GetEventCount(0, &events) == 0, "SON event count");
            std::vector<double> seconds(static_cast<std::size_t>(events));
            // The buffer comes before the count in this call; in KorvaneGetMarkerTimes the count
            // comes first.
            BenchRequire(reader.GetEventTimes(0, 0, seconds.data(), events) == 0, "SON events");
            return events;
          });
    }};

// A SON waveform channel of blocks of 512 bytes (246 samples each), one block after another or
// each block a segment of its own. Its blocks on disk are at most 65,535.
constexpr int kSonSmallBlocks = 6500;
constexpr int kSonLargeBlocks = 65000;
// At two bytes a sample these take 492 of a block's 512 bytes, which leaves 20 for its head.
// ReadSonSegments returns samples, so this is also the perCount of both SON waveform benchmarks.
constexpr int kSonBlockSamples = 246;

std::unique_ptr<Files> SonWaveformBlocks(int blocks, bool gaps) {
  SonFileBuilder builder(7);
  builder.Channel(0, kSonAdc);
  const std::vector<std::int16_t> samples(kSonBlockSamples, 7);
  // Block 1 starts at 246 when it continues block 0, and at 247 with gaps: one missing sample is
  // enough to start a new segment. The last start, 64,999 x 247 = 16,054,753, still fits an int.
  const int apart = gaps ? kSonBlockSamples + 1 : kSonBlockSamples;
  for (int b = 0; b < blocks; ++b) builder.AddSamples(0, b * apart, samples);
  auto files = std::make_unique<Files>(".smr");
  files->File().Write(builder.Build());
  return files;
}

// Opens the file, which finds the segments from the block heads, and reads every segment in
// runs of 65,536 samples as the import does; returns the samples read.
std::int64_t ReadSonSegments(const std::wstring& path) {
  SONReader reader;
  BenchRequire(reader.Open(Narrow(path).c_str()) == 0, "SON open");
  int segments = 0;
  BenchRequire(reader.GetSegmentCount(0, &segments) == 0, "SON segment count");
  std::vector<float> values(65536);
  std::int64_t read = 0;
  for (int s = 0; s < segments; ++s) {
    double start = 0;
    int samples = 0;
    BenchRequire(reader.GetSegmentInfo(0, s, &start, &samples) == 0, "SON segment info");
    // A segment of 15,990,000 samples takes 244 runs, the last of 64,752; a one-block segment
    // takes a single run of 246. No run is longer than the buffer.
    for (int first = 0; first < samples; first += 65536) {
      const int n = std::min(65536, samples - first);
      BenchRequire(reader.GetSegmentSamples(0, s, first, n, values.data()) == 0, "SON segment");
      read += n;
    }
  }
  return read;
}

const BenchRegistration kSonBlocks{
    "SON reader, 65,000 waveform blocks against 6,500", 12.0, [](Bench& bench) {
      CompareSizes(
          bench, [](int blocks) { return SonWaveformBlocks(blocks, false); }, ReadSonSegments,
          kSonSmallBlocks, kSonLargeBlocks, kSonBlockSamples);
    }};

// Every block a segment of its own: the scan and the reads find each segment in turn.
const BenchRegistration kSonSegments{
    "SON reader, 65,000 one-block segments against 6,500", 12.0, [](Bench& bench) {
      // The sample totals equal those of kSonBlocks, so set beside it this benchmark shows what
      // the larger number of segments costs.
      CompareSizes(
          bench, [](int blocks) { return SonWaveformBlocks(blocks, true); }, ReadSonSegments,
          kSonSmallBlocks, kSonLargeBlocks, kSonBlockSamples);
    }};

}  // namespace
