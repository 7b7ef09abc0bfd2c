// Damaged files: every fault gives one of the statuses with the fitting system error, and no
// operation reads outside what it was given or loops without end.
#include <doctest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "Common/ByteView.h"
#include "Common/SystemText.h"
#include "Korvane/KorvaneReader.h"
#include "KorvaneTestFile.h"

static const int kLayouts[] = {1, 2, 4, 5};

// Where each layout's header stands (bytes before the end) and where some of its fields are.
struct HeaderPlaces {
  int layout;
  std::size_t distance;
  std::size_t directorySize;
  std::size_t sweepTable;
  std::size_t blockBufferSize;
  bool wide;  // 64-bit fields
};
static const HeaderPlaces kPlaces[] = {
    {1, 1024, 124, 128, 144, false},
    {2, 976, 216, 232, 0, true},  // layout 2 keeps its block buffer size in the first channel
    {4, 976, 424, 440, 360, true},
    {5, 3024, 1112, 1128, 1064, true},
};

static void PutField(std::vector<std::uint8_t>& bytes, const HeaderPlaces& p, std::size_t field,
                     std::uint64_t value) {
  const std::size_t at = bytes.size() - p.distance + field;
  const int width = p.wide ? 8 : 4;
  for (int i = 0; i < width; ++i) {
    const int shift = p.wide ? 8 * i : 8 * (width - 1 - i);
    bytes[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(value >> shift);
  }
}

static std::uint64_t GetField(const std::vector<std::uint8_t>& bytes, const HeaderPlaces& p,
                              std::size_t field) {
  const ByteView view(bytes.data(), bytes.size(), p.wide ? ByteOrder::kLittle : ByteOrder::kBig);
  const std::size_t at = bytes.size() - p.distance + field;
  return p.wide ? view.UInt64(at) : view.UInt32(at);
}

TEST_CASE("a header that points outside its file does not open") {
  for (const HeaderPlaces& p : kPlaces) {
    CAPTURE(p.layout);
    const std::vector<std::uint8_t> good = BuildKorvaneFile(KorvaneExampleRecording(), p.layout);
    struct Case {
      const char* what;
      std::size_t field;
      std::uint64_t value;
      SystemError error;
    };
    std::vector<Case> cases = {
        {"a directory larger than the file", p.directorySize, good.size() + 1, kErrorHandleEof},
        {"a sweep table beyond the directory", p.sweepTable, GetField(good, p, p.directorySize) - 4,
         kErrorFileCorrupt},
    };
    if (p.wide && p.blockBufferSize != 0) {
      cases.push_back({"a negative block buffer size", p.blockBufferSize, ~std::uint64_t{0},
                       kErrorFileCorrupt});
    }
    for (const Case& c : cases) {
      CAPTURE(c.what);
      std::vector<std::uint8_t> bytes = good;
      PutField(bytes, p, c.field, c.value);
      OpenedKorvane file(bytes);
      CHECK(file.OpenStatus() == kKorvaneOpenError);
      CHECK((*file)->lastError == c.error);
      CHECK((*file)->reader == nullptr);
    }
    // Too short for its header.
    OpenedKorvane cut(std::vector<std::uint8_t>(good.begin(), good.begin() + 900));
    CHECK(cut.OpenStatus() == kKorvaneOpenError);
    CHECK((*cut)->lastError == kErrorHandleEof);
  }
}

TEST_CASE("a block with fewer bytes than its codes need is a failed read") {
  KorvaneRecording recording = KorvaneExampleRecording();
  recording.series[0].sweeps[0].segments[1].shortenBlocks = 2;
  for (const int layout : kLayouts) {
    CAPTURE(layout);
    OpenedKorvane file(recording, layout);
    REQUIRE(file.OpenStatus() == kKorvaneOk);
    KorvaneHandle* h = *file;
    REQUIRE(KorvaneSelectSweepSegment(h, 0, 0, 1) == kKorvaneOk);
    std::vector<double> values(250);
    // The start of the block still decodes; its last samples do not.
    CHECK(KorvaneReadData(h, 0, 0, 10, values.data()) == kKorvaneOk);
    CHECK(KorvaneReadData(h, 0, 0, 100, values.data()) == kKorvaneReadError);
    wchar_t text[256];
    wchar_t system[256];
    SystemErrorText(kErrorFileCorrupt, system, 256);
    KorvaneGetStatusText(h, kKorvaneReadError, text, 256);
    CHECK(std::wstring(text) == system);
    // The reader stays usable.
    REQUIRE(KorvaneSelectSegment(h, 0) == kKorvaneOk);
    CHECK(KorvaneReadData(h, 0, 0, 250, values.data()) == kKorvaneOk);
  }
}

TEST_CASE("a block larger than the declared buffer is a failed read") {
  KorvaneRecording recording = KorvaneExampleRecording();
  recording.declaredBlockBuffer = 70;  // every block holds its head and more than 6 codes
  recording.declaredMarkerBuffer = 70;
  for (const int layout : kLayouts) {
    CAPTURE(layout);
    OpenedKorvane file(recording, layout);
    REQUIRE(file.OpenStatus() == kKorvaneOk);
    KorvaneHandle* h = *file;
    // The markers of the first sweep lie in blocks larger than that too.
    REQUIRE(KorvaneSelectSeriesSweep(h, 0, 0) ==
            (layout >= 4 ? kKorvaneMarkersCorrupt : kKorvaneOk));
    REQUIRE(KorvaneSelectSegment(h, 0) == kKorvaneOk);
    double value = 0;
    CHECK(KorvaneReadData(h, 0, 0, 1, &value) == kKorvaneReadError);
    CHECK(h->reader->LastError() == kErrorFileCorrupt);
  }
}

// Blocks that name the same bytes would give a sweep as many samples as its tables count from
// bytes the file holds once: within one channel, or as a segment that names the blocks or the
// record of another. The first read of such blocks fails, wherever it starts; blocks read
// before, and the sweep's other segments, still read.
TEST_CASE("blocks of a sweep that share their bytes are damaged, in every layout") {
  std::vector<std::int32_t> raw(8 * 256);
  for (std::size_t i = 0; i < raw.size(); ++i) raw[i] = static_cast<std::int32_t>(i % 300) - 150;
  const KorvaneBuildSegment sound{.raw = {raw, raw}};
  KorvaneBuildSegment repeated = sound;
  repeated.repeatFirstBlock = true;
  KorvaneBuildSegment previous = sound;
  previous.previousBlocks = true;
  KorvaneBuildSegment sameRecord = sound;
  sameRecord.firstRecord = true;
  struct Case {
    const char* what;
    KorvaneBuildSegment damaged;
    bool firstLayout;
  };
  const Case cases[] = {
      {"blocks of a channel that name its first block", repeated, true},
      {"a segment that names the blocks of the one before", previous, true},
      {"a segment table that names the first record again", sameRecord, false},
  };
  for (const Case& c : cases) {
    KorvaneRecording recording = KorvaneExampleRecording();
    recording.series = {{.sweeps = {{.segments = {sound, c.damaged, sound}}}}};
    for (const int layout : kLayouts) {
      if (layout == 1 && !c.firstLayout) continue;
      const std::string what = c.what;
      CAPTURE(what);
      CAPTURE(layout);
      OpenedKorvane file(recording, layout);
      REQUIRE(file.OpenStatus() == kKorvaneOk);
      KorvaneHandle* h = *file;
      REQUIRE(KorvaneSelectSeriesSweep(h, 0, 0) == kKorvaneOk);
      std::vector<double> values(raw.size());
      const auto whole = static_cast<std::int32_t>(raw.size());
      REQUIRE(KorvaneSelectSegment(h, 0) == kKorvaneOk);
      REQUIRE(KorvaneReadData(h, 1, 0, whole, values.data()) == kKorvaneOk);
      REQUIRE(KorvaneSelectSegment(h, 1) == kKorvaneOk);
      for (const int first : {0, 300}) {
        CAPTURE(first);
        CHECK(KorvaneReadData(h, 1, first, 10, values.data()) == kKorvaneReadError);
        CHECK(h->reader->LastError() == kErrorFileCorrupt);
      }
      for (const int segment : {0, 2}) {
        REQUIRE(KorvaneSelectSegment(h, segment) == kKorvaneOk);
        REQUIRE(KorvaneReadData(h, 1, 0, whole, values.data()) == kKorvaneOk);
        CHECK(values.back() == doctest::Approx(KorvanePhysical(recording.channels[1], raw.back())));
      }
    }
  }
}

TEST_CASE("a segment whose block table lies outside the directory fails each time it is selected") {
  KorvaneRecording recording = KorvaneExampleRecording();
  recording.series[0].sweeps[0].segments[1].misplacedLastTable = true;
  for (const int layout : {2, 4, 5}) {
    CAPTURE(layout);
    OpenedKorvane file(recording, layout);
    REQUIRE(file.OpenStatus() == kKorvaneOk);
    KorvaneHandle* h = *file;
    REQUIRE(KorvaneSelectSeriesSweep(h, 0, 0) == kKorvaneOk);
    double value = 0;
    for (int round = 0; round < 2; ++round) {
      CHECK(KorvaneSelectSegment(h, 1) == kKorvaneReadError);
      CHECK(h->reader->LastError() == kErrorFileCorrupt);
      REQUIRE(KorvaneSelectSegment(h, 0) == kKorvaneOk);
      CHECK(KorvaneReadData(h, 1, 0, 1, &value) == kKorvaneOk);
    }
  }
}

TEST_CASE("a first block of no samples is a failed read, not a division by zero") {
  std::vector<std::uint8_t> bytes = BuildKorvaneFile(KorvaneExampleRecording(), 1);
  const HeaderPlaces& p = kPlaces[0];
  // The first sweep record's block size (its third word).
  const ByteView view(bytes.data(), bytes.size(), ByteOrder::kBig);
  const std::uint64_t directory = GetField(bytes, p, 120);
  const std::uint64_t record = view.UInt32(directory + GetField(bytes, p, p.sweepTable));
  for (int i = 0; i < 4; ++i) bytes[directory + record + 8 + static_cast<std::size_t>(i)] = 0;
  OpenedKorvane file(bytes);
  REQUIRE(file.OpenStatus() == kKorvaneOk);
  REQUIRE(KorvaneSelectSweepSegment(*file, 0, 0, 0) == kKorvaneOk);
  double value = 0;
  CHECK(KorvaneReadData(*file, 0, 5, 1, &value) == kKorvaneReadError);
}

TEST_CASE("marker records that do not hold together give 20 and no markers") {
  struct Case {
    const char* what;
    int layout;
    std::size_t marker;
    std::int64_t recordSize;
    std::int32_t type;
  };
  const Case cases[] = {
      {"a record size of 0", 4, 2, 0, 0},
      {"a record size past the records", 5, 4, 4096, 2},
      {"a record shorter than its text", 4, 0, 50, 0},
      {"a record shorter than its fixed part", 5, 1, 40, 1},
      {"a type that names no definition", 5, 3, -1, 3},
  };
  for (const Case& c : cases) {
    CAPTURE(c.what);
    KorvaneRecording recording = KorvaneExampleRecording();
    KorvaneBuildMarker& m = recording.series[0].sweeps[0].markers[c.marker];
    m.recordSize = c.recordSize;
    m.type = c.type;
    OpenedKorvane file(recording, c.layout);
    REQUIRE(file.OpenStatus() == kKorvaneOk);
    CHECK(KorvaneSelectSeriesSweep(*file, 0, 0) == kKorvaneMarkersCorrupt);
    std::int32_t count = -1;
    CHECK(KorvaneGetMarkerCount(*file, &count) == kKorvaneOk);
    CHECK(count == 0);
    // The sweep stays selected, and another sweep loads as usual.
    std::int64_t length = 0;
    CHECK(KorvaneGetSweepLength(*file, &length) == kKorvaneOk);
    CHECK(KorvaneSelectSweep(*file, 1) == kKorvaneOk);
  }
}

// Marker block descriptors that name one block again and again, each 32 bytes of the
// directory, would give more markers than the file holds records for.
TEST_CASE("marker blocks named again past what the file holds give 20 and no markers") {
  for (const int layout : {4, 5}) {
    CAPTURE(layout);
    KorvaneRecording recording = KorvaneExampleRecording();
    recording.series[0].sweeps[0].repeatedMarkerBlocks = 2000;
    const std::vector<std::uint8_t> bytes = BuildKorvaneFile(recording, layout);
    OpenedKorvane file(bytes);
    REQUIRE(file.OpenStatus() == kKorvaneOk);
    CHECK(KorvaneSelectSeriesSweep(*file, 0, 0) == kKorvaneMarkersCorrupt);
    std::int32_t count = -1;
    CHECK(KorvaneGetMarkerCount(*file, &count) == kKorvaneOk);
    CHECK(count == 0);
  }
}

// Each of the first layout's segment records has a head of 16 bytes: a count of more than the
// directory can hold is damage, as in the layouts whose segments stand in a table, and no list
// asks for hundreds of millions of segments of a file of a few KB.
TEST_CASE("a first-layout sweep that counts more segments than its directory holds is damaged") {
  std::vector<std::uint8_t> bytes = BuildKorvaneFile(KorvaneExampleRecording(), 1);
  const ByteView file(bytes.data(), bytes.size(), ByteOrder::kBig);
  const std::size_t header = bytes.size() - 1024;
  const std::size_t directory = file.UInt32(header + 120);
  const std::size_t record = directory + file.UInt32(directory + file.UInt32(header + 128));
  for (int i = 0; i < 4; ++i)
    bytes[record + 4 + static_cast<std::size_t>(i)] =
        static_cast<std::uint8_t>(600000000 >> (24 - 8 * i));
  OpenedKorvane opened(bytes);
  REQUIRE(opened.OpenStatus() == kKorvaneOk);
  CHECK(KorvaneSelectSeriesSweep(*opened, 0, 0) == kKorvaneReadError);
  std::int32_t segments = -1;
  CHECK(KorvaneGetSegmentCount(*opened, &segments) != kKorvaneOk);
  CHECK(segments == -1);
  CHECK(KorvaneSelectSweep(*opened, 1) == kKorvaneOk);
}

// Deterministic damage anywhere in the directory and the header: whatever the bytes say, every
// operation returns one of the statuses, and the sanitizers see no read outside a buffer.
TEST_CASE("random damage gives statuses, never a crash") {
  std::uint32_t seed = 12345;
  const auto next = [&seed] {
    seed = seed * 1103515245u + 12345u;
    return seed >> 8;
  };
  for (const HeaderPlaces& p : kPlaces) {
    CAPTURE(p.layout);
    const std::vector<std::uint8_t> good = BuildKorvaneFile(KorvaneExampleRecording(), p.layout);
    const std::size_t directory = GetField(good, p, p.wide ? 432 : 120);
    int opened = 0;
    for (int round = 0; round < 150; ++round) {
      std::vector<std::uint8_t> bytes = good;
      const int changes = 1 + static_cast<int>(next() % 4);
      for (int k = 0; k < changes; ++k) {
        // Mostly the directory and the header; sometimes a sample or marker block.
        const std::size_t span = bytes.size() - (next() % 3 == 0 ? 64 : directory);
        const std::size_t at = bytes.size() - 1 - next() % span;
        const std::uint32_t how = next() % 4;
        bytes[at] = how == 0   ? 0xFF
                    : how == 1 ? 0x00
                    : how == 2 ? 0x80
                               : static_cast<std::uint8_t>(next());
      }
      OpenedKorvane file(bytes);
      const KorvaneStatus open = file.OpenStatus();
      CHECK(open >= 0);
      CHECK(open <= kKorvaneMarkersCorrupt);
      if (open != kKorvaneOk) continue;
      ++opened;
      KorvaneHandle* h = *file;
      const auto known = [](KorvaneStatus s) { return s >= 0 && s <= kKorvaneBadMarker; };
      std::int32_t series = 0;
      KorvaneGetSeriesCount(h, &series);
      std::vector<double> values(2000);
      for (int s = 0; s < std::min(series, 3); ++s) {
        KorvaneSelectSeries(h, s);
        std::int32_t sweeps = 0;
        KorvaneGetSweepCount(h, &sweeps);
        for (int w = 0; w < std::min(sweeps, 3); ++w) {
          CHECK(known(KorvaneSelectSeriesSweep(h, s, w)));
          std::int32_t markers = 0;
          KorvaneGetMarkerCount(h, &markers);
          if (markers > 0 && markers < 100000) {
            std::vector<double> times(static_cast<std::size_t>(markers));
            CHECK(known(KorvaneGetMarkerTimes(h, 0, markers, times.data())));
            for (int i = 0; i < std::min(markers, 20); ++i) {
              wchar_t text[64];
              std::uint8_t data[64];
              CHECK(known(KorvaneGetMarkerText(h, i, text, 64)));
              CHECK(known(KorvaneGetMarkerData(h, i, data, 64)));
              CHECK(known(KorvaneReadMarkerData(h, i, data, 64)));
            }
          }
          std::int32_t segments = 0;
          KorvaneGetSegmentCount(h, &segments);
          for (int g = 0; g < std::min(segments, 3); ++g) {
            if (KorvaneSelectSegment(h, g) != kKorvaneOk) continue;
            std::int64_t length = 0;
            KorvaneGetSegmentLength(h, &length);
            const auto n = static_cast<std::int32_t>(std::clamp<std::int64_t>(length, 0, 2000));
            for (int c = 0; c < 3; ++c) {
              CHECK(known(KorvaneReadData(h, c, 0, n, values.data())));
              if (n > 3) CHECK(known(KorvaneReadData(h, c, n / 3, n / 2, values.data())));
            }
          }
        }
      }
    }
    // Enough of the damaged files open for the walk to mean something.
    CHECK(opened >= 30);
  }
}
