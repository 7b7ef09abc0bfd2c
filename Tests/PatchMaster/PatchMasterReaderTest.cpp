/*
 * Builds recording sets in memory, writes them to temporary files and checks what
 * PatchMasterReader answers about them. A test changes fields of a FileSet, or bytes of the
 * finished trees, and PatchMasterFiles or TempFile puts the result on disk. The reader then opens
 * it, and a group, series and sweep are selected, counted from 1, before channels, counted from 0,
 * are queried. Sample positions come from AddSamples, so samples are added before the traces that
 * point to them are stored in the set. The native build can also make reads fail through a limit
 * shared by the whole process, which has to be taken away again.
 */
#include <doctest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "Builders/ByteWriter.h"
#include "PatchMaster/PatchMasterReader.h"
#include "PatchMasterFiles.h"
#ifndef _WIN32
#include "Tests/Native/NativeFaults.h"
#endif

using namespace pmbuild;

namespace {

// The member pointer lets one helper serve ReadData, ReadLeak and ReadRawData, which share a
// signature. A status other than OK ends the test case, so callers may index the result without
// checking it.
std::vector<double> Read(PatchMasterReader& reader, int channel, int first, int count,
                         int (PatchMasterReader::*read)(int, int, int,
                                                        double*) = &PatchMasterReader::ReadData) {
  // A sample that the reader leaves unwritten shows up as -999 in the comparison.
  std::vector<double> out(static_cast<std::size_t>(count), -999.0);
  const int status = (reader.*read)(channel, first, count, out.data());
  REQUIRE(status == kPatchMasterOk);
  return out;
}

std::string GroupLabel(PatchMasterReader& reader) {
  char text[64] = {};
  reader.GetGroupLabel(text, sizeof text);
  return text;
}

// One sweep with the given traces over one stimulation of the given channels.
FileSet OneSweep(std::vector<Channel> channels, std::vector<Trace> traces) {
  // Tests that need sample positions pass no traces, call AddSamples on the returned set and then
  // assign the sweep's traces.
  FileSet set;
  set.stimulations.push_back({.channels = std::move(channels)});
  Sweep sweep;
  sweep.traces = std::move(traces);
  set.groups.push_back({.label = "G", .series = {{.sweeps = {sweep}}}});
  return set;
}

}  // namespace

TEST_CASE("a file set opens as three files or as one bundle, in either byte order") {
  for (const bool bundle : {false, true}) {
    for (const ByteOrder order : {ByteOrder::kLittle, ByteOrder::kBig}) {
      CAPTURE(bundle);
      CAPTURE(order == ByteOrder::kBig);
      FileSet set = SimpleSet(3, 30, order);
      set.rootText = "root text";
      const PatchMasterFiles files(set, bundle, order);
      PatchMasterReader reader;
      REQUIRE(reader.Open(files.Path().c_str()) == kPatchMasterOk);
      // A second open is refused, and the queries below show that the first one stays in force.
      CHECK(reader.Open(files.Path().c_str()) == kPatchMasterAlreadyOpen);

      int count = 0;
      CHECK(reader.GetGroupCount(&count) == 0);
      CHECK(count == 1);
      // Sweep 2 of 3, so that a reader that mixed up neighbouring sweeps would return other
      // samples and another start time.
      REQUIRE(reader.SelectGroupSeriesSweep(1, 1, 2) == 0);
      CHECK(GroupLabel(reader) == "E-1");
      reader.GetSweepCount(&count);
      CHECK(count == 3);
      double interval = 0;
      reader.GetSampleInterval(&interval);
      CHECK(interval == 1e-4);
      char text[512];
      reader.GetComment(text, sizeof text);
      CHECK(std::string(text) == "root text");
      reader.GetStimulationName(text, sizeof text);
      CHECK(std::string(text) == "step");
      // Stored values are 100 x sweep + index, times the factor 0.5.
      CHECK(Read(reader, 0, 28, 2) == std::vector<double>{114.0, 114.5});
      double start = 0, dataStart = 0;
      CHECK(reader.GetSweepTime(&start, &dataStart) == 0);
      // The builder starts sweep n at time n; the test with many sweeps relies on this too.
      CHECK(start == doctest::Approx(2.0));

      std::int64_t size = 0;
      reader.GetDatFileSize(&size);
      // For a bundle this is still the size of the samples alone, without the header and the
      // trees.
      CHECK(size == static_cast<std::int64_t>(set.samples.size()));
      std::uint8_t signature[16];
      CHECK(reader.GetFileSignature(signature) == 0);
      double time = 0;
      // The second half of the signature is a double in the machine's own byte order, whichever
      // order the set was written in. memcpy avoids reading a double from a byte array that may
      // not be aligned for it.
      std::memcpy(&time, signature + 8, 8);
      CHECK(time == 1000.0);
    }
  }
}

TEST_CASE("the set's names come from the last path component only") {
  const FileSet set = SimpleSet(1, 10);
  SUBCASE("choosing the .pul file opens the same set") {
    const PatchMasterFiles files(set, false);
    PatchMasterReader reader;
    // The path handed out by the helper is the .dat file, so here the reader has to find the other
    // two files from the .pul name.
    CHECK(reader.Open(files.With(".pul").c_str()) == kPatchMasterOk);
  }
  SUBCASE("a name without an extension gets the extensions appended") {
    const PatchMasterFiles files(set, false);
    const std::wstring base = files.Base();
    PatchMasterReader reader;
    CHECK(reader.Open(base.c_str()) == kPatchMasterOk);
  }
}

TEST_CASE("opening reports what is missing or damaged") {
  const FileSet set = SimpleSet(1, 10);
  // Each function damages a fresh copy of the set, so a case holds one kind of damage and its
  // status cannot come from an earlier one.
  struct Case {
    const char* name;
    void (*damage)(FileSet&);
    int status;
  };
  const Case cases[] = {
      {"an old recording tree", [](FileSet& s) { s.version = 8; }, kPatchMasterOldVersion},
      {"an old stimulus tree", [](FileSet& s) { s.pgfVersion = 8; }, kPatchMasterOldVersion},
      {"no groups", [](FileSet& s) { s.groups.clear(); }, kPatchMasterNoData},
      // 20,000 traces of no bytes each: 80 KB of file asking for megabytes of records.
      {"records far larger in memory than in the file",
       [](FileSet& s) {
         // Index 4 is the trace level. With records of 0 bytes a trace is only its 4-byte child
         // count, so 20,000 of them take 80,000 bytes.
         s.pulLevels[4] = 0;
         s.groups[0].series[0].sweeps[0].traces.resize(20000);
       },
       kPatchMasterCorrupt},
  };
  for (const Case& c : cases) {
    CAPTURE(c.name);
    FileSet damaged = set;
    c.damage(damaged);
    const PatchMasterFiles files(damaged, false);
    PatchMasterReader reader;
    CHECK(reader.Open(files.Path().c_str()) == c.status);
    // A failed open leaves the reader closed and reusable.
    CHECK(reader.GetGroupCount(nullptr) == kPatchMasterNotOpen);
    // The undamaged set is opened with the same reader object, which would fail if the failed open
    // had left something behind.
    const PatchMasterFiles good(set, false);
    CHECK(reader.Open(good.Path().c_str()) == kPatchMasterOk);
    reader.Close();
  }

  // Files are removed one after another without being restored, so the statuses also show the
  // order of the checks: with .pul and .pgf both gone the .pul is reported, and with all three
  // gone the .dat.
  SUBCASE("missing files") {
    const PatchMasterFiles files(set, false);
    PatchMasterReader reader;
    RemoveFile(files.With(".pgf"));
    CHECK(reader.Open(files.Path().c_str()) == kPatchMasterNoPgfFile);
    RemoveFile(files.With(".pul"));
    CHECK(reader.Open(files.Path().c_str()) == kPatchMasterNoPulFile);
    RemoveFile(files.Path());
    CHECK(reader.Open(files.Path().c_str()) == kPatchMasterNoDatFile);
    CHECK(reader.Open(nullptr) == kPatchMasterNoPath);
  }

  SUBCASE("damaged tree bytes") {
    const std::vector<std::uint8_t> pul = PulTree(set);
    // The bytes replace the whole .pul file.
    struct Bytes {
      const char* name;
      std::vector<std::uint8_t> bytes;
      int status;
    };
    // The tree starts with 28 bytes: 4 of magic, the number of levels at 4 and five level sizes of
    // 4 bytes from 8. The root record follows at 28. Setting byte 4 changes the low byte of the
    // level count.
    std::vector<std::uint8_t> fourLevels = pul;
    fourLevels[4] = 4;
    std::vector<std::uint8_t> badMagic = pul;
    badMagic[0] = 'x';
    // Byte 19 is the top byte of that size, so 0xFF sets its sign bit.
    std::vector<std::uint8_t> negativeLevel = pul;
    negativeLevel[19] = 0xFF;  // the series level size, little-endian at 16
    std::vector<std::uint8_t> negativeCount = pul;
    // The root's group count follows the 544-byte root record.
    ByteWriter patch;
    // The writer only encodes the number; its four bytes are then copied over the count at 28 +
    // 544 = 572.
    patch.PutInt32(0, -1);
    std::memcpy(negativeCount.data() + 28 + 544, patch.Bytes().data(), 4);
    std::vector<std::uint8_t> hugeCount = pul;
    // Written at offset 0 again, so it replaces the -1. The count is positive this time but far
    // beyond what the file can hold, and it has a different status from the negative one.
    patch.PutInt32(0, 1000000);
    std::memcpy(hugeCount.data() + 28 + 544, patch.Bytes().data(), 4);
    // Takes the last trace's 4-byte child count and 36 bytes of its record, so the record itself
    // is incomplete.
    std::vector<std::uint8_t> cut(pul.begin(), pul.end() - 40);
    // The last trace may end the file without its own child count.
    std::vector<std::uint8_t> noLastCount(pul.begin(), pul.end() - 4);
    // The short case has 27 bytes, one less than the fixed start of a tree.
    const Bytes cases2[] = {
        {"short", std::vector<std::uint8_t>(pul.begin(), pul.begin() + 27),
         kPatchMasterNotPatchMaster},
        {"no magic", badMagic, kPatchMasterNotPatchMaster},
        {"four levels", fourLevels, kPatchMasterCorrupt},
        {"a negative level size", negativeLevel, kPatchMasterCorrupt},
        {"a negative child count", negativeCount, kPatchMasterNoMemory},
        {"more children than bytes", hugeCount, kPatchMasterCorrupt},
        {"a record past the end", cut, kPatchMasterCorrupt},
        {"no trailing count", noLastCount, kPatchMasterOk},
    };
    for (const Bytes& c : cases2) {
      CAPTURE(c.name);
      // A sound set is written first and only its .pul replaced, so the status can come from
      // nothing but the tree bytes.
      const PatchMasterFiles files(set, false);
      WriteFileBytes(files.With(".pul"), c.bytes);
      PatchMasterReader reader;
      CHECK(reader.Open(files.Path().c_str()) == c.status);
    }
  }
}

TEST_CASE("a recording tree of many windows reads whole, and a failed read in it is reported") {
  constexpr int kSweeps = 1200;
  const FileSet set = SimpleSet(kSweeps, 30, ByteOrder::kBig);
  const std::size_t pulSize = PulTree(set).size();
  // Guards the test itself: if the window grew or the records shrank, the tree might fit in one
  // window and the checks below would prove nothing about crossing from one to the next.
  REQUIRE(pulSize > 2 * kTreeWindowSize);
  for (const bool bundle : {false, true}) {
    CAPTURE(bundle);
    const PatchMasterFiles files(set, bundle);
    PatchMasterReader reader;
    REQUIRE(reader.Open(files.Path().c_str()) == kPatchMasterOk);
    int count = 0;
    REQUIRE(reader.SelectGroupSeries(1, 1) == kPatchMasterOk);
    reader.GetSweepCount(&count);
    CHECK(count == kSweeps);
    for (int sweep = 1; sweep <= kSweeps; ++sweep) {
      REQUIRE(reader.SelectSweep(sweep) == kPatchMasterOk);
      double start = 0, dataStart = 0;
      reader.GetSweepTime(&start, &dataStart);
      // A plain comparison first, so that 1200 sweeps do not make 1200 assertions; the first wrong
      // one is reported and ends the loop.
      if (start != doctest::Approx(sweep)) {
        CHECK(start == doctest::Approx(sweep));
        break;
      }
    }
    // The builder's sample values repeat every 300 sweeps. 1200 % 300 is 0, so sample 28 of the
    // last sweep is (0 + 28) * 0.5 = 14.
    CHECK(Read(reader, 0, 28, 1) == std::vector<double>{(100.0 * (kSweeps % 300) + 28) * 0.5});
  }
#ifndef _WIN32
  // A read past the first window that meets an early end, or fails.
  const PatchMasterFiles files(set, false);
  // The tree is longer than two windows, so its middle lies beyond the first: that window loads
  // whole and a later read meets the limit.
  const auto middle = static_cast<std::int64_t>(pulSize / 2);
  // With this error the limit acts as the end of the file, so the reader sees a tree that is cut
  // short, which is damage.
  SetFileReadLimit(middle, kErrorHandleEof);
  PatchMasterReader reader;
  const int shortStatus = reader.Open(files.Path().c_str());
  // With another error the read itself fails, which has to be reported as a system error and not
  // as damage.
  SetFileReadLimit(middle, kErrorFileCorrupt);
  const int failedStatus = reader.Open(files.Path().c_str());
  // Both statuses are kept and the limit removed before anything is checked, because it would also
  // strike the files of later tests.
  SetFileReadLimit(-1, 0);
  CHECK(shortStatus == kPatchMasterCorrupt);
  CHECK(failedStatus == kPatchMasterSystemError);
  wchar_t message[128];
  CHECK(reader.GetStatusText(kPatchMasterSystemError, message, 128));
  // The text belongs to the error given to SetFileReadLimit, so the reader must have kept the
  // system's code from the failed open. The line end is part of the system text.
  CHECK(std::wstring(message) == L"The file or directory is corrupted and unreadable.\r\n");
  CHECK(reader.GetGroupCount(nullptr) == kPatchMasterNotOpen);
#endif
}

TEST_CASE("a bundle is taken only when its header and size say so") {
  FileSet set = SimpleSet(1, 200);
  SUBCASE("a file no longer than its .dat item and the header is read as separate files") {
    std::vector<std::uint8_t> bundle = Bundle(set);
    // Claim a .dat item that fills the whole file: the bundle is discarded, and without a
    // separate .pul file the open reports it.
    ByteWriter length;
    // The header takes 256 bytes, so an item of this length that starts behind it ends exactly at
    // the end of the file, with no room for trees.
    length.PutInt32(0, static_cast<std::int32_t>(bundle.size()) - 256);
    // Header items are 16 bytes each from offset 64, with the start first and the length 4 bytes
    // on; this is the length of the first item.
    std::memcpy(bundle.data() + 64 + 4, length.Bytes().data(), 4);
    TempFile file(".dat", bundle);
    PatchMasterReader reader;
    CHECK(reader.Open(file.Path().c_str()) == kPatchMasterNoPulFile);
  }
  SUBCASE("trees that lie past 2 GiB in a long recording") {
    // The samples come first and the trees after 2 GiB of other samples, left as a hole.
    const std::vector<std::uint8_t> pul = PulTree(set, 256);
    const std::vector<std::uint8_t> pgf = PgfTree(set);
    // 2 GiB + 256. As a signed 32-bit number it would be negative, so the test fails if a start is
    // read as signed.
    const std::uint32_t far = 0x80000100u;
    std::vector<std::uint8_t> head = Bundle(set);
    // Keeps the header and the samples and drops the trees that Bundle put behind them.
    head.resize(256 + set.samples.size());
    // The starts of the ".pul" and ".pgf" items, the second and third of the header.
    const std::pair<int, std::uint32_t> starts[] = {
        {1, far}, {2, far + static_cast<std::uint32_t>(pul.size())}};
    // Items 1 and 2 stand at 64 + 16 = 80 and 64 + 32 = 96. Only their starts change; the lengths
    // stay as Bundle wrote them.
    for (const auto& [item, start] : starts) {
      ByteWriter at;
      at.PutUInt32(0, start);
      std::memcpy(head.data() + 64 + 16 * item, at.Bytes().data(), 4);
    }
    TempFile file(".dat");
    {
      // The stream lives in its own block, so its bytes are flushed and the file is closed before
      // the reader opens it.
      std::ofstream out = OpenFileForWriting(file.Path());
      out.write(reinterpret_cast<const char*>(head.data()),
                static_cast<std::streamsize>(head.size()));
      // Writing after a seek past the end leaves a gap that reads as zeros, and file systems with
      // sparse files need no space for it.
      out.seekp(far);
      out.write(reinterpret_cast<const char*>(pul.data()),
                static_cast<std::streamsize>(pul.size()));
      out.write(reinterpret_cast<const char*>(pgf.data()),
                static_cast<std::streamsize>(pgf.size()));
    }
    PatchMasterReader reader;
    REQUIRE(reader.Open(file.Path().c_str()) == kPatchMasterOk);
    REQUIRE(reader.SelectGroupSeriesSweep(1, 1, 1) == kPatchMasterOk);
    // Sweep 1, samples 198 and 199: (100 + 198) * 0.5 = 149 and (100 + 199) * 0.5 = 149.5.
    CHECK(Read(reader, 0, 198, 2) == std::vector<double>{149.0, 149.5});
  }
  SUBCASE("a bundle item past the end of the file is damage") {
    std::vector<std::uint8_t> bundle = Bundle(set);
    // The header still gives the full lengths, so the item at the end of the file runs 10 bytes
    // past it. This is an error and not a reason to look for separate files.
    bundle.resize(bundle.size() - 10);
    TempFile file(".dat", bundle);
    PatchMasterReader reader;
    CHECK(reader.Open(file.Path().c_str()) == kPatchMasterCorrupt);
  }
}

TEST_CASE("samples in every format and order, contiguous or interleaved") {
  SUBCASE("four formats, either byte order") {
    for (const std::int8_t format : {0, 1, 2, 3}) {
      for (const ByteOrder order : {ByteOrder::kLittle, ByteOrder::kBig}) {
        // Cast because an int8_t would be printed as a character.
        CAPTURE(int(format));
        FileSet set = OneSweep({{}}, {});
        // The two ends of the 16-bit range and two small values: all four formats hold them
        // exactly, and swapped bytes would change them.
        const std::vector<double> stored{-32768, 32767, 5, -3};
        Trace trace{.number = 1, .points = 4, .format = format, .factor = 0.0001};
        // Bit 0 of the kind marks little-endian samples. The order belongs to the trace: the
        // bundle's header below is little-endian in both rounds.
        trace.kind = order == ByteOrder::kLittle ? 1 : 0;
        trace.position = set.AddSamples(stored, format, order);
        set.groups[0].series[0].sweeps[0].traces = {trace};
        const PatchMasterFiles files(set, true);
        PatchMasterReader reader;
        REQUIRE(reader.Open(files.Path().c_str()) == 0);
        REQUIRE(reader.SelectGroupSeriesSweep(1, 1, 1) == 0);
        const std::vector<double> values = Read(reader, 0, 0, 4);
        for (std::size_t i = 0; i < 4; ++i) CHECK(values[i] == doctest::Approx(stored[i] * 0.0001));
      }
    }
  }

  SUBCASE("interleaved data and leak traces are read block by block") {
    // Blocks of 100 int32 samples, 400 samples apart: sample k is stored value k.
    FileSet set = OneSweep({{.leakMode = 1}}, {});
    // Three blocks are filled, at 0, 400 and 800. The rest stays -1, so a sample taken from a gap
    // is noticed.
    std::vector<double> stored(1600, -1.0);
    // For example k = 195 lies in block 1 at place 95, so it is stored at 400 + 95 = 495.
    for (std::size_t k = 0; k < 300; ++k)
      stored[(k / 100) * 400 + k % 100] = static_cast<double>(k);
    // The sizes are in bytes: 400 / 4 = 100 samples to a block and 1600 / 4 = 400 from one block's
    // start to the next.
    Trace data{
        .number = 1, .points = 300, .format = 1, .interleaveSize = 400, .interleaveSkip = 1600};
    data.position = set.AddSamples(stored, 1);
    // The leak shares the stored samples of the data trace. Kind 3 adds the leak bit to the
    // little-endian bit, and the factor 2 tells the two apart in the results.
    Trace leak = data;
    leak.number = 2;
    leak.kind = 3;
    leak.factor = 2.0;
    set.groups[0].series[0].sweeps[0].traces = {data, leak};
    const PatchMasterFiles files(set, false);
    PatchMasterReader reader;
    REQUIRE(reader.Open(files.Path().c_str()) == 0);
    REQUIRE(reader.SelectGroupSeriesSweep(1, 1, 1) == 0);
    // Samples 95 to 104 take five from the first block and five from the second; the leak read
    // below crosses from the second into the third.
    const std::vector<double> values = Read(reader, 0, 95, 10);
    for (int i = 0; i < 10; ++i) CHECK(values[static_cast<std::size_t>(i)] == 95 + i);
    const std::vector<double> leaks = Read(reader, 0, 195, 10, &PatchMasterReader::ReadLeak);
    for (int i = 0; i < 10; ++i) CHECK(leaks[static_cast<std::size_t>(i)] == 2 * (195 + i));
    // Raw data are data plus leak.
    CHECK(Read(reader, 0, 299, 1, &PatchMasterReader::ReadRawData)[0] == 3 * 299);
    int points = 0, block = 0, skip = 0;
    // Reported in samples, although the trace stores bytes.
    CHECK(reader.GetInterleave(0, &points, &block, &skip) == 0);
    CHECK(block == 100);
    CHECK(skip == 400);
  }

  SUBCASE("bounds and damage") {
    FileSet set = OneSweep({{}}, {});
    Trace trace{.number = 1, .points = 4};
    trace.position = set.AddSamples({1, 2, 3, 4}, 0);
    // Starts at byte 6 of 8, so only one of its four 2-byte samples lies in the file.
    Trace beyond{.number = 2, .position = 6, .points = 4};
    Trace badBlock{.number = 3, .points = 4, .format = 3, .interleaveSize = 4, .interleaveSkip = 8};
    // Blocks of one sample that all start at the first: a million points from one stored sample.
    Trace overlapping{.number = 4, .points = 1000000, .interleaveSize = 2, .interleaveSkip = 0};
    // One block holds the whole trace, so where a next block would start does not matter.
    Trace oneBlock{.number = 5, .points = 4, .interleaveSize = 8, .interleaveSkip = 0};
    // Five channels, so that traces 1 to 5 belong to channels 0 to 4.
    set.stimulations[0].channels = {{}, {}, {}, {}, {}};
    set.groups[0].series[0].sweeps[0].traces = {trace, beyond, badBlock, overlapping, oneBlock};
    const PatchMasterFiles files(set, false);
    PatchMasterReader reader;
    REQUIRE(reader.Open(files.Path().c_str()) == 0);
    REQUIRE(reader.SelectGroupSeriesSweep(1, 1, 1) == 0);
    double out[8];
    CHECK(reader.ReadData(0, 3, 1, out) == 0);
    CHECK(out[0] == 4);
    // Sample 3 is the last of four, so a section of two from there runs one past the end. A
    // section of no samples is refused as well.
    CHECK(reader.ReadData(0, 3, 2, out) == kPatchMasterBadSection);
    CHECK(reader.ReadData(0, -1, 1, out) == kPatchMasterBadSection);
    CHECK(reader.ReadData(0, 0, 0, out) == kPatchMasterBadSection);
    CHECK(reader.ReadData(5, 0, 1, out) == kPatchMasterBadChannel);
    // Samples beyond the end of the .dat file, and a block smaller than one sample.
    CHECK(reader.ReadData(1, 0, 4, out) == kPatchMasterCorrupt);
    CHECK(reader.ReadData(2, 0, 1, out) == kPatchMasterCorrupt);
    CHECK(reader.ReadData(3, 0, 4, out) == kPatchMasterCorrupt);
    // The trace has no position of its own and so starts at 0, where the first trace's samples
    // lie. Its block of 8 bytes holds all four, so the skip of 0, which is damage in the trace
    // before it, is accepted.
    CHECK(Read(reader, 4, 0, 4) == std::vector<double>{1, 2, 3, 4});
    // No leak trace: raw data are the data; the leak itself is missing.
    CHECK(reader.ReadLeak(0, 0, 1, out) == kPatchMasterDeleted);
    // Works without a leak trace, although ReadLeak for the same channel reports it as missing.
    CHECK(reader.ReadRawData(0, 1, 1, out) == 0);
    CHECK(out[0] == 2);
  }
}

TEST_CASE("channel tables, deleted traces and short records") {
  // Three AD channels with leak modes 1, 0 and 2; one that is half an AD channel; a DA channel.
  Channel halfAd{.ad = false};
  Channel da{.ad = false, .da = true, .daUnit = "mV"};
  Channel both{.ad = true, .da = true, .adNumber = 7};
  // Links name channel records from 1; the smallest int links nothing, like 0.
  both.linked = 5;
  // The reader counts AD channels and DA channels separately. Records 1, 2, 4 and 6 become
  // channels 0 to 3; records 5 and 6 become stimulus channels 0 and 1. Record 3 is in neither
  // list.
  FileSet set = OneSweep({{.adNumber = 3, .leakMode = 1, .linked = INT32_MIN},
                          {.linked = 6},
                          halfAd,
                          {.leakMode = 2},
                          da,
                          both},
                         {});
  Trace first{.label = "I-mon", .number = 1, .points = 2, .factor = 0.001};
  first.position = set.AddSamples({1, 2}, 0);
  // Leak traces are numbered on from the AD channels, in the order of the channels with a leak
  // mode. With four AD channels, channel 0 has leak trace 5 and channel 2 has 6.
  Trace leak0 = first;
  leak0.number = 5;
  leak0.kind = 3;
  Trace leak2 = first;
  leak2.number = 6;
  leak2.kind = 3;
  Trace third = first;
  third.number = 3;
  // Trace 2 and trace 4 are deleted.
  set.groups[0].series[0].sweeps[0].traces = {first, third, leak0, leak2};
  const PatchMasterFiles files(set, false);
  PatchMasterReader reader;
  REQUIRE(reader.Open(files.Path().c_str()) == 0);
  REQUIRE(reader.SelectGroupSeriesSweep(1, 1, 1) == 0);
  int count = 0;
  reader.GetChannelCount(&count);
  CHECK(count == 4);
  reader.GetStimulusChannelCount(&count);
  CHECK(count == 2);
  bool flag = false;
  reader.HasLeak(0, &flag);
  CHECK(flag);
  reader.HasLeak(2, &flag);
  CHECK(flag);
  // Channel 1 has leak mode 0. Its data trace, number 2, is also absent, so it is not present
  // either.
  reader.IsLeakChannel(1, &flag);
  CHECK(!flag);
  reader.IsChannelPresent(1, &flag);
  CHECK(!flag);
  char label[32];
  reader.GetChannelLabel(0, label, sizeof label);
  CHECK(std::string(label) == "I-mon");
  reader.GetChannelLabel(3, label, sizeof label);
  // Without a trace there is no stored label, so one is made from the channel's AD number, 7.
  CHECK(std::string(label) == "AD-7");
  reader.GetPointCount(3, &count);
  // A deleted trace has 0 points without an error, while its range is refused as deleted.
  CHECK(count == 0);
  double low = 0, high = 0;
  CHECK(reader.GetChannelRange(3, &low, &high) == kPatchMasterDeleted);
  CHECK(reader.GetChannelRange(0, &low, &high) == 0);
  // The lowest 16-bit value times the factor: -32768 * 0.001.
  CHECK(low == doctest::Approx(-32.768));
  CHECK(reader.GetStimulusChannelUnit(0, label, sizeof label) == 0);
  CHECK(std::string(label) == "mV");
  // Channel 2 has data and leak on the same samples, so the second is 2 * 0.001 + 2 * 0.001 =
  // 0.004.
  CHECK(Read(reader, 2, 0, 2, &PatchMasterReader::ReadRawData)[1] == doctest::Approx(0.004));
  // Links name records and the answers name stimulus channels: 6 is the second DA record, so 1,
  // and 5 the first, so 0. Channels without a link give -1.
  const int linked[] = {-1, 1, -1, 0};
  for (int channel = 0; channel < 4; ++channel) {
    CAPTURE(channel);
    // Starts at -2, because -1 is a real answer and would hide an output that was never written.
    int stimulus = -2;
    CHECK(reader.GetLinkedStimulusChannel(channel, &stimulus) == 0);
    CHECK(stimulus == linked[channel]);
  }

  SUBCASE("fields beyond a record's size read as 0") {
    FileSet shortSet = set;
    Trace interleaved = first;
    // The set asks for interleaving, but a trace record of 299 bytes ends before these fields, so
    // the reader has to treat the samples as contiguous.
    interleaved.interleaveSize = 2;
    interleaved.interleaveSkip = 4;
    shortSet.groups[0].series[0].sweeps[0].traces = {interleaved};
    shortSet.pulLevels[4] = 299;
    // A sweep of 100 bytes has no solution numbers: they must not come from the next record.
    shortSet.pulLevels[3] = 100;
    shortSet.groups[0].series[0].sweeps[0].internalSolution = 5;
    const PatchMasterFiles shortFiles(shortSet, false);
    PatchMasterReader shortReader;
    REQUIRE(shortReader.Open(shortFiles.Path().c_str()) == 0);
    REQUIRE(shortReader.SelectGroupSeriesSweep(1, 1, 1) == 0);
    int points = 0, block = -1, skip = -1;
    shortReader.GetInterleave(0, &points, &block, &skip);
    CHECK(block == 0);
    CHECK(skip == 0);
    // Starts at -1, so the 0 checked below must have been written by the reader.
    int internal = -1, external = -1;
    shortReader.GetSweepSolutions(&internal, &external);
    CHECK(internal == 0);
  }
}

TEST_CASE("a trace with a negative point count is empty, and the rest of the set reads") {
  FileSet set = SimpleSet(2, 10);
  set.groups[0].series[0].sweeps[0].traces[0].points = -1;
  const PatchMasterFiles files(set, false);
  PatchMasterReader reader;
  REQUIRE(reader.Open(files.Path().c_str()) == kPatchMasterOk);
  REQUIRE(reader.SelectGroupSeriesSweep(1, 1, 1) == 0);
  int points = -1;
  CHECK(reader.GetPointCount(0, &points) == 0);
  CHECK(points == 0);
  double out[10];
  // An empty trace has no valid section, so even one sample from the start is refused.
  CHECK(reader.ReadData(0, 0, 1, out) == kPatchMasterBadSection);
  REQUIRE(reader.SelectSweep(2) == 0);
  // Sweep 2, sample 9: (200 + 9) * 0.5 = 104.5, so the damaged trace before it did not shift this
  // sweep.
  CHECK(Read(reader, 0, 9, 1)[0] == 104.5);
}

TEST_CASE("a channel's trace, leak and summaries come from the sweep's index of traces") {
  // Three AD channels; channels 0 and 1 have leak traces numbered 4 and 5, channel 1 is stored
  // at a third of the rate. Traces stand out of order, and a number may come twice: the first
  // counts.
  FileSet set = OneSweep({{.leakMode = 1}, {.leakMode = 2, .compression = 3}, {}}, {});
  Trace data0{.number = 1, .points = 5};
  data0.position = set.AddSamples({1, 2, 3, 4, 5}, 0);
  Trace data1 = data0;
  data1.number = 2;
  data1.points = 2;
  Trace data1Again = data0;
  data1Again.number = 2;
  Trace data2 = data0;
  data2.number = 3;
  data2.points = 1;
  Trace leak0 = data0;
  leak0.number = 4;
  leak0.kind = 3;
  Trace leak1 = data1;
  leak1.number = 5;
  leak1.kind = 3;
  // One sweep and the answers expected for it; longest counts points times the channel's
  // compression.
  struct Case {
    std::vector<Trace> traces;
    bool deleted;
    bool leak;  // some channel with a data trace has its leak trace
    std::int64_t longest;
  };
  // Sweep 1 lacks trace 3, and its longest is channel 1 with 2 * 3 = 6 against 5 points in channel
  // 0. Sweep 2 has all three. Sweep 3 has a leak for channel 0 but no data there, so it does not
  // count, and channel 1 gives 5 * 3 = 15. Sweep 4 has data in channel 2 alone, with one point.
  const Case cases[] = {
      {{leak1, data1, data1Again, data0}, true, true, 6},
      {{data2, leak0, data1, data0}, false, true, 6},
      {{leak0, data1Again}, true, false, 15},
      {{leak0, leak1, data2}, true, false, 1},
  };
  Series& series = set.groups[0].series[0];
  // The empty sweep made by OneSweep goes first, so that sweep n is case n - 1.
  series.sweeps.clear();
  for (const Case& c : cases) series.sweeps.push_back({.traces = c.traces});
  const PatchMasterFiles files(set, false);
  PatchMasterReader reader;
  REQUIRE(reader.Open(files.Path().c_str()) == 0);
  for (int sweep = 1; sweep <= 4; ++sweep) {
    CAPTURE(sweep);
    const Case& c = cases[sweep - 1];
    REQUIRE(reader.SelectGroupSeriesSweep(1, 1, sweep) == 0);
    // Each flag starts as the opposite of the expected answer, so one that is never written fails
    // the check.
    bool deleted = !c.deleted, leak = !c.leak;
    std::int64_t longest = -1;
    CHECK(reader.HasDeletedChannel(&deleted) == 0);
    CHECK(deleted == c.deleted);
    CHECK(reader.HasAnyLeak(&leak) == 0);
    CHECK(leak == c.leak);
    CHECK(reader.GetLongestTrace(&longest) == 0);
    CHECK(longest == c.longest);
    // The same answers channel by channel.
    bool anyMissing = false, anyLeak = false;
    std::int64_t most = 0;
    for (int channel = 0; channel < 3; ++channel) {
      bool present = false, hasLeak = false;
      int points = 0, factor = 0, skip = 0, mode2 = 0, mode4 = 0;
      reader.IsChannelPresent(channel, &present);
      reader.HasLeak(channel, &hasLeak);
      reader.GetPointCount(channel, &points);
      reader.GetChannelCompression(channel, &factor, &skip, &mode2, &mode4);
      anyMissing = anyMissing || !present;
      // A leak counts only where the channel has its data trace too; without that condition sweeps
      // 3 and 4 would give true.
      anyLeak = anyLeak || (present && hasLeak);
      // Widened before the multiplication, so that many points times a factor cannot overflow an
      // int.
      most = std::max<std::int64_t>(most, static_cast<std::int64_t>(points) * factor);
    }
    CHECK(anyMissing == c.deleted);
    CHECK(anyLeak == c.leak);
    CHECK(most == c.longest);
  }
  // The first of two traces with one number is the channel's.
  REQUIRE(reader.SelectSweep(1) == 0);
  int points = 0;
  reader.GetPointCount(1, &points);
  // data1 with 2 points stands before data1Again with 5 in this sweep.
  CHECK(points == 2);
}

// Each query is made one step too early, so its status names the first thing missing: an open
// file, then a group, a series, a sweep, and last a valid channel.
TEST_CASE("selection and queries keep their order of checks") {
  const FileSet set = SimpleSet(2, 10);
  const PatchMasterFiles files(set, false);
  PatchMasterReader reader;
  int count = 0;
  CHECK(reader.GetGroupCount(&count) == kPatchMasterNotOpen);
  REQUIRE(reader.Open(files.Path().c_str()) == 0);
  CHECK(reader.GetSeriesCount(&count) == kPatchMasterNoGroup);
  CHECK(reader.SelectGroup(0) == kPatchMasterBadGroup);
  // The set has one group and numbers start at 1, so both 0 and 2 are out of range.
  CHECK(reader.SelectGroup(2) == kPatchMasterBadGroup);
  REQUIRE(reader.SelectGroup(1) == 0);
  CHECK(reader.GetSweepCount(&count) == kPatchMasterNoSeries);
  REQUIRE(reader.SelectSeries(1) == 0);
  CHECK(reader.GetPointCount(0, &count) == kPatchMasterNoSweep);
  CHECK(reader.SelectSweep(3) == kPatchMasterBadSweep);
  REQUIRE(reader.SelectSweep(2) == 0);
  CHECK(reader.GetPointCount(1, &count) == kPatchMasterBadChannel);
  // A size of 1 has room for the terminator alone; the x shows that it was written.
  char text[2] = {'x', 'x'};
  CHECK(reader.GetGroupText(text, 1) == 0);
  CHECK(text[0] == 0);
  double value = 0;
  CHECK(reader.GetSeriesParameter(4, nullptr, 0, &value, nullptr, 0) == kPatchMasterBadParameter);
  int factor = 0, skip = 0, mode2 = 0, mode4 = 0;
  CHECK(reader.GetChannelCompression(0, &factor, &skip, &mode2, &mode4) == 0);
  CHECK(factor == 1);
  // Selecting a group again clears what lay below it.
  reader.SelectGroup(1);
  // The old series and sweep are gone, and the missing series is reported before the missing
  // sweep.
  CHECK(reader.GetSweepLabel(text, 2) == kPatchMasterNoSeries);
  reader.Close();
  CHECK(reader.SelectGroup(1) == kPatchMasterNotOpen);

  wchar_t message[80];
  // A known status returns true. An unknown one returns false, and for 30 the buffer still gets a
  // general sentence.
  CHECK(reader.GetStatusText(28, message, 80));
  CHECK(std::wstring(message) == L"PatchMaster: The channel has been deleted.");
  CHECK(!reader.GetStatusText(30, message, 80));
  CHECK(std::wstring(message) == L"PatchMaster: Unknown status.");
  CHECK(!reader.GetStatusText(-1, message, 80));
}

TEST_CASE("the text of a system error tells whether the system had one") {
  // A folder where the sample file should be: opening or reading it is a system error, for
  // which the system may have a text or only the fallback sentence.
  const TempFile file(".dat");
  const std::filesystem::path folder(file.Path());
  // This succeeds only if nothing has the path yet, so the TempFile must not have been written to
  // before.
  REQUIRE(std::filesystem::create_directory(folder));
  PatchMasterReader reader;
  const int status = reader.Open(file.Path().c_str());
  // Removed before the status is required, because a failing REQUIRE leaves the test case at once.
  std::filesystem::remove(folder);
  REQUIRE(status == kPatchMasterSystemError);
  wchar_t message[256];
  const bool hasText = reader.GetStatusText(kPatchMasterSystemError, message, 256);
  // Both outcomes are allowed, but the result and the text must agree: the fallback sentence
  // starts with "Error " and goes with false. The native build gets there by reading a folder,
  // which gives code 31.
  CHECK(hasText == !std::wstring(message).starts_with(L"Error "));
}

TEST_CASE("a sweep naming no stimulation is damage, not a crash") {
  FileSet set = SimpleSet(1, 10);
  // The set has one stimulation and they are counted from 1, so 2 names none.
  set.groups[0].series[0].sweeps[0].stimulation = 2;
  const PatchMasterFiles files(set, false);
  PatchMasterReader reader;
  REQUIRE(reader.Open(files.Path().c_str()) == 0);
  // Opening and selecting still succeed; the damage is reported by the queries that need the
  // stimulation's channels. The sweep count at the end does not need them and works.
  REQUIRE(reader.SelectGroupSeriesSweep(1, 1, 1) == 0);
  int count = 0;
  double out[10];
  CHECK(reader.GetChannelCount(&count) == kPatchMasterCorrupt);
  CHECK(reader.ReadData(0, 0, 1, out) == kPatchMasterCorrupt);
  CHECK(reader.ReadStimulus(0, 0, 1, out) == kPatchMasterCorrupt);
  CHECK(reader.GetSweepCount(&count) == 0);
}

TEST_CASE("clock times become file times") {
  std::uint64_t fileTime = 0;
  PatchMasterTimeToFileTime(1580970496.0, &fileTime);
  // File times count 100 ns, so this is 9561652096 seconds.
  CHECK(fileTime == 95616520960000000ull);
  PatchMasterTimeToFileTime(0.0, &fileTime);
  // Time 0 comes out later than the time above, by 2713996800 seconds. That is 2^32 - 1580970496,
  // so the smaller value is taken as a 32-bit count that has wrapped.
  CHECK(fileTime == 122756488960000000ull);
}
