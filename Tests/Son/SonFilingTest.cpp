/*
 * Checks opening, reading and closing SON files against small recordings built in memory. A
 * typical test composes a recording with SonFileBuilder, turns it into bytes, patches some of them
 * where damage is wanted, opens the result through OpenSon and compares what the SON calls return
 * with times and values that follow from the layout. The patches use byte offsets into the file
 * header, a channel header or a block head. Block sizes are chosen by how many items fit: the head
 * takes 20 bytes, so 32 bytes hold three 4-byte events. Tests that look at the file after closing
 * it hold a SonTempFile and a raw handle and close it themselves. Slots for open files are shared
 * between tests, so a handle left open affects the tests after it.
 */
#include <doctest.h>

#include <algorithm>
#include <vector>

#include "Son/Filing/SonFiling.h"
#include "Son/SonTestFiles.h"

namespace {

// Opens a built file read-only and closes it at the end of the scope.
class OpenSon {
 public:
  explicit OpenSon(const std::vector<std::uint8_t>& bytes, int mode = kSonOpenReadOnly)
      : file_(bytes), handle_(SONOpenFile(file_.Path().c_str(), mode)) {}
  // A failed open leaves a negative error code in handle_, which is no handle and must not be
  // closed.
  ~OpenSon() {
    if (handle_ >= 0) SONClose(handle_);
  }
  // Returns the handle or, after a failed open, the negative error code, which the refusal tests
  // compare directly.
  SONHandle Handle() const { return handle_; }
  const SonTempFile& File() const { return file_; }

 private:
  // Must stay declared before handle_: members are initialised in this order, so the file exists
  // when the open asks for its path. It is also destroyed after the destructor body, by which time
  // the handle is closed.
  SonTempFile file_;
  SONHandle handle_;
};

// One waveform channel of 600 samples, 10 ticks apart from tick 100. With 2 ticks a conversion the
// divide of 10 equals 5 conversions, the number the version 3 test looks for on disk.
std::vector<std::uint8_t> WaveformFile(int version = 6) {
  SonFileBuilder builder(version);
  builder.AdcTickUnits(2);
  SonBuilderChannel& adc = builder.Channel(0, kSonAdc);
  adc.divide = 10;
  adc.title = "Nerve";
  builder.AddSamples(0, 100, Ramp(600));
  return builder.Build();
}

}  // namespace

TEST_CASE("the open refuses what is no SON file of a known version") {
  const std::vector<std::uint8_t> good = WaveformFile();
  struct Case {
    const char* what;
    std::size_t at;
    int width;
    std::int32_t value;
  };
  // These offsets count from the start of the file. The versions and channel counts lie just
  // outside what other tests open: versions 1 and 7 and a file of 256 channels are accepted there,
  // so 0, 8 and 257 mark the far side of each limit.
  const Case cases[] = {
      {"a mark that differs in one byte", 2, 1, 'c'},
      {"31 channels", 30, 2, 31},
      {"257 channels", 30, 2, 257},
      {"a channel table of the wrong size", 32, 2, 512},
      {"version 0", 0, 2, 0},
      {"version 8", 0, 2, 8},
      {"a platform code after version 3", 38, 2, 1},
  };
  for (const Case& c : cases) {
    CAPTURE(c.what);
    // A fresh copy for each case, so that one damage at a time decides the result.
    std::vector<std::uint8_t> bytes = good;
    if (c.width == 1)
      bytes[c.at] = static_cast<std::uint8_t>(c.value);
    else
      PatchUInt16(bytes, c.at, static_cast<std::uint16_t>(c.value));
    CHECK(OpenSon(bytes).Handle() == kSonWrongFile);
  }
  // The first 300 bytes still hold every field patched above, undamaged, so the file is recognised
  // and the failure is one of reading, with its own code.
  CHECK(OpenSon(std::vector<std::uint8_t>(good.begin(), good.begin() + 300)).Handle() ==
        kSonBadRead);
  // The temporary file serves to get a usable path; with a suffix added, the path names a file
  // that was not created.
  SonTempFile missing({});
  const std::string path = missing.Path() + ".none";
  // The same missing file gives a different code in each mode: kSonReadOnly for a plain read-only
  // open, kSonNoFile for the mode that may fall back to read-only.
  CHECK(SONOpenFile(path.c_str(), kSonOpenReadOnly) == kSonReadOnly);
  CHECK(SONOpenFile(path.c_str(), kSonOpenReadWriteOrReadOnly) == kSonNoFile);
}

TEST_CASE("damaged channel headers make a corrupt file") {
  const std::vector<std::uint8_t> good = WaveformFile();
  // Never built; it just tells where a channel header lies, which does not depend on the channels
  // added.
  const SonFileBuilder layout;
  struct Case {
    const char* what;
    std::size_t at;
    int width;
    std::int32_t value;
  };
  // Here the offsets count from the start of channel 0's header. The block size of 16 cannot even
  // hold the 20-byte block head, and 0x100000 is about a million, far beyond a file with 1,200
  // bytes of samples.
  const Case cases[] = {
      {"kind 10", 122, 1, 10},
      {"a last block past the file", 10, 4, 0x100000},
      {"a block size below the block head", 22, 2, 16},
      {"a waveform without a divide", 102, 4, 0},
  };
  for (const Case& c : cases) {
    CAPTURE(c.what);
    std::vector<std::uint8_t> bytes = good;
    const std::size_t at = static_cast<std::size_t>(layout.ChannelHeader(0)) + c.at;
    if (c.width == 1)
      bytes[at] = static_cast<std::uint8_t>(c.value);
    else if (c.width == 2)
      PatchUInt16(bytes, at, static_cast<std::uint16_t>(c.value));
    else
      PatchInt32(bytes, at, c.value);
    // The file header is intact, so the file is known as SON and the answer is kSonCorruptFile,
    // not kSonWrongFile.
    CHECK(OpenSon(bytes).Handle() == kSonCorruptFile);
  }
  // A clock without ticks, or of no length, places no time at all.
  std::vector<std::uint8_t> noTicks = good;
  PatchUInt16(noTicks, 20, 0);
  CHECK(OpenSon(noTicks).Handle() == kSonCorruptFile);
  std::vector<std::uint8_t> noTimeBase = good;
  // Clears the eight bytes at 44 to 51, which then read as a floating-point time base of 0.0.
  std::fill(noTimeBase.begin() + 44, noTimeBase.begin() + 52, 0);
  CHECK(OpenSon(noTimeBase).Handle() == kSonCorruptFile);
  SonFileBuilder marks;
  SonBuilderChannel& wave = marks.Channel(0, kSonAdcMark);
  wave.extraBytes = 8;
  std::vector<std::uint8_t> bytes = marks.Build();
  // The offset that holds the divider of an older file's waveform; in a wave marker channel a zero
  // here fails the open too.
  PatchUInt16(bytes, static_cast<std::size_t>(marks.ChannelHeader(0)) + 138, 0);
  CHECK(OpenSon(bytes).Handle() == kSonCorruptFile);
  // An older file's divider in conversions, times the ticks of a conversion, past any divide.
  SonFileBuilder old(5);
  old.AdcTickUnits(2);
  old.Channel(0, kSonAdc).divide = 4;
  old.AddSamples(0, 0, Ramp(10));
  std::vector<std::uint8_t> wide = old.Build();
  // The two factors are patched in after the build: 65,283 ticks times 65,535 conversions is
  // 4,278,321,405. That is above 2,147,483,647, the largest signed 32-bit number, and would turn
  // negative if it were stored in one.
  PatchUInt16(wide, 22, 65283);
  PatchUInt16(wide, static_cast<std::size_t>(old.ChannelHeader(0)) + 138, 65535);
  CHECK(OpenSon(wide).Handle() == kSonCorruptFile);
}

TEST_CASE("older versions are brought to the newest layout in memory") {
  for (const int version : {1, 2, 3, 4, 5, 6}) {
    CAPTURE(version);
    SonFileBuilder builder(version);
    // These values show which fields a version really has: the time base and the date count from
    // version 6 on, while the ticks of a conversion matter to the older dividers.
    builder.AdcTickUnits(3).TimeBase(2e-6).Date({1, 2, 3, 4, 99, 5, 0xC4, 0x07});
    // Two waveform channels, because versions 1 and 2 share one divider between them. The divide
    // of 12 is then a stored 2 times 2 channels times 3 ticks; a reader that left out the number
    // of channels would get 6.
    for (const int channel : {0, 2}) {
      builder.Channel(channel, kSonAdc).divide = 12;
      builder.AddSamples(channel, 0, Ramp(300));
    }
    builder.Channel(1, kSonEventRise);
    builder.AddEvents(1, {5, 50, 7000});
    std::vector<std::uint8_t> bytes = builder.Build();
    // Fields that older layouts did not have, filled with what the upgrade must clear.
    PatchUInt16(bytes, static_cast<std::size_t>(builder.ChannelHeader(1)) + 16, 44);
    bytes[60] = 1;
    const OpenSon file(bytes);
    REQUIRE(file.Handle() >= 0);
    CHECK(SONFileVersion(file.Handle()) == version);
    CHECK(SONGetDivide(file.Handle(), 0) == 12);
    CHECK(SONGetDivide(file.Handle(), 2) == 12);
    // An event channel has no sampling interval of its own and reports a divide of 1.
    CHECK(SONGetDivide(file.Handle(), 1) == 1);
    // An event is a bare 4-byte time; the 44 patched into the channel header must not add to its
    // size.
    CHECK(SONItemSize(file.Handle(), 1) == 4);
    // Up to version 5 the 2e-6 given to the builder has no effect and a tick lasts one
    // microsecond.
    CHECK(SONAccessTimeBase(file.Handle(), 0.0) == (version <= 5 ? 1e-6 : 2e-6));
    CHECK(SONAlignControl(file.Handle(), -1) == 0);
    // Sample 0 is at tick 0, so the last of 300 samples is at 299 times 12, tick 3588.
    CHECK(SONGetChannelLastTime(file.Handle(), 0) == 299 * 12);
    CHECK(SONGetChannelLastTime(file.Handle(), 1) == 7000);
    SONTimeDate date;
    // The same date bytes give 0 up to version 5, where the upgrade drops the date, and -1 in
    // version 6, where they are taken as they stand.
    CHECK(SONAccessCreationDate(file.Handle(), &date, nullptr) == (version <= 5 ? 0 : -1));
    std::vector<std::int16_t> samples(300);
    CHECK(SONReadAdcSamples(file.Handle(), 2, samples.data(), 300, 0, kSonMaxTime, nullptr,
                            nullptr) == 300);
    CHECK(samples[299] == 299);
  }
}

TEST_CASE("a shared divider of versions 1 and 2 times the number of waveforms passes 16 bits") {
  // Eight waveform channels sampled in turn at a stored divider of 10,000, or of 8,192, whose
  // product with 8 is 2^16, in a clock of 2 ticks a conversion.
  for (const int version : {1, 2}) {
    // 10,000 times 8 is 80,000, which 16 bits would cut to 14,464. 8,192 times 8 is exactly
    // 65,536, which they would cut to 0, a divide that could pass for a missing one.
    for (const std::int32_t stored : {10000, 8192}) {
      CAPTURE(version);
      CAPTURE(stored);
      SonFileBuilder builder(version);
      builder.AdcTickUnits(2);
      // All eight channels have to exist, since their number is a factor of the divide that the
      // reader works out.
      for (int channel = 0; channel < 8; ++channel) {
        builder.Channel(channel, kSonAdc).divide = stored * 8 * 2;
        builder.AddSamples(channel, 0, Ramp(3));
      }
      const OpenSon file(builder.Build());
      REQUIRE(file.Handle() >= 0);
      CHECK(SONGetDivide(file.Handle(), 7) == stored * 8 * 2);
    }
  }
}

TEST_CASE("closing writes nothing to a read-only file and frees its slot") {
  const std::vector<std::uint8_t> bytes = WaveformFile(3);
  SonTempFile file(bytes);
  const SONHandle handle = SONOpenFile(file.Path().c_str(), kSonOpenReadOnly);
  REQUIRE(handle >= 0);
  CHECK_FALSE(SONCanWrite(handle));
  CHECK(SONClose(handle) == 0);
  CHECK(SONCheckHandle(handle) == -1);
  // Opening a version 3 file converts its headers in memory; equal bytes show that nothing of the
  // conversion reached the disk.
  CHECK(file.Read() == bytes);
}

TEST_CASE("an unchanged version 3 file stays version 3 when written back") {
  const std::vector<std::uint8_t> bytes = WaveformFile(3);
  SonTempFile file(bytes);
  const SONHandle handle = SONOpenFile(file.Path().c_str(), kSonOpenReadWrite);
  REQUIRE(handle >= 0);
  CHECK(SONCanWrite(handle));
  // Changes header text and no data, so the close has something to write while the recording
  // itself stays as it was.
  SONSetFileComment(handle, 0, "kept");
  CHECK(SONClose(handle) == 0);
  std::vector<std::uint8_t> after = file.Read();
  CHECK(after[0] == 3);
  // The divider is back in ADC conversions at offset 138, the divide field empty.
  const SonFileBuilder layout;
  const std::size_t channel = static_cast<std::size_t>(layout.ChannelHeader(0));
  // 10 ticks divided by 2 ticks a conversion. Without the conversion back, an old reader would
  // take the tick count for conversions and double the sampling interval.
  CHECK(after[channel + 138] == 5);
  CHECK(after[channel + 102] == 0);
  // The length byte of the comment "kept". It proves that the header was written; the checks above
  // would also hold for a file left untouched.
  CHECK(after[112] == 4);
}

// Needs all 256 slots free at the start, so a handle that an earlier test left open makes this one
// fail as well.
TEST_CASE("the 257th open file finds no slot") {
  const std::vector<std::uint8_t> bytes = WaveformFile();
  SonTempFile file(bytes);
  std::vector<SONHandle> handles;
  handles.reserve(256);
  // Each open takes a slot of its own, even though the path is the same each time.
  for (int i = 0; i < 256; ++i)
    handles.push_back(SONOpenFile(file.Path().c_str(), kSonOpenReadOnly));
  CHECK(handles.back() >= 0);
  CHECK(SONOpenFile(file.Path().c_str(), kSonOpenReadOnly) == kSonOutOfHandles);
  // Gives the slots back, without which the opens of later tests would find none.
  for (const SONHandle handle : handles) SONClose(handle);
}

TEST_CASE("header accessors check handles, channels and text lengths") {
  SonFileBuilder builder;
  // 79 characters fill the first comment field completely, which makes the effect of the false
  // length byte below exact.
  builder.Comment(0, std::string(79, 'x')).Comment(1, "second");
  SonBuilderChannel& adc = builder.Channel(0, kSonAdc);
  adc.title = "ABCDEFGHI";
  adc.units = "mV";
  adc.scale = 2.0f;
  adc.offset = 1.0f;
  std::vector<std::uint8_t> bytes = builder.Build();
  // A length byte beyond the field's capacity is held to the capacity.
  bytes[static_cast<std::size_t>(builder.ChannelHeader(0)) + 108] = 200;
  // The length byte of the first file comment. Taken at its word, 250 would run on into the
  // comments after it.
  bytes[112] = 250;
  const OpenSon file(bytes);
  const SONHandle h = file.Handle();
  REQUIRE(h >= 0);
  char text[100];
  SONGetChannelTitle(h, 0, text);
  CHECK(std::string(text) == "ABCDEFGHI");
  SONGetFileComment(h, 0, text, 99);
  CHECK(std::string(text) == std::string(79, 'x'));
  // The limit counts characters without the closing zero: 3 gives "sec" and writes four bytes.
  // This is why the 100-byte buffer is passed with 99.
  SONGetFileComment(h, 1, text, 3);
  CHECK(std::string(text) == "sec");
  SONGetFileComment(h, 5, text, 99);
  CHECK(std::string(text).empty());
  CHECK(SONGetChannelKind(h, 300) == 0);
  CHECK(SONItemSize(h, 300) == 0);
  // A channel number past the table is an error here, while the kind and the item size answer 0
  // for it.
  CHECK(SONGetDivide(h, 300) == kSonNoChannel);
  CHECK(SONChannelCount(-1) == -1);
  CHECK(SONGetDivide(77, 0) == kSonNoFile);
  float low = 0.0f;
  float high = 0.0f;
  SONGetValueRange(h, 0, &low, &high);
  // The 16-bit range stands for -5 to 5 before scaling, since 32768 / 6553.6 is 5. With scale 2
  // and offset 1 that gives -5 * 2 + 1 = -9 and 5 * 2 + 1 = 11.
  CHECK(low == -9.0f);
  CHECK(high == 11.0f);
  SONTimeDate bad{.day = 1, .month = 13, .year = 2000};
  // A month of 13 is refused as a parameter before it can become the file's date.
  CHECK(SONAccessCreationDate(h, nullptr, &bad) == kSonBadParameter);
  std::uint8_t buffer[4];
  CHECK(SONReadAt(h, buffer, 4, -1) == kSonPastStartOfFile);
  CHECK(SONReadAt(h, buffer, 4, 0x7FFF8000) == kSonPastEndOfFile);
  // Channel 0 is in use, so the lowest free number is 1.
  CHECK(SONFindFreeChannel(h) == 1);
}

TEST_CASE("the lookup table halves when full and the stride doubles") {
  SonFileBuilder builder;
  builder.Channel(0, kSonEventRise);
  builder.AddEvents(0, {1});
  const OpenSon file(builder.Build());
  REQUIRE(file.Handle() >= 0);
  std::int32_t stride = 0;
  for (int i = 0; i < 513; ++i) {
    // The blocks exist just as table entries, with no data in the file at these positions. Their
    // times rise without overlap, as a real chain's would.
    const SONBlockHeader block{.startTime = 10 * i, .endTime = 10 * i + 5};
    stride = SONAddLookupEntry(file.Handle(), 0, 10000 + 512 * i, block);
  }
  // A stride of 2 is one doubling from 1: every second block now has an entry, and a search walks
  // the chain for the one between.
  CHECK(stride == 2);
}

TEST_CASE("blocks are found by time along a long chain, in any order of search") {
  // 1,200 blocks of 4 events each, interleaved with another channel's blocks.
  SonFileBuilder builder;
  // 36 bytes are the 20-byte head and four 4-byte events, so each AddEvents call below fills
  // exactly one block.
  builder.Channel(0, kSonEventFall).blockSize = 36;
  builder.Channel(1, kSonEventRise).blockSize = 36;
  std::vector<std::int32_t> times;
  times.reserve(4800);
  for (int i = 0; i < 4800; ++i) times.push_back(10 * i);
  for (int b = 0; b < 1200; ++b) {
    const auto first = times.begin() + 4 * static_cast<std::ptrdiff_t>(b);
    builder.AddEvents(0, {first, first + 4});
    // One event of the other channel after each block, so that neighbours in the chain of channel
    // 0 do not touch in the file.
    builder.AddEvents(1, {10 * b + 3});
  }
  std::vector<std::uint8_t> bytes = builder.Build();
  const OpenSon file(bytes);
  REQUIRE(file.Handle() >= 0);
  // Searches backwards, forwards and at random, each from the state the last one left.
  std::vector<std::int32_t> order;
  for (int i = 4799; i >= 0; i -= 37) order.push_back(i);
  for (int i = 0; i < 4800; i += 53) order.push_back(i);
  // The product is unsigned and wraps at 32 bits, which is well defined and gives the same
  // scattered order on each run; i = 1, for example, asks for item 2161.
  for (int i = 0; i < 200; ++i) order.push_back((i * 2654435761u) % 4800);
  for (const std::int32_t item : order) {
    CAPTURE(item);
    std::int32_t found[2] = {};
    // The start lies one tick after the item before, at 10 * item - 10, so the wanted item must
    // come first. Item 4799 is the last and has no second one to return.
    REQUIRE(SONReadEventTimes(file.Handle(), 0, found, 2, 10 * item - 9, kSonMaxTime, nullptr,
                              nullptr) == (item == 4799 ? 1 : 2));
    CHECK(found[0] == 10 * item);
  }
  std::int32_t none[1];
  // One tick past the last event, at 47990, gives a count of 0 and no error.
  CHECK(SONReadEventTimes(file.Handle(), 0, none, 1, 47991, kSonMaxTime, nullptr, nullptr) == 0);
}

TEST_CASE("event reads keep to their range and report the level of level events") {
  SonFileBuilder builder;
  SonBuilderChannel& both = builder.Channel(0, kSonEventBoth);
  both.blockSize = 32;  // three events a block
  both.initialLevel = 1;
  builder.AddEvents(0, {10, 20, 30, 40, 50});
  const OpenSon file(builder.Build());
  const SONHandle h = file.Handle();
  REQUIRE(h >= 0);
  std::int32_t times[8] = {};
  // 9 is no level, so the first check below also shows that the call wrote one.
  std::uint8_t level = 9;
  // The range holds 20, 30 and 40, the last of which is in the second block, so the read has to
  // follow the chain.
  CHECK(SONReadEventTimes(h, 0, times, 8, 15, 45, &level, nullptr) == 3);
  CHECK(times[0] == 20);
  CHECK(times[2] == 40);
  CHECK(level == 0);  // one event passed over since the level of 1
  CHECK(SONReadEventTimes(h, 0, times, 8, 35, 38, &level, nullptr) == 0);
  CHECK(level == 0);  // the second block starts at the level after three events
  CHECK(SONReadEventTimes(h, 0, times, 8, 20, 10, &level, nullptr) == 0);
  CHECK(level == 0);  // t2 before t1: the level at t1
  CHECK(SONReadEventTimes(h, 0, times, 8, 60, 90, &level, nullptr) == 0);
  CHECK(level == 0);  // after the last event: the channel's current level
  // The buffer size limits the count; the other three events are simply left unread.
  CHECK(SONReadEventTimes(h, 0, times, 2, 0, kSonMaxTime, nullptr, nullptr) == 2);
  // An unused channel is an error, unlike an empty range, which gives 0.
  CHECK(SONReadEventTimes(h, 3, times, 2, 0, kSonMaxTime, nullptr, nullptr) == kSonNoChannel);
}

TEST_CASE("items that share a tick across a block boundary are all read") {
  SonFileBuilder builder;
  builder.Channel(0, kSonEventRise).blockSize = 32;
  // At three events a block this makes 5, 7, 7 and 7, 7, 9. A search that settled on the second
  // block because it starts at 7 would miss the two sevens before it.
  builder.AddEvents(0, {5, 7, 7, 7, 7, 9});
  const OpenSon file(builder.Build());
  std::int32_t times[8] = {};
  CHECK(SONReadEventTimes(file.Handle(), 0, times, 8, 7, kSonMaxTime, nullptr, nullptr) == 5);
  CHECK(times[4] == 9);
}

TEST_CASE("markers pass through the filter by their codes") {
  SonFileBuilder builder;
  builder.Channel(0, kSonMarker).blockSize = 44;  // three markers a block
  builder.AddMarkers(0, {{10, {1, 0, 0, 0}, {}},
                         {20, {0, 7, 0, 0}, {}},
                         {30, {0, 0, 0, 0}, {}},
                         {40, {7, 2, 0, 0}, {}}});
  const OpenSon file(builder.Build());
  const SONHandle h = file.Handle();
  REQUIRE(h >= 0);
  SONMarkerFilter filter;
  // -1 stands for every layer and every code. Such a filter lets everything pass and therefore
  // counts as not active.
  CHECK(SONFilterSet(&filter, -1, -1, kSonFilterSetBit) == 0);
  CHECK(SONFilterActive(&filter) == 0);
  SONMarker markers[4];
  CHECK(SONReadMarkers(h, 0, markers, 4, 0, kSonMaxTime, &filter) == 4);
  // The order matters: the whole first layer is emptied, then code 7 alone is let in again. The
  // other three layers still accept every code, so a marker passes if its first code is 7.
  CHECK(SONFilterSet(&filter, 0, -1, kSonFilterClear) == 0);
  CHECK(SONFilterSet(&filter, 0, 7, kSonFilterSetBit) == 0);
  CHECK(SONFilterActive(&filter) == 1);
  CHECK(SONFilterSet(&filter, 0, 7, kSonFilterRead) == 1);
  // A marker has four codes, numbered 0 to 3, so there is no layer 4.
  CHECK(SONFilterSet(&filter, 4, 7, kSonFilterRead) == -1);
  // The marker at 20 also has a 7, but as its second code, and so it fails in this mode. The one
  // at 40 lies in the second block.
  CHECK(SONReadMarkers(h, 0, markers, 4, 0, kSonMaxTime, &filter) == 1);
  CHECK(markers[0].time == 40);
  // Now a 7 in any of the four positions is enough, judged by the first layer's set; the other
  // layers, still full, must not let the markers at 10 and 30 through.
  CHECK(SONFilterMode(&filter, kSonFilterAnyCode) == 0);
  CHECK(SONReadMarkers(h, 0, markers, 4, 0, kSonMaxTime, &filter) == 2);
  CHECK(markers[0].time == 20);
  CHECK(markers[1].codes[1] == 2);
  // A filter as constructed accepts no code at all, which is why the first one had to be filled
  // before use.
  SONMarkerFilter none;
  CHECK(SONReadMarkers(h, 0, markers, 4, 0, kSonMaxTime, &none) == 0);
  CHECK_FALSE(SONFilterEqual(filter, none));
  std::int32_t times[4];
  // A marker channel can be read as plain event times, here the markers at 20 and 30.
  CHECK(SONReadEventTimes(h, 0, times, 4, 15, 35, nullptr, nullptr) == 2);
}

TEST_CASE("waveform reads stop at a gap and convert to user units") {
  SonFileBuilder builder;
  SonBuilderChannel& adc = builder.Channel(0, kSonAdc);
  adc.divide = 10;
  adc.blockSize = 40;  // ten samples a block
  // A sample becomes sample * scale / 6553.6 + offset. This scale cancels the divisor, so 100
  // reads as 100.5.
  adc.scale = 6553.6f;
  adc.offset = 0.5f;
  builder.AddSamples(0, 0, Ramp(20));
  builder.AddSamples(0, 1000, Ramp(5, 100));
  const OpenSon file(builder.Build());
  const SONHandle h = file.Handle();
  REQUIRE(h >= 0);
  std::int16_t samples[40];
  std::int32_t first = -1;
  // The first sample at or after tick 5 is at 10. The read passes the block boundary at 100
  // without a break and stops after tick 190, where the next sample is not 10 ticks on.
  CHECK(SONReadAdcSamples(h, 0, samples, 40, 5, kSonMaxTime, &first, nullptr) == 19);
  CHECK(first == 10);
  CHECK(samples[18] == 19);
  CHECK(SONReadAdcSamples(h, 0, samples, 40, 191, kSonMaxTime, &first, nullptr) == 5);
  CHECK(first == 1000);
  // Both ends of the range are included, so t1 equal to t2 on a sample returns that sample.
  CHECK(SONReadAdcSamples(h, 0, samples, 40, 30, 30, nullptr, nullptr) == 1);
  CHECK(samples[0] == 3);
  float values[4];
  CHECK(SONReadRealSamples(h, 0, values, 4, 1000, kSonMaxTime, nullptr, nullptr) == 4);
  CHECK(values[0] == 100.5f);
  std::int32_t end = 0;
  std::int32_t time = 0;
  // The time is read and written: it goes in as the point to search from and comes back as the
  // start of the segment.
  CHECK(SONFindSegment(h, 0, &time, &end) == 1);
  CHECK(time == 0);
  CHECK(end == 190);
  time = 191;
  CHECK(SONFindSegment(h, 0, &time, &end) == 1);
  CHECK(time == 1000);
  CHECK(end == 1040);
  time = 1041;
  CHECK(SONFindSegment(h, 0, &time, &end) == 0);
}

TEST_CASE("two channels of a file larger than a read's window read alike in any order") {
  // Two channels whose blocks the builder lays down in turn, 1,000 samples a block.
  SonFileBuilder builder;
  for (int number : {0, 1}) {
    SonBuilderChannel& adc = builder.Channel(number, kSonAdc);
    adc.divide = 10;
    adc.blockSize = 2020;
  }
  for (int piece = 0; piece < 30; ++piece) {
    for (int number : {0, 1})
      builder.AddSamples(number, piece * 10000, Ramp(1000, piece * 1000 + number * 7));
  }
  const OpenSon file(builder.Build());
  const SONHandle h = file.Handle();
  REQUIRE(h >= 0);
  // Confirms that the file really is large enough for the case to mean something: 60 blocks of
  // 2,020 bytes are 121,200 bytes.
  REQUIRE(file.File().Read().size() > 100000);
  std::vector<std::int16_t> samples(1500);
  // Backwards, and from each channel in turn, in runs that cross the blocks.
  for (int run = 18; run >= 0; --run) {
    for (int number : {1, 0}) {
      CAPTURE(run);
      CAPTURE(number);
      // 1,500 samples at 10 ticks each. Against blocks of 1,000 samples every run crosses a
      // boundary, the first one after sample 999.
      const std::int32_t from = run * 15000;
      REQUIRE(SONReadAdcSamples(h, static_cast<SONChannel>(number), samples.data(), 1500, from,
                                kSonMaxTime, nullptr, nullptr) == 1500);
      // Gathers the comparison into one check for each run instead of 1,500.
      bool same = true;
      for (int k = 0; k < 1500; ++k)
        same = same && samples[std::size_t(k)] == run * 1500 + k + number * 7;
      CHECK(same);
    }
  }
}

TEST_CASE("a waveform read ends at t2 also where t2 falls between two contiguous blocks") {
  // Blocks of ten samples every 10 ticks: the first ends at 90, the next starts at 100.
  for (const int kind : {kSonAdc, kSonRealWave}) {
    CAPTURE(kind);
    SonFileBuilder builder;
    SonBuilderChannel& wave = builder.Channel(0, kind);
    wave.divide = 10;
    // Ten samples in either kind: 20 bytes of head and then 20 bytes of 16-bit samples or 40 bytes
    // of floats.
    wave.blockSize = kind == kSonAdc ? 40 : 60;
    if (kind == kSonAdc) {
      builder.AddSamples(0, 0, Ramp(30));
    } else {
      builder.AddRealSamples(0, 0, std::vector<float>(30, 1.0f));
    }
    const OpenSon file(builder.Build());
    const SONHandle h = file.Handle();
    REQUIRE(h >= 0);
    struct Case {
      std::int32_t t2;
      std::int32_t samples;
    };
    // Ticks 90, 95 and 99 all end with the tenth sample, since the next block's first one, at 100,
    // lies after t2. Tick 100 includes it, and 195 ends with the sample at 190.
    for (const Case c : {Case{90, 10}, {95, 10}, {99, 10}, {100, 11}, {195, 20}}) {
      CAPTURE(c.t2);
      std::int16_t samples[40];
      float values[40];
      // Both readers run on both kinds of channel, so the converting paths have to respect t2 as
      // well.
      CHECK(SONReadAdcSamples(h, 0, samples, 40, 0, c.t2, nullptr, nullptr) == c.samples);
      CHECK(SONReadRealSamples(h, 0, values, 40, 0, c.t2, nullptr, nullptr) == c.samples);
    }
  }
}

TEST_CASE("a channel of many gaps: segments and samples alike scanned in turn or asked singly") {
  // 1,500 segments of two blocks each, the blocks interleaved with another channel's: more
  // blocks than the lookup table holds, so that a single search walks along the chain.
  SonFileBuilder builder;
  SonBuilderChannel& adc = builder.Channel(0, kSonAdc);
  adc.divide = 2;
  adc.blockSize = 28;  // four samples a block
  builder.Channel(1, kSonEventRise).blockSize = 24;
  constexpr int kSegments = 1500;
  for (int s = 0; s < kSegments; ++s) {
    builder.AddSamples(0, 100 * s, Ramp(4, s));
    // The first block's samples are at 0, 2, 4 and 6 from the segment's start, so a block at 8
    // continues it; the next segment, 100 ticks on, does not.
    builder.AddSamples(0, 100 * s + 8, Ramp(4, s));
    builder.AddEvents(1, {100 * s + 50});
  }
  for (const int mode : {kSonOpenReadOnly, kSonOpenReadWrite}) {
    CAPTURE(mode);
    const OpenSon file(builder.Build(), mode);
    const SONHandle h = file.Handle();
    REQUIRE(h >= 0);
    std::int32_t time = 0;
    std::int32_t end = 0;
    for (int s = 0; s < kSegments; ++s) {
      CAPTURE(s);
      REQUIRE(SONFindSegment(h, 0, &time, &end) == 1);
      CHECK(time == 100 * s);
      CHECK(end == 100 * s + 14);
      // Room for one more than the eight samples of a segment, so the count shows that the gap
      // ended the read and not the buffer.
      std::int16_t samples[9];
      std::int32_t first = -1;
      CHECK(SONReadAdcSamples(h, 0, samples, 9, time, kSonMaxTime, &first, nullptr) == 8);
      CHECK(first == 100 * s);
      // The ramp starts again in the second block, so the eighth sample is that block's fourth, s
      // + 3.
      CHECK(samples[7] == s + 3);
      // Every tenth segment is also asked for from inside it and from before it, which leaves
      // the scan to go on from its own end.
      if (s % 10 == 0) {
        std::int32_t inside = 100 * s + 5;
        std::int32_t insideEnd = 0;
        REQUIRE(SONFindSegment(h, 0, &inside, &insideEnd) == 1);
        // A search from within a segment gives the first sample not before it: from 5 that is 6,
        // as samples stand on even ticks.
        CHECK(inside == 100 * s + 6);
        CHECK(insideEnd == 100 * s + 14);
      }
      // One tick past the last sample, in the gap, so the next search cannot return the same
      // segment again.
      time = end + 1;
    }
    CHECK(SONFindSegment(h, 0, &time, &end) == 0);
    // And singly, in the other direction.
    for (int s = kSegments - 1; s >= 0; s -= 7) {
      time = 100 * s - 1;
      REQUIRE(SONFindSegment(h, 0, &time, &end) == 1);
      CHECK(time == 100 * s);
      CHECK(end == 100 * s + 14);
    }
  }
}

TEST_CASE("RealWave values become 16-bit samples clipped to their range") {
  SonFileBuilder builder;
  SonBuilderChannel& real = builder.Channel(0, kSonRealWave);
  real.scale = 1.0f;
  builder.AddRealSamples(0, 0, {1.0e9f, -1.0e9f, 0.5f, -0.0001f});
  // With a scale of 0 no 16-bit value can stand for 3.0; the sample must come out as 0 and not
  // from a division by zero.
  builder.Channel(1, kSonRealWave).scale = 0.0f;
  builder.AddRealSamples(1, 0, {3.0f});
  const OpenSon file(builder.Build());
  std::int16_t samples[4];
  CHECK(SONReadAdcSamples(file.Handle(), 0, samples, 4, 0, kSonMaxTime, nullptr, nullptr) == 4);
  CHECK(samples[0] == 32767);
  CHECK(samples[1] == -32768);
  // 0.5 * 6553.6 is 3276.8, cut towards zero and not rounded. In the same way -0.0001 becomes 0
  // and not -1.
  CHECK(samples[2] == 3276);
  CHECK(samples[3] == 0);
  CHECK(SONReadAdcSamples(file.Handle(), 1, samples, 1, 0, kSonMaxTime, nullptr, nullptr) == 1);
  CHECK(samples[0] == 0);
  float values[4];
  CHECK(SONReadRealSamples(file.Handle(), 0, values, 4, 0, kSonMaxTime, nullptr, nullptr) == 4);
  // Read as floats, the values keep their precision and do not pass through 16 bits.
  CHECK(values[2] == 0.5f);
}

TEST_CASE("wave markers read as one waveform of their first trace") {
  SonFileBuilder builder;
  SonBuilderChannel& marks = builder.Channel(0, kSonAdcMark);
  marks.divide = 2;
  marks.traceCount = 2;
  marks.extraBytes = 3 * 2 * 2;  // three points of two traces
  // Builds one marker with its points stored trace by trace within each point, low byte first. The
  // second trace is one higher than the first, so a mix-up of the traces changes the values.
  auto item = [](std::int32_t time, std::int16_t base) {
    SonBuilderMarker marker{time, {}, {}};
    for (int j = 0; j < 3; ++j) {
      for (const int trace : {0, 1}) {
        const auto value = static_cast<std::int16_t>(base + 10 * j + trace);
        marker.data.push_back(static_cast<std::uint8_t>(value));
        marker.data.push_back(static_cast<std::uint8_t>(value >> 8));
      }
    }
    return marker;
  };
  builder.AddMarkers(0, {item(100, 0), item(106, 100), item(200, 200)});
  const OpenSon file(builder.Build());
  std::int16_t samples[10];
  std::int32_t first = -1;
  // The item at 100 covers 100, 102 and 104, so the item at 106 continues it. The one at 200 does
  // not, which leaves six samples.
  CHECK(SONReadAdcSamples(file.Handle(), 0, samples, 10, 100, 300, &first, nullptr) == 6);
  CHECK(first == 100);
  CHECK(samples[2] == 20);
  CHECK(samples[3] == 100);
  // The item begins at 100 but its points run to 104, beyond t2, and none of it is returned.
  CHECK(SONReadAdcSamples(file.Handle(), 0, samples, 10, 100, 100, nullptr, nullptr) == 0);
}

TEST_CASE("the aligned layout pads marker items to four bytes") {
  for (const std::uint8_t flags : {0, 1}) {
    SonFileBuilder builder(7);
    builder.AlignFlags(flags);
    builder.Channel(0, kSonTextMark).extraBytes = 5;
    builder.AddMarkers(0, {{10, {}, {'a', 'b', 0}}, {20, {}, {'c', 0}}});
    const OpenSon file(builder.Build());
    // The 8-byte marker and 5 extra bytes make 13, which alignment rounds up to 16.
    CHECK(SONItemSize(file.Handle(), 0) == (flags != 0 ? 16 : 13));
    std::vector<std::uint8_t> items(64);
    CHECK(SONReadMarkerItems(file.Handle(), 0, items.data(), 2, 0, kSonMaxTime, nullptr) == 2);
    SONMarker head;
    char text[8] = {};
    // Taking the second item makes the spacing count: it starts at byte 13 or 16 of the buffer,
    // and the wrong one would give another time and text.
    CHECK(SONAccessMarkerItem(file.Handle(), 0, items.data(), 1, &head, text, false) == 2);
    CHECK(head.time == 20);
    CHECK(std::string(text) == "c");
  }
}

TEST_CASE("the item before a time") {
  SonFileBuilder builder;
  SonBuilderChannel& adc = builder.Channel(0, kSonAdc);
  adc.divide = 10;
  builder.AddSamples(0, 0, Ramp(5, 7));
  builder.Channel(1, kSonEventBoth).blockSize = 32;
  builder.AddEvents(1, {10, 20, 30, 40});
  builder.Channel(2, kSonMarker);
  builder.AddMarkers(2, {{10, {4, 0, 0, 0}, {}}, {20, {5, 0, 0, 0}, {}}});
  const OpenSon file(builder.Build());
  const SONHandle h = file.Handle();
  SONItemValue value;
  CHECK(SONFindPreviousItem(h, 0, 25, 0, &value, nullptr, nullptr, nullptr) == 20);
  CHECK(value.adc == 9);
  CHECK(SONFindPreviousItem(h, 1, 35, 0, &value, nullptr, nullptr, nullptr) == 30);
  // The level after the event at 30: three changes from a starting level of 0 end at 1.
  CHECK(value.level == 1);
  std::uint8_t codes[4] = {};
  int marker = 0;
  CHECK(SONFindPreviousItem(h, 2, 100, 0, nullptr, codes, &marker, nullptr) == 20);
  CHECK(codes[0] == 5);
  // Tells the caller that the codes were filled in, because the channel holds markers.
  CHECK(marker == 1);
  // The fourth argument is the earliest time to look at; the marker at 20 still lies after 15.
  CHECK(SONFindPreviousItem(h, 2, 100, 15, nullptr, codes, &marker, nullptr) == 20);
  // The search is for items strictly before the time, so the marker at 10 itself does not count.
  CHECK(SONFindPreviousItem(h, 2, 10, 0, nullptr, codes, &marker, nullptr) == -1);
  CHECK(SONFindPreviousItem(h, 2, 10, 10, nullptr, codes, &marker, nullptr) == -1);
}

TEST_CASE("damaged blocks are reported, not read") {
  SonFileBuilder builder;
  builder.Channel(0, kSonEventRise).blockSize = 32;
  builder.AddEvents(0, {10, 20, 30, 40, 50, 60, 70, 80, 90});
  const std::vector<std::uint8_t> good = builder.Build();
  const std::int32_t second = builder.BlockOffset(0, 1);
  const std::int32_t third = builder.BlockOffset(0, 2);
  struct Case {
    const char* what;
    std::int32_t at;
    int width;
    std::int32_t value;
    std::int32_t expected;
  };
  // All four damage the second of three blocks, in fields of its head: the next link at 4, the end
  // time at 12, the channel at 16 and the number of items at 18. A block here holds three events,
  // so 100 would read far past its end.
  const Case cases[] = {
      {"a chain that loops back", second + 4, 4, builder.BlockOffset(0, 0), kSonCorruptFile},
      {"another channel's block", second + 16, 1, 5, kSonCorruptFile},
      {"more items than the block holds", second + 18, 2, 100, kSonCorruptFile},
      {"an end before the start", second + 12, 4, 1, kSonCorruptFile},
  };
  for (const Case& c : cases) {
    CAPTURE(c.what);
    std::vector<std::uint8_t> bytes = good;
    if (c.width == 1)
      bytes[static_cast<std::size_t>(c.at)] = static_cast<std::uint8_t>(c.value);
    else if (c.width == 2)
      PatchUInt16(bytes, static_cast<std::size_t>(c.at), static_cast<std::uint16_t>(c.value));
    else
      PatchInt32(bytes, static_cast<std::size_t>(c.at), c.value);
    const OpenSon file(bytes);
    // The open succeeds, as it does not notice damage in the middle of a chain; the read has to
    // find it on reaching the block.
    REQUIRE(file.Handle() >= 0);
    std::int32_t times[20];
    // The first block is sound, yet the call returns the error and not the three events it could
    // have read.
    CHECK(SONReadEventTimes(file.Handle(), 0, times, 20, 0, kSonMaxTime, nullptr, nullptr) ==
          c.expected);
  }
  // A last block that lies partly beyond the file's end, and one that is cut short.
  const OpenSon beyond(std::vector<std::uint8_t>(good.begin(), good.begin() + third + 20));
  CHECK(beyond.Handle() == kSonCorruptFile);
  SonFileBuilder large;
  large.Channel(0, kSonEventRise).blockSize = 1024;
  large.AddEvents(0, {10, 20});
  std::vector<std::uint8_t> bytes = large.Build();
  // Keeps 600 of the block's 1,024 bytes. Both events are within the first 28, but a block that
  // cannot be read whole still fails the read.
  bytes.resize(static_cast<std::size_t>(large.BlockOffset(0, 0)) + 600);
  const OpenSon cut(bytes);
  REQUIRE(cut.Handle() >= 0);
  std::int32_t times[4];
  CHECK(SONReadEventTimes(cut.Handle(), 0, times, 4, 0, kSonMaxTime, nullptr, nullptr) ==
        kSonBadRead);
}

TEST_CASE("the blocks of channel 255 are read in a file of 256 channels") {
  // 255 is the highest number in a file of 256 channels. Channel 0 is filled too, with a different
  // number of events, so that a mix-up of the two ends of the range shows.
  SonFileBuilder builder(6, 256);
  builder.Channel(255, kSonEventRise);
  builder.AddEvents(255, {3, 4});
  builder.Channel(0, kSonEventRise);
  builder.AddEvents(0, {1});
  const OpenSon file(builder.Build());
  REQUIRE(file.Handle() >= 0);
  std::int32_t times[4];
  CHECK(SONReadEventTimes(file.Handle(), 255, times, 4, 0, kSonMaxTime, nullptr, nullptr) == 2);
  CHECK(times[1] == 4);
  CHECK(SONReadEventTimes(file.Handle(), 0, times, 4, 0, kSonMaxTime, nullptr, nullptr) == 1);
}

TEST_CASE("a file closed with its next links missing gets them written back") {
  SonFileBuilder builder;
  builder.Channel(0, kSonEventRise).blockSize = 32;
  builder.AddEvents(0, {10, 20, 30, 40, 50, 60, 70});
  std::vector<std::uint8_t> bytes = builder.Build();
  PatchUInt16(bytes, 24, 0);  // links not yet written
  // Seven events at three a block make three blocks; each loses its link to the next, so the chain
  // cannot be followed forwards.
  for (int block = 0; block < 3; ++block) {
    PatchInt32(bytes, static_cast<std::size_t>(builder.BlockOffset(0, block)) + 4, 0);
  }
  SonTempFile file(bytes);
  const SONHandle handle = SONOpenFile(file.Path().c_str(), kSonOpenReadWrite);
  REQUIRE(handle >= 0);
  std::int32_t times[8];
  // While the links are missing, the read is refused instead of returning the first block alone.
  CHECK(SONReadEventTimes(handle, 0, times, 8, 0, kSonMaxTime, nullptr, nullptr) == kSonNoAccess);
  CHECK(SONClose(handle) == 0);
  // Opens a copy of the bytes now on disk, so the links must come from the file and not from
  // anything the first handle kept in memory.
  const OpenSon reopened(file.Read());
  REQUIRE(reopened.Handle() >= 0);
  CHECK(SONReadEventTimes(reopened.Handle(), 0, times, 8, 0, kSonMaxTime, nullptr, nullptr) == 7);
  CHECK(times[6] == 70);
}
