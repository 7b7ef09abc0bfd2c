/*
 * Builds SON files in memory, puts them in temporary files and checks what SONReader reports about
 * them. SonFileBuilder collects channels and items, Build turns them into bytes, and OpenReader
 * writes and opens these, after which the tests call the getters. The getters tested here return a
 * status in most cases and pass results through pointers, so a test checks both. Channels,
 * segments and items count from 0, and the reader's channel numbers are its own order, not the
 * file's.
 */
#include <doctest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "Son/Filing/SonFiling.h"
#include "Son/SONReader.h"
#include "Son/SonTestFiles.h"

namespace {

// The text for kSonReaderLibraryError depends on the failure this reader met, so pass the reader
// that failed.
std::wstring StatusText(const SONReader& reader, int status) {
  wchar_t text[256];
  reader.GetStatusText(status, text, 256);
  return text;
}

// A reader over a built file, which it keeps for the length of the test.
struct OpenReader {
  explicit OpenReader(const std::vector<std::uint8_t>& bytes)
      : file(bytes), status(reader.Open(file.Path().c_str())) {}
  // Members are initialised in this order, and status opens the file through the other two, so it
  // has to stay last. The reader is also destroyed before the file it reads.
  SonTempFile file;
  SONReader reader;
  int status;
};

// Only the first of an item's four code bytes is set, which is why the tests look at every fourth
// byte of what GetMarkerCodes returns.
SonBuilderMarker Marker(std::int32_t time, std::uint8_t code, std::vector<std::uint8_t> data = {}) {
  return {time, {code, 0, 0, 0}, std::move(data)};
}

std::vector<std::uint8_t> FloatBytes(float value) {
  std::vector<std::uint8_t> bytes(4);
  const auto bits = std::bit_cast<std::uint32_t>(value);
  // Shifting puts the low byte first whatever the byte order of the machine: 1.0f, 0x3F800000,
  // becomes 00 00 80 3F.
  for (int i = 0; i < 4; ++i)
    bytes[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(bits >> (8 * i));
  return bytes;
}

}  // namespace

TEST_CASE("event channels come first, waveform channels after them, in file order") {
  SonFileBuilder builder;
  builder.TickUnits(5);
  builder.Channel(0, kSonAdc).divide = 4;
  builder.AddSamples(0, 0, Ramp(3));
  builder.Channel(1, kSonMarker).title = "Keys";
  builder.AddMarkers(1, {Marker(8, 1)});
  builder.Channel(3, kSonEventRise);
  builder.AddEvents(3, {2});
  OpenReader open(builder.Build());
  REQUIRE(open.status == kSonReaderOk);
  const SONReader& reader = open.reader;
  int count = 0;
  CHECK(reader.GetChannelCount(&count) == kSonReaderOk);
  CHECK(count == 3);
  // File channel 2 is not used and gets no number. The waveform, channel 0 in the file, comes
  // last, and a number past the end gives -1.
  CHECK(reader.GetSONChannel(0) == 1);
  CHECK(reader.GetSONChannel(1) == 3);
  CHECK(reader.GetSONChannel(2) == 0);
  CHECK(reader.GetSONChannel(3) == -1);
  char title[16];
  CHECK(reader.GetChannelTitle(0, title, 16) == kSonReaderOk);
  CHECK(std::string(title) == "Keys");
  double interval = 0.0;
  CHECK(reader.GetSampleInterval(2, &interval) == kSonReaderOk);
  // 4 ticks of 5 microseconds between samples; the event channel below reports one tick.
  CHECK(interval == doctest::Approx(20e-6));
  CHECK(reader.GetSampleInterval(1, &interval) == kSonReaderOk);
  CHECK(interval == doctest::Approx(5e-6));
  int segments = 0;
  // Channel 0 holds markers, which have no segments, and channel 2 a waveform, which has no
  // events.
  CHECK(reader.GetSegmentCount(0, &segments) == kSonReaderInvalidParameter);
  CHECK(reader.GetEventCount(2, &count) == kSonReaderInvalidParameter);
  CHECK(reader.GetChannelKind(9, &count) == kSonReaderInvalidParameter);
}

TEST_CASE("a waveform is split into segments at its gaps") {
  SonFileBuilder builder(3);  // most recordings in the field are version 3
  builder.AdcTickUnits(5);
  SonBuilderChannel& adc = builder.Channel(0, kSonAdc);
  adc.divide = 10;
  adc.blockSize = 120;  // fifty samples a block
  adc.scale = 2.0f;
  adc.offset = 1.0f;
  // These samples fill blocks of 50, 50 and 20. They follow one another without a gap, so the
  // block borders must not split the segment.
  builder.AddSamples(0, 100, Ramp(120));
  builder.AddSamples(0, 5000, Ramp(1, 7));
  builder.AddSamples(0, 6000, Ramp(30, -10));
  OpenReader open(builder.Build());
  REQUIRE(open.status == kSonReaderOk);
  SONReader& reader = open.reader;
  int segments = 0;
  CHECK(reader.GetSegmentCount(0, &segments) == kSonReaderOk);
  REQUIRE(segments == 3);
  struct Expected {
    double start;
    int samples;
  };
  const Expected expected[] = {{100e-6, 120}, {5000e-6, 1}, {6000e-6, 30}};
  for (int s = 0; s < 3; ++s) {
    double start = 0.0;
    int samples = 0;
    CHECK(reader.GetSegmentInfo(0, s, &start, &samples) == kSonReaderOk);
    CHECK(start == doctest::Approx(expected[s].start));
    CHECK(samples == expected[s].samples);
  }
  std::vector<float> values(120);
  // Samples 45 to 119 begin in the first block and end in the third.
  CHECK(reader.GetSegmentSamples(0, 0, 45, 75, values.data()) == kSonReaderOk);
  // value = sample x scale / 6553.6 + offset
  CHECK(values[0] == doctest::Approx(45 * 2.0 / 6553.6 + 1.0));
  CHECK(values[74] == doctest::Approx(119 * 2.0 / 6553.6 + 1.0));
  CHECK(reader.GetSegmentSamples(0, 1, 0, 1, values.data()) == kSonReaderOk);
  CHECK(values[0] == doctest::Approx(7 * 2.0 / 6553.6 + 1.0));
  CHECK(reader.GetSegmentSamples(0, 3, 0, 1, values.data()) == kSonReaderInvalidParameter);
  // Segment 2 has 30 samples, and 20 + 11 asks for one too many.
  CHECK(reader.GetSegmentSamples(0, 2, 20, 11, values.data()) == kSonReaderInvalidParameter);
  CHECK(reader.GetSegmentSamples(0, 2, -1, 1, values.data()) == kSonReaderInvalidParameter);
  double minimum = 0.0;
  double maximum = 0.0;
  // The range covers every value a 16-bit sample can take, about -9 to 11, not just the values
  // recorded. It therefore needs no pass over the data.
  CHECK(reader.GetChannelRange(0, &minimum, &maximum) == kSonReaderOk);
  CHECK(minimum == doctest::Approx(-32768 * 2.0 / 6553.6 + 1.0));
  CHECK(maximum == doctest::Approx(32767 * 2.0 / 6553.6 + 1.0));
  wchar_t version[16];
  CHECK(reader.GetVersionText(version, 16) == kSonReaderOk);
  CHECK(std::wstring(version) == L"SON 3");
}

TEST_CASE("the value range of a channel with a negative scale runs from its smaller end") {
  SonFileBuilder builder;
  SonBuilderChannel& adc = builder.Channel(0, kSonAdc);
  adc.scale = -51.124f;
  adc.offset = 93.24f;
  OpenReader open(builder.Build());
  double minimum = 0.0;
  double maximum = 0.0;
  CHECK(open.reader.GetChannelRange(0, &minimum, &maximum) == kSonReaderOk);
  // The minimum belongs to the largest sample: 32767 x -51.124 / 6553.6 + 93.24 is about -162.4.
  // Without ordering the two ends, minimum and maximum would be swapped.
  CHECK(minimum == doctest::Approx(-162.4).epsilon(0.001));
  CHECK(maximum == doctest::Approx(348.9).epsilon(0.001));
}

TEST_CASE("event times, counts and searches in seconds") {
  SonFileBuilder builder;
  builder.Channel(2, kSonEventFall);
  builder.AddEvents(2, {1000000, 2000000, 3000000});
  OpenReader open(builder.Build());
  REQUIRE(open.status == kSonReaderOk);
  const SONReader& reader = open.reader;
  double times[3] = {};
  CHECK(reader.GetEventTimes(0, 0, times, 3) == kSonReaderOk);
  CHECK(times[2] == doctest::Approx(3.0));
  // Three events exist, so three from item 1 on run one past the end; the call is refused rather
  // than cut short.
  CHECK(reader.GetEventTimes(0, 1, times, 3) == kSonReaderInvalidParameter);
  CHECK(reader.GetEventTimes(0, -1, times, 1) == kSonReaderInvalidParameter);
  CHECK(reader.GetEventTimes(0, 0, times, -1) == kSonReaderInvalidParameter);
  struct Case {
    double start;
    double end;
    int count;
    int first;
    int last;
  };
  // Both ends of a range count, as 1.0 to 3.0 finds all three events. With no event on the wanted
  // side the index is -1. An empty range has its first index one above its last: 1.5 to 1.7 lies
  // between event 0 and event 1.
  const Case cases[] = {
      {1.5, 2.5, 1, 1, 1},  {1.5, 1.7, 0, 1, 0}, {3.5, 4.0, 0, -1, 2},
      {0.0, 0.5, 0, 0, -1}, {1.0, 3.0, 3, 0, 2},
  };
  for (const Case& c : cases) {
    CAPTURE(c.start);
    // A start value that no case expects, -1 being a valid answer here.
    int value = -9;
    CHECK(reader.CountEventsInRange(0, c.start, c.end, &value) == kSonReaderOk);
    CHECK(value == c.count);
    CHECK(reader.FindFirstEventAtOrAfter(0, c.start, &value) == kSonReaderOk);
    CHECK(value == c.first);
    CHECK(reader.FindLastEventAtOrBefore(0, c.end, &value) == kSonReaderOk);
    CHECK(value == c.last);
  }
  double seconds = 0.0;
  CHECK(reader.GetChannelMaxTime(0, &seconds) == kSonReaderOk);
  CHECK(seconds == doctest::Approx(3.0));
}

TEST_CASE("every item keeps its own codes, values and texts where items share a tick") {
  SonFileBuilder builder;
  SonBuilderChannel& real = builder.Channel(0, kSonRealMark);
  real.extraBytes = 4;
  // 20 bytes of block header and three items of 12: time, codes and one float, 4 bytes each.
  real.blockSize = 56;  // three items a block
  std::vector<SonBuilderMarker> reals;
  reals.reserve(250);
  for (int i = 0; i < 250; ++i) {
    // Items 0 to 119 share tick 50 and spread over 40 blocks, so a time does not identify an item.
    // Item 120 is at tick 170, and each later one has a tick of its own.
    reals.push_back(
        Marker(i < 120 ? 50 : 50 + i, static_cast<std::uint8_t>(i), FloatBytes(0.5f * i)));
  }
  builder.AddMarkers(0, reals);
  builder.Channel(1, kSonTextMark).extraBytes = 8;
  builder.AddMarkers(1, {Marker(9, 1, {'o', 'n', 'e', 0}), Marker(9, 2, {'t', 'w', 'o', 0}),
                         Marker(12, 3, {'t', 'h', 'r', 'e', 'e', 0})});
  OpenReader open(builder.Build());
  REQUIRE(open.status == kSonReaderOk);
  SONReader& reader = open.reader;
  int count = 0;
  CHECK(reader.GetEventCount(0, &count) == kSonReaderOk);
  CHECK(count == 250);
  std::vector<std::uint8_t> codes(std::size_t{4} * 250);
  CHECK(reader.GetMarkerCodes(0, 0, codes.data(), 250) == kSonReaderOk);
  std::vector<float> values(250);
  CHECK(reader.GetRealMarkFirstValues(0, 0, values.data(), 250) == kSonReaderOk);
  for (int i = 0; i < 250; ++i) {
    CAPTURE(i);
    CHECK(codes[static_cast<std::size_t>(4 * i)] == i);
    CHECK(values[static_cast<std::size_t>(i)] == 0.5f * i);
  }
  // Items 117 to 121 cross from the shared tick to the single ones. The fourth of them, item 120,
  // has its first code at byte 12.
  CHECK(reader.GetMarkerCodes(0, 117, codes.data(), 5) == kSonReaderOk);
  CHECK(codes[0] == 117);
  CHECK(codes[12] == 120);
  CHECK(reader.GetMarkerCodes(0, 0, codes.data(), 251) == kSonReaderInvalidParameter);
  char text[16];
  // Items 0 and 1 share tick 9, so going back and forth shows whether the reader mixes them up.
  for (const auto& [item, expected] : {std::pair{1, "two"}, {0, "one"}, {2, "three"}, {1, "two"}}) {
    CHECK(reader.GetTextMarkText(1, item, text, 16) == kSonReaderOk);
    CHECK(std::string(text) == expected);
  }
  // Room for 3 characters leaves two for the text and one for the terminator. A cut text is still
  // a success.
  CHECK(reader.GetTextMarkText(1, 1, text, 3) == kSonReaderOk);
  CHECK(std::string(text) == "tw");
  int size = 0;
  CHECK(reader.GetTextMarkSize(1, &size) == kSonReaderOk);
  // The size is the room each item has in the file, not the length of a text.
  CHECK(size == 8);
  CHECK(reader.GetTextMarkSize(0, &size) == kSonReaderInvalidParameter);
}

// Reads that start at any item of a long run on one tick, in any order and in any size, each
// get their own items: the run is read again from its tick and the earlier items passed over.
TEST_CASE("items of one tick read in any order and size keep their own codes and texts") {
  constexpr int kItems = 260;
  SonFileBuilder builder;
  SonBuilderChannel& marks = builder.Channel(0, kSonTextMark);
  marks.extraBytes = 4;
  // 20 bytes of header and four items of 12.
  marks.blockSize = 68;  // four items a block
  std::vector<SonBuilderMarker> items;
  for (int i = 0; i < kItems; ++i) {
    // One item before the run, the run of 250 on tick 50, then one item a tick.
    const std::int32_t time = i == 0 ? 5 : i <= 250 ? 50 : 50 + i;
    const std::string text = std::to_string(i);
    // The code is one byte and starts again at 0 with item 256, so the checks below cast in the
    // same way. The text stays different for each item.
    items.push_back(Marker(time, static_cast<std::uint8_t>(i), {text.begin(), text.end()}));
  }
  builder.AddMarkers(0, items);
  OpenReader open(builder.Build());
  REQUIRE(open.status == kSonReaderOk);
  SONReader& reader = open.reader;
  char text[8];
  // Forward through the run and past it, then jumps back into it and forward again.
  std::vector<int> order;
  for (int i = 0; i < kItems; ++i) order.push_back(i);
  for (const int i : {200, 150, 151, 249, 1, 250, 251, 0, 259}) order.push_back(i);
  for (const int i : order) {
    CAPTURE(i);
    REQUIRE(reader.GetTextMarkText(0, i, text, sizeof text) == kSonReaderOk);
    CHECK(std::string(text) == std::to_string(i));
  }
  struct Run {
    int first, count;
  };
  // The whole channel, a stretch within the shared tick, one across its end (249 and 250 on it,
  // 251 after it), a single item, and the last item of the tick with all that follow.
  for (const Run run : {Run{0, kItems}, Run{123, 50}, Run{249, 3}, Run{7, 1}, Run{250, 10}}) {
    CAPTURE(run.first);
    std::vector<std::uint8_t> codes(4 * static_cast<std::size_t>(run.count));
    REQUIRE(reader.GetMarkerCodes(0, run.first, codes.data(), run.count) == kSonReaderOk);
    for (int i = 0; i < run.count; ++i)
      CHECK(codes[4 * static_cast<std::size_t>(i)] == static_cast<std::uint8_t>(run.first + i));
  }
  // Blocks of 7 items from the first, as a writer reads them.
  for (int first = 0; first < kItems; first += 7) {
    // 260 is 37 x 7 + 1, so the last block has a single item.
    const int n = std::min(7, kItems - first);
    std::uint8_t codes[4 * 7];
    REQUIRE(reader.GetMarkerCodes(0, first, codes, n) == kSonReaderOk);
    for (int i = 0; i < n; ++i) CHECK(codes[4 * i] == static_cast<std::uint8_t>(first + i));
  }
}

TEST_CASE("more than one run of events on one tick are all counted") {
  SonFileBuilder builder;
  // 2043 events of 4 bytes fit in a block after its header, so the run on tick 77 stretches over
  // several blocks.
  builder.Channel(0, kSonEventRise).blockSize = 8192;
  std::vector<std::int32_t> times(10500, 77);
  // The first 77 entries become ticks 0 to 76, which keeps the times in rising order and leaves
  // 10423 events on tick 77. With the one at 90 there are 10501.
  for (std::size_t i = 0; i < 77; ++i) times[i] = static_cast<std::int32_t>(i);
  times.push_back(90);
  builder.AddEvents(0, times);
  OpenReader open(builder.Build());
  REQUIRE(open.status == kSonReaderOk);
  int count = 0;
  CHECK(open.reader.GetEventCount(0, &count) == kSonReaderOk);
  CHECK(count == 10501);
}

TEST_CASE("wave-marker traces are read ten items at a time") {
  SonFileBuilder builder;
  SonBuilderChannel& marks = builder.Channel(0, kSonAdcMark);
  marks.divide = 4;
  marks.traceCount = 2;
  marks.extraBytes = 2 * 2 * 2;  // two points of two traces
  // A scale of 6553.6 cancels the divisor, so the values read equal the stored samples.
  marks.scale = 6553.6f;
  marks.preTrigger = 1;
  std::vector<SonBuilderMarker> items;
  for (int i = 0; i < 12; ++i) {
    SonBuilderMarker item = Marker(100 * i, 0);
    // The traces are interleaved point by point: trace 0 of item 3 is 3 and 6, trace 1 is 103 and
    // 203.
    for (const int value : {i, 100 + i, 2 * i, 200 + i}) {
      item.data.push_back(static_cast<std::uint8_t>(value));
      item.data.push_back(static_cast<std::uint8_t>(value >> 8));
    }
    items.push_back(item);
  }
  builder.AddMarkers(0, items);
  SonTempFile file(builder.Build());
  SONReader reader;
  REQUIRE(reader.Open(file.Path().c_str()) == kSonReaderOk);
  int value = 0;
  CHECK(reader.GetPointsPerTrace(0, &value) == kSonReaderOk);
  CHECK(value == 2);
  CHECK(reader.GetTraceCount(0, &value) == kSonReaderOk);
  CHECK(value == 2);
  CHECK(reader.GetPreTriggerPoints(0, &value) == kSonReaderOk);
  CHECK(value == 1);
  float trace[2];
  CHECK(reader.GetWaveMarkTrace(0, 3, 1, trace) == kSonReaderOk);
  CHECK(trace[0] == 103.0f);
  CHECK(trace[1] == 203.0f);
  // Items 0 to 9 came with the first read; the file changing under them shows it is not read again.
  std::vector<std::uint8_t> bytes = file.Read();
  PatchUInt16(bytes,
              static_cast<std::size_t>(builder.BlockOffset(0, 0)) + std::size_t{20 + 9 * 16 + 8},
              999);
  { TempFile damaged(".smr", bytes); }
  CHECK(reader.GetWaveMarkTrace(0, 9, 0, trace) == kSonReaderOk);
  CHECK(trace[1] == 18.0f);
  CHECK(reader.GetWaveMarkTrace(0, 11, 0, trace) == kSonReaderOk);
  CHECK(trace[0] == 11.0f);
  // Twelve items and two traces, so item 12 and trace 2 are the first numbers out of range.
  CHECK(reader.GetWaveMarkTrace(0, 12, 0, trace) == kSonReaderInvalidParameter);
  CHECK(reader.GetWaveMarkTrace(0, 0, 2, trace) == kSonReaderInvalidParameter);
  CHECK(reader.GetPointsPerTrace(1, &value) == kSonReaderInvalidParameter);
}

TEST_CASE("the open reports each failure with its own status") {
  SONReader reader;
  // A path that is empty or null is refused as a parameter, before the library has any error to
  // report.
  CHECK(reader.Open("") == kSonReaderInvalidParameter);
  CHECK(reader.Open(nullptr) == kSonReaderInvalidParameter);
  SonTempFile missing({});
  // The name of an existing temporary file with an ending added, so that nothing is found there.
  const std::string none = missing.Path() + ".none";
  CHECK(reader.Open(none.c_str()) == kSonReaderLibraryError);
  CHECK(StatusText(reader, kSonReaderLibraryError) == L"SON: Library: Read only.");
  int count = 0;
  // A failed open leaves the reader closed: calls with a status say so, and GetSecondsPerTick,
  // which has none, gives 0.
  CHECK(reader.GetChannelCount(&count) == kSonReaderNotOpen);
  CHECK(reader.GetSecondsPerTick() == 0.0);

  SonFileBuilder builder;
  // 12 bytes remain after the header, 6 samples or 3 events. Both channels thus have more than two
  // blocks, and block 1 has neighbours on both sides.
  builder.Channel(0, kSonAdc).blockSize = 32;
  builder.AddSamples(0, 0, Ramp(40));
  builder.Channel(1, kSonEventRise).blockSize = 32;
  builder.AddEvents(1, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10});
  const std::vector<std::uint8_t> good = builder.Build();
  {
    OpenReader open(good);
    CHECK(open.status == kSonReaderOk);
    // An open reader refuses a further open, even of the same path.
    CHECK(open.reader.Open(open.file.Path().c_str()) == kSonReaderAlreadyOpen);
    CHECK(StatusText(open.reader, kSonReaderAlreadyOpen) == L"SON: A file is already open.");
  }
  // A damaged block in the middle of a channel fails the open rather than hiding its rest.
  for (const int channel : {0, 1}) {
    CAPTURE(channel);
    std::vector<std::uint8_t> bytes = good;
    // Byte 16 lies in the block's 20-byte header, so the items themselves are untouched. The copy
    // is made anew for each channel, so that one block at a time is damaged.
    bytes[static_cast<std::size_t>(builder.BlockOffset(channel, 1)) + 16] = 9;
    OpenReader open(bytes);
    CHECK(open.status == kSonReaderLibraryError);
    CHECK(StatusText(open.reader, open.status) == L"SON: Library: Corrupt file.");
  }
  CHECK(StatusText(reader, 2) == L"SON: Out of memory.");
  CHECK(StatusText(reader, 6) == L"SON: Unexpected reply from the SON library.");
  // 7 has no meaning of its own and gets the general text instead of an error.
  CHECK(StatusText(reader, 7) == L"SON: Unknown status.");
  wchar_t text[8];
  // Needs no reader. Eight places hold seven characters and the terminator, so the text ends at
  // "Un".
  CHECK(SONReader::GetLibraryStatusText(-3, text, 8) == kSonReaderOk);
  CHECK(std::wstring(text) == L"SON: Un");
}

TEST_CASE("file comments, creation time and signature") {
  SonFileBuilder builder;
  builder.Comment(2, "third");
  builder.Channel(0, kSonEventRise);
  const std::vector<std::uint8_t> undated = builder.Build();
  // The bytes run from hundredths of a second up to the year, which takes two bytes with the low
  // one first: 0x07E8 is 2024. The builder keeps its state, so the second Build differs from the
  // first by this date.
  builder.Date({50, 30, 15, 10, 2, 3, 0xE8, 0x07});  // 2024-03-02 10:15:30.50
  const std::vector<std::uint8_t> dated = builder.Build();
  OpenReader open(dated);
  REQUIRE(open.status == kSonReaderOk);
  char comment[8];
  CHECK(open.reader.GetFileComment(2, comment, 8) == kSonReaderOk);
  CHECK(std::string(comment) == "third");
  CHECK(open.reader.GetFileComment(5, comment, 8) == kSonReaderInvalidParameter);
  std::uint64_t time = 0;
  CHECK(open.reader.GetCreationTime(&time) == kSonReaderOk);
  // Counted in units of 100 ns from 1601, as a Windows FILETIME; the half second is the 5000000 at
  // the end.
  CHECK(time == 133538481305000000ull);
  std::uint8_t signature[16];
  CHECK(open.reader.GetFileSignature(signature) == kSonReaderOk);
  std::uint64_t size = 0;
  // The first eight bytes of the signature are the file size, low byte first, hence the loop from
  // the top down. The eight date bytes follow as they stand in the file, 50 first and 0x07 last.
  for (int i = 7; i >= 0; --i) size = size << 8 | signature[i];
  CHECK(size == dated.size());
  CHECK(signature[8] == 50);
  CHECK(signature[15] == 0x07);
  OpenReader plain(undated);
  // A file without a date still succeeds, with a fixed time in place of an error.
  CHECK(plain.reader.GetCreationTime(&time) == kSonReaderOk);
  CHECK(time == 119600064000000000ull);  // 1980-01-01 00:00
}
