// The Korvane, PatchMaster and Pulse readers turning one long trace of 16-bit samples into
// values, each against a plain loop that reads and scales the same bytes (for Korvane, one
// byte a sample whose differences it also sums).
#include <vector>

#include "Bench.h"
#include "Builders/KorvaneBuilder.h"
#include "Builders/PatchMasterBuilder.h"
#include "Builders/PulseBuilder.h"
#include "Builders/TempFile.h"
#include "Floors.h"
#include "Korvane/KorvaneAccess.h"
#include "PatchMaster/PatchMasterReader.h"
#include "Pulse/PulseReader.h"

namespace {

// Every benchmark here builds a recording on disk, opens it and selects its single sweep before
// calling Compare, so the two callables hold only the read and its floor. Both write into one
// values buffer, allocated beforehand. The readers are checked by status alone: the values read
// are not compared with the samples stored. Files and reader must outlive Compare, since its
// callables refer to them.
constexpr int kSamples = 4000000;

// Changes by one at each step, so that every difference is one byte long.
std::int16_t Sample(int i) {
  // A triangle wave from 0 to 1000 and back: i = 999, 1000, 1001 give 999, 1000, 999. The wrap
  // keeps the step of one too, as i = 1999 gives 1 and i = 2000 gives 0.
  const int phase = i % 2000;
  return static_cast<std::int16_t>(phase < 1000 ? phase : 2000 - phase);
}

// The three files of a set share one base name; the ".dat" file holds the samples.
struct SetFiles {
  TempFile dat{".dat"};
  std::wstring Base() const { return dat.WithExtension(""); }
  ~SetFiles() {
    // This body runs before the member dat is destroyed, so its path can still supply the names of
    // the other files.
    for (const char* extension : {".pul", ".pgf", ".sol"}) RemoveFile(dat.WithExtension(extension));
  }
};

const BenchRegistration kKorvane{
    "Korvane reader, 4,000,000 delta-coded samples", 1.5, [](Bench& bench) {
      KorvaneRecording recording;
      recording.blockSize = 32768;
      recording.channels.push_back({.name = "Vm"});
      KorvaneBuildSegment segment;
      segment.raw.resize(1);
      for (int i = 0; i < kSamples; ++i) segment.raw[0].push_back(Sample(i));
      recording.series.push_back(
          {.name = "series", .sweeps = {{.name = "sweep", .segments = {segment}}}});
      TempFile file(".korvane", BuildKorvaneFile(recording, 5));
      KorvaneHandle* reader = nullptr;
      KorvaneCreate(&reader);
      BenchRequire(KorvaneOpen(reader, file.Path().c_str()) == kKorvaneOk, "Korvane open");
      BenchRequire(KorvaneSelectSweepSegment(reader, 0, 0, 0) == kKorvaneOk, "Korvane select");
      std::vector<double> values(kSamples);
      bench.Compare(
          [&] {
            BenchRequire(KorvaneReadData(reader, 0, 0, kSamples, values.data()) == kKorvaneOk,
                         "Korvane read");
          },
          [&] { ReadDeltaSamples(file.Path(), kSamples, values.data()); });
      // The handle has no owner that would release it, so it is destroyed by hand, after Compare
      // has finished with it.
      KorvaneDestroy(reader);
    }};

const BenchRegistration kPatchMaster{
    "PatchMaster reader, 4,000,000 16-bit samples", 1.5, [](Bench& bench) {
      pmbuild::FileSet set = pmbuild::SimpleSet(0, kSamples);
      set.stimulations[0].sweepCount = 1;
      std::vector<double> stored(kSamples);
      for (int i = 0; i < kSamples; ++i) stored[std::size_t(i)] = Sample(i);
      pmbuild::Trace trace{.label = "Imon", .number = 1, .points = kSamples, .factor = 0.5};
      // The position has to be set before the trace is pushed, because push_back stores a copy of
      // the trace as it stands.
      trace.position = set.AddSamples(stored, 0);
      pmbuild::Sweep sweep{.label = "sweep", .stimulusSweep = 1, .time = 1011.0};
      sweep.traces.push_back(trace);
      set.groups[0].series[0].sweeps.push_back(sweep);
      // Declared before the reader, so it is destroyed after it: the reader is gone by the time
      // the files are removed.
      SetFiles files;
      pmbuild::WriteSeparate(set, files.Base());
      PatchMasterReader reader;
      BenchRequire(reader.Open(files.dat.Path().c_str()) == 0, "PatchMaster open");
      // Group, series and sweep count from 1, so this selects groups[0].series[0].sweeps[0]; the
      // channel and first sample given to ReadData count from 0.
      BenchRequire(reader.SelectGroupSeriesSweep(1, 1, 1) == 0, "PatchMaster select");
      std::vector<double> values(kSamples);
      bench.Compare(
          [&] {
            BenchRequire(reader.ReadData(0, 0, kSamples, values.data()) == 0, "PatchMaster read");
          },
          [&] { ReadScaledSamples(files.dat.Path(), kSamples, values.data()); });
    }};

const BenchRegistration kPulse{
    "Pulse reader, 4,000,000 16-bit samples", 1.5, [](Bench& bench) {
      SetFiles files;
      pulsebuild::WriteSet(pulsebuild::SimpleSet(1, kSamples, false, false), files.Base());
      PulseHandle* reader = nullptr;
      PulseCreate(&reader);
      BenchRequire(PulseOpen(reader, files.dat.Path().c_str()) == 0, "Pulse open");
      BenchRequire(PulseSelectGroupSeriesSweep(reader, 1, 1, 1) == 0, "Pulse select");
      std::vector<double> values(kSamples);
      bench.Compare(
          [&] {
            BenchRequire(PulseReadData(reader, 0, 0, kSamples, values.data()) == 0, "Pulse read");
          },
          [&] { ReadScaledSamples(files.dat.Path(), kSamples, values.data()); });
      PulseDestroy(reader);
    }};

}  // namespace
