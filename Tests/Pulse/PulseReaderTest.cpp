/*
 * Drives the Pulse reader through its handle functions. A test builds a set in memory, writes its
 * files, opens them, selects group, series and sweep, and checks the samples, times, texts and
 * status codes that come back. Selection goes from the outside in, and a read before a sweep is
 * selected is refused. Other tests damage one field or file and check both the status and what the
 * handle can still do afterwards. A handle that is open refuses a second open, so tests that reuse
 * one close it in between.
 */
#include <doctest.h>

#include <cstring>
#include <vector>

#include "Common/TreeFile.h"
#include "Pulse/PulseReader.h"
#include "PulseFiles.h"
#ifndef _WIN32
#include "Tests/Native/NativeFaults.h"
#endif

using namespace pulsebuild;

namespace {

// Requires the read to succeed, so calls that should fail use PulseReadData directly. The -999
// fill makes a sample that was not written visible.
std::vector<double> Data(PulseHandle* handle, int channel, int first, int count) {
  std::vector<double> out(static_cast<std::size_t>(count), -999.0);
  REQUIRE(PulseReadData(handle, channel, first, count, out.data()) == kPulseOk);
  return out;
}

}  // namespace

TEST_CASE("a Pulse set opens in either byte order, with one or two channels and leak") {
  for (const ByteOrder order : {ByteOrder::kLittle, ByteOrder::kBig}) {
    CAPTURE(order == ByteOrder::kBig);
    FileSet set = SimpleSet(2, 30, true, true, order);
    // The second sweep stores channel 0 alone, big-endian whatever the trees' order.
    Sweep& single = set.groups[0].series[0].sweeps[1];
    single.leak = 0;
    single.secondChannel = 0;
    single.flags = 8;
    set.AddSweepData(single, {std::vector<double>(30, 7.0)});
    const PulseFiles files(set);
    PulseReaderHandle handle;
    // The set opens by the path of its .dat file as well as by its .pul file, which the other
    // tests use.
    REQUIRE(PulseOpen(handle, files.With(".dat").c_str()) == kPulseOk);
    CHECK(PulseOpen(handle, files.Path().c_str()) == kPulseAlreadyOpen);
    int count = 0;
    PulseGetGroupCount(handle, &count);
    CHECK(count == 1);
    REQUIRE(PulseSelectGroupSeriesSweep(handle, 1, 1, 1) == 0);
    char text[64];
    PulseGetGroupLabel(handle, text, sizeof text);
    CHECK(std::string(text) == "Cell 1");
    PulseGetStimulusName(handle, text, sizeof text);
    CHECK(std::string(text) == "IV");
    PulseGetADChannelCount(handle, &count);
    CHECK(count == 2);
    PulseGetChannelCount(handle, &count);
    CHECK(count == 2);
    // Channel 0 is 100 x sweep + index at 0.001, its leak 1 at 0.001, channel 1 -index at 0.01.
    CHECK(Data(handle, 0, 28, 2) == std::vector<double>{0.128, 0.129});
    // Sample 5 of channel 1 is stored as -5, and -5 x 0.01 = -0.05.
    CHECK(Data(handle, 1, 5, 1)[0] == doctest::Approx(-0.05));
    double out[2];
    REQUIRE(PulseReadLeak(handle, 0, 1, out) == 0);
    CHECK(out[0] == 0.001);
    // Raw data is the data with its leak added back: sample 29 of sweep 1 is 129, the leak is 1,
    // and 130 x 0.001 = 0.130.
    REQUIRE(PulseReadRawData(handle, 29, 1, out) == 0);
    CHECK(out[0] == doctest::Approx(0.130));

    REQUIRE(PulseSelectSweep(handle, 2) == 0);
    PulseGetChannelCount(handle, &count);
    CHECK(count == 1);
    CHECK(Data(handle, 0, 0, 1)[0] == 0.007);
    // Channel 1 exists in the series but not in this sweep, so it is reported as deleted and not
    // as a bad channel. Its units can still be read, as checked at the end.
    CHECK(PulseReadData(handle, 1, 0, 1, out) == kPulseDeleted);
    CHECK(PulseReadLeak(handle, 0, 1, out) == kPulseNoLeak);
    // Without a leak trace the raw read still succeeds and equals the data.
    REQUIRE(PulseReadRawData(handle, 0, 1, out) == 0);
    CHECK(out[0] == 0.007);
    double sweepTime = 0, dataTime = 0;
    REQUIRE(PulseGetSweepTime(handle, &sweepTime, &dataTime) == 0);
    // Sweep times are whole seconds here. The data time adds 10 samples of 0.0001 s to the sweep's
    // 2.0.
    CHECK(sweepTime == doctest::Approx(2.0));
    // Trigger 1 stands at the start of segment 2, one third of 30 samples in.
    CHECK(dataTime == doctest::Approx(2.001));
    PulseGetChannelUnits(handle, 1, text, sizeof text);
    CHECK(std::string(text) == "V");
  }
}

TEST_CASE("samples in every format, and sweep fields that change how they are read") {
  // The same four numbers must read back alike from each format. They include both ends of the
  // 16-bit range, and at a factor of 0.0001 the lowest, -32768, becomes -3.2768.
  for (const std::int8_t format : {0, 1, 2, 3}) {
    CAPTURE(int(format));
    FileSet set = SimpleSet(1, 4, false, false);
    Sweep& sweep = set.groups[0].series[0].sweeps[0];
    sweep.format = format;
    sweep.factor0 = 0.0001;
    set.AddSweepData(sweep, {{-32768, 32767, 1000, -3}});
    const PulseFiles files(set);
    PulseReaderHandle handle;
    REQUIRE(PulseOpen(handle, files.Path().c_str()) == 0);
    REQUIRE(PulseSelectGroupSeriesSweep(handle, 1, 1, 1) == 0);
    const std::vector<double> values = Data(handle, 0, 0, 4);
    CHECK(values[0] == doctest::Approx(-3.2768));
    CHECK(values[2] == doctest::Approx(0.1));
  }
  SUBCASE("without flag bit 3 the format byte does not count; a count override wins") {
    FileSet set = SimpleSet(1, 4, false, false);
    Sweep& sweep = set.groups[0].series[0].sweeps[0];
    sweep.flags = 16;
    sweep.samples = 99;
    sweep.sampleOverride = 2;
    sweep.factor0 = 1.0;
    set.AddSweepData(sweep, {{5, 6}});
    // Changed after the samples were added, so it no longer describes them. The read still returns
    // 5 and 6 because the flags, 16, leave bit 3 clear.
    sweep.format = 3;
    const PulseFiles files(set);
    PulseReaderHandle handle;
    REQUIRE(PulseOpen(handle, files.Path().c_str()) == 0);
    REQUIRE(PulseSelectGroupSeriesSweep(handle, 1, 1, 1) == 0);
    int length = 0;
    PulseGetSweepLength(handle, &length);
    // The override of 2 is used and the stored count of 99 is not.
    CHECK(length == 2);
    CHECK(Data(handle, 0, 0, 2) == std::vector<double>{5, 6});
    double out[3];
    // One sample past the end, 1 + 2 > 2. A count of zero is refused in the same way, not treated
    // as an empty read.
    CHECK(PulseReadData(handle, 0, 1, 2, out) == kPulseBadSection);
    CHECK(PulseReadData(handle, 0, 0, 0, out) == kPulseBadSection);
    CHECK(PulseReadData(handle, 2, 0, 1, out) == kPulseBadChannel);
  }
  SUBCASE("samples beyond the end of the .dat file are damage") {
    FileSet set = SimpleSet(1, 4, false, false);
    // An offset that a signed 32-bit number cannot hold, far beyond this small file. Opening and
    // selecting do not touch the samples, so the damage is reported by the read.
    set.groups[0].series[0].sweeps[0].dataOffset = 0x80000000u;
    const PulseFiles files(set);
    PulseReaderHandle handle;
    REQUIRE(PulseOpen(handle, files.Path().c_str()) == 0);
    REQUIRE(PulseSelectGroupSeriesSweep(handle, 1, 1, 1) == 0);
    double out[4];
    CHECK(PulseReadData(handle, 0, 0, 4, out) == kPulseCorrupt);
  }
}

TEST_CASE("a sweep whose sample count is negative is empty, and the set opens") {
  // The first pass damages the plain count, the second the override that takes its place.
  for (const bool override : {false, true}) {
    CAPTURE(override);
    FileSet set = SimpleSet(2, 10, false, false);
    Sweep& damaged = set.groups[0].series[0].sweeps[0];
    (override ? damaged.sampleOverride : damaged.samples) = -5;
    const PulseFiles files(set);
    PulseReaderHandle handle;
    REQUIRE(PulseOpen(handle, files.Path().c_str()) == kPulseOk);
    REQUIRE(PulseSelectGroupSeriesSweep(handle, 1, 1, 1) == kPulseOk);
    // Starts at -1 so that the 0 checked below must come from the call.
    int length = -1;
    PulseGetSweepLength(handle, &length);
    CHECK(length == 0);
    double out[2];
    // No section fits into an empty sweep, so even a single sample is refused, for the data and
    // the stimulus alike.
    CHECK(PulseReadData(handle, 0, 0, 1, out) == kPulseBadSection);
    CHECK(PulseReadStimulus(handle, 0, 1, out) == kPulseBadSection);
    // The damage stays within its own sweep. In sweep 2, sample 8 is 2 x 100 + 8 = 208, and at
    // 0.001 that is 0.208.
    REQUIRE(PulseSelectSweep(handle, 2) == kPulseOk);
    const std::vector<double> values = Data(handle, 0, 8, 2);
    CHECK(values[0] == doctest::Approx(0.208));
    CHECK(values[1] == doctest::Approx(0.209));
  }
}

TEST_CASE("the reads of one stored format check their trace and section") {
  // Traces 0 to 2: channel 0, its leak trace, channel 1.
  const FileSet set = SimpleSet(1, 10, true, true);
  const PulseFiles files(set);
  PulseReaderHandle handle;
  REQUIRE(PulseOpen(handle, files.Path().c_str()) == kPulseOk);
  using Read = int (*)(PulseHandle*, int, int, int, double*);
  double out[10] = {};
  for (const Read read : {PulseReadSamplesInt16, PulseReadSamplesInt32, PulseReadSamplesFloat32,
                          PulseReadSamplesFloat64}) {
    // Selecting a series drops the selected sweep. From the second pass on, a sweep is still
    // selected from the pass before, so the check below would fail if it were kept.
    REQUIRE(PulseSelectGroupSeries(handle, 1, 1) == kPulseOk);
    CHECK(read(handle, 0, 0, 1, out) == kPulseNoSweep);
    REQUIRE(PulseSelectSweep(handle, 1) == kPulseOk);
    // Valid traces are 0 to 2 and valid samples 0 to 9. The case {2, 9, 2} starts inside but ends
    // one sample too far. The last case succeeds for all four functions, since they do not compare
    // their type with the sweep's stored format.
    const struct {
      int trace, first, count, status;
    } cases[] = {
        {-1, 0, 1, kPulseBadChannel}, {3, 0, 1, kPulseBadChannel}, {0, -1, 2, kPulseBadSection},
        {0, 0, -1, kPulseBadSection}, {0, 0, 0, kPulseBadSection}, {2, 9, 2, kPulseBadSection},
        {0, 0, 1, kPulseOk},
    };
    for (const auto& c : cases) {
      CAPTURE(c.trace);
      CAPTURE(c.first);
      CAPTURE(c.count);
      CHECK(read(handle, c.trace, c.first, c.count, out) == c.status);
    }
  }
  // Read as the 16-bit numbers they are stored as, the last sample of channel 1 is -9 at its
  // factor 0.01.
  REQUIRE(PulseReadSamplesInt16(handle, 2, 9, 1, out) == kPulseOk);
  CHECK(out[0] == doctest::Approx(-0.09));
}

TEST_CASE("opening reports what is missing or damaged") {
  const FileSet set = SimpleSet(1, 10, false, false);
  // The files are removed in the reverse of the order in which they are opened, .pul, .dat, .pgf.
  // Each removal therefore uncovers an earlier failure while the later files are missing too.
  SUBCASE("missing files, in the order they are opened") {
    const PulseFiles files(set);
    PulseReaderHandle handle;
    RemoveFile(files.With(".pgf"));
    CHECK(PulseOpen(handle, files.Path().c_str()) == kPulseNoPgfFile);
    RemoveFile(files.With(".dat"));
    CHECK(PulseOpen(handle, files.Path().c_str()) == kPulseNoDatFile);
    RemoveFile(files.Path());
    CHECK(PulseOpen(handle, files.Path().c_str()) == kPulseNoPulFile);
    CHECK(PulseOpen(handle, nullptr) == kPulseNoPath);
  }
  struct Case {
    const char* name;
    void (*damage)(FileSet&);
    int status;
  };
  const Case cases[] = {
      {"an old recording tree", [](FileSet& s) { s.version = 6; }, kPulseOldVersion},
      {"an old stimulus tree", [](FileSet& s) { s.pgfVersion = 6; }, kPulseOldVersion},
      {"no groups", [](FileSet& s) { s.groups.clear(); }, kPulseNoData},
  };
  for (const Case& c : cases) {
    CAPTURE(c.name);
    // A copy, so that the damage of one case does not carry into the next.
    FileSet damaged = set;
    c.damage(damaged);
    const PulseFiles files(damaged);
    PulseReaderHandle handle;
    CHECK(PulseOpen(handle, files.Path().c_str()) == c.status);
    // A failed open must leave the handle closed and usable: the same handle then opens an
    // undamaged set.
    const PulseFiles good(set);
    CHECK(PulseOpen(handle, good.Path().c_str()) == kPulseOk);
    // The files of good are removed before the handle is destroyed, because good was declared
    // later. Closing here comes before both.
    PulseClose(handle);
  }
  SUBCASE("damaged tree bytes") {
    const std::vector<std::uint8_t> pul = PulTree(set);
    std::vector<std::uint8_t> threeLevels = pul;
    threeLevels[4] = 3;
    std::vector<std::uint8_t> negativeLevel = pul;
    // Byte 15 is the highest of a little-endian 32-bit number, so 0xFF sets its sign bit.
    negativeLevel[15] = 0xFF;  // the series level size, little-endian at 12
    std::vector<std::uint8_t> negativeCount = pul;
    // The root's group count follows the 440-byte root at 24.
    std::memset(negativeCount.data() + 24 + 440, 0xFF, 4);
    std::vector<std::uint8_t> hugeCount = pul;
    // The third byte of the little-endian count, so 0x10 adds 0x100000: over a million groups,
    // more than the bytes left in the file could hold.
    hugeCount[24 + 440 + 2] = 0x10;
    // 20,000 sweeps of no bytes each: 80 KB of file asking for megabytes of records.
    FileSet emptySweeps = set;
    // With records of no bytes, each sweep takes just its 4-byte child count, 20,000 x 4 = 80,000
    // bytes. A check of record sizes against the bytes left would pass, so the reader has to limit
    // the memory as well.
    emptySweeps.pulLevels[3] = 0;
    emptySweeps.groups[0].series[0].sweeps.resize(20000);
    // The statuses differ by kind of damage. At 23 bytes the file ends before the root at 24 and
    // does not count as Pulse at all, a negative child count is reported as a lack of memory, and
    // the others are damage.
    const struct {
      const char* name;
      std::vector<std::uint8_t> bytes;
      int status;
    } damaged[] = {
        {"23 bytes", std::vector<std::uint8_t>(pul.begin(), pul.begin() + 23), kPulseNotPulse},
        {"three levels", threeLevels, kPulseCorrupt},
        {"a negative level size", negativeLevel, kPulseCorrupt},
        {"a negative child count", negativeCount, kPulseNoMemory},
        {"more children than bytes", hugeCount, kPulseCorrupt},
        {"a record past the end", std::vector<std::uint8_t>(pul.begin(), pul.end() - 20),
         kPulseCorrupt},
        {"records far larger in memory than in the file", PulTree(emptySweeps), kPulseCorrupt},
    };
    for (const auto& c : damaged) {
      CAPTURE(c.name);
      const PulseFiles files(set);
      // Overwrites the .pul file alone. The .dat and .pgf files stay good, so the status must come
      // from this tree.
      WriteFileBytes(files.Path(), c.bytes);
      PulseReaderHandle handle;
      CHECK(PulseOpen(handle, files.Path().c_str()) == c.status);
      int count = 0;
      // Nothing of a half-read tree may stay behind: the handle answers as if it had never been
      // opened.
      CHECK(PulseGetGroupCount(handle, &count) == kPulseNotOpen);
    }
  }
}

TEST_CASE("trees of many windows read whole, and a failed read in them is reported") {
  constexpr int kSweeps = 2600;
  const FileSet set = SimpleSet(kSweeps, 30, false, false, ByteOrder::kBig);
  const std::size_t pulSize = PulTree(set).size();
  // Makes sure the tree really spans more than two windows. With a larger window or smaller
  // records the test would otherwise pass without crossing an edge.
  REQUIRE(pulSize > 2 * kTreeWindowSize);
  {
    const PulseFiles files(set);
    PulseReaderHandle handle;
    REQUIRE(PulseOpen(handle, files.Path().c_str()) == kPulseOk);
    REQUIRE(PulseSelectGroupSeries(handle, 1, 1) == kPulseOk);
    int count = 0;
    PulseGetSweepCount(handle, &count);
    CHECK(count == kSweeps);
    // A sweep's time equals its number, so a record read from the wrong place in the tree shows up
    // here.
    for (int sweep = 1; sweep <= kSweeps; ++sweep) {
      REQUIRE(PulseSelectSweep(handle, sweep) == kPulseOk);
      double sweepTime = 0, dataTime = 0;
      PulseGetSweepTime(handle, &sweepTime, &dataTime);
      // Checks and stops at the first mismatch, so a misread tree gives one failure and not
      // thousands.
      if (sweepTime != doctest::Approx(sweep)) {
        CHECK(sweepTime == doctest::Approx(sweep));
        break;
      }
    }
    // The loop leaves the last sweep selected. 2600 % 300 is 200, so sample 28 is 20028 and reads
    // as 20.028. The remainder keeps the stored numbers within 16 bits.
    CHECK(Data(handle, 0, 28, 1)[0] == doctest::Approx(0.001 * (100 * (kSweeps % 300) + 28)));
  }

  FileSet solutions = SimpleSet(1, 10, false, false);
  solutions.withSolutions = true;
  solutions.solutions.assign(2000, {.number = 4, .name = "Ringer"});
  const std::size_t solSize = SolTree(solutions).size();
  REQUIRE(solSize > kTreeWindowSize);
  const PulseFiles solutionFiles(solutions);
  PulseReaderHandle handle;
  REQUIRE(PulseOpen(handle, solutionFiles.Path().c_str()) == kPulseOk);
  int count = 0;
  PulseGetSolutionCount(handle, &count);
  CHECK(count == 2000);
  PulseClose(handle);
#ifndef _WIN32
  // Reads past the first window that meet an early end, or fail. The solutions are left out
  // whole, and the open still succeeds.
  const PulseFiles files(set);
  // An early end of file means the tree is cut short, which is damage. Any other read error is
  // passed on as a system error.
  const struct {
    SystemError error;
    int status;
  } cases[] = {{kErrorHandleEof, kPulseCorrupt}, {kErrorFileCorrupt, kPulseSystemError}};
  for (const auto& c : cases) {
    CAPTURE(c.error);
    // Reads beyond the middle of the .pul file now fail with the given error. The limit is set
    // again for the .sol file, whose size differs.
    SetFileReadLimit(static_cast<std::int64_t>(pulSize / 2), c.error);
    const int opened = PulseOpen(handle, files.Path().c_str());
    SetFileReadLimit(static_cast<std::int64_t>(solSize / 2), c.error);
    const int withSolutions = PulseOpen(handle, solutionFiles.Path().c_str());
    count = -1;
    PulseGetSolutionCount(handle, &count);
    // The same failure that the open passes over is returned when the solutions are loaded by
    // themselves.
    const int loaded = PulseLoadSolutions(handle, solutionFiles.Path().c_str());
    // The limit is lifted before the checks, which work on the statuses saved above.
    SetFileReadLimit(-1, 0);
    CHECK(opened == c.status);
    CHECK(withSolutions == kPulseOk);
    CHECK(count == 0);
    CHECK(loaded == c.status);
    if (c.status == kPulseSystemError) {
      wchar_t message[128];
      CHECK(PulseGetStatusText(handle, kPulseSystemError, message, 128));
      CHECK(std::wstring(message) == L"The file or directory is corrupted and unreadable.\r\n");
    }
    // The failed load leaves no solutions, not the part that was read before the error.
    PulseGetSolutionCount(handle, &count);
    CHECK(count == 0);
    PulseClose(handle);
  }
#endif
}

TEST_CASE("the solutions file is read when present and never fails the open") {
  FileSet set = SimpleSet(1, 10, false, false);
  set.withSolutions = true;
  // Two solutions share the number 3, to show which one a search returns: the first, at index 0.
  set.solutions = {
      {.number = 3,
       .name = "Ringer",
       .value1 = 1.5f,
       .chemicals = {{.value = 140.0f, .name = "NaCl"}, {.value = 5.0f, .name = "KCl"}}},
      {.number = 7, .name = "Cs"},
      {.number = 3, .name = "second 3"}};
  SUBCASE("solutions and chemicals") {
    const PulseFiles files(set);
    PulseReaderHandle handle;
    REQUIRE(PulseOpen(handle, files.Path().c_str()) == 0);
    int count = 0, index = -1, number = 0;
    PulseGetSolutionCount(handle, &count);
    CHECK(count == 3);
    CHECK(PulseFindSolution(handle, 3, &index) == 0);
    CHECK(index == 0);
    CHECK(PulseFindSolution(handle, 4, &index) == kPulseSolutionNotFound);
    char name[80], text1[40], text2[40];
    double v1 = 0, v2 = 0, v3 = 0;
    REQUIRE(PulseGetSolution(handle, 0, &number, name, 80, &v1, text1, 40, &v2, text2, 40, &v3) ==
            0);
    CHECK(std::string(name) == "Ringer");
    // An exact comparison works because 1.5 has an exact float value, as has the 5.0 below.
    CHECK(v1 == 1.5);
    // Solutions are indexed from 0, so 3 is one past the last. Chemicals count in the same way.
    CHECK(PulseGetSolution(handle, 3, &number, name, 80, &v1, text1, 40, &v2, text2, 40, &v3) ==
          kPulseBadSolution);
    PulseGetChemicalCount(handle, 0, &count);
    CHECK(count == 2);
    double value = 0;
    REQUIRE(PulseGetChemical(handle, 0, 1, &value, name, 80) == 0);
    CHECK(std::string(name) == "KCl");
    CHECK(value == 5.0);
    CHECK(PulseGetChemical(handle, 0, 2, &value, name, 80) == kPulseBadChemical);
    PulseClose(handle);
    // Closing drops the solutions, so index 0 is now out of range.
    CHECK(PulseGetChemicalCount(handle, 0, &count) == kPulseBadSolution);
  }
  SUBCASE("a solutions file of the other byte order leaves the stimulus tree readable") {
    // The byte order belongs to a tree, not to the set. If the order of the .sol file were kept
    // for the stimulus tree, the segment count below would come out wrong.
    set.solOrder = ByteOrder::kBig;
    const PulseFiles files(set);
    PulseReaderHandle handle;
    REQUIRE(PulseOpen(handle, files.Path().c_str()) == 0);
    int count = 0;
    PulseGetSolutionCount(handle, &count);
    CHECK(count == 3);
    REQUIRE(PulseSelectGroupSeries(handle, 1, 1) == 0);
    PulseGetSegmentCount(handle, &count);
    CHECK(count == 3);
  }
  SUBCASE("a stimulus tree that names the other byte order and fits it alone") {
    set.pgfOrder = ByteOrder::kBig;
    const PulseFiles files(set);
    PulseReaderHandle handle;
    REQUIRE(PulseOpen(handle, files.Path().c_str()) == 0);
    REQUIRE(PulseSelectGroupSeries(handle, 1, 1) == 0);
    double interval = 0;
    PulseGetSampleInterval(handle, &interval);
    // Eight bytes read in the wrong order would give a quite different number, so this shows which
    // order was used.
    CHECK(interval == 1e-4);
  }
  SUBCASE("a damaged or old solutions file is left out") {
    // 0 writes a version of 0, 1 a root record that does not fit, and 2 a file too short for a
    // tree header. In all three the open succeeds with no solutions.
    for (const int damage : {0, 1, 2}) {
      FileSet broken = set;
      if (damage == 0) broken.solVersion = 0;
      const PulseFiles files(broken);
      std::vector<std::uint8_t> bytes = SolTree(broken);
      bytes[10] = 0x10;  // a root record far longer than the file
      if (damage == 1) WriteFileBytes(files.With(".sol"), bytes);
      if (damage == 2) WriteFileBytes(files.With(".sol"), {'x', 'y'});
      PulseReaderHandle handle;
      REQUIRE(PulseOpen(handle, files.Path().c_str()) == 0);
      int count = -1;
      PulseGetSolutionCount(handle, &count);
      CHECK(count == 0);
    }
  }
}

TEST_CASE("selection, checks and texts") {
  const FileSet set = SimpleSet(2, 10, false, false);
  const PulseFiles files(set);
  PulseReaderHandle handle;
  int count = 0;
  CHECK(PulseGetGroupCount(handle, &count) == kPulseNotOpen);
  REQUIRE(PulseOpen(handle, files.Path().c_str()) == 0);
  // A series cannot be chosen before its group. Groups, series and sweeps count from 1, so 0 is
  // refused as well as one past the last.
  CHECK(PulseSelectSeries(handle, 1) == kPulseNoGroup);
  CHECK(PulseSelectGroup(handle, 0) == kPulseBadGroup);
  CHECK(PulseSelectGroup(handle, 2) == kPulseBadGroup);
  CHECK(PulseSelectGroupSeries(handle, 1, 2) == kPulseBadSeries);
  CHECK(PulseGetSeriesCount(handle, &count) == 0);  // group 1 stays selected
  // The status names the outermost selection that is missing: the series here, and the sweep once
  // a series is selected.
  CHECK(PulseGetSweepLength(handle, &count) == kPulseNoSeries);
  REQUIRE(PulseSelectSeries(handle, 1) == 0);
  CHECK(PulseGetSweepLength(handle, &count) == kPulseNoSweep);
  CHECK(PulseSelectSweep(handle, 3) == kPulseBadSweep);
  char units[8];
  CHECK(PulseGetChannelUnits(handle, 2, units, 8) == kPulseBadChannel);
  // A buffer of one character has room for the terminator alone. The text is cut to nothing and
  // the call still succeeds.
  CHECK(PulseGetChannelUnits(handle, 0, units, 1) == 0);
  CHECK(units[0] == 0);
  int code = 0;
  PulseGetChannelUnitCode(handle, 0, &code);
  CHECK(code == -3);

  wchar_t text[40];
  CHECK(PulseGetStatusText(handle, 29, text, 40) == 1);
  CHECK(std::wstring(text) == L"Pulse: The channel has been deleted.");
  // Ten characters hold nine of text and the terminator. A cut text still returns 1.
  CHECK(PulseGetStatusText(handle, 7, text, 10) == 1);
  CHECK(std::wstring(text) == L"Pulse: Th");
  // An unknown status returns 0 but still fills the buffer, so a caller can show the text either
  // way.
  CHECK(PulseGetStatusText(handle, 40, text, 40) == 0);
  CHECK(std::wstring(text) == L"Pulse: Unknown status.");
  // A system error without a system text: the fallback sentence, and 0.
  handle.handle->lastError = 0x2000FFFF;
  CHECK(PulseGetStatusText(handle, kPulseSystemError, text, 40) == 0);
  CHECK(std::wstring(text).starts_with(L"Error 536936447 detected."));

  std::uint64_t fileTime = 0;
  PulseGetRootTime(handle, &fileTime);
  CHECK(fileTime == 122756256000000000ull + 1000000000ull);
  std::uint8_t signature[16];
  REQUIRE(PulseGetFileSignature(handle, signature) == 0);
  std::uint64_t sum = 0;
  std::memcpy(&sum, signature, 8);
  // The first 8 bytes of the signature hold the summed sizes of the .pul, .pgf and .dat files, so
  // a change in the length of one of them changes the signature.
  CHECK(sum == PulTree(set).size() + PgfTree(set).size() + set.samples.size());
}
