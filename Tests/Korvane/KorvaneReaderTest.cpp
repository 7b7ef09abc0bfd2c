/*
 * Builds recordings, reads them back through the Korvane functions and compares the result with
 * what went in. The first tests hand the block decoder plain byte arrays. Later ones open a file
 * on a handle and select series, sweep and segment before reading, because the handle keeps the
 * selection and a new choice at one level clears those below it. Many tests repeat their checks
 * for each layout and spell out where the older layouts answer differently. The last ones cover
 * refused heads, handles without a file and the texts of status codes.
 */
#include <doctest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "Common/File.h"
#include "Common/SystemText.h"
#include "Korvane/KorvaneReader.h"
#include "Korvane/KorvaneSampleBlocks.h"
#include "KorvaneTestFile.h"

// There is no layout 3: the head test below expects a file with that version to be refused.
static const int kLayouts[] = {1, 2, 4, 5};

// Calls a text getter and returns what it wrote. The buffer starts as "unchanged", so a getter
// that reports success without writing gives a text that the callers' comparisons reject.
static std::wstring Text(KorvaneStatus (*get)(KorvaneHandle*, wchar_t*, int), KorvaneHandle* h) {
  wchar_t buffer[256] = L"unchanged";
  REQUIRE(get(h, buffer, 256) == kKorvaneOk);
  return buffer;
}

// A code is one signed byte holding the difference from the previous sample, or 0x80 followed by a
// 16-bit number, high byte first. The two escape kinds differ in whether that number is added to
// the running value or takes its place.
TEST_CASE("block codes decode both kinds of code, and the calibration scales them") {
  // 5, -3, an escape with 0x0100, 2; then an escape with -200.
  const std::uint8_t bytes[] = {0x05, 0xFD, 0x80, 0x01, 0x00, 0x02, 0x80, 0xFF, 0x38};
  const ByteView codes(bytes, sizeof bytes);
  const KorvaneLinear identity{1, 0};
  struct Case {
    KorvaneEscape escape;
    std::vector<double> raw;
  };
  // With kAdds the samples run 5, 5-3=2, 2+256=258, 258+2=260, 260-200=60. With kReplaces the
  // escapes set the value instead: 5, 2, 256, 256+2=258, -200.
  for (const Case& c : {Case{KorvaneEscape::kAdds, {5, 2, 258, 260, 60}},
                        Case{KorvaneEscape::kReplaces, {5, 2, 256, 258, -200}}}) {
    std::vector<double> values(5);
    REQUIRE(KorvaneDecodeCodes(codes, c.escape, 0, 5, identity, values.data()));
    CHECK(values == c.raw);
    // Skipped codes still carry the running value.
    double last = 0;
    // Skips three codes and returns the fourth. The answer is 260 or 258, not the bare difference
    // 2, because the skipped codes still have to be summed.
    REQUIRE(KorvaneDecodeCodes(codes, c.escape, 3, 1, identity, &last));
    CHECK(last == c.raw[3]);
  }
  // Codes that end early, also inside an escape, are refused.
  double values[6];
  // The bytes hold five codes, so a sixth cannot be delivered. In the next check the eighth byte
  // is the first number byte of the last escape, which leaves that code incomplete.
  CHECK_FALSE(KorvaneDecodeCodes(codes, KorvaneEscape::kAdds, 0, 6, identity, values));
  CHECK_FALSE(KorvaneDecodeCodes(ByteView(bytes, 8), KorvaneEscape::kAdds, 0, 5, identity, values));

  // The scale is 20/65535 per step, and the offset is what puts -32768 on -10. As the converter's
  // range is not symmetric, raw 0 does not land on 0 but half a step above it, at 10/65535.
  const KorvaneLinear linear = KorvaneLinearOf(
      {.maximum = 10, .minimum = -10, .adcMaximum = 32767, .adcMinimum = -32768, .gain = 1});
  CHECK(0 * linear.gain + linear.offset == doctest::Approx(10.0 / 65535).epsilon(1e-12));
  CHECK(-32768 * linear.gain + linear.offset == doctest::Approx(-10));
  CHECK(32767 * linear.gain + linear.offset == doctest::Approx(10));
}

TEST_CASE("a long block decodes alike from its start and from any sample within it") {
  // Differences of -60 to 59, with an escape every 97 codes; the codes end with an escape.
  std::vector<std::uint8_t> bytes;
  std::vector<double> added, replaced;
  std::int32_t sum = 0, value = 0;
  for (int i = 0; i < 1000; ++i) {
    // 999 is not one of the regular escape positions (999 % 97 is 29), so it is named separately
    // to make the codes end with an escape.
    if (i % 97 == 96 || i == 999) {
      // The numbers run from -13024 at sample 96 to 14969 at sample 999, so they fit the 16 bits
      // an escape has.
      const auto number = static_cast<std::int16_t>(i * 31 - 16000);
      bytes.insert(bytes.end(),
                   {0x80, std::uint8_t(std::uint16_t(number) >> 8), std::uint8_t(number & 0xFF)});
      sum += number;
      value = number;
    } else {
      // Differences stay within -60 to 59, so none of them is encoded as 0x80, which would read as
      // an escape.
      const int difference = i % 120 - 60;
      bytes.push_back(std::uint8_t(std::int8_t(difference)));
      sum += difference;
      value += difference;
    }
    // One pass builds both expectations: sum follows the rule that adds an escape's number, value
    // the rule that restarts from it.
    added.push_back(sum);
    replaced.push_back(value);
  }
  const KorvaneLinear identity{1, 0};
  for (const auto& [escape, expected] :
       {std::pair{KorvaneEscape::kAdds, added}, std::pair{KorvaneEscape::kReplaces, replaced}}) {
    std::vector<double> values(1000);
    REQUIRE(KorvaneDecodeCodes(ByteView(bytes.data(), bytes.size()), escape, 0, 1000, identity,
                               values.data()));
    CHECK(values == expected);
    // Sample 96 is the first escape, so the skips of 96 and 97 start right on it and right behind
    // it. 997 leaves just the last three samples, the final escape among them.
    for (const int skip : {1, 96, 97, 500, 997}) {
      CAPTURE(skip);
      std::vector<double> part(std::size_t(1000 - skip));
      REQUIRE(KorvaneDecodeCodes(ByteView(bytes.data(), bytes.size()), escape, skip, 1000 - skip,
                                 identity, part.data()));
      CHECK(std::equal(part.begin(), part.end(), expected.begin() + skip));
    }
    // Decoding on from where the last decode stopped, over gaps and in pieces of any size.
    KorvaneCodePlace place;
    // -1 marks samples no piece delivered, so that the comparison below can pass over the gaps.
    std::vector<double> pieces(1000, -1);
    std::int64_t next = 0;
    // Each pair is codes to skip, then samples to deliver, counted from where the previous call
    // stopped. The third pair passes over samples 97 to 99 and delivers sample 100, and the fifth
    // passes over 501 to 599 and delivers 600. Together the pairs use up exactly 1000 codes.
    for (const auto& [skip, count] :
         {std::pair{0, 1}, {0, 96}, {3, 1}, {0, 400}, {99, 1}, {0, 399}}) {
      REQUIRE(KorvaneDecodeCodes(ByteView(bytes.data(), bytes.size()), escape, &place, skip, count,
                                 identity, &pieces[std::size_t(next + skip)]));
      next += skip + count;
      // The place counts skipped codes as well as delivered ones; otherwise the next piece would
      // start too early.
      CHECK(place.samples == next);
    }
    REQUIRE(next == 1000);
    for (std::size_t i = 0; i < 1000; ++i) {
      if (pieces[i] != -1) REQUIRE(pieces[i] == expected[i]);
    }
    // Checked by itself, because the loop above would pass over a last sample that was never
    // written.
    CHECK(pieces[999] == expected[999]);
    // Cut inside the last escape, or before it, the codes are refused.
    for (const std::size_t cut : {bytes.size() - 1, bytes.size() - 3}) {
      CHECK_FALSE(KorvaneDecodeCodes(ByteView(bytes.data(), cut), escape, 0, 1000, identity,
                                     values.data()));
    }
  }
}

// The running values of codes decoded one at a time, as far as the bytes hold whole codes.
static std::vector<std::int32_t> RunningValues(const std::vector<std::uint8_t>& bytes,
                                               KorvaneEscape escape) {
  std::vector<std::int32_t> values;
  // The sum is kept unsigned so that an overflow wraps around instead of being undefined; it is
  // turned back into a signed value when stored.
  std::uint32_t running = 0;
  for (std::size_t at = 0; at < bytes.size();) {
    if (bytes[at] != 0x80) {
      // The byte goes through int8_t to gain its sign before it is widened: 0xFD adds -3, not 253.
      running += std::uint32_t(std::int32_t(std::int8_t(bytes[at])));
      at += 1;
    } else {
      // An escape needs three bytes. A shorter rest is no code and yields no value, so the size of
      // the result is the number of samples the decoder may be asked for.
      if (bytes.size() - at < 3) break;
      const auto number =
          std::uint32_t(std::int32_t(std::int16_t(bytes[at + 1] << 8 | bytes[at + 2])));
      running = escape == KorvaneEscape::kAdds ? running + number : number;
      at += 3;
    }
    values.push_back(std::int32_t(running));
  }
  return values;
}

TEST_CASE("block codes decode as one code at a time, wherever runs and escapes meet the ends") {
  // One-byte codes come in long runs and escapes alone; each case puts a run's end or an
  // escape against the end of the bytes, of a group of sixteen codes or of a 64-byte stretch.
  const auto ones = [](int n) {
    // Makes n one-byte codes of varied values, starting at 0x7F and stepping by 37 modulo 256. The
    // step reaches 0x80 at i = 173, which only the run of 192 is long enough to meet; a 0 is put
    // there so that the run stays free of escapes.
    std::vector<std::uint8_t> run;
    for (int i = 0; i < n; ++i) {
      const auto code = std::uint8_t(0x7F + 37 * i);
      run.push_back(code == 0x80 ? 0 : code);
    }
    return run;
  };
  const auto join = [](std::initializer_list<std::vector<std::uint8_t>> parts) {
    std::vector<std::uint8_t> bytes;
    for (const auto& part : parts) bytes.insert(bytes.end(), part.begin(), part.end());
    return bytes;
  };
  // Stands for the largest positive escape number, 0x7FFF or 32767.
  const std::vector<std::uint8_t> escape = {0x80, 0x7F, 0xFF};
  struct Case {
    const char* name;
    std::vector<std::uint8_t> bytes;
  };
  // The cases with a cut escape hold fewer samples than their bytes suggest: 128 codes and a lone
  // 0x80 still give 128 samples. In the escape 0x80 0x80 0x80 the last two bytes are the number
  // -32640, and a decoder that took them for escapes would lose its place in the codes that
  // follow.
  const Case cases[] = {
      {"runs to the end", ones(192)},
      {"an escape as the last code", join({ones(127), escape})},
      {"an escape as the last byte", join({ones(128), {0x80}})},
      {"an escape cut after its first number byte", join({ones(130), {0x80, 0x01}})},
      {"an escape right after a stretch", join({ones(64), escape, ones(70), escape, ones(1)})},
      {"escapes at each place in a group of sixteen",
       join({ones(16), escape, ones(15), escape, ones(17), escape, ones(31), escape, ones(33)})},
      {"escape numbers that look like escapes",
       join({ones(5), {0x80, 0x80, 0x80}, ones(66), {0x80, 0x80, 0x80}})},
      {"nothing but escapes", join({escape, escape, escape, {0x80, 0x00, 0x80}, escape, escape})},
      {"no bytes", {}},
  };
  // A quarter and a small whole number are exact in binary, so the scaled samples can be compared
  // with == and need no tolerance.
  const KorvaneLinear linear{0.25, -3};
  for (const Case& c : cases) {
    CAPTURE(c.name);
    const ByteView codes(c.bytes.data(), c.bytes.size());
    for (const KorvaneEscape kind : {KorvaneEscape::kAdds, KorvaneEscape::kReplaces}) {
      const std::vector<std::int32_t> running = RunningValues(c.bytes, kind);
      const auto held = std::int64_t(running.size());
      // Goes up to held itself, a start just behind the last sample, from where even one sample
      // must be refused.
      for (std::int64_t skip = 0; skip <= held; ++skip) {
        // 63, 64 and 65 lie around a stretch of 64 codes. The last two counts end exactly at the
        // last sample and one beyond it.
        for (const std::int64_t count : {std::int64_t{1}, std::int64_t{63}, std::int64_t{64},
                                         std::int64_t{65}, held - skip, held - skip + 1}) {
          // With skip equal to held the rest is 0 samples, which is no request worth making here.
          if (count < 1) continue;
          CAPTURE(skip);
          CAPTURE(count);
          std::vector<double> values(static_cast<std::size_t>(count));
          const bool decoded = KorvaneDecodeCodes(codes, kind, skip, count, linear, values.data());
          // The one rule for success: the bytes must hold the skipped and the wanted codes
          // together. With no bytes held is 0, and each request is refused.
          REQUIRE(decoded == (skip + count <= held));
          for (std::int64_t i = 0; decoded && i < count; ++i) {
            REQUIRE(values[std::size_t(i)] ==
                    double(running[std::size_t(skip + i)]) * linear.gain + linear.offset);
          }
        }
      }
    }
  }
}

// Walks one recording through the getters from file to block, in each layout. The order matters:
// some checks ask for values before a series or sweep is selected and expect the status that names
// the missing step.
TEST_CASE("the example recording reads alike in every layout") {
  const KorvaneRecording recording = KorvaneExampleRecording();
  const KorvaneBuildSweep& sweep = recording.series[0].sweeps[0];
  for (const int layout : kLayouts) {
    CAPTURE(layout);
    OpenedKorvane file(recording, layout);
    REQUIRE(file.OpenStatus() == kKorvaneOk);
    KorvaneHandle* h = *file;

    // Indexed by the layout number, so places 0 and 3 are empty fillers that the loop does not
    // reach.
    const std::wstring versions[] = {L"", L"Korvane 1.0", L"Korvane 2.0",
                                     L"", L"Korvane 4.0", L"Korvane 5.3"};
    CHECK(Text(KorvaneGetVersionText, h) == versions[layout]);
    CHECK(Text(KorvaneGetFileText, h) == L"Korvane example");
    CHECK(Text(KorvaneGetFileSecondText, h) == (layout >= 4 ? L"second line" : L""));
    double rate = 0;
    CHECK(KorvaneGetSampleRate(h, &rate) == kKorvaneOk);
    CHECK(rate == 10000);
    std::uint64_t creation = 0;
    CHECK(KorvaneGetCreationTime(h, &creation) == kKorvaneOk);
    CHECK(creation == recording.creationTime);
    std::uint8_t signature[16];
    CHECK(KorvaneGetFileSignature(h, signature) == kKorvaneOk);
    // The signature is the file id in its first eight bytes and the creation time in the other
    // eight, each with its lowest byte first.
    for (int i = 0; i < 8; ++i) {
      CHECK(signature[i] == static_cast<std::uint8_t>(recording.fileId >> (8 * i)));
      CHECK(signature[8 + i] == static_cast<std::uint8_t>(creation >> (8 * i)));
    }
    CHECK(KorvaneGetFileSignature(h, nullptr) == kKorvaneNullArgument);
    std::int64_t blockSize = 0;
    CHECK(KorvaneGetBlockSize(h, &blockSize) == kKorvaneOk);
    CHECK(blockSize == 100);

    // Channels; the calibration of the newer layouts belongs to the sweep.
    std::int32_t channels = 0;
    CHECK(KorvaneGetChannelCount(h, &channels) == kKorvaneOk);
    CHECK(channels == 2);
    wchar_t name[256];
    wchar_t second[256];
    CHECK(KorvaneGetChannelName(h, 1, name, 256, second, 256) == kKorvaneOk);
    CHECK(std::wstring(name) == L"Im");
    CHECK(std::wstring(second) == (layout == 5 ? L"current" : L""));
    CHECK(KorvaneGetChannelName(h, 2, name, 256, second, 256) == kKorvaneBadChannel);
    double low = 0;
    double high = 0;
    // Nothing is selected yet. Layout 5 misses the series first, while layout 4 goes straight to
    // the missing sweep because its one series needs no selection.
    if (layout >= 4) {
      CHECK(KorvaneGetChannelRange(h, 1, &low, &high) ==
            (layout == 5 ? kKorvaneNoSeries : kKorvaneNoSweep));
    }
    CHECK(KorvaneSelectSeries(h, 0) == kKorvaneOk);
    // The newest layout holds both series of the recording and the others just one, so the first
    // index out of range is 2 or 1.
    CHECK(KorvaneSelectSeries(h, layout == 5 ? 2 : 1) == kKorvaneBadSeries);
    std::int32_t sweeps = 0;
    CHECK(KorvaneGetSweepCount(h, &sweeps) == kKorvaneOk);
    CHECK(sweeps == 2);
    CHECK(KorvaneSelectSweep(h, 2) == kKorvaneBadSweep);
    CHECK(KorvaneSelectSweep(h, 0) == kKorvaneOk);
    CHECK(KorvaneGetChannelRange(h, 1, &low, &high) == kKorvaneOk);
    CHECK(low == -2.5);
    CHECK(high == 2.5);
    std::int64_t levels = 0;
    CHECK(KorvaneGetChannelLevelCount(h, 1, &levels) == kKorvaneOk);
    CHECK(levels == 4096);
    double gain = 0;
    wchar_t units[256] = L"untouched";
    std::int32_t flag = -1;
    CHECK(KorvaneGetChannelGain(h, 0, &gain, units, 256, &flag) == kKorvaneOk);
    CHECK(gain == 1);
    CHECK(std::wstring(units) == (layout == 5 ? L"mV" : L"V"));
    CHECK(flag == (layout == 5 ? 1 : 0));

    // The sweep and its segments.
    std::int64_t length = 0;
    CHECK(KorvaneGetSweepLength(h, &length) == kKorvaneOk);
    CHECK(length == 420);
    double seconds = 0;
    CHECK(KorvaneGetSweepTime(h, &seconds) == kKorvaneOk);
    // The same moment, split differently: layout 5 times the sweep from its series, 2 s + 1 s,
    // while the other layouts have a series time of 0 and give the full 3 s.
    CHECK(seconds == doctest::Approx(layout == 5 ? 1.0 : 3.0));
    CHECK(KorvaneGetSeriesTime(h, &seconds) == kKorvaneOk);
    CHECK(seconds == doctest::Approx(layout == 5 ? 2.0 : 0.0));
    CHECK(Text(KorvaneGetSweepName, h) == (layout >= 4 ? L"first sweep" : L""));
    CHECK(Text(KorvaneGetSeriesText, h) == (layout == 5 ? L"protocol" : L"Manual"));
    std::int32_t segments = 0;
    CHECK(KorvaneGetSegmentCount(h, &segments) == kKorvaneOk);
    CHECK(segments == 2);
    CHECK(KorvaneSelectSegment(h, 2) == kKorvaneBadSegment);
    CHECK(KorvaneSelectSegment(h, -1) == kKorvaneBadSegment);

    // The reads are chosen around block bounds. In the first segment {59, 2} straddles the bound
    // at 60 of the newer layouts and {99, 3} the one at 100 of the older ones. {n - 71, 71} begins
    // at sample 179, the last one of the 120-sample block, and runs through the final block of 70.
    for (int g = 0; g < 2; ++g) {
      CAPTURE(g);
      const KorvaneBuildSegment& segment = sweep.segments[static_cast<std::size_t>(g)];
      const auto n = static_cast<std::int32_t>(segment.raw[0].size());
      REQUIRE(KorvaneSelectSegment(h, g) == kKorvaneOk);
      std::int64_t samples = 0;
      std::int64_t start = -1;
      CHECK(KorvaneGetSegmentLength(h, &samples) == kKorvaneOk);
      CHECK(KorvaneGetSegmentStart(h, &start) == kKorvaneOk);
      CHECK(samples == n);
      CHECK(start == segment.start);
      for (int c = 0; c < 2; ++c) {
        CAPTURE(c);
        const auto& raw = segment.raw[static_cast<std::size_t>(c)];
        // Whole, and in pieces that start and end inside blocks and across their bounds.
        const std::pair<std::int32_t, std::int32_t> reads[] = {
            {0, n}, {0, 1}, {59, 2}, {99, 3}, {n - 71, 71}, {n - 1, 1}, {5, n - 10}};
        for (const auto& read : reads) {
          const auto [first, count] = read;
          CAPTURE(read.first);
          std::vector<double> values(static_cast<std::size_t>(count));
          REQUIRE(KorvaneReadData(h, c, first, count, values.data()) == kKorvaneOk);
          for (std::int32_t i = 0; i < count; ++i) {
            REQUIRE(values[static_cast<std::size_t>(i)] ==
                    doctest::Approx(KorvanePhysical(recording.channels[static_cast<std::size_t>(c)],
                                                    raw[static_cast<std::size_t>(first + i)]))
                        .epsilon(1e-12));
          }
        }
        double value = 0;
        // In turn: a start just past the end, a count of 0, a negative start, and 51 samples where
        // 50 are left. One double is enough as the target because a refused read must not write
        // anything.
        for (const auto& [first, count] : {std::pair{n, 1}, {0, 0}, {-1, 2}, {n - 50, 51}}) {
          CHECK(KorvaneReadData(h, c, first, count, &value) == kKorvaneBadRange);
        }
      }
      double value = 0;
      CHECK(KorvaneReadData(h, 2, 0, 1, &value) == kKorvaneBadChannel);
    }

    // The block tables of the first segment: fixed blocks in the older layouts.
    REQUIRE(KorvaneSelectSegment(h, 0) == kKorvaneOk);
    // Layouts 1 and 2 cut the 250 samples every 100, which leaves 50 for the last block. The newer
    // ones keep the block lengths given by the recording. Both add up to the segment's length.
    const std::vector<std::int64_t> blocks = layout <= 2 ? std::vector<std::int64_t>{100, 100, 50}
                                                         : std::vector<std::int64_t>{60, 120, 70};
    std::int32_t count = 0;
    CHECK(KorvaneGetBlockCount(h, 1, &count) == kKorvaneOk);
    CHECK(count == 3);
    for (int b = 0; b < 3; ++b) {
      std::int64_t samples = 0;
      CHECK(KorvaneGetBlockLength(h, 1, b, &samples) == kKorvaneOk);
      CHECK(samples == blocks[static_cast<std::size_t>(b)]);
    }
    std::int64_t samples = 0;
    CHECK(KorvaneGetBlockLength(h, 1, 3, &samples) == kKorvaneBadBlock);
    CHECK(KorvaneGetBlockLength(h, 1, -1, &samples) == kKorvaneBadBlock);

    // Selecting a sweep clears the segment.
    REQUIRE(KorvaneSelectSweepSegment(h, 0, 1, 0) == kKorvaneOk);
    CHECK(KorvaneGetSegmentLength(h, &samples) == kKorvaneOk);
    CHECK(samples == 30);
    // Selects a sweep without a segment. The length of 30 read just before must not linger, so the
    // getter has to report that no segment is selected.
    CHECK(KorvaneSelectSeriesSweep(h, 0, 0) == kKorvaneOk);
    CHECK(KorvaneGetSegmentLength(h, &samples) == kKorvaneNoSegment);
  }
}

TEST_CASE("segments are the same whatever order they are selected in") {
  // Segments of unequal lengths, so that in the oldest layout, where each segment record
  // follows the one before, the records differ in size; two sweeps of different segments.
  KorvaneRecording recording = KorvaneExampleRecording();
  // Builds a sweep with one segment for each length, laid end to end: lengths 30, 250, 5 start at
  // 0, 30, 280. The seed grows by one from segment to segment, so samples at the same place differ
  // and a mix-up of segments shows in the values.
  const auto sweepOf = [](const std::vector<std::int32_t>& lengths, std::int32_t seed) {
    KorvaneBuildSweep sweep;
    std::int64_t start = 0;
    for (const std::int32_t n : lengths) {
      std::vector<std::int32_t> a(static_cast<std::size_t>(n)), b(a.size());
      for (std::int32_t i = 0; i < n; ++i) {
        a[static_cast<std::size_t>(i)] = seed + 7 * i;
        b[static_cast<std::size_t>(i)] = seed - 3 * i;
      }
      sweep.segments.push_back({.start = start, .raw = {a, b}, .blocks = {}});
      start += n;
      ++seed;
    }
    return sweep;
  };
  recording.series.resize(1);
  recording.series[0].sweeps = {sweepOf({30, 250, 5, 120, 1, 64}, 100), sweepOf({7, 300}, 500)};
  // Pairs of sweep and segment. They jump forwards and backwards, pick the same segment twice in a
  // row, and return to a sweep after the other one was used.
  const std::pair<int, int> picks[] = {{0, 4}, {0, 1}, {0, 5}, {0, 0}, {0, 5}, {0, 3},
                                       {1, 1}, {1, 0}, {0, 2}, {0, 2}, {1, 1}};
  for (const int layout : kLayouts) {
    CAPTURE(layout);
    OpenedKorvane file(recording, layout);
    REQUIRE(file.OpenStatus() == kKorvaneOk);
    KorvaneHandle* h = *file;
    int selected = -1;
    for (const auto& pick : picks) {
      const int sweep = pick.first;
      const int segment = pick.second;
      CAPTURE(sweep);
      CAPTURE(segment);
      // The sweep is selected again only when it changes. Selecting it each time would clear the
      // segment, and the moves from one segment to another within a sweep would go untested.
      if (sweep != selected) REQUIRE(KorvaneSelectSeriesSweep(h, 0, sweep) == kKorvaneOk);
      selected = sweep;
      REQUIRE(KorvaneSelectSegment(h, segment) == kKorvaneOk);
      const KorvaneBuildSegment& expected = recording.series[0]
                                                .sweeps[static_cast<std::size_t>(sweep)]
                                                .segments[static_cast<std::size_t>(segment)];
      const auto n = static_cast<std::int32_t>(expected.raw[1].size());
      std::int64_t start = -1;
      std::int64_t length = -1;
      CHECK(KorvaneGetSegmentStart(h, &start) == kKorvaneOk);
      CHECK(KorvaneGetSegmentLength(h, &length) == kKorvaneOk);
      CHECK(start == expected.start);
      CHECK(length == n);
      double last = 0;
      // The last sample depends on the whole chain of differences before it in its block, and its
      // position on the segment's own length, so data left over from another segment would show
      // here.
      REQUIRE(KorvaneReadData(h, 1, n - 1, 1, &last) == kKorvaneOk);
      CHECK(last ==
            doctest::Approx(KorvanePhysical(recording.channels[1],
                                            expected.raw[1][static_cast<std::size_t>(n - 1)]))
                .epsilon(1e-12));
    }
  }
}

TEST_CASE("a trace read piece by piece is the trace read whole") {
  // Blocks of their own lengths, empty ones among them, read forwards and backwards in pieces
  // that start and end anywhere: a piece that goes on from the last one gives what a read from
  // the start gives.
  KorvaneRecording recording = KorvaneExampleRecording();
  KorvaneBuildSegment& segment = recording.series[0].sweeps[0].segments[0];
  // The lengths add up to the segment's 250 samples. The empty blocks stand between filled ones,
  // once two in a row, so that finding the block of a sample has to step over them.
  segment.blocks = {1, 0, 5, 0, 0, 64, 3, 100, 0, 77};  // the older layouts keep blocks of 100
  for (const int layout : kLayouts) {
    CAPTURE(layout);
    OpenedKorvane file(recording, layout);
    REQUIRE(file.OpenStatus() == kKorvaneOk);
    KorvaneHandle* h = *file;
    REQUIRE(KorvaneSelectSweepSegment(h, 0, 0, 0) == kKorvaneOk);
    std::vector<double> whole(250);
    REQUIRE(KorvaneReadData(h, 0, 0, 250, whole.data()) == kKorvaneOk);
    // 250 is a multiple of neither 7 nor 64, so the last piece is shorter: 5 samples for the one
    // and 58 for the other.
    for (const int piece : {1, 7, 64}) {
      CAPTURE(piece);
      std::vector<double> forwards(250);
      std::vector<double> backwards(250);
      for (int first = 0; first < 250; first += piece) {
        const int n = std::min(piece, 250 - first);
        REQUIRE(KorvaneReadData(h, 0, first, n, &forwards[static_cast<std::size_t>(first)]) ==
                kKorvaneOk);
        // Mirrors the forward piece from the end of the trace: with pieces of 64 the first
        // backward read starts at 250 - 0 - 64 = 186. Each of these reads begins before the
        // previous one, so none can carry on from where that stopped.
        const int back = 250 - first - n;
        REQUIRE(KorvaneReadData(h, 0, back, n, &backwards[static_cast<std::size_t>(back)]) ==
                kKorvaneOk);
      }
      CHECK(forwards == whole);
      CHECK(backwards == whole);
    }
  }
}

TEST_CASE("long traces read alike in any order of reads") {
  // Blocks enough that a trace spans several of the reader's reads ahead: those of one channel
  // follow one another in the file, those of two take turns. Read whole, in turns between the
  // channels, and backwards.
  for (const std::size_t channels : {std::size_t{1}, std::size_t{2}}) {
    CAPTURE(channels);
    KorvaneRecording recording = KorvaneExampleRecording();
    recording.blockSize = 1000;
    recording.channels.resize(channels);
    recording.series.resize(1);
    constexpr std::int32_t kLength = 400000;
    KorvaneBuildSegment segment;
    segment.raw.assign(channels, std::vector<std::int32_t>(kLength));
    for (std::int32_t i = 0; i < kLength; ++i) {
      // The values climb in steps of 37 and fall back by 163 when they wrap, with a spike of 20000
      // every 5000 samples. The small steps fit one-byte codes and the others need escapes, so the
      // blocks mix both.
      segment.raw[0][std::size_t(i)] = (i * 37) % 200 - 100 + (i % 5000 == 0 ? 20000 : 0);
      if (channels == 2) segment.raw[1][std::size_t(i)] = -(i % 150);
    }
    recording.series[0].sweeps = {{.name = "long", .segments = {segment}}};
    const auto expected = [&](std::size_t channel, std::int32_t i) {
      return doctest::Approx(
                 KorvanePhysical(recording.channels[channel], segment.raw[channel][std::size_t(i)]))
          .epsilon(1e-12);
    };
    // A channel takes seven reads: six of 65536 samples and a last one of 6784.
    constexpr std::int32_t kPiece = 65536;
    for (const int layout : kLayouts) {
      CAPTURE(layout);
      OpenedKorvane file(recording, layout);
      REQUIRE(file.OpenStatus() == kKorvaneOk);
      KorvaneHandle* h = *file;
      REQUIRE(KorvaneSelectSweepSegment(h, 0, 0, 0) == kKorvaneOk);
      std::vector<double> values(kPiece);
      for (const char* order : {"each channel whole", "in turns", "backwards"}) {
        CAPTURE(order);
        std::vector<std::pair<std::size_t, std::int32_t>> reads;  // channel, first sample
        for (std::size_t channel = 0; channel < channels; ++channel) {
          for (std::int32_t first = 0; first < kLength; first += kPiece) {
            reads.emplace_back(channel, first);
          }
        }
        // The orders are told apart by their first letter; "each channel whole" leaves the list as
        // it was built.
        if (order[0] == 'i') {
          // Sorting by the first sample alone makes the channels alternate. The sort must be
          // stable so that channel 0 stays ahead of channel 1 at each position.
          std::stable_sort(reads.begin(), reads.end(),
                           [](const auto& a, const auto& b) { return a.second < b.second; });
        }
        // Reverses the list as built, so reading starts with the end of the last channel and
        // finishes with the start of channel 0.
        if (order[0] == 'b') std::reverse(reads.begin(), reads.end());
        for (const auto& [channel, first] : reads) {
          const std::int32_t n = std::min(kPiece, kLength - first);
          REQUIRE(KorvaneReadData(h, int(channel), first, n, values.data()) == kKorvaneOk);
          for (std::int32_t i = 0; i < n; ++i) {
            // A plain comparison instead of a check per sample, as there are hundreds of thousands
            // of them. The first mismatch is reported and ends this read's loop, and the remaining
            // reads still run.
            if (values[std::size_t(i)] != expected(channel, first + i)) {
              FAIL_CHECK("channel " << channel << ", sample " << first + i);
              break;
            }
          }
        }
      }
    }
  }
}

// The large benchmark recordings are written in pieces, with samples made as they are needed:
// that file must be the one built in memory.
TEST_CASE("a recording written in pieces is the file built in memory, in every layout") {
  const KorvaneRecording recording = KorvaneExampleRecording();
  // A copy whose segments are turned into generators below. The original keeps its samples,
  // because the file to compare with is built from it.
  KorvaneRecording generated = recording;
  for (KorvaneBuildSeries& series : generated.series) {
    for (KorvaneBuildSweep& sweep : series.sweeps) {
      for (KorvaneBuildSegment& segment : sweep.segments) {
        // The count has to be taken before the next statement moves the samples away.
        segment.samples = static_cast<std::int64_t>(segment.raw.at(0).size());
        // The function owns the samples it was given and hands out as many as the caller's vector
        // has room for, starting at first. The writer can therefore ask for any stretch of a
        // channel.
        segment.fill = [raw = std::move(segment.raw)](std::size_t channel, std::int64_t first,
                                                      std::vector<std::int32_t>& values) {
          for (std::size_t i = 0; i < values.size(); ++i) {
            values[i] = raw[channel][static_cast<std::size_t>(first) + i];
          }
        };
        // A vector that was moved from has no guaranteed content; clearing it makes sure that the
        // writer finds no samples here besides those the function makes.
        segment.raw.clear();
      }
    }
  }
  for (const int layout : kLayouts) {
    CAPTURE(layout);
    const TempFile file(".dat");
    REQUIRE(WriteKorvaneFile(generated, layout, file.Path()));
    // Compares whole files byte by byte, so tables and header have to agree as well as the
    // samples.
    CHECK(file.Read() == BuildKorvaneFile(recording, layout));
  }
}

TEST_CASE("blocks, markers and the directory that lie past 2 GiB read as any others") {
  // The first layout's positions are 32-bit, the others' 64-bit: past 2 GiB for all, past
  // 4 GiB for those that can hold it.
  for (const int layout : kLayouts) {
    CAPTURE(layout);
    KorvaneRecording recording = KorvaneExampleRecording();
    // 0x80000000 is 2 GiB, the first position that a signed 32-bit number cannot hold but an
    // unsigned one can. 0x100000000 is 4 GiB, the first that needs more than 32 bits, which rules
    // it out for layout 1.
    recording.hole = layout == 1 ? std::int64_t{0x80000000} : std::int64_t{0x100000000};
    const TempFile file(".dat");
    REQUIRE(WriteKorvaneFile(recording, layout, file.Path()));
    KorvaneHandle* h = nullptr;
    REQUIRE(KorvaneCreate(&h) == kKorvaneOk);
    REQUIRE(KorvaneOpen(h, file.Path().c_str()) == kKorvaneOk);
    const KorvaneBuildSweep& sweep = recording.series[0].sweeps[0];
    CHECK(KorvaneSelectSeriesSweep(h, 0, 0) == kKorvaneOk);
    std::int32_t markers = -1;
    CHECK(KorvaneGetMarkerCount(h, &markers) == kKorvaneOk);
    CHECK(markers == (layout >= 4 ? static_cast<std::int32_t>(sweep.markers.size()) : 0));
    CHECK(KorvaneSelectSegment(h, 1) == kKorvaneOk);
    // Channel 1 of the second segment, read to its last sample, so the positions of a later
    // segment's blocks are followed past the hole as well.
    const std::vector<std::int32_t>& raw = sweep.segments[1].raw[1];
    std::vector<double> values(raw.size());
    CHECK(KorvaneReadData(h, 1, 0, static_cast<std::int32_t>(raw.size()), values.data()) ==
          kKorvaneOk);
    CHECK(values.back() == doctest::Approx(KorvanePhysical(recording.channels[1], raw.back())));
    KorvaneDestroy(h);
  }
}

TEST_CASE("markers come in time order with their texts and data") {
  KorvaneRecording recording = KorvaneExampleRecording();
  recording.series[0].sweeps[1].emptyMarkerBlock = true;
  for (const int layout : {4, 5}) {
    CAPTURE(layout);
    OpenedKorvane file(recording, layout);
    REQUIRE(file.OpenStatus() == kKorvaneOk);
    KorvaneHandle* h = *file;

    std::int32_t definitions = 0;
    CHECK(KorvaneGetMarkerDefinitionCount(h, &definitions) == kKorvaneOk);
    CHECK(definitions == 3);
    wchar_t name[256], second[256], unit[256], fourth[256];
    std::int32_t exponent = 99;
    CHECK(KorvaneGetMarkerDefinition(h, 0, name, 256, second, 256, unit, 256, &exponent, fourth,
                                     256) == kKorvaneOk);
    CHECK(std::wstring(name) == L"Stim");
    CHECK(std::wstring(second) == L"stimulus");
    CHECK(std::wstring(unit) == L"V");
    CHECK(std::wstring(fourth) == L"four");
    CHECK(exponent == (layout == 5 ? -1 : 0));
    // The three definitions are numbered from 0. An index beyond them gives the bad-channel
    // status, not the one for markers.
    CHECK(KorvaneGetMarkerDefinition(h, 3, name, 256, second, 256, unit, 256, &exponent, fourth,
                                     256) == kKorvaneBadChannel);
    double value = 0;
    // Names and units belong to the file and can be read at once, but a definition's value belongs
    // to the sweep and has to wait for a selection.
    CHECK(KorvaneGetMarkerDefinitionValue(h, 0, &value) ==
          (layout == 5 ? kKorvaneNoSeries : kKorvaneNoSweep));
    std::int32_t count = -1;
    CHECK(KorvaneGetMarkerCount(h, &count) == (layout == 5 ? kKorvaneNoSeries : kKorvaneNoSweep));

    REQUIRE(KorvaneSelectSeriesSweep(h, 0, 0) == kKorvaneOk);
    CHECK(KorvaneGetMarkerDefinitionValue(h, 2, &value) == kKorvaneOk);
    CHECK(value == 4.0);
    CHECK(KorvaneGetMarkerCount(h, &count) == kKorvaneOk);
    REQUIRE(count == 5);

    // Stored at 30, 10, 20, 10, 40: the two at 10 keep their stored order.
    double times[5];
    double values[5];
    std::int32_t types[5];
    CHECK(KorvaneGetMarkerTimes(h, 0, 5, times) == kKorvaneOk);
    CHECK(KorvaneGetMarkerValues(h, 0, 5, values) == kKorvaneOk);
    CHECK(KorvaneGetMarkerTypes(h, 0, 5, types) == kKorvaneOk);
    // Times come in seconds: a marker stored at sample 10 lies at 10 / 10000 = 0.001. Values,
    // types and texts below follow the same sorted order, so index 3 is the marker that was stored
    // first, at 30.
    CHECK(std::vector<double>(times, times + 5) ==
          std::vector<double>{0.001, 0.001, 0.002, 0.003, 0.004});
    CHECK(std::vector<double>(values, values + 5) ==
          std::vector<double>{1.0, 0.75, 0.5, 0.25, -2.5e-12});
    CHECK(std::vector<std::int32_t>(types, types + 5) == std::vector<std::int32_t>{1, 0, 0, 0, 2});
    const wchar_t* texts[] = {L"", L"ten", L"twenty", L"thirty", L""};
    for (int i = 0; i < 5; ++i) {
      wchar_t text[256] = L"x";
      CHECK(KorvaneGetMarkerText(h, i, text, 256) == kKorvaneOk);
      CHECK(std::wstring(text) == texts[i]);
    }
    // Room for two characters and the terminator: "thirty" is cut to "th", and the call still
    // succeeds.
    wchar_t shortText[3];
    CHECK(KorvaneGetMarkerText(h, 3, shortText, 3) == kKorvaneOk);
    CHECK(std::wstring(shortText) == L"th");

    std::int32_t type = 0, textLength = 0, dataLength = 0;
    std::int64_t time = 0, fileDataLength = 0;
    CHECK(KorvaneGetMarkerInfo(h, 1, &type, &time, &value, &textLength, &dataLength,
                               &fileDataLength) == kKorvaneOk);
    CHECK(time == 10);
    // One more than the three letters of "ten", whereas a marker without text gives 0. The time
    // above is in samples here, not in seconds.
    CHECK(textLength == 4);
    CHECK(dataLength == 0);
    CHECK(KorvaneGetMarkerInfo(h, 4, &type, &time, &value, &textLength, &dataLength,
                               &fileDataLength) == kKorvaneOk);
    CHECK(fileDataLength == 4);
    CHECK(textLength == 0);

    // Data kept in the record, and data kept in a data block of the file.
    std::uint8_t data[8] = {};
    CHECK(KorvaneGetMarkerData(h, 0, data, 8) == kKorvaneOk);
    CHECK(std::vector<std::uint8_t>(data, data + 4) == std::vector<std::uint8_t>{1, 2, 3, 0});
    // A marker without data is no error: the call succeeds and leaves the buffer alone, which the
    // 0xEE bytes make visible.
    std::uint8_t none[2] = {0xEE, 0xEE};
    CHECK(KorvaneGetMarkerData(h, 1, none, 2) == kKorvaneOk);
    CHECK(none[0] == 0xEE);
    // Marker 4 has four bytes in the file and three are asked for. They replace the first three of
    // the buffer, and the 0 from the earlier read stays in the fourth place.
    CHECK(KorvaneReadMarkerData(h, 4, data, 3) == kKorvaneOk);
    CHECK(std::vector<std::uint8_t>(data, data + 4) == std::vector<std::uint8_t>{9, 8, 7, 0});
    CHECK(KorvaneReadMarkerData(h, 1, none, 2) == kKorvaneOk);
    CHECK(none[0] == 0xEE);

    // Markers 3 to 5 are asked for and the last one is 4. A range that runs over the end is
    // refused as a whole, not shortened.
    CHECK(KorvaneGetMarkerTimes(h, 3, 3, times) == kKorvaneBadMarker);
    CHECK(KorvaneGetMarkerTypes(h, -1, 1, types) == kKorvaneBadMarker);
    CHECK(KorvaneGetMarkerText(h, 5, shortText, 3) == kKorvaneBadMarker);

    // A negative count asks for nothing.
    times[0] = -1;
    CHECK(KorvaneGetMarkerTimes(h, 2, -1, times) == kKorvaneOk);
    CHECK(times[0] == -1);

    // The second sweep has no markers: its only marker block is empty.
    REQUIRE(KorvaneSelectSweep(h, 1) == kKorvaneOk);
    CHECK(KorvaneGetMarkerCount(h, &count) == kKorvaneOk);
    CHECK(count == 0);
    CHECK(KorvaneGetMarkerInfo(h, 0, &type, &time, &value, &textLength, &dataLength,
                               &fileDataLength) == kKorvaneBadMarker);
    // Asking for no markers is fine even in an empty list, unlike a sample read, where a count of
    // 0 is a bad range.
    CHECK(KorvaneGetMarkerTimes(h, 0, 0, times) == kKorvaneOk);
  }
  // The older layouts have neither definitions nor markers.
  for (const int layout : {1, 2}) {
    OpenedKorvane file(recording, layout);
    // No series is selected first: the older layouts have a single one, and the sweep can be
    // chosen directly.
    REQUIRE(KorvaneSelectSweep(*file, 0) == kKorvaneOk);
    std::int32_t count = -1;
    CHECK(KorvaneGetMarkerCount(*file, &count) == kKorvaneOk);
    CHECK(count == 0);
    CHECK(KorvaneGetMarkerDefinitionCount(*file, &count) == kKorvaneOk);
    CHECK(count == 0);
  }
}

TEST_CASE("series of the newest layout hold their own sweeps") {
  OpenedKorvane file(KorvaneExampleRecording(), 5);
  KorvaneHandle* h = *file;
  REQUIRE(file.OpenStatus() == kKorvaneOk);
  std::int32_t count = 0;
  // Even the number of sweeps is unknown until a series is selected, as each series of this layout
  // has its own list.
  CHECK(KorvaneGetSweepCount(h, &count) == kKorvaneNoSeries);
  CHECK(KorvaneSelectSweep(h, 0) == kKorvaneNoSeries);
  CHECK(KorvaneGetSeriesCount(h, &count) == kKorvaneOk);
  CHECK(count == 2);
  REQUIRE(KorvaneSelectSeries(h, 1) == kKorvaneOk);
  CHECK(KorvaneGetSweepCount(h, &count) == kKorvaneOk);
  CHECK(count == 1);
  CHECK(KorvaneSelectSweep(h, 1) == kKorvaneBadSweep);
  CHECK(Text(KorvaneGetSeriesName, h) == L"series two");
  REQUIRE(KorvaneSelectSweep(h, 0) == kKorvaneOk);
  // A series without a time of its own: the sweep is timed from the file's creation.
  double seconds = 0;
  CHECK(KorvaneGetSweepTime(h, &seconds) == kKorvaneOk);
  CHECK(seconds == doctest::Approx(9.0));
  CHECK(Text(KorvaneGetSweepName, h) == L"other series sweep");
  // Selecting a series clears the sweep.
  REQUIRE(KorvaneSelectSeries(h, 0) == kKorvaneOk);
  CHECK(KorvaneGetSweepCount(h, &count) == kKorvaneOk);
  CHECK(count == 2);
  // The sweep selected in the other series is gone, although a sweep 0 exists in this one too. It
  // has to be selected anew.
  CHECK(KorvaneGetMarkerCount(h, &count) == kKorvaneNoSweep);
  REQUIRE(KorvaneSelectSweep(h, 0) == kKorvaneOk);
  CHECK(Text(KorvaneGetSweepText, h) == L"sweep text");
  CHECK(Text(KorvaneGetSweepSecondText, h) == L"sweep second");
  CHECK(KorvaneGetMarkerCount(h, &count) == kKorvaneOk);
  CHECK(count == 5);
  CHECK(KorvaneSelectSweepSegment(h, 2, 0, 0) == kKorvaneBadSeries);
}

TEST_CASE("the head decides the layout") {
  // Each case starts from a sound layout 4 file and overwrites a few bytes of its head: the magic
  // at 0, the byte-order word at 8 and the version at 12.
  const std::vector<std::uint8_t> good = BuildKorvaneFile(KorvaneExampleRecording(), 4);
  struct Case {
    const char* what;
    std::vector<std::pair<std::size_t, std::uint8_t>> patch;
    KorvaneStatus status;
  };
  // Byte order and version have to fit together. Version 1 is refused in little-endian order and
  // version 2 in big-endian, even though both versions exist. The shorter magic clears byte 6,
  // since the name must end there, and a further letter in byte 7 is refused.
  const Case cases[] = {
      {"the other magic",
       {{0, 'Q'}, {1, 'U'}, {2, 'O'}, {3, 'R'}, {4, 'I'}, {5, 'N'}, {6, 0}},
       kKorvaneOk},
      {"a magic that goes on", {{7, 'X'}}, kKorvaneNotVelmora},
      {"a magic of another case", {{0, 'v'}}, kKorvaneNotVelmora},
      {"version 1 in little-endian order", {{12, 1}}, kKorvaneBadVersion},
      {"version 3", {{12, 3}}, kKorvaneBadVersion},
      {"big-endian with version 2", {{8, 0}, {11, 1}, {12, 0}, {15, 2}}, kKorvaneBadVersion},
      {"a byte-order word of 2", {{8, 2}}, kKorvaneNotKorvane},
  };
  for (const Case& c : cases) {
    CAPTURE(c.what);
    std::vector<std::uint8_t> bytes = good;
    for (const auto& [at, value] : c.patch) bytes[at] = value;
    OpenedKorvane file(bytes);
    CHECK(file.OpenStatus() == c.status);
    CHECK(((*file)->reader != nullptr) == (c.status == kKorvaneOk));
  }

  // A file shorter than its head is a failed read of the open, with the system's words.
  OpenedKorvane cut(std::vector<std::uint8_t>(good.begin(), good.begin() + 20));
  CHECK(cut.OpenStatus() == kKorvaneOpenError);
  CHECK((*cut)->lastError == kErrorHandleEof);

  // A missing file.
  // A name made and removed again, so that no file of an earlier run can stand there.
  TempFile missing(".dat", {1});
  RemoveFile(missing.Path());
  KorvaneHandle* handle = nullptr;
  REQUIRE(KorvaneCreate(&handle) == kKorvaneOk);
  CHECK(KorvaneOpen(handle, missing.Path().c_str()) == kKorvaneOpenError);
  CHECK(handle->lastError == kErrorFileNotFound);
  // The failed open above left no file on the handle, so what is refused here is the null path and
  // not a second open.
  CHECK(KorvaneOpen(handle, nullptr) == kKorvaneNullArgument);
  KorvaneDestroy(handle);

  // A second open on a handle with a file, and a file without sweeps.
  OpenedKorvane file(good);
  TempFile other(".dat", good);
  CHECK(KorvaneOpen(*file, other.Path().c_str()) == kKorvaneAlreadyOpen);
  KorvaneRecording empty = KorvaneExampleRecording();
  for (const int layout : kLayouts) {
    // Two ways of having no sweeps: the newest layout gets no series at all, and the others get
    // their one series with nothing in it.
    empty.series =
        layout == 5 ? std::vector<KorvaneBuildSeries>{} : std::vector<KorvaneBuildSeries>{{}};
    OpenedKorvane none(empty, layout);
    CHECK(none.OpenStatus() == kKorvaneNoData);
  }
}

TEST_CASE("access functions without a file, and the status texts") {
  KorvaneHandle* h = nullptr;
  REQUIRE(KorvaneCreate(&h) == kKorvaneOk);
  // The outputs start with values of their own, so the checks after the calls show that a refused
  // getter does not touch them.
  wchar_t text[256] = L"unchanged";
  std::int32_t count = 7;
  double value = 3;
  std::int64_t samples = 5;
  CHECK(KorvaneGetChannelCount(h, &count) == kKorvaneNotOpen);
  CHECK(KorvaneGetSampleRate(h, &value) == kKorvaneNotOpen);
  CHECK(KorvaneSelectSweep(h, 0) == kKorvaneNotOpen);
  CHECK(KorvaneReadData(h, 0, 0, 1, &value) == kKorvaneNotOpen);
  CHECK(KorvaneGetSweepTime(h, &value) == kKorvaneNotOpen);
  CHECK(KorvaneGetVersionText(h, text, 256) == kKorvaneNotOpen);
  CHECK(KorvaneGetSegmentLength(h, &samples) == kKorvaneNotOpen);
  CHECK(KorvaneGetMarkerCount(h, &count) == kKorvaneNotOpen);
  CHECK(count == 7);
  CHECK(value == 3);
  CHECK(std::wstring(text) == L"unchanged");
  KorvaneClose(h);  // nothing to close
  CHECK(KorvaneGetInterfaceVersion() == 9);

  struct Case {
    KorvaneStatus code;
    const wchar_t* text;
    int result;
  };
  // The codes on both sides of the known range, 22 and -1, return 0 but still write a text, so a
  // caller that ignores the result has something to show.
  const Case cases[] = {
      {0, L"Korvane: No error.", 1},
      {13, L"Korvane: The file is not an Korvane data file.", 1},
      {20, L"The sweep markers have been corrupted.", 1},
      {21, L"Korvane: Invalid marker index.", 1},
      {22, L"Korvane: Unknown status.", 0},
      {-1, L"Korvane: Unknown status.", 0},
  };
  for (const Case& c : cases) {
    CAPTURE(c.code);
    CHECK(KorvaneGetStatusText(h, c.code, text, 256) == c.result);
    CHECK(std::wstring(text) == c.text);
  }
  // Seven characters and the terminator fit, which cuts the text right before its colon.
  wchar_t shortText[8];
  KorvaneGetStatusText(h, 11, shortText, 8);
  CHECK(std::wstring(shortText) == L"Korvane");
  CHECK(KorvaneGetStatusText(h, 0, nullptr, 8) == 0);
  // Status 1 gives the system's words for the handle's error.
  h->lastError = kErrorFileNotFound;
  wchar_t system[256];
  SystemErrorText(kErrorFileNotFound, system, 256);
  // The handle's error was set by hand above, so the text must come from the handle and not from a
  // real failed open.
  KorvaneGetStatusText(h, kKorvaneOpenError, text, 256);
  CHECK(std::wstring(text) == system);
  KorvaneDestroy(h);
}
