/*
 * Builds small ABF recordings with known contents, opens them through the ABF interface and
 * compares what comes back with values worked out by hand. Most tests fill in an AbfRecording,
 * hand it or its patched bytes to AbfTestFile, require the open status they expect and then query
 * the handle. A sweep has to be selected before its data, length or start time is asked for; the
 * Sweep helper leaves its sweep selected, and several checks after it rely on that. Sweeps are
 * numbered from 1, channels and tags from 0. The tests cover scaling, units, sweep bounds, timing,
 * tags, the file signature and the refusal of damaged files.
 */
#include <doctest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

#include "Abf/AbfTestFile.h"
#include "Builders/ByteWriter.h"

namespace {

// The converter's step of the made-up files: 10 V over 32768 counts.
constexpr double kStep = 10.0 / 32768.0;

std::string ChannelName(ABFHandle* h, int channel) {
  char text[32];
  REQUIRE(ABFGetChannelName(h, channel, text, sizeof text) == kAbfOk);
  return text;
}

// The length is what the reader is told about the buffer, not the size of the array, so it may not
// exceed 32. It must also be at least 2: with a length of 1 the call succeeds without writing, and
// the text returned here would be uninitialised.
std::string ChannelUnits(ABFHandle* h, int channel, int length = 32) {
  char text[32];
  REQUIRE(ABFGetChannelUnits(h, channel, text, length) == kAbfOk);
  return text;
}

// The buffer is cleared first, so a call that writes nothing gives an empty string. The length may
// not exceed 256. The handle may be null, and the optional result receives the call's return
// value: 1 for a known status, 0 for an unknown one.
std::wstring StatusText(ABFHandle* h, int status, int length = 256, int* result = nullptr) {
  wchar_t text[256] = {};
  const int known = ABFGetStatusText(h, status, text, length);
  if (result != nullptr) *result = known;
  return text;
}

}  // namespace

TEST_CASE("both header generations read the same recording") {
  // Versions 1.3, 1.6 and 1.83 share the old header layout; 2.06 has the version 2 layout with its
  // table of sections.
  const struct {
    double version;
    const wchar_t* text;
  } versions[] = {{1.3, L"ABF 1.30"}, {1.6, L"ABF 1.60"}, {1.83, L"ABF 1.83"}, {2.06, L"ABF 2.06"}};
  for (const auto& v : versions) {
    const double version = v.version;
    CAPTURE(version);
    // Three sweeps of 50 samples for each of two channels. A count is 1000 times the sweep plus 10
    // times the sample index plus the channel, so a mix-up of sweep, sample or channel gives
    // another number.
    AbfTestFile abf(SimpleAbfRecording(version, 3, 50));
    REQUIRE(abf.OpenStatus() == kAbfOk);
    ABFHandle* h = abf.Handle();

    int channels = 0, sweeps = 0, length = 0;
    double interval = 0;
    CHECK(ABFGetChannelCount(h, &channels) == kAbfOk);
    CHECK(channels == 2);
    CHECK(ABFGetSweepCount(h, &sweeps) == kAbfOk);
    CHECK(sweeps == 3);
    CHECK(ABFGetSampleInterval(h, &interval) == kAbfOk);
    // This is the time between two samples of the same channel. With two channels the converter
    // takes a sample every 50 us.
    CHECK(interval == doctest::Approx(100e-6).epsilon(1e-9));
    CHECK(ChannelName(h, 0) == "Im");
    CHECK(ChannelName(h, 1) == "Vm");
    CHECK(ChannelUnits(h, 0) == "A");
    CHECK(ChannelUnits(h, 1) == "V");

    // Channel 1 of sweep 2 holds the counts 2000 + 10 i + 1, in mV.
    REQUIRE(ABFSelectSweep(h, 2) == kAbfOk);
    CHECK(ABFGetSweepLength(h, &length) == kAbfOk);
    CHECK(length == 50);
    double values[5];
    REQUIRE(ABFReadData(h, 1, 10, 5, values) == kAbfOk);
    for (int i = 0; i < 5; ++i) CHECK(values[i] == doctest::Approx((2101 + 10 * i) * kStep * 1e-3));
    // Sample 49 is the last of the sweep: 2000 + 10 * 49 + 0 = 2490, in pA.
    REQUIRE(ABFReadData(h, 0, 49, 1, values) == kAbfOk);
    CHECK(values[0] == doctest::Approx(2490 * kStep * 1e-12));

    wchar_t text[16];
    CHECK(ABFGetVersionText(h, text, 16) == kAbfOk);
    CHECK(std::wstring(text) == v.text);
  }
}

// The expected values divide the count's voltage by the product of the gains in use, add the
// instrument offset, and then apply the unit's prefix. For the first case the gain is 0.5 * 4 = 2,
// so the count 100 is 0.0305 V / 2 + 2 = 2.0153 pA.
TEST_CASE("samples are scaled by the channel's gains into base units") {
  struct Case {
    const char* what;
    double version;
    AbfChannelSetup channel;
    // With 1 the signal conditioner's gain and offset enter the calculation; with 0 they stay out,
    // although the channel has them set.
    std::int16_t signalType;
    double expected;  // the count 100
  };
  AbfChannelSetup gains;
  gains.instrumentScaleFactor = 0.5f;
  gains.programmableGain = 4.0f;
  gains.instrumentOffset = 2.0f;
  // Its gain multiplies the others, 0.5 * 4 * 10 = 20, and its offset is taken away from the
  // instrument's, 2 - 0.5 = 1.5.
  AbfChannelSetup conditioned = gains;
  conditioned.signalGain = 10.0f;
  conditioned.signalOffset = 0.5f;
  // The telegraphed gain multiplies the others too: 0.5 * 4 * 5 = 10. The three telegraph cases
  // share this setup because only the place of the fields in the file differs by version.
  AbfChannelSetup telegraphed = gains;
  telegraphed.telegraphEnable = 1;
  telegraphed.telegraphGain = 5.0f;
  // A scale factor of 0 cannot be divided by and stands for a gain of 1.
  AbfChannelSetup noGain;
  noGain.instrumentScaleFactor = 0.0f;
  AbfChannelSetup blankUnits = noGain;
  blankUnits.units = " mV";
  const Case cases[] = {
      {"instrument and programmable gain", 1.83, gains, 0, (100 * kStep / 2 + 2) * 1e-12},
      {"signal conditioner", 2.0, conditioned, 1, (100 * kStep / 20 + 1.5) * 1e-12},
      {"conditioner unused", 2.0, conditioned, 0, (100 * kStep / 2 + 2) * 1e-12},
      {"telegraph, table of 1.65 on", 1.83, telegraphed, 0, (100 * kStep / 10 + 2) * 1e-12},
      {"telegraph, old place before 1.65", 1.6, telegraphed, 0, (100 * kStep / 10 + 2) * 1e-12},
      {"telegraph, version 2", 2.0, telegraphed, 0, (100 * kStep / 10 + 2) * 1e-12},
      {"no gain counts as 1", 2.0, noGain, 0, 100 * kStep * 1e-12},
      {"a blank before the prefix", 2.0, blankUnits, 0, 100 * kStep * 1e-3},
  };
  for (const Case& c : cases) {
    CAPTURE(c.what);
    AbfRecording recording;
    recording.version = c.version;
    recording.signalType = c.signalType;
    recording.channels = {c.channel};
    recording.samples = {100, 100};
    AbfTestFile abf(recording);
    REQUIRE(abf.OpenStatus() == kAbfOk);
    CHECK(abf.Sweep(1, 0)[0] == doctest::Approx(c.expected).epsilon(1e-9));
  }

  SUBCASE("float samples are in physical units already") {
    AbfRecording recording;
    // Format 1 takes the data from floatSamples instead of the 16-bit counts.
    recording.dataFormat = 1;
    recording.channels[0].units = "mV";
    // A factor that would show if it were applied: -65.5 mV must come out as -0.0655 V, not a
    // seventh of it.
    recording.channels[0].instrumentScaleFactor = 7.0f;
    recording.floatSamples = {-65.5f, 20.0f};
    AbfTestFile abf(recording);
    REQUIRE(abf.OpenStatus() == kAbfOk);
    const std::vector<double> values = abf.Sweep(1, 0);
    CHECK(values[0] == doctest::Approx(-0.0655));
    CHECK(values[1] == doctest::Approx(0.020));
  }
}

TEST_CASE("units lose their prefix letter, which gives the factor to base units") {
  struct Case {
    const char* units;
    const char* shown;
    double factor;
    // The power of 1000, not of 10: -4 goes with 1e-12 and 5 with 1e15.
    int exponent;
  };
  // A prefix letter needs a unit after it, so "m" and "K" alone are units themselves, and "volts"
  // starts with no prefix. The micro sign is the single byte B5; its string is split in two
  // because the hex escape would otherwise take the following A as another digit.
  const Case cases[] = {
      {"mV", "V", 1e-3, -1},
      {"pA", "A", 1e-12, -4},
      {"mvolts", "V", 1e-3, -1},
      {"nAmps", "Amps", 1e-9, -3},
      {"volts", "volts", 1, 0},
      {"m", "m", 1, 0},
      {"FV", "V", 1e15, 5},
      {" mV", "V", 1e-3, -1},
      {"\xB5"
       "A",
       "A", 1e-6, -2},
      {"K", "K", 1, 0},
      {"Kohm", "ohm", 1e3, 1},
  };
  for (const Case& c : cases) {
    CAPTURE(c.units);
    AbfRecording recording;
    recording.channels[0].units = c.units;
    recording.samples = {1};
    AbfTestFile abf(recording);
    REQUIRE(abf.OpenStatus() == kAbfOk);
    CHECK(ChannelUnits(abf.Handle(), 0) == c.shown);
    // Compared without a tolerance: the factor must be the same double as the literal in the
    // table.
    CHECK(ABFUnitPrefixFactor(c.units, 8) == c.factor);
    // No case expects 99, so a call that reports success without writing the exponent is noticed.
    int exponent = 99;
    CHECK(ABFGetChannelUnitPrefix(abf.Handle(), 0, &exponent) == kAbfOk);
    CHECK(exponent == c.exponent);
  }
  SUBCASE("a short buffer cuts the text") {
    AbfRecording recording;
    recording.channels[0].units = "volts";
    recording.channels[0].name = "Vm long name";
    recording.samples = {1};
    AbfTestFile abf(recording);
    // Three characters leave room for two letters and the terminator.
    CHECK(ChannelUnits(abf.Handle(), 0, 3) == "vo");
    // Filled beforehand so that even a lone terminator written by the call would change the text.
    char name[4] = "xyz";
    CHECK(ABFGetChannelUnits(abf.Handle(), 0, name, 1) == kAbfOk);
    CHECK(std::string(name) == "xyz");                    // nothing written
    CHECK(ChannelName(abf.Handle(), 0) == "Vm long na");  // ten characters
  }
}

TEST_CASE("a sweep is read within its bounds, through the read buffer") {
  // One channel of 200,000 samples needs two reads through the 256 KiB buffer.
  AbfRecording recording;
  recording.version = 1.83;
  // The remainder keeps the counts within 16 bits, and neighbouring samples still differ by one
  // across the edge of the buffer.
  for (int i = 0; i < 200000; ++i) recording.samples.push_back(std::int16_t(i % 30000));
  AbfTestFile abf(recording);
  REQUIRE(abf.OpenStatus() == kAbfOk);
  ABFHandle* h = abf.Handle();
  double value = 0;
  CHECK(ABFReadData(h, 0, 0, 1, &value) == kAbfNoSweepSelected);
  // Sweep numbers start at 1, so with one sweep both 0 and 2 are out of range.
  CHECK(ABFSelectSweep(h, 0) == kAbfBadSweep);
  CHECK(ABFSelectSweep(h, 2) == kAbfBadSweep);
  // This also selects sweep 1, which the bounds checks below need; without it they would report
  // that no sweep is selected.
  const std::vector<double> values = abf.Sweep(1, 0);
  REQUIRE(values.size() == 200000);
  // 256 KiB hold 131,072 samples of two bytes, so 131071 is the last sample of the first read and
  // 131072 the first of the second. The other two are the ends of the sweep.
  for (const int i : {0, 131071, 131072, 199999}) {
    CAPTURE(i);
    CHECK(values[std::size_t(i)] == doctest::Approx((i % 30000) * kStep * 1e-12));
  }
  CHECK(ABFReadData(h, 0, 199999, 1, &value) == kAbfOk);
  // The start is valid, but start plus count, 200,001, passes the end. The request is refused as a
  // whole, not shortened.
  CHECK(ABFReadData(h, 0, 199999, 2, &value) == kAbfBadSweepSection);
  CHECK(ABFReadData(h, 0, -1, 1, &value) == kAbfBadSweepSection);
  CHECK(ABFReadData(h, 0, 0, 0, &value) == kAbfBadSweepSection);
  CHECK(ABFReadData(h, 1, 0, 1, &value) == kAbfBadChannel);
}

TEST_CASE("a data section that lies past 2 GiB reads as any other") {
  // The file as built with its samples cleared, then a hole, then the samples; the header
  // points at them.
  // Version 1.x keeps the block in a signed and version 2 in an unsigned 32-bit field.
  for (const double version : {1.83, 2.0}) {
    CAPTURE(version);
    const AbfRecording recording = SimpleAbfRecording(version, 3, 100);
    std::vector<std::uint8_t> bytes = BuildAbf(recording);
    // Place of the data section's block number. In version 2 it is entry 10 of the section table,
    // 76 + 16 * 10 = 236.
    const std::size_t field = version < 2 ? 40 : 236;
    std::uint32_t block = 0;
    std::memcpy(&block, bytes.data() + field, 4);
    const std::size_t dataBytes = recording.samples.size() * 2;
    const std::vector<std::uint8_t> data(
        bytes.begin() + std::ptrdiff_t(block) * 512,
        bytes.begin() + std::ptrdiff_t(block) * 512 + std::ptrdiff_t(dataBytes));
    // With zeros at the old place, a reader that went there would not find the right samples by
    // chance.
    std::fill_n(bytes.begin() + std::ptrdiff_t(block) * 512, dataBytes, std::uint8_t{0});
    // Block 4,194,312, which starts at byte 2,147,487,744, that is 2 GiB plus 4096. The block
    // number is small enough for either field; it is the byte position that no longer fits a
    // signed 32-bit integer.
    const std::uint32_t far = 0x80000000u / 512 + 8;
    std::memcpy(bytes.data() + field, &far, 4);
    const TempFile file(".abf");
    {
      // The inner scope closes the stream, so the data is flushed before the reader opens the
      // file.
      std::ofstream out = OpenFileForWriting(file.Path());
      out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
      // Writing after a seek past the end leaves a gap that reads as zeros.
      out.seekp(std::streamoff(far) * 512);
      out.write(reinterpret_cast<const char*>(data.data()), std::streamsize(data.size()));
    }
    AbfTestFile original(recording);
    REQUIRE(original.OpenStatus() == kAbfOk);
    ABFHandle* h = nullptr;
    REQUIRE(ABFCreate(&h) == kAbfOk);
    REQUIRE(ABFOpen(h, file.Path().c_str()) == kAbfOk);
    std::vector<double> values(100);
    for (const int sweep : {1, 3}) {
      CAPTURE(sweep);
      REQUIRE(ABFSelectSweep(h, sweep) == kAbfOk);
      CHECK(ABFReadData(h, 1, 0, 100, values.data()) == kAbfOk);
      // Exact equality is right here: the same counts go through the same scaling in both files.
      CHECK(values == original.Sweep(sweep, 1));
    }
    // This handle was made by hand rather than by AbfTestFile, so it has to be released here,
    // while the file's object still exists.
    ABFDestroy(h);
  }
}

TEST_CASE("a damaged or foreign file is refused with a status") {
  // Builds a valid file and lets the patch overwrite a field at the given offset, so that a
  // refusal can be traced to that field. The deduced return type is a plain vector, so the caller
  // gets its own copy and not a reference into the local writer.
  const auto withPatch = [](const AbfRecording& recording, std::size_t offset, auto patch) {
    std::vector<std::uint8_t> bytes = BuildAbf(recording);
    ByteWriter writer;
    writer.Bytes() = bytes;
    patch(writer, offset);
    return writer.Bytes();
  };
  const AbfRecording v1 = SimpleAbfRecording(1.83, 2, 10);
  const AbfRecording v2 = SimpleAbfRecording(2.0, 2, 10);
  std::vector<std::uint8_t> cutHeader = BuildAbf(v1);
  // The signature and version at the start survive the cut; what is lost is the rest of the
  // header.
  cutHeader.resize(3000);
  std::vector<std::uint8_t> tiny = {'A', 'B'};
  struct Case {
    const char* what;
    std::vector<std::uint8_t> bytes;
    int status;
  };
  // Offsets are bytes from the start of the file. In version 2 the section table starts at byte 76
  // with 16 bytes an entry: the block number first, the count of records 8 bytes in. Block 1, at
  // byte 512, holds the Protocol, whose sampling interval is at 512 + 2 and synch time unit at 512
  // + 14.
  const Case cases[] = {
      {"shorter than its header", cutHeader, kAbfCorrupted},
      {"two bytes", tiny, kAbfCorrupted},
      {"version 3 in a version 1 header",
       withPatch(v1, 4, [](ByteWriter& w, std::size_t at) { w.PutFloat32(at, 3.0f); }),
       kAbfBadVersion},
      {"no channels", withPatch(v1, 120, [](ByteWriter& w, std::size_t at) { w.PutInt16(at, 0); }),
       kAbfCorrupted},
      {"seventeen channels",
       withPatch(v1, 120, [](ByteWriter& w, std::size_t at) { w.PutInt16(at, 17); }),
       kAbfCorrupted},
      {"a sampling entry past the physical channels",
       withPatch(v1, 412, [](ByteWriter& w, std::size_t at) { w.PutInt16(at, 16); }),
       kAbfCorrupted},
      {"a tag count far beyond the file",
       withPatch(
           v1, 44,
           [](ByteWriter& w, std::size_t at) { w.PutInt32(at, 20).PutInt32(at + 4, 100000000); }),
       kAbfCorrupted},
      {"more sweeps than the data holds",
       withPatch(v1, 16, [](ByteWriter& w, std::size_t at) { w.PutInt32(at, 1000000000); }),
       kAbfCorrupted},
      {"a sweep longer than the file",
       withPatch(v1, 138, [](ByteWriter& w, std::size_t at) { w.PutInt32(at, 2000000000); }),
       kAbfCorrupted},
      {"strings without their mark",
       withPatch(v2, 76 + 16 * 9,
                 [](ByteWriter& w, std::size_t at) {
                   // Entry 9 of the table, at byte 220, is the Strings section. It now leads to
                   // the Protocol's bytes, where the mark is not found, and that counts as a bad
                   // version rather than as corruption.
                   w.PutUInt32(at, 1);  // the Protocol block
                 }),
       kAbfBadVersion},
      {"no ADC records",
       withPatch(v2, 76 + 16 * 1 + 8, [](ByteWriter& w, std::size_t at) { w.PutInt64(at, 0); }),
       kAbfCorrupted},
      // Times and durations would come out as no number, an infinity or negative.
      {"a sampling interval that is no number",
       withPatch(v1, 122,
                 [](ByteWriter& w, std::size_t at) {
                   // A NaN compares false with any number, so a test such as "less than or equal
                   // to zero" alone would let it pass.
                   w.PutFloat32(at, std::numeric_limits<float>::quiet_NaN());
                 }),
       kAbfCorrupted},
      {"an infinite sampling interval",
       withPatch(v1, 122,
                 [](ByteWriter& w, std::size_t at) {
                   // Infinity is greater than zero, so it takes a check for a finite value to
                   // refuse it.
                   w.PutFloat32(at, std::numeric_limits<float>::infinity());
                 }),
       kAbfCorrupted},
      {"a negative sampling interval",
       withPatch(v2, 512 + 2, [](ByteWriter& w, std::size_t at) { w.PutFloat32(at, -100.0f); }),
       kAbfCorrupted},
      {"a synch time unit that is no number",
       withPatch(v1, 130,
                 [](ByteWriter& w, std::size_t at) {
                   // Synch and tag times are multiplied by this unit, so a NaN would spread to
                   // them. Zero is a legal value here and means that times are counted in samples.
                   w.PutFloat32(at, std::numeric_limits<float>::quiet_NaN());
                 }),
       kAbfCorrupted},
      {"a negative synch time unit",
       withPatch(v2, 512 + 14, [](ByteWriter& w, std::size_t at) { w.PutFloat32(at, -1.0f); }),
       kAbfCorrupted},
  };
  for (const Case& c : cases) {
    CAPTURE(c.what);
    AbfTestFile abf(c.bytes);
    CHECK(abf.OpenStatus() == c.status);
    int count = 0;
    // A refused file leaves the handle usable but closed, so no half-read header can be queried.
    CHECK(ABFGetChannelCount(abf.Handle(), &count) == kAbfNotOpen);
  }

  // doctest runs the test case again from its start for each subcase, so the table above is
  // checked each time and v1 and v2 are fresh.
  SUBCASE("a string index past the Strings section") {
    std::vector<std::uint8_t> bytes = BuildAbf(v2);
    ByteWriter w;
    w.Bytes() = bytes;
    // The block of the ADC records comes from entry 1 of the section table, so the test does not
    // depend on where the builder puts that section.
    const std::uint32_t adcBlock = ByteView(bytes.data(), bytes.size()).UInt32(76 + 16);
    // Byte 74 of the first ADC record holds a string index; 99 is more than the file has strings.
    w.PutInt32(adcBlock * 512 + 74, 99);
    AbfTestFile abf(w.Bytes());
    CHECK(abf.OpenStatus() == kAbfCorrupted);
  }
  SUBCASE("an annotation header that disagrees with the count") {
    AbfRecording recording = v1;
    recording.annotations = {"first", "second"};
    std::vector<std::uint8_t> bytes = BuildAbf(recording);
    ByteWriter w;
    w.Bytes() = bytes;
    // The file holds two annotations, while this field now claims three.
    w.PutInt32(112, 3);
    AbfTestFile abf(w.Bytes());
    CHECK(abf.OpenStatus() == kAbfCorrupted);
  }
  SUBCASE("sweeps that reach past the data section are not read") {
    AbfRecording recording = v2;
    // Sweep 1 takes samples 0 to 19, which the section holds; sweep 2 would take 20 to 39, of
    // which only those up to 29 exist. The file still opens, and the fault is reported when sweep
    // 2 is read.
    recording.samplesPerEpisode = 20;
    recording.actualAcqLength = 30;  // one and a half sweeps of two channels
    AbfTestFile abf(recording);
    REQUIRE(abf.OpenStatus() == kAbfOk);
    abf.Sweep(1, 1);
    REQUIRE(ABFSelectSweep(abf.Handle(), 2) == kAbfOk);
    double values[10];
    CHECK(ABFReadData(abf.Handle(), 0, 0, 10, values) == kAbfCorrupted);
  }
  SUBCASE("events after one of unknown length are not placed") {
    AbfRecording recording;
    recording.operationMode = kAbfVariableLengthEvents;
    recording.episodes = 2;
    recording.samples = {1, 2, 3, 4, 5, 6, 7};
    // Each entry is a start and a length. The position of event 2 in the data is the sum of the
    // lengths before it, and -3 is no usable length, so event 2 can be selected but not read.
    recording.synch = {{0, -3}, {9, 4}};
    AbfTestFile abf(recording);
    REQUIRE(abf.OpenStatus() == kAbfOk);
    REQUIRE(ABFSelectSweep(abf.Handle(), 2) == kAbfOk);
    double values[4];
    CHECK(ABFReadData(abf.Handle(), 0, 0, 4, values) == kAbfCorrupted);
    // Unlike the negative length, one that exceeds the whole file is refused on opening.
    recording.synch = {{0, -3}, {9, 400000}};
    AbfTestFile longer(recording);
    CHECK(longer.OpenStatus() == kAbfCorrupted);  // a sweep longer than the file
  }
  SUBCASE("a file cut inside its data section") {
    std::vector<std::uint8_t> bytes = BuildAbf(v1);
    // Eight bytes are four samples, the last two of each channel in sweep 2. Opening succeeds, but
    // a request for the full ten samples fails instead of returning eight.
    bytes.resize(bytes.size() - 8);
    AbfTestFile abf(bytes);
    REQUIRE(abf.OpenStatus() == kAbfOk);
    REQUIRE(ABFSelectSweep(abf.Handle(), 2) == kAbfOk);
    double values[10];
    CHECK(ABFReadData(abf.Handle(), 0, 0, 10, values) == kAbfCorrupted);
  }
}

TEST_CASE("opening follows the handle's states") {
  AbfTestFile abf(SimpleAbfRecording(2.0, 1, 4));
  REQUIRE(abf.OpenStatus() == kAbfOk);
  ABFHandle* h = abf.Handle();
  CHECK(ABFOpen(h, abf.File().Path().c_str()) == kAbfAlreadyOpen);
  int count = 0;
  CHECK(ABFGetChannelCount(h, &count) == kAbfOk);  // the open file is untouched
  ABFClose(h);
  CHECK(ABFGetChannelCount(h, &count) == kAbfNotOpen);
  // The handle can be used again after closing. A null path has its own status and leaves the
  // handle closed, so the next open is still allowed.
  CHECK(ABFOpen(h, nullptr) == kAbfStringExpected);
  TempFile missing(".abf");
  CHECK(ABFOpen(h, missing.Path().c_str()) == kAbfSystemError);
  // The text of a system error does not carry the "ABF: " that starts the interface's own texts.
  CHECK(StatusText(h, kAbfSystemError).find(L"ABF: ") == std::wstring::npos);
  // The two failed attempts must not keep the handle from opening a good file.
  CHECK(ABFOpen(h, abf.File().Path().c_str()) == kAbfOk);
}

TEST_CASE("status texts") {
  int known = -1;
  CHECK(StatusText(nullptr, kAbfCorrupted, 256, &known) == L"ABF: The file is corrupted.");
  CHECK(known == 1);
  CHECK(StatusText(nullptr, kAbfStimulusDisabled) == L"ABF: Stimulus was disabled.");
  // An unknown status still gets a text; only the return value of 0 tells it apart.
  CHECK(StatusText(nullptr, 99, 256, &known) == L"ABF: Unknown status.");
  CHECK(known == 0);
  // Room for three characters and the terminator; a length of 1 leaves no room for text.
  CHECK(StatusText(nullptr, kAbfOk, 4) == L"ABF");
  CHECK(StatusText(nullptr, kAbfOk, 1).empty());
  CHECK(ABFGetStatusText(nullptr, kAbfOk, nullptr, 10) == 0);
  CHECK(ABFGetInterfaceVersion() == 9);
}

TEST_CASE("sweep lengths and starts by operation mode") {
  SUBCASE("episodes start at their synch times, counted over all channels without a unit") {
    AbfRecording recording = SimpleAbfRecording(1.83, 3, 10);
    recording.synch = {{0, 20}, {2000, 20}, {4000, 20}};
    AbfTestFile abf(recording);
    REQUIRE(abf.OpenStatus() == kAbfOk);
    double start = 0;
    REQUIRE(ABFSelectSweep(abf.Handle(), 3) == kAbfOk);
    CHECK(ABFGetSweepStartTime(abf.Handle(), &start) == kAbfOk);
    CHECK(start == doctest::Approx(4000 * 50e-6));  // 100 us between two samples of a channel
  }
  SUBCASE("synch lengths that add up to the data give the stored sweeps") {
    AbfRecording recording = SimpleAbfRecording(2.0, 3, 10);
    recording.samplesPerEpisode = 1000;  // what the protocol asked for, not what was stored
    recording.synchTimeUnit = 10.0f;
    // The lengths count samples of both channels and add up to 60, just what is stored: 3 sweeps
    // of 2 * 10. So a sweep has 10 samples per channel, not the 500 that samplesPerEpisode would
    // give. The starts are in units of 10 us, so the third is at 10 ms.
    recording.synch = {{0, 20}, {500, 20}, {1000, 20}};
    recording.dacs = {AbfDacSetup{}};
    // The waveform is switched on and has a source, so the disabled status expected below does not
    // come from this setting.
    recording.dacs[0].waveformEnable = 1;
    recording.dacs[0].waveformSource = kAbfEpochWaveform;
    AbfTestFile abf(recording);
    REQUIRE(abf.OpenStatus() == kAbfOk);
    const std::vector<double> third = abf.Sweep(3, 1);
    REQUIRE(third.size() == 10);
    // Sweep 3, sample 9, channel 1: 3000 + 90 + 1 = 3091, in mV.
    CHECK(third[9] == doctest::Approx(3091 * kStep * 1e-3));
    double duration = 0;
    CHECK(ABFGetSweepDuration(abf.Handle(), &duration) == kAbfOk);
    CHECK(duration == doctest::Approx(10 * 100e-6));
    double start = 0;
    CHECK(ABFGetSweepStartTime(abf.Handle(), &start) == kAbfOk);
    CHECK(start == doctest::Approx(1000 * 10e-6));
    std::vector<double> stimulus;
    CHECK(abf.Stimulus(3, 0, &stimulus) == kAbfStimulusDisabled);
  }
  SUBCASE("variable-length events take their lengths from the synch array") {
    // Lengths count samples of all channels without a synch unit, else they are durations.
    struct Case {
      float unit;
      int channels;
    };
    for (const Case c : {Case{0.0f, 1}, Case{100.0f, 2}}) {
      CAPTURE(c.unit);
      AbfRecording recording;
      recording.operationMode = kAbfVariableLengthEvents;
      recording.episodes = 2;
      recording.synchTimeUnit = c.unit;
      // Without a unit, the lengths 3 and 4 are the seven stored samples of one channel. With 100
      // us, they are 300 and 400 us, again 3 and 4 samples, now of each channel. The start 9 is a
      // time only: event 2 follows event 1 directly in the data, so its first count on channel 0
      // is 4.
      recording.synch = {{0, 3}, {9, 4}};
      recording.channels.resize(std::size_t(c.channels));
      for (int i = 0; i < 7; ++i) {
        for (int k = 0; k < c.channels; ++k)
          recording.samples.push_back(std::int16_t(100 * k + i + 1));
      }
      AbfTestFile abf(recording);
      REQUIRE(abf.OpenStatus() == kAbfOk);
      const std::vector<double> second = abf.Sweep(2, 0);
      REQUIRE(second.size() == 4);
      CHECK(second[0] == doctest::Approx(4 * kStep * 1e-12));
      double duration = 0;
      CHECK(ABFGetSweepDuration(abf.Handle(), &duration) == kAbfOk);
      CHECK(duration == doctest::Approx(4 * 100e-6));
    }
    AbfRecording recording;
    recording.operationMode = kAbfVariableLengthEvents;
    recording.episodes = 2;
    recording.samples = {1, 2, 3};
    AbfTestFile withoutSynch(recording);
    REQUIRE(withoutSynch.OpenStatus() == kAbfOk);
    REQUIRE(ABFSelectSweep(withoutSynch.Handle(), 1) == kAbfOk);
    int length = 0;
    // Without a synch array nothing gives the events' lengths, so opening and selecting work but
    // the length cannot be told.
    CHECK(ABFGetSweepLength(withoutSynch.Handle(), &length) == kAbfCorrupted);
  }
  SUBCASE("gap-free data is one sweep, or none") {
    AbfRecording recording = SimpleAbfRecording(1.83, 1, 40);
    recording.operationMode = kAbfGapFree;
    // The header's episode count is not used for gap-free data: with 0 here the samples still form
    // one sweep.
    recording.episodes = 0;
    AbfTestFile abf(recording);
    REQUIRE(abf.OpenStatus() == kAbfOk);
    CHECK(abf.Sweep(1, 0).size() == 40);
    double start = -1;
    CHECK(ABFGetSweepStartTime(abf.Handle(), &start) == kAbfOk);
    CHECK(start == 0.0);
    // A recording cut short keeps the samples it holds: the header claims 1,000 of each channel.
    AbfRecording cut = recording;
    cut.actualAcqLength = 2000;
    AbfTestFile shorter(cut);
    REQUIRE(shorter.OpenStatus() == kAbfOk);
    CHECK(shorter.Sweep(1, 1) == abf.Sweep(1, 1));
    double duration = 0;
    CHECK(ABFGetSweepDuration(shorter.Handle(), &duration) == kAbfOk);
    // The duration follows the 40 samples that are present, 4 ms, and not the 1,000 that the
    // header claims.
    CHECK(duration == doctest::Approx(40 * 100e-6));
    // The copy for the shortened recording was taken before this, so only the recording used next
    // loses its samples.
    recording.samples.clear();
    AbfTestFile empty(recording);
    int sweeps = -1;
    CHECK(ABFGetSweepCount(empty.Handle(), &sweeps) == kAbfOk);
    CHECK(sweeps == 0);
    CHECK(ABFSelectSweep(empty.Handle(), 1) == kAbfBadSweep);
  }
  SUBCASE("episodic starts without a synch array") {
    struct Case {
      const char* what;
      float startToStart;
      std::vector<AbfUserListSetup> lists;
      // Start of sweep 3 in seconds, the sum of the two intervals before it: 2 * 1 ms, 2 * 2.5 s,
      // or 1.5 + 2 from the list, which takes precedence over the fixed interval.
      double third;
    };
    const Case cases[] = {
        {"the sweeps one after another", 0.0f, {}, 2 * 10 * 100e-6},
        {"the start-to-start interval", 2.5f, {}, 5.0},
        {"a list of intervals of DAC 1", 2.5f, {{1, 7, 0, "1.5, 2"}}, 3.5},
    };
    for (const Case& c : cases) {
      CAPTURE(c.what);
      AbfRecording recording = SimpleAbfRecording(2.0, 3, 10);
      recording.episodeStartToStart = c.startToStart;
      recording.userLists = c.lists;
      AbfTestFile abf(recording);
      REQUIRE(abf.OpenStatus() == kAbfOk);
      REQUIRE(ABFSelectSweep(abf.Handle(), 3) == kAbfOk);
      double start = 0;
      CHECK(ABFGetSweepStartTime(abf.Handle(), &start) == kAbfOk);
      CHECK(start == doctest::Approx(c.third));
    }
  }
  SUBCASE("a triggered episode counts from the first synch time") {
    AbfRecording recording = SimpleAbfRecording(2.0, 3, 10);
    recording.synchTimeUnit = 1000.0f;
    recording.synch = {{500, 20}, {900, 20}, {1300, 20}};
    // With this action only the first synch time is used, 500 * 1 ms = 0.5 s, and later sweeps are
    // placed by the start-to-start interval. Sweep 3 starts at 0.5 + 2 * 2.0 = 4.5 s and not at
    // its own synch time of 1.3 s.
    recording.triggerAction = 1;
    recording.episodeStartToStart = 2.0f;
    AbfTestFile abf(recording);
    REQUIRE(abf.OpenStatus() == kAbfOk);
    double start = 0;
    REQUIRE(ABFSelectSweep(abf.Handle(), 1) == kAbfOk);
    CHECK(ABFGetSweepStartTime(abf.Handle(), &start) == kAbfOk);
    CHECK(start == doctest::Approx(0.5));
    REQUIRE(ABFSelectSweep(abf.Handle(), 3) == kAbfOk);
    CHECK(ABFGetSweepStartTime(abf.Handle(), &start) == kAbfOk);
    CHECK(start == doctest::Approx(4.5));
  }
}

TEST_CASE("tags") {
  AbfRecording recording = SimpleAbfRecording(2.0, 1, 10);
  recording.synchTimeUnit = 20.0f;
  // A tag's time counts synch units, so 250 is 250 * 20 us = 5 ms. The blanks that pad a comment
  // are removed on reading, and the index is returned as stored, even when negative.
  recording.tags = {{100, "drug on   ", kAbfCommentTag, 3}, {250, "", kAbfTimeTag, -2}};
  AbfTestFile abf(recording);
  REQUIRE(abf.OpenStatus() == kAbfOk);
  ABFHandle* h = abf.Handle();
  int count = 0, type = 0, index = 0;
  double time = 0;
  char comment[64];
  CHECK(ABFGetTagCount(h, &count) == kAbfOk);
  CHECK(count == 2);
  CHECK(ABFGetTagTime(h, 1, &time) == kAbfOk);
  CHECK(time == doctest::Approx(250 * 20e-6));
  CHECK(ABFGetTagComment(h, 0, comment, sizeof comment) == kAbfOk);
  CHECK(std::string(comment) == "drug on");
  CHECK(ABFGetTagComment(h, 0, comment, 3) == kAbfOk);
  CHECK(std::string(comment) == "dr");
  CHECK(ABFGetTagType(h, 0, &type) == kAbfOk);
  CHECK(type == kAbfCommentTag);
  CHECK(ABFGetTagIndex(h, 1, &index) == kAbfOk);
  CHECK(index == -2);
  CHECK(ABFGetTagTime(h, 2, &time) == kAbfBadTag);
  CHECK(ABFGetTagType(h, -1, &type) == kAbfBadTag);

  AbfTestFile untagged(SimpleAbfRecording(2.0, 1, 10));
  CHECK(ABFGetTagCount(untagged.Handle(), &count) == kAbfOk);
  CHECK(count == 0);
  // With no tags even index 0 is out of range.
  CHECK(ABFGetTagTime(untagged.Handle(), 0, &time) == kAbfBadTag);
}

TEST_CASE("the file signature and the recording's start") {
  struct Case {
    double version;
    std::uint32_t date, time;  // time in seconds (1.x) or milliseconds (2)
    // Counted in steps of 100 ns from the start of 1601, with no time zone applied. Shorter dates
    // have a two-digit year: 990315 is 15 March 1999 and 50315, read as 05 03 15, is 15 March
    // 2005. A date or time that does not exist gives 0.
    std::uint64_t fileTime;
    std::uint32_t signatureTime;  // milliseconds
  };
  const Case cases[] = {
      {1.83, 20240131, 3723, 133511365230000000, 3723000},
      {2.0, 20240131, 3723000, 133511365230000000, 3723000},
      {1.83, 990315, 0, 125659296000000000, 0},
      {1.83, 50315, 0, 127553184000000000, 0},
      {2.0, 20241301, 0, 0, 0},  // month 13 names no day
      // 4,294,968 s is 4,294,968,000 ms, past 32 bits: no time of day, not 704 ms.
      {1.83, 20240131, 4294968, 0, 0xFFFFFFFF},
  };
  for (const Case& c : cases) {
    CAPTURE(c.date);
    AbfRecording recording = SimpleAbfRecording(c.version, 1, 4);
    recording.startDate = c.date;
    recording.startTime = c.time;
    const std::vector<std::uint8_t> bytes = BuildAbf(recording);
    AbfTestFile abf(bytes);
    REQUIRE(abf.OpenStatus() == kAbfOk);
    // Starts at 1 because some cases expect 0, which must be written by the call and not be left
    // over.
    std::uint64_t fileTime = 1;
    CHECK(ABFGetFileTime(abf.Handle(), &fileTime) == kAbfOk);
    CHECK(fileTime == c.fileTime);

    std::uint8_t signature[kAbfSignatureSize];
    CHECK(ABFGetFileSignature(abf.Handle(), signature) == kAbfOk);
    const ByteView view(signature, sizeof signature);
    // The signature holds the file size in bytes 0 to 7, the date in 8 to 11 and the time in 12 to
    // 15. The date goes in as the header has it, so month 13 and two-digit years stay unchanged
    // although the file time interprets them.
    CHECK(view.UInt64(0) == bytes.size());
    CHECK(view.UInt32(8) == c.date);
    CHECK(view.UInt32(12) == c.signatureTime);
    CHECK(ABFGetFileSignature(abf.Handle(), nullptr) == kAbfStringExpected);
  }
}
