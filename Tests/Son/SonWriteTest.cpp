/*
 * Drives the SON library through its C interface to create files in the temporary folder, then
 * checks them by reading back through the same interface or by looking at raw bytes. One part is a
 * seeded random run: each operation is applied both to the open file and to an in-memory model,
 * and the two are compared while writing, before the close and after it. The other tests each pin
 * one rule with fixed data, such as the block layout, discarded ranges, block reuse or refusals.
 * Several of them close a file, patch its bytes, and open it again to see how the library takes
 * damaged fields. Byte offsets follow one pattern throughout: a 512-byte file header, then 140
 * bytes per channel, then the blocks.
 */
#include <doctest.h>

#include <bit>
#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "Builders/TempFile.h"
#include "Common/ByteView.h"
#include "Common/NarrowFile.h"
#include "Common/Text.h"
#include "Son/Filing/SonFiling.h"

#ifndef _WIN32
#include "Tests/Native/NativeFaults.h"
#endif

namespace {

// A file name in the temporary folder for the library to create, removed at the end.
class NewSon {
 public:
  NewSon() : file_(".smr") {}
  std::string Path() const { return Narrow(file_.Path()); }
  std::vector<std::uint8_t> Read() const { return file_.Read(); }
  // Replaces the whole file with patched bytes. The tests call it only between a close and the
  // next open, so that the library reads the patched fields from disk and holds no older copy of
  // them.
  void Write(const std::vector<std::uint8_t>& bytes) const { file_.Write(bytes); }

 private:
  TempFile file_;
};

// Every sample of a waveform channel, segment by segment: time to the sample's bits.
std::map<std::int32_t, std::uint32_t> ReadWave(SONHandle handle, SONChannel channel) {
  // Samples are kept as raw bits, so a float compares exactly and needs no tolerance. Keying by
  // time makes gaps between segments visible as missing keys.
  std::map<std::int32_t, std::uint32_t> samples;
  const bool real = SONGetChannelKind(handle, channel) == kSonRealWave;
  const std::int32_t divide = SONGetDivide(handle, channel);
  std::vector<std::int16_t> adc(100000);
  std::vector<float> values(100000);
  std::int32_t t = 0;
  for (;;) {
    // One read returns at most one contiguous run, with the time of its first sample in first. A
    // run longer than the 100000-sample buffer is simply continued by the next pass, since t then
    // points just after the last sample returned.
    std::int32_t first = -1;
    const std::int32_t n = real ? SONReadRealSamples(handle, channel, values.data(), 100000, t,
                                                     kSonMaxTime, &first, nullptr)
                                : SONReadAdcSamples(handle, channel, adc.data(), 100000, t,
                                                    kSonMaxTime, &first, nullptr);
    REQUIRE(n >= 0);
    if (n == 0) break;
    for (std::int32_t i = 0; i < n; ++i) {
      // The 16-bit value goes through an unsigned type before it widens, so -1 is stored as 65535.
      // RunModel fills its model in the same way, and a sign-extended value here would never match
      // it.
      samples[first + i * divide] =
          real ? std::bit_cast<std::uint32_t>(values[i]) : static_cast<std::uint16_t>(adc[i]);
    }
    // The next segment may start off this one's grid, at any tick after its last sample.
    t = first + (n - 1) * divide + 1;
  }
  return samples;
}

// The segments of a waveform channel as the segment scan finds them: first and last sample times.
std::vector<std::pair<std::int32_t, std::int32_t>> ScanSegments(SONHandle handle,
                                                                SONChannel channel) {
  std::vector<std::pair<std::int32_t, std::int32_t>> segments;
  std::int32_t time = 0;
  for (;;) {
    std::int32_t end = -1;
    // The time is passed both ways: it goes in as the point to search from and comes back as the
    // start of the segment found.
    const std::int32_t found = SONFindSegment(handle, channel, &time, &end);
    REQUIRE(found >= 0);
    if (found == 0) return segments;
    segments.emplace_back(time, end);
    // The search resumes one tick after the last sample rather than one divide after it, because
    // the next segment may start off the grid of this one.
    time = end + 1;
  }
}

// The runs of samples of a waveform, each one divide after the one before.
std::vector<std::pair<std::int32_t, std::int32_t>> RunsOf(
    const std::map<std::int32_t, std::uint32_t>& samples, std::int32_t divide) {
  // Gives the segments that ScanSegments must report, worked out from the model alone. With a
  // divide of 10, the times 0, 10, 20, 35 give the runs {0, 20} and {35, 35}, since 20 + 10 is not
  // 35. Block boundaries play no part, so the library has to join blocks that follow on from one
  // another.
  std::vector<std::pair<std::int32_t, std::int32_t>> runs;
  for (const auto& [time, bits] : samples) {
    if (!runs.empty() && runs.back().second + divide == time) {
      runs.back().second = time;
    } else {
      runs.emplace_back(time, time);
    }
  }
  return runs;
}

// Every item of a channel of times or markers, as it lies in the file.
std::vector<std::vector<std::uint8_t>> ReadItems(SONHandle handle, SONChannel channel) {
  const int size = SONItemSize(handle, channel);
  std::vector<std::vector<std::uint8_t>> items;
  // Items of four bytes are plain times and have their own reader. Larger items start with a time
  // and carry further data, so they are read whole and cut up by the item size.
  if (size == 4) {
    std::vector<std::int32_t> times(200000);
    const std::int32_t n =
        SONReadEventTimes(handle, channel, times.data(), 200000, 0, kSonMaxTime, nullptr, nullptr);
    REQUIRE(n >= 0);
    for (std::int32_t i = 0; i < n; ++i) {
      std::vector<std::uint8_t> item(4);
      // The time is turned into its four bytes so that channels of both sorts can be compared with
      // the same vector of items in the model.
      std::memcpy(item.data(), &times[i], 4);
      items.push_back(item);
    }
    return items;
  }
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size) * 20000);
  const std::int32_t n =
      SONReadMarkerItems(handle, channel, bytes.data(), 20000, 0, kSonMaxTime, nullptr);
  REQUIRE(n >= 0);
  const auto width = static_cast<std::ptrdiff_t>(size);
  for (std::ptrdiff_t i = 0; i < n; ++i) {
    items.emplace_back(bytes.begin() + i * width, bytes.begin() + (i + 1) * width);
  }
  return items;
}

// The time is the first four bytes of an item of either sort, so the item must hold at least four
// bytes.
std::int32_t TimeOf(const std::vector<std::uint8_t>& item) {
  return ByteView(item.data(), item.size()).Int32(0);
}

// A small generator of its own, so that a seed gives the same run everywhere.
class Random {
 public:
  // The state must not be zero, since the shifts and exclusive-ors in Next would then return zero
  // for ever. Adding 1 makes even a seed of 0 start from a state of 1.
  explicit Random(std::uint64_t seed) : state_(seed * 0x9E3779B97F4A7C15ull + 1) {}
  std::uint32_t Next() {
    state_ ^= state_ << 13;
    state_ ^= state_ >> 7;
    state_ ^= state_ << 17;
    return static_cast<std::uint32_t>(state_ >> 16);
  }
  // Both ends are included, so Range(0, 8) can pick each of nine entries. high must not be below
  // low: with high one less than low the divisor would be zero.
  int Range(int low, int high) { return low + static_cast<int>(Next() % (high - low + 1)); }
  // Range(1, 100) makes the percentage exact at its ends: 0 is never true and 100 always is.
  bool Chance(int percent) { return Range(1, 100) <= percent; }

 private:
  std::uint64_t state_;
};

// The channels of the model run: every kind, with small blocks so that chains grow long.
struct ModelChannel {
  SONChannel number;
  int kind;
};
// Each kind appears once, which lets the model use the kind as its key. The channel number is not
// the index in this table: the last entry is channel 12, so unused channels lie between the used
// ones.
constexpr ModelChannel kModelChannels[] = {
    {0, kSonAdc},     {1, kSonRealWave}, {2, kSonEventFall}, {3, kSonEventBoth},  {4, kSonMarker},
    {5, kSonAdcMark}, {6, kSonRealMark}, {7, kSonTextMark},  {12, kSonEventRise},
};

// Used both for the first set-up and to bring a channel back after its deletion, so a channel
// always returns with the same divide, block size and item size that the model expects. With
// bufferBytes of 1 the buffering is left alone.
void CreateModelChannel(SONHandle handle, const ModelChannel& c, std::int32_t bufferBytes) {
  std::int16_t status = 0;
  switch (c.kind) {
    case kSonAdc:
      status = SONCreateAdcChannel(handle, c.number, 0, 10, 512, "", "Adc", 1.0f, 0.0f, "mV");
      break;
    case kSonRealWave:
      status = SONCreateRealWaveChannel(handle, c.number, 1, 7, 1024, "", "Real", 1.0f, 0.0f, "V");
      break;
    case kSonAdcMark:
      status = SONCreateAdcMarkChannel(handle, c.number, 2, 5, 512, "", "Spikes", 100.0f, 1.0f,
                                       0.0f, "mV", 3, 1, 2);
      break;
    case kSonRealMark:
      status = SONCreateRealMarkChannel(handle, c.number, 3, 512, "", "Peaks", 10.0f, -1.0f, 1.0f,
                                        "pA", 2);
      break;
    case kSonTextMark:
      status = SONCreateTextMarkChannel(handle, c.number, 4, 512, "", "Notes", 1.0f, "", 10);
      break;
    default:
      status = SONCreateEventChannel(handle, c.number, 5, c.kind == kSonEventRise ? 1024 : 512, "",
                                     "Events", 50.0f, c.kind);
      break;
  }
  REQUIRE(status == 0);
  // Several buffers for every channel but the first, which takes its share of all channels'.
  if (bufferBytes > 1 && c.number > 0) {
    // Asks for six blocks' worth, measured from the block size the library actually chose, so the
    // call must come after the channel exists.
    REQUIRE(SONSetBuffering(handle, c.number, 6 * SONGetBlockSize(handle, c.number)) == 0);
  }
}

// What the file should hold: the samples of waveform channels by time, the items of the rest.
struct Model {
  std::map<int, std::map<std::int32_t, std::uint32_t>> waves;
  std::map<int, std::vector<std::vector<std::uint8_t>>> items;
};

// Compares every channel in full, not only the one last changed, so damage that one channel's
// write does to another is caught as well.
void CheckAgainst(SONHandle handle, const Model& model, const char* when) {
  CAPTURE(when);
  for (const ModelChannel& c : kModelChannels) {
    CAPTURE(c.kind);
    if (c.kind == kSonAdc || c.kind == kSonRealWave) {
      // at() throws for a missing key, so RunModel has to put an empty entry in the model for
      // every channel before the first comparison.
      const auto& expected = model.waves.at(c.kind);
      REQUIRE(ReadWave(handle, c.number) == expected);
      // The segment scan is held to the same samples as the plain read, so the two ways through
      // the data cannot disagree unnoticed.
      CHECK(ScanSegments(handle, c.number) == RunsOf(expected, SONGetDivide(handle, c.number)));
      // An empty channel answers 0 for its last time, the same answer as for a channel whose only
      // sample lies at time 0.
      CHECK(SONGetChannelLastTime(handle, c.number) ==
            (expected.empty() ? 0 : expected.rbegin()->first));
    } else {
      REQUIRE(ReadItems(handle, c.number) == model.items.at(c.kind));
    }
  }
}

void RandomItems(Random& random, int kind, int itemSize, std::int32_t from, int count,
                 std::vector<std::vector<std::uint8_t>>& out) {
  // Starts from the last time already in the channel. A plain time may add 0 and repeat it, while
  // a marker adds at least 1, so the first new marker is already later than the last old one.
  std::int32_t t = from;
  for (int i = 0; i < count; ++i) {
    // Times may repeat only on channels of plain times; markers keep distinct times.
    t += kind <= kSonEventBoth ? random.Range(0, 30) : random.Range(1, 30);
    std::vector<std::uint8_t> item(static_cast<std::size_t>(itemSize));
    std::memcpy(item.data(), &t, 4);
    // The bytes after the time are random, so codes and attached data are compared in full and not
    // just the times. In a text item the last byte is then set to 0, which ends the text inside
    // the item.
    for (int b = 4; b < itemSize; ++b) item[b] = static_cast<std::uint8_t>(random.Next());
    if (kind == kSonTextMark) item.back() = 0;
    out.push_back(item);
  }
}

// A seeded run of writes, overwrites, edits, deletions, flushes and reopenings against the model.
void RunModel(std::uint64_t seed, std::int32_t bufferBytes) {
  CAPTURE(seed);
  CAPTURE(bufferBytes);
  Random random(seed);
  NewSon file;
  SONHandle handle = SONNewFile(file.Path().c_str(), 1, 0);
  REQUIRE(handle >= 0);
  // Channels are created with 1 so that CreateModelChannel leaves their buffering alone. The
  // file-wide setting comes next and the larger buffers of single channels last, on top of it.
  for (const ModelChannel& c : kModelChannels) CreateModelChannel(handle, c, 1);
  REQUIRE(SONSetBuffering(handle, -1, bufferBytes) == 0);
  for (const ModelChannel& c : kModelChannels) {
    if (bufferBytes > 1 && c.number > 0) {
      REQUIRE(SONSetBuffering(handle, c.number, 6 * SONGetBlockSize(handle, c.number)) == 0);
    }
  }
  Model model;
  // Indexing a map inserts an empty entry. CheckAgainst depends on these entries for channels that
  // have not been written yet.
  for (const ModelChannel& c : kModelChannels) {
    if (c.kind == kSonAdc || c.kind == kSonRealWave)
      model.waves[c.kind];
    else
      model.items[c.kind];
  }
  int reopenings = 0;
  for (int step = 0; step < 500; ++step) {
    CAPTURE(step);
    const ModelChannel& c = kModelChannels[random.Range(0, 8)];
    // The draw picks the operation: below 50 writes, 50 to 69 edits a marker, up to 79 flushes, 80
    // to 83 deletes and recreates, 84 and 85 may reopen the file, and 95 or more compares. A
    // channel that is not of a marker kind flushes on 50 to 69 as well. The remaining draws do
    // nothing, for example 90, or 84 before step 301.
    const int what = random.Range(0, 99);
    const bool wave = c.kind == kSonAdc || c.kind == kSonRealWave;
    if (what < 50 && wave) {
      auto& samples = model.waves[c.kind];
      const std::int32_t divide = SONGetDivide(handle, c.number);
      const bool overwrite = !samples.empty() && random.Chance(40);
      std::int32_t start = 0;
      if (overwrite) {
        auto at = samples.begin();
        std::advance(at, random.Range(0, static_cast<int>(samples.size()) - 1));
        // An overwrite starts exactly on an existing sample, at any depth in the channel. With up
        // to 700 samples it can run over later segments and on past the end.
        start = at->first;
      } else if (samples.empty()) {
        start = random.Range(0, 1000);
      } else {
        // Contiguous, after a gap on the same grid, or after one off it.
        start = samples.rbegin()->first + divide;
        // With a last sample at 90, a divide of 10 and draws of 2 and 3, the start moves from 100
        // to 123: two whole steps of gap and three ticks off the grid.
        if (random.Chance(30)) start += divide * random.Range(1, 4) + random.Range(0, divide - 1);
      }
      const int count = random.Range(1, 700);
      std::vector<std::int16_t> adc(static_cast<std::size_t>(count));
      std::vector<float> real(static_cast<std::size_t>(count));
      // Taken before the loop, because the loop adds samples to the map and the end would
      // otherwise move with each one. For an empty channel -1 lets every time count as new.
      const std::int32_t last = samples.empty() ? -1 : samples.rbegin()->first;
      for (int i = 0; i < count; ++i) {
        adc[i] = static_cast<std::int16_t>(random.Next());
        // Multiples of an eighth up to 12500 are held exactly by a float, and the comparison is
        // bit for bit.
        real[i] = static_cast<float>(random.Range(-100000, 100000)) / 8.0f;
        const std::int32_t t = start + i * divide;
        const std::uint32_t bits = c.kind == kSonAdc ? static_cast<std::uint16_t>(adc[i])
                                                     : std::bit_cast<std::uint32_t>(real[i]);
        // A write replaces samples that exist and appends beyond the last one, but it never fills
        // a gap. With samples at 0 to 90 and 200 to 290 and a divide of 10, 30 samples written
        // from 50 replace 50 to 90, lose 100 to 190, replace 200 to 290 and append 300 to 340.
        if (samples.count(t) != 0 || t > last) samples[t] = bits;
      }
      const std::int32_t after =
          c.kind == kSonAdc ? SONWriteAdcSamples(handle, c.number, adc.data(), count, start)
                            : SONWriteRealSamples(handle, c.number, real.data(), count, start);
      // The returned time is the one after the last sample handed in. It counts samples that fell
      // into a gap too.
      REQUIRE(after == start + count * divide);
    } else if (what < 50) {
      auto& items = model.items[c.kind];
      const int size = SONItemSize(handle, c.number);
      std::vector<std::vector<std::uint8_t>> fresh;
      // The new items go to a separate vector first and join the model only after the library has
      // accepted them.
      RandomItems(random, c.kind, size, items.empty() ? 0 : TimeOf(items.back()),
                  random.Range(1, 80), fresh);
      std::vector<std::uint8_t> bytes;
      for (const auto& item : fresh) bytes.insert(bytes.end(), item.begin(), item.end());
      const auto count = static_cast<std::int32_t>(fresh.size());
      std::int16_t status = 0;
      if (size == 4) {
        std::vector<std::int32_t> times;
        times.reserve(fresh.size());
        for (const auto& item : fresh) times.push_back(TimeOf(item));
        status = SONWriteEventTimes(handle, c.number, times.data(), count);
      } else if (c.kind == kSonMarker) {
        std::vector<SONMarker> markers(fresh.size());
        // The items are copied straight over the structures, so SONMarker must be exactly as large
        // as an item of this channel and laid out like it.
        std::memcpy(markers.data(), bytes.data(), bytes.size());
        status = SONWriteMarkers(handle, c.number, markers.data(), count);
      } else {
        status = SONWriteMarkerItems(handle, c.number, bytes.data(), count);
      }
      REQUIRE(status == 0);
      items.insert(items.end(), fresh.begin(), fresh.end());
    } else if (what < 70 && c.kind >= kSonMarker && c.kind <= kSonTextMark) {
      auto& items = model.items[c.kind];
      // With nothing to edit the step ends here. The index below would otherwise be drawn from an
      // empty range.
      if (items.empty()) continue;
      const int index = random.Range(0, static_cast<int>(items.size()) - 1);
      const std::int32_t time = TimeOf(items[index]);
      const bool hasBefore = index > 0;
      const bool hasAfter = index + 1 < static_cast<int>(items.size());
      const std::int32_t before = hasBefore ? TimeOf(items[index - 1]) : -1;
      const std::int32_t after = hasAfter ? TimeOf(items[index + 1]) : time + 50;
      std::vector<std::uint8_t> edited = items[index];
      for (std::size_t b = 4; b < edited.size(); ++b)
        edited[b] = static_cast<std::uint8_t>(random.Next());
      if (c.kind == kSonTextMark) edited.back() = 0;
      // Within its neighbours, or onto one of them, which must change nothing.
      const bool valid = random.Chance(75) || (!hasBefore && !hasAfter);
      std::int32_t moved = time;
      if (valid)
        moved = after - before > 1 ? random.Range(before + 1, after - 1) : time;
      else
        moved = hasAfter && (random.Chance(50) || !hasBefore) ? after : before;
      std::memcpy(edited.data(), &moved, 4);
      // Only the first bytes of the item may be handed over, at least the four of its time. With 6
      // bytes the time and two more bytes change and the rest must stay, which is why the model
      // copies the same number.
      const int bytes = random.Range(4, static_cast<int>(edited.size()));
      const bool done = valid || moved == time;
      // The marker is looked up by its old time, and the new time lies in the edited bytes. The
      // answer is 1 for a change and 0 for a refusal, after which the model stays untouched too.
      REQUIRE(SONEditMarker(handle, c.number, time, edited.data(), bytes) == (done ? 1 : 0));
      if (done) std::memcpy(items[index].data(), edited.data(), static_cast<std::size_t>(bytes));
    } else if (what < 80) {
      // The flag is drawn at random, so both forms of the flush are run. Neither may change what a
      // later read returns.
      REQUIRE(SONFlushFile(handle, random.Chance(50)) == 0);
    } else if (what < 84) {
      REQUIRE(SONDeleteChannel(handle, c.number) == 0);
      CHECK(SONGetChannelKind(handle, c.number) == kSonChanOff);
      // The channel comes back at once under the same number. Its old blocks are then open to
      // reuse, and nothing of the earlier data may show through them.
      CreateModelChannel(handle, c, bufferBytes);
      if (wave)
        model.waves[c.kind].clear();
      else
        model.items[c.kind].clear();
    } else if (what < 86 && step > 300 && reopenings < 3) {
      // An opened file writes without buffers from here on.
      REQUIRE(SONClose(handle) == 0);
      handle = SONOpenFile(file.Path().c_str(), kSonOpenReadWrite);
      REQUIRE(handle >= 0);
      ++reopenings;
    } else if (what >= 95) {
      CheckAgainst(handle, model, "while writing");
    }
  }
  // Compared once more through the open handle and again from a fresh read-only one. A difference
  // only in the second comparison points at what the close wrote, not at the run of writes before
  // it.
  CheckAgainst(handle, model, "before closing");
  REQUIRE(SONClose(handle) == 0);
  handle = SONOpenFile(file.Path().c_str(), kSonOpenReadOnly);
  REQUIRE(handle >= 0);
  CheckAgainst(handle, model, "after closing");
  SONClose(handle);
}

}  // namespace

// Three seeds with two buffer sizes give six runs of 500 steps each. The same seed is used for
// both sizes, so a failure with just one of them points at the buffering.
TEST_CASE("random writes agree with a model, with one write buffer and with several") {
  for (std::uint64_t seed = 1; seed <= 3; ++seed) {
    RunModel(seed, 1);
    RunModel(seed, 64 * 1024);
  }
}

TEST_CASE("a written file has the layout of its headers and blocks, byte for byte") {
  NewSon file;
  SONHandle handle = SONNewFile(file.Path().c_str(), 1, 600);
  REQUIRE(handle >= 0);
  REQUIRE(SONSetTimeUnits(handle, 10, 2) == 0);
  REQUIRE(SONCreateAdcChannel(handle, 0, 0, 4, 512, "Left", "Wave", 2.0f, 0.5f, "mV") == 0);
  REQUIRE(SONCreateEventChannel(handle, 3, 1, 512, "", "Level", 10.0f, kSonEventBoth) == 0);
  SONSetInitialLevel(handle, 3, 1);
  std::vector<std::int16_t> samples(300);
  // The values run from -400 to 497, so both signs occur and each sample tells its position.
  for (int i = 0; i < 300; ++i) samples[i] = static_cast<std::int16_t>(3 * i - 400);
  REQUIRE(SONWriteAdcSamples(handle, 0, samples.data(), 300, 100) == 100 + 300 * 4);
  const std::int32_t events[] = {5, 9, 9};
  REQUIRE(SONWriteEventTimes(handle, 3, events, 3) == 0);
  REQUIRE(SONClose(handle) == 0);

  const std::vector<std::uint8_t> bytes = file.Read();
  const ByteView view(bytes.data(), bytes.size());
  // 32 channels of 140 bytes fill 4608 bytes; 600 extra bytes reserve 1024.
  constexpr std::size_t kFirstBlock = 512 + 4608 + 1024;
  constexpr std::size_t kBlockBytes = 512;
  // 300 samples at 246 to a block take two blocks, and the three events take one.
  REQUIRE(bytes.size() == kFirstBlock + 3 * kBlockBytes);
  // Waveforms on the ADC clock and level events alone: the oldest layout that holds them.
  CHECK(view.Int16(0) == 3);
  CHECK(view.Text(2, 10) == "(C) CED 87");
  CHECK(view.Text(12, 8) == "00000000");
  CHECK(view.UInt16(20) == 10);
  CHECK(view.UInt16(22) == 2);
  CHECK(view.Int16(24) == 1);
  CHECK(view.Int32(26) == static_cast<std::int32_t>(kFirstBlock));
  CHECK(view.Int16(30) == 32);
  CHECK(view.UInt16(32) == 4608);
  CHECK(view.UInt16(34) == 1024);
  CHECK(view.UInt16(36) == 512);
  CHECK(view.UInt16(38) == 0);
  // The file header holds the latest time of all its channels: the last sample at 1296, not the
  // last event at 9.
  CHECK(view.Int32(40) == 100 + 299 * 4);
  CHECK(view.Float64(44) == 1e-6);
  CHECK(view.UInt8(60) == 0);
  CHECK(view.UInt8(112) == 0);

  const ByteView adc = view.Sub(512, 140);
  // A channel's record opens with the count and the first block of its chain of deleted blocks,
  // and -1 means there is none. The next two offsets are the first and the last block of its data.
  CHECK(adc.UInt16(0) == 0);
  CHECK(adc.Int32(2) == -1);
  CHECK(adc.Int32(6) == static_cast<std::int32_t>(kFirstBlock));
  CHECK(adc.Int32(10) == static_cast<std::int32_t>(kFirstBlock + 512));
  CHECK(adc.UInt16(14) == 2);
  CHECK(adc.UInt16(22) == 512);
  // 512 bytes less the 20 of the block's header leave 492, which is 246 samples of two bytes.
  CHECK(adc.UInt16(24) == 246);
  CHECK(adc.UInt8(26) == 4);
  CHECK(adc.Text(27, 4) == "Left");
  CHECK(adc.Int32(98) == 1296);
  // The old layout: the divide counted in ADC conversions at offset 138, none at 102.
  CHECK(adc.Int32(102) == 0);
  CHECK(adc.UInt16(138) == 2);
  CHECK(adc.Text(109, adc.UInt8(108)) == "Wave");
  // Four ticks of 10 microseconds are 40 microseconds a sample, so the ideal rate stored is 25000
  // a second.
  CHECK(adc.Float32(118) == 25000.0f);
  CHECK(adc.UInt8(122) == kSonAdc);
  CHECK(adc.Float32(124) == 2.0f);
  CHECK(adc.Float32(128) == 0.5f);
  CHECK(adc.Text(133, adc.UInt8(132)) == "mV");

  const ByteView level = view.Sub(512 + 3 * 140, 140);
  CHECK(level.UInt8(122) == kSonEventBoth);
  CHECK(level.UInt8(124) == 1);
  CHECK(level.UInt8(125) == 0);  // three events from level 1
  CHECK(level.UInt16(14) == 1);
  // The 492 bytes of data would hold 123 times, but the count is kept even.
  CHECK(level.UInt16(24) == 122);  // level events fill a block in pairs
  CHECK(level.Int32(6) == static_cast<std::int32_t>(kFirstBlock + 1024));
  CHECK(level.Int32(98) == 9);

  // Channel 1 was never created. Its record is still filled with defaults and -1 links, not with
  // zeros, since 0 would be a valid offset in the file.
  const ByteView unused = view.Sub(512 + 140, 140);
  CHECK(unused.UInt8(122) == kSonChanOff);
  CHECK(unused.Int32(6) == -1);
  CHECK(unused.Int32(10) == -1);
  CHECK(unused.Text(133, unused.UInt8(132)) == " Volt");
  CHECK(unused.Text(27, unused.UInt8(26)) == "No comment");
  CHECK(unused.Text(109, unused.UInt8(108)) == "untitled");
  CHECK(unused.Float32(118) == 100.0f);

  struct Block {
    std::size_t at;
    std::int32_t previous, next, start, end;
    std::uint8_t channel, levelFlags;
    std::uint16_t count;
  };
  // The expected block headers. The channel is stored one higher than its number, so channels 0
  // and 3 appear as 1 and 4. The first block ends with sample 245 at 1080 and the second starts
  // one divide later at 1084.
  const Block blocks[] = {
      {kFirstBlock, -1, static_cast<std::int32_t>(kFirstBlock + 512), 100, 100 + 245 * 4, 1, 0,
       246},
      {kFirstBlock + 512, static_cast<std::int32_t>(kFirstBlock), -1, 100 + 246 * 4, 1296, 1, 0,
       54},
      {kFirstBlock + 1024, -1, -1, 5, 9, 4, 1, 3},
  };
  for (const Block& b : blocks) {
    CAPTURE(b.at);
    const ByteView block = view.Sub(b.at, 512);
    CHECK(block.Int32(0) == b.previous);
    CHECK(block.Int32(4) == b.next);
    CHECK(block.Int32(8) == b.start);
    CHECK(block.Int32(12) == b.end);
    CHECK(block.UInt8(16) == b.channel);
    CHECK(block.UInt8(17) == b.levelFlags);
    CHECK(block.UInt16(18) == b.count);
  }
  CHECK(view.Int16(kFirstBlock + 20) == -400);
  // The second block holds samples 246 to 299, so its item 53 is the last sample, with the value
  // 497.
  CHECK(view.Int16(kFirstBlock + kBlockBytes + 20 + 53 * sizeof(std::int16_t)) == 3 * 299 - 400);
  // Items start at byte 20 of a block, so the third four-byte time lies at 28.
  CHECK(view.Int32(kFirstBlock + 1024 + 28) == 9);

  // It reads back, and written back untouched it stays as it is.
  handle = SONOpenFile(file.Path().c_str(), kSonOpenReadWrite);
  REQUIRE(handle >= 0);
  CHECK(SONFileVersion(handle) == 3);
  CHECK(SONGetDivide(handle, 0) == 4);
  // Room for 400 where only 300 exist, so a read that ran past the end would show in the count.
  std::vector<std::int16_t> back(400);
  std::int32_t first = 0;
  CHECK(SONReadAdcSamples(handle, 0, back.data(), 400, 0, kSonMaxTime, &first, nullptr) == 300);
  back.resize(300);
  CHECK(back == samples);
  CHECK(first == 100);
  std::int32_t times[4] = {};
  std::uint8_t levelBefore = 9;
  CHECK(SONReadEventTimes(handle, 3, times, 4, 0, 100, &levelBefore, nullptr) == 3);
  CHECK(levelBefore == 1);
  REQUIRE(SONClose(handle) == 0);
  // Opening for writing and closing without a change must not rewrite anything differently, not
  // even a header field.
  CHECK(file.Read() == bytes);
}

TEST_CASE("a file is closed as the oldest version that holds its channels") {
  // One row for each feature that raises the version number. Everything else in a row stays plain,
  // so the expected version comes from that feature alone.
  struct Case {
    const char* what;
    int channels;
    int kind;
    int traces;
    std::int32_t divide;
    int expected;
  };
  const Case cases[] = {
      {"waveforms on the ADC clock", 32, kSonAdc, 1, 6, 3},
      {"more than 32 channels", 64, kSonAdc, 1, 6, 6},
      {"a divide off the ADC clock", 32, kSonAdc, 1, 7, 6},
      {"wave markers of one trace", 32, kSonAdcMark, 1, 6, 4},
      {"wave markers of two traces", 32, kSonAdcMark, 2, 6, 6},
      {"real markers", 32, kSonRealMark, 1, 1, 5},
      {"text markers", 32, kSonTextMark, 1, 1, 5},
      {"real waveforms", 32, kSonRealWave, 1, 6, 6},
      {"another time base", 32, kSonMarker, 1, 1, 6},
      {"aligned items", 32, kSonMarker, 1, 1, 7},
  };
  for (const Case& c : cases) {
    CAPTURE(c.what);
    NewSon file;
    const SONHandle handle = SONNewFileWithChannels(file.Path().c_str(), c.channels, 0);
    REQUIRE(handle >= 0);
    // Two ticks make one ADC conversion. A divide of 6 is then three whole conversions, while 7 is
    // not a whole number of them and needs the newer layout.
    REQUIRE(SONSetTimeUnits(handle, 1, 2) == 0);
    std::int16_t status = 0;
    switch (c.kind) {
      case kSonAdc:
        status = SONCreateAdcChannel(handle, 0, 0, c.divide, 512, "", "", 1.0f, 0.0f, "");
        break;
      case kSonAdcMark:
        status = SONCreateAdcMarkChannel(handle, 0, 0, c.divide, 512, "", "", 1.0f, 1.0f, 0.0f, "",
                                         4, 0, c.traces);
        break;
      case kSonRealMark:
        status = SONCreateRealMarkChannel(handle, 0, 0, 512, "", "", 1.0f, 0.0f, 1.0f, "", 1);
        break;
      case kSonTextMark:
        status = SONCreateTextMarkChannel(handle, 0, 0, 512, "", "", 1.0f, "", 5);
        break;
      case kSonRealWave:
        status = SONCreateRealWaveChannel(handle, 0, 0, c.divide, 512, "", "", 1.0f, 0.0f, "");
        break;
      default: status = SONCreateEventChannel(handle, 0, 0, 512, "", "", 1.0f, kSonMarker); break;
    }
    REQUIRE(status == 0);
    if (c.expected == 7) CHECK(SONAlignControl(handle, 1) == 1);
    // Two rows share the same channel settings and are told apart here by their label, so changing
    // that label in the table would silently drop the new time base.
    if (std::string(c.what) == "another time base") SONAccessTimeBase(handle, 1e-5);
    REQUIRE(SONClose(handle) == 0);
    const std::vector<std::uint8_t> bytes = file.Read();
    CHECK(ByteView(bytes.data(), bytes.size()).Int16(0) == c.expected);
    const SONHandle back = SONOpenFile(file.Path().c_str(), kSonOpenReadOnly);
    REQUIRE(back >= 0);
    CHECK(SONGetChannelKind(back, 0) == c.kind);
    // The divide must survive whichever layout the close chose. The rows without a divide of their
    // own carry 1, which the library has to report for such channels.
    CHECK(SONGetDivide(back, 0) == c.divide);
    SONClose(back);
  }
}

TEST_CASE("discarded data stays off the disk and saved data arrives") {
  NewSon file;
  SONHandle handle = SONNewFile(file.Path().c_str(), 1, 0);
  REQUIRE(handle >= 0);
  REQUIRE(SONCreateAdcChannel(handle, 0, 0, 10, 512, "", "", 1.0f, 0.0f, "") == 0);
  REQUIRE(SONCreateEventChannel(handle, 2, 0, 512, "", "", 1.0f, kSonEventRise) == 0);
  // 600 times take 2400 bytes, well below this buffer, so the data is still in memory when the
  // later calls cut into it.
  REQUIRE(SONSetBuffering(handle, 2, 100000) == 0);
  REQUIRE(SONSetBuffering(handle, -1, 100000) == 0);

  // Switches ahead of the data, then a cut into what is still buffered.
  REQUIRE(SONDiscardRange(handle, -1, 1000, 1999) == 0);
  REQUIRE(SONSetSaving(handle, 2, 3000, 0) == 0);
  REQUIRE(SONSaveRange(handle, 2, 4000, 4499) == 0);
  REQUIRE(SONSetSaving(handle, 2, 5000, 1) == 0);
  std::vector<std::int32_t> times;
  for (std::int32_t t = 0; t < 6000; t += 10) times.push_back(t);
  // Split after 250 times, at 2490, so the switches set beforehand must hold across two writes.
  REQUIRE(SONWriteEventTimes(handle, 2, times.data(), 250) == 0);
  REQUIRE(SONWriteEventTimes(handle, 2, times.data() + 250, 350) == 0);
  CHECK(SONGetSaving(handle, 2) == 1);
  REQUIRE(SONDiscardRange(handle, 2, 5800, 5990) == 0);
  std::vector<std::int16_t> samples(300, 7);
  REQUIRE(SONWriteAdcSamples(handle, 0, samples.data(), 300, 0) == 3000);

  // Saving off, then ranges saved after the fact: one inside the data, one reaching beyond it.
  REQUIRE(SONCreateEventChannel(handle, 3, 0, 512, "", "", 1.0f, kSonEventFall) == 0);
  REQUIRE(SONSetBuffering(handle, 3, 100000) == 0);
  // Saving is off from time 0, so only the ranges asked for below may reach the disk.
  REQUIRE(SONSetSaving(handle, 3, 0, 0) == 0);
  REQUIRE(SONWriteEventTimes(handle, 3, times.data(), 300) == 0);
  REQUIRE(SONSaveRange(handle, 3, 200, 290) == 0);
  // Asked for while the data ends at 2990. The range has to stay in force for the times up to 3500
  // that the next write brings.
  REQUIRE(SONSaveRange(handle, 3, 2600, 3500) == 0);
  REQUIRE(SONWriteEventTimes(handle, 3, times.data() + 300, 100) == 0);
  REQUIRE(SONAdvanceSaveTime(handle, 3, 5000) == 0);
  CHECK(SONGetSaving(handle, 3) == 0);
  REQUIRE(SONClose(handle) == 0);

  handle = SONOpenFile(file.Path().c_str(), kSonOpenReadOnly);
  REQUIRE(handle >= 0);
  std::vector<std::int32_t> expected;
  for (const std::int32_t t : times) {
    // Both ends of a range belong to it: saving 4000 to 4499 keeps 4490, and discarding from 5800
    // drops 5800 itself.
    const bool saved =
        t < 1000 || (t >= 2000 && t < 3000) || (t >= 4000 && t < 4500) || (t >= 5000 && t < 5800);
    if (saved) expected.push_back(t);
  }
  std::vector<std::int32_t> back(700);
  // The vector shrinks to the count read, so the comparison also checks the number of times. A
  // negative status would become a huge size and make resize throw.
  back.resize(static_cast<std::size_t>(
      SONReadEventTimes(handle, 2, back.data(), 700, 0, kSonMaxTime, nullptr, nullptr)));
  CHECK(back == expected);
  std::map<std::int32_t, std::uint32_t> wave = ReadWave(handle, 0);
  // The file-wide discard applies to waveforms too: of 300 samples, the 100 from 1000 to 1990 are
  // gone.
  CHECK(wave.size() == 200);
  CHECK(wave.begin()->first == 0);
  CHECK(wave.count(990) == 1);
  CHECK(wave.lower_bound(1000)->first == 2000);
  CHECK(wave.rbegin()->first == 2990);
  std::vector<std::int32_t> late;
  for (const std::int32_t t : times) {
    if ((t >= 200 && t <= 290) || (t >= 2600 && t <= 3500)) late.push_back(t);
  }
  back.resize(700);
  back.resize(static_cast<std::size_t>(
      SONReadEventTimes(handle, 3, back.data(), 700, 0, kSonMaxTime, nullptr, nullptr)));
  CHECK(back == late);
  SONClose(handle);
}

TEST_CASE("a deleted channel's blocks are reused, and clearing empties the file") {
  NewSon file;
  SONHandle handle = SONNewFile(file.Path().c_str(), 1, 0);
  REQUIRE(handle >= 0);
  REQUIRE(SONCreateEventChannel(handle, 1, 0, 512, "", "", 1.0f, kSonEventFall) == 0);
  std::vector<std::int32_t> times;
  times.reserve(300);
  for (std::int32_t t = 0; t < 300; ++t) times.push_back(t * 3);
  REQUIRE(SONWriteEventTimes(handle, 1, times.data(), 300) == 0);
  REQUIRE(SONFlushFile(handle, false) == 0);
  const std::int32_t size = SONFileBytes(handle);
  // 300 times at 123 to a block fill two blocks and put 54 into a third.
  CHECK(SONGetBlockCount(handle, 1) == 3);

  REQUIRE(SONDeleteChannel(handle, 1) == 0);
  CHECK(SONGetDeletedBlockCount(handle, 1) == 3);
  // A larger block cannot use them; one of the same size takes them, from the chain's head.
  REQUIRE(SONCreateEventChannel(handle, 1, 0, 1024, "", "", 1.0f, kSonMarker) == 0);
  // The three smaller blocks do not fit the new block size, and the channel no longer lists them.
  CHECK(SONGetDeletedBlockCount(handle, 1) == 0);
  REQUIRE(SONDeleteChannel(handle, 1) == 0);
  REQUIRE(SONFlushFile(handle, true) == 0);
  CHECK(SONGetBlockCount(handle, 1) == 0);
  CHECK(SONGetDeletedBlockCount(handle, 1) == 0);
  REQUIRE(SONCreateEventChannel(handle, 2, 0, 512, "", "", 1.0f, kSonEventFall) == 0);
  REQUIRE(SONWriteEventTimes(handle, 2, times.data(), 300) == 0);
  REQUIRE(SONDeleteChannel(handle, 2) == 0);
  const std::int32_t before = SONFileBytes(handle);
  REQUIRE(SONCreateEventChannel(handle, 2, 0, 512, "", "", 1.0f, kSonMarker) == 0);
  std::vector<SONMarker> markers;
  markers.reserve(122);
  for (std::int32_t t = 0; t < 122; ++t) markers.push_back({t * 5, {1, 2, 3, 4}});
  // 122 markers of eight bytes, 61 to a block, fill exactly two blocks. Both come from the deleted
  // chain, so the file ends up no longer than before.
  REQUIRE(SONWriteMarkers(handle, 2, markers.data(), 122) == 0);
  REQUIRE(SONClose(handle) == 0);
  CHECK(static_cast<std::int32_t>(file.Read().size()) == before);
  // Channel 2 could not use the blocks channel 1 gave up, so its events made the file grow.
  CHECK(before > size);

  handle = SONOpenFile(file.Path().c_str(), kSonOpenReadWrite);
  REQUIRE(handle >= 0);
  std::vector<SONMarker> back(200);
  CHECK(SONReadMarkers(handle, 2, back.data(), 200, 0, kSonMaxTime, nullptr) == 122);
  CHECK(back[121].time == 121 * 5);
  CHECK(SONGetDeletedBlockCount(handle, 2) == 0);

  REQUIRE(SONClearAllData(handle) == 0);
  CHECK(SONGetBlockCount(handle, 2) == 0);
  CHECK(SONGetChannelKind(handle, 2) == kSonMarker);
  CHECK(SONReadMarkers(handle, 2, back.data(), 200, 0, kSonMaxTime, nullptr) == 0);
  // Clearing keeps the channels and their settings but takes the file back to where its first
  // block would go.
  CHECK(SONFileBytes(handle) == SONGetFirstBlockOffset(handle));
  REQUIRE(SONWriteMarkers(handle, 2, markers.data(), 10) == 0);
  REQUIRE(SONClose(handle) == 0);
  // The file header, the channel records and a single block for the ten markers.
  CHECK(file.Read().size() == 512 + 4608 + 512);
}

TEST_CASE("writers check their channel, its kind and their arguments") {
  NewSon file;
  SONHandle handle = SONNewFile(file.Path().c_str(), 1, 0);
  REQUIRE(handle >= 0);
  REQUIRE(SONCreateAdcChannel(handle, 0, 0, 10, 3000, "", "", 1.0f, 0.0f, "") == 0);
  // The size asked for is rounded up to whole units of 512 bytes, here six of them.
  CHECK(SONGetBlockSize(handle, 0) == 3072);
  CHECK(SONGetItemsPerBlock(handle, 0) == (3072 - 20) / 2);
  REQUIRE(SONCreateEventChannel(handle, 3, 0, 512, "", "", 1.0f, kSonMarker) == 0);
  REQUIRE(SONCreateRealWaveChannel(handle, 4, 0, 10, 512, "", "", 1.0f, 0.0f, "") == 0);
  REQUIRE(SONCreateEventChannel(handle, 6, 0, 512, "", "", 1.0f, kSonEventRise) == 0);
  // Text items larger than a block: no block can take one.
  REQUIRE(SONCreateTextMarkChannel(handle, 5, 0, 512, "", "", 1.0f, "", 600) == 0);
  CHECK(SONGetItemsPerBlock(handle, 5) == 0);
  // A block size at the largest int is held to the largest block.
  REQUIRE(SONCreateEventChannel(handle, 7, 0, INT32_MAX, "", "", 1.0f, kSonEventRise) == 0);
  CHECK(SONGetBlockSize(handle, 7) == 65024);

  CHECK(SONCreateAdcChannel(handle, 0, 0, 10, 512, "", "", 1.0f, 0.0f, "") == kSonChannelUsed);
  CHECK(SONCreateAdcChannel(handle, 1, 0, 0, 512, "", "", 1.0f, 0.0f, "") == kSonBadParameter);
  CHECK(SONCreateEventChannel(handle, 40, 0, 512, "", "", 1.0f, kSonEventRise) == kSonNoChannel);
  CHECK(SONCreateEventChannel(handle, 1, 0, 512, "", "", 1.0f, kSonAdcMark) == kSonBadParameter);
  struct Marks {
    std::uint16_t points;
    std::int16_t preTrigger;
    int traces;
  };
  // Each row breaks a single rule: too many points, a pre-trigger longer than the item, too many
  // traces, and no points at all.
  for (const Marks m : {Marks{1025, 0, 1}, Marks{10, 11, 1}, Marks{10, 0, 5}, Marks{0, 0, 1}}) {
    CAPTURE(m.points);
    CHECK(SONCreateAdcMarkChannel(handle, 1, 0, 10, 512, "", "", 1.0f, 1.0f, 0.0f, "", m.points,
                                  m.preTrigger, m.traces) == kSonBadParameter);
  }
  // A refused creation must not leave the channel half made.
  CHECK(SONGetChannelKind(handle, 1) == kSonChanOff);

  const std::int16_t sample = 1;
  const float value = 1.0f;
  const std::int32_t time = 5;
  const SONMarker marker{5, {1, 0, 0, 0}};
  const std::uint8_t text[608] = {};
  // A channel of the wrong kind and one that is unused give different codes: channel 0 holds a
  // waveform, and channel 9 was never created.
  CHECK(SONWriteEventTimes(handle, 0, &time, 1) == kSonNoChannel);
  CHECK(SONWriteEventTimes(handle, 3, &time, 1) == kSonNoChannel);
  CHECK(SONWriteEventTimes(handle, 9, &time, 1) == kSonChannelUnused);
  CHECK(SONWriteMarkers(handle, 6, &marker, 1) == kSonNoChannel);
  CHECK(SONWriteMarkerItems(handle, 0, &sample, 1) == kSonNoChannel);
  CHECK(SONWriteRealSamples(handle, 0, &value, 1, 0) == kSonNoChannel);
  CHECK(SONWriteAdcSamples(handle, 4, &sample, 1, 0) == kSonNoChannel);
  // Writing no samples is not an error and gives back the start time unchanged.
  CHECK(SONWriteAdcSamples(handle, 0, &sample, 0, 777) == 777);
  CHECK(SONWriteAdcSamples(handle, 0, &sample, 1, -5) == kSonBadParameter);
  const std::int16_t two[2] = {1, 2};
  // The first sample would still fit, but the second, ten ticks later, lies past the largest time,
  // so the whole write is refused.
  CHECK(SONWriteAdcSamples(handle, 0, two, 2, kSonMaxTime - 5) == kSonBadParameter);
  CHECK(SONWriteMarkerItems(handle, 5, text, 1) == kSonBadParameter);
  const std::int32_t times[] = {10, 20};
  REQUIRE(SONWriteEventTimes(handle, 6, times, 2) == 0);
  // Time 5 lies before the last time of 20, and a channel's times may not go backwards. The
  // refusal leaves the last time as it was.
  CHECK(SONWriteEventTimes(handle, 6, &time, 1) == kSonBadParameter);
  CHECK(SONGetChannelLastTime(handle, 6) == 20);
  REQUIRE(SONClose(handle) == 0);

  handle = SONOpenFile(file.Path().c_str(), kSonOpenReadOnly);
  REQUIRE(handle >= 0);
  // On a file opened for reading, every call that changes it gives the read-only code, even the
  // flush, while reading goes on working.
  CHECK(SONCreateEventChannel(handle, 1, 0, 512, "", "", 1.0f, kSonEventRise) == kSonReadOnly);
  CHECK(SONWriteEventTimes(handle, 6, times, 2) == kSonReadOnly);
  CHECK(SONWriteAdcSamples(handle, 0, &sample, 1, 100) == kSonReadOnly);
  CHECK(SONSetSaving(handle, -1, 0, 0) == kSonReadOnly);
  CHECK(SONDeleteChannel(handle, 6) == kSonReadOnly);
  CHECK(SONClearAllData(handle) == kSonReadOnly);
  CHECK(SONFlushFile(handle, false) == kSonReadOnly);
  std::int32_t back[4] = {};
  CHECK(SONReadEventTimes(handle, 6, back, 4, 0, kSonMaxTime, nullptr, nullptr) == 2);
  SONClose(handle);
}

TEST_CASE("links held back at creation are written at the close") {
  NewSon file;
  SONHandle handle = SONNewFile(file.Path().c_str(), 0, 0);
  REQUIRE(handle >= 0);
  REQUIRE(SONCreateEventChannel(handle, 2, 0, 512, "", "", 1.0f, kSonEventBoth) == 0);
  std::vector<std::int32_t> times;
  times.reserve(500);
  for (std::int32_t t = 0; t < 500; ++t) times.push_back(t * 7);
  REQUIRE(SONWriteEventTimes(handle, 2, times.data(), 500) == 0);
  // Until the close the blocks are not linked, so a read has no chain to follow and is refused.
  std::vector<std::int32_t> back(600);
  CHECK(SONReadEventTimes(handle, 2, back.data(), 600, 0, kSonMaxTime, nullptr, nullptr) ==
        kSonNoAccess);
  REQUIRE(SONClose(handle) == 0);
  const std::vector<std::uint8_t> bytes = file.Read();
  // After the close the header carries the same value as that of a file created with its links
  // written at once.
  CHECK(ByteView(bytes.data(), bytes.size()).Int16(24) == 1);

  handle = SONOpenFile(file.Path().c_str(), kSonOpenReadOnly);
  REQUIRE(handle >= 0);
  // 500 level events at 122 to a block fill four blocks and put 12 into a fifth.
  CHECK(SONGetBlockCount(handle, 2) == 5);
  back.resize(static_cast<std::size_t>(
      SONReadEventTimes(handle, 2, back.data(), 600, 0, kSonMaxTime, nullptr, nullptr)));
  CHECK(back == times);
  // 500 level events from level 0 end at level 0; the events of the second block start at 1
  // (122 before it).
  std::uint8_t level = 9;
  // 122 events lie before this one, an even number, so the level is back at its start of 0. One
  // event later it is 1.
  CHECK(SONReadEventTimes(handle, 2, back.data(), 1, 122 * 7, kSonMaxTime, &level, nullptr) == 1);
  CHECK(level == 0);
  CHECK(SONReadEventTimes(handle, 2, back.data(), 1, 123 * 7, kSonMaxTime, &level, nullptr) == 1);
  CHECK(level == 1);
  SONClose(handle);
}

TEST_CASE("a write that would pass the file's limits fails and leaves the file sound") {
  NewSon file;
  SONHandle handle = SONNewFile(file.Path().c_str(), 1, 0);
  REQUIRE(handle >= 0);
  REQUIRE(SONCreateEventChannel(handle, 1, 0, 512, "", "", 1.0f, kSonEventFall) == 0);
  const std::int32_t times[] = {10, 20, 30};
  REQUIRE(SONWriteEventTimes(handle, 1, times, 3) == 0);
  REQUIRE(SONClose(handle) == 0);
  const std::vector<std::uint8_t> good = file.Read();
  const std::int32_t more[] = {40, 50};

  // The test body runs once for each subcase, so every one starts from a freshly built file. This
  // one sets the 16-bit block count of channel 1 to 65535, and one block more would wrap it to 0.
  SUBCASE("a chain of as many blocks as its count can tell") {
    std::vector<std::uint8_t> bytes = good;
    bytes[512 + 140 + 14] = 0xFF;
    bytes[512 + 140 + 15] = 0xFF;
    file.Write(bytes);
  }
  SUBCASE("a file that reaches the largest block offset") {
    // Grown sparse by moving its end, as a long recording would have grown it.
    FileHandle system = NarrowFileOpen(file.Path().c_str(), kNarrowReadWrite);
    REQUIRE(system != nullptr);
    std::int64_t reached = 0;
    // A block placed here would end at 0x80000000, one more than a signed 32-bit offset can hold.
    REQUIRE(NarrowFileSeek(system, 0x7FFFFE00, &reached));
    REQUIRE(NarrowFileSetEnd(system));
    NarrowFileClose(system);
  }
  handle = SONOpenFile(file.Path().c_str(), kSonOpenReadWrite);
  REQUIRE(handle >= 0);
  CHECK(SONWriteEventTimes(handle, 1, more, 2) == kSonPastEndOfFile);
  // The failed write must leave nothing behind, neither in the channel's last time nor, after the
  // reopening, in the file.
  CHECK(SONGetChannelLastTime(handle, 1) == 30);
  CHECK(SONClose(handle) == 0);
  handle = SONOpenFile(file.Path().c_str(), kSonOpenReadOnly);
  REQUIRE(handle >= 0);
  std::int32_t back[8] = {};
  CHECK(SONReadEventTimes(handle, 1, back, 8, 0, kSonMaxTime, nullptr, nullptr) == 3);
  CHECK(back[2] == 30);
  SONClose(handle);
}

#ifndef _WIN32
TEST_CASE("a full disk is reported, and what reached the disk before it reads back") {
  NewSon file;
  SONHandle handle = SONNewFile(file.Path().c_str(), 1, 0);
  REQUIRE(handle >= 0);
  REQUIRE(SONCreateAdcChannel(handle, 0, 0, 10, 512, "", "", 1.0f, 0.0f, "") == 0);
  REQUIRE(SONSetBuffering(handle, -1, 4096) == 0);
  std::vector<std::int16_t> samples(5000);
  // The products pass the 16-bit range and wrap, and the check below compares the wrapped values.
  // Adjacent samples differ, so a block in the wrong place would show.
  for (int i = 0; i < 5000; ++i) samples[i] = static_cast<std::int16_t>(i * 11);
  REQUIRE(SONWriteAdcSamples(handle, 0, samples.data(), 1000, 0) == 10000);
  REQUIRE(SONFlushFile(handle, false) == 0);
  // Room for two blocks more.
  SetNarrowWriteLimit(static_cast<std::int64_t>(file.Read().size()) + 2 * std::int64_t{512});
  const std::int32_t written = SONWriteAdcSamples(handle, 0, samples.data() + 1000, 4000, 10000);
  // The close has to report the failure as well, since buffered data could still not be written.
  const std::int16_t closed = SONClose(handle);
  // The limit is lifted before anything is checked, because it outlives this test and would
  // otherwise break later ones.
  SetNarrowWriteLimit(-1);
  CHECK(written == kSonBadWrite);
  CHECK(closed == kSonBadWrite);

  handle = SONOpenFile(file.Path().c_str(), kSonOpenReadOnly);
  REQUIRE(handle >= 0);
  const std::map<std::int32_t, std::uint32_t> wave = ReadWave(handle, 0);
  // The 1000 flushed samples must survive. Some of the others may have arrived too, but not all of
  // them.
  CHECK(wave.size() >= 1000);
  CHECK(wave.size() < 5000);
  int i = 0;
  bool prefix = true;
  for (const auto& [t, v] : wave) {
    // What is left must be an unbroken start of the data: each time follows the one before by a
    // divide of 10 from 0 on, with the value written there.
    prefix = prefix && t == i * 10 && v == static_cast<std::uint16_t>(samples[i]);
    ++i;
  }
  CHECK(prefix);
  SONClose(handle);
}
#endif

TEST_CASE("a deleted chain that loops in a file is dropped rather than reused") {
  NewSon file;
  SONHandle handle = SONNewFile(file.Path().c_str(), 1, 0);
  REQUIRE(handle >= 0);
  REQUIRE(SONCreateEventChannel(handle, 1, 0, 512, "", "", 1.0f, kSonEventFall) == 0);
  std::vector<std::int32_t> times;
  times.reserve(246);
  // 246 times fill exactly two blocks, so the deleted chain has a head and one more block.
  for (std::int32_t t = 0; t < 246; ++t) times.push_back(t);
  REQUIRE(SONWriteEventTimes(handle, 1, times.data(), 246) == 0);
  REQUIRE(SONFlushFile(handle, false) == 0);
  REQUIRE(SONDeleteChannel(handle, 1) == 0);
  REQUIRE(SONClose(handle) == 0);
  // The chain's second block leads back to its first, and the count claims more.
  std::vector<std::uint8_t> bytes = file.Read();
  const ByteView view(bytes.data(), bytes.size());
  const std::int32_t head = view.Int32(512 + 140 + 2);
  // The link to the next block lies four bytes into a block.
  const std::int32_t second = view.Int32(static_cast<std::size_t>(head) + 4);
  REQUIRE(view.UInt16(512 + 140) == 2);
  for (int i = 0; i < 4; ++i) bytes[second + 4 + i] = static_cast<std::uint8_t>(head >> (8 * i));
  // The count now claims five blocks, as many as the writes below will need.
  bytes[512 + 140] = 5;
  file.Write(bytes);

  handle = SONOpenFile(file.Path().c_str(), kSonOpenReadWrite);
  REQUIRE(handle >= 0);
  REQUIRE(SONCreateEventChannel(handle, 1, 0, 512, "", "", 1.0f, kSonEventRise) == 0);
  std::vector<std::int32_t> more;
  more.reserve(600);
  for (std::int32_t t = 0; t < 600; ++t) more.push_back(t * 2);
  // Each write is one full block of 123 times, with 108 in the last. Going round the loop would
  // put later blocks over earlier ones, and the comparison at the end would show it.
  for (int from = 0; from < 600; from += 123) {
    REQUIRE(SONWriteEventTimes(handle, 1, more.data() + from, std::min(123, 600 - from)) == 0);
  }
  REQUIRE(SONClose(handle) == 0);
  handle = SONOpenFile(file.Path().c_str(), kSonOpenReadOnly);
  REQUIRE(handle >= 0);
  std::vector<std::int32_t> back(700);
  back.resize(static_cast<std::size_t>(
      SONReadEventTimes(handle, 1, back.data(), 700, 0, kSonMaxTime, nullptr, nullptr)));
  CHECK(back == more);
  SONClose(handle);
}

TEST_CASE("a file's claim of more items a block than fit is not believed when writing") {
  NewSon file;
  SONHandle handle = SONNewFile(file.Path().c_str(), 1, 0);
  REQUIRE(handle >= 0);
  REQUIRE(SONCreateEventChannel(handle, 1, 0, 512, "", "", 1.0f, kSonEventFall) == 0);
  REQUIRE(SONClose(handle) == 0);
  std::vector<std::uint8_t> bytes = file.Read();
  // Sets the items per block of channel 1 to 60000, far more than the 123 times that fit in 512
  // bytes.
  bytes[512 + 140 + 24] = 0x60;
  bytes[512 + 140 + 25] = 0xEA;
  file.Write(bytes);

  handle = SONOpenFile(file.Path().c_str(), kSonOpenReadWrite);
  REQUIRE(handle >= 0);
  std::vector<std::int32_t> times;
  times.reserve(300);
  for (std::int32_t t = 0; t < 300; ++t) times.push_back(t);
  REQUIRE(SONWriteEventTimes(handle, 1, times.data(), 300) == 0);
  // Three blocks show that each took 123 times at most, as its size allows.
  CHECK(SONGetBlockCount(handle, 1) == 3);
  REQUIRE(SONClose(handle) == 0);
}

TEST_CASE("a flush gives each channel the last time of what reached the disk") {
  NewSon file;
  const SONHandle handle = SONNewFile(file.Path().c_str(), 1, 0);
  REQUIRE(handle >= 0);
  REQUIRE(SONCreateEventChannel(handle, 1, 0, 512, "", "", 1.0f, kSonEventRise) == 0);
  REQUIRE(SONCreateEventChannel(handle, 2, 0, 512, "", "", 1.0f, kSonEventRise) == 0);
  REQUIRE(SONDiscardRange(handle, 1, 100, 200) == 0);
  std::vector<std::int32_t> times;
  for (std::int32_t t = 0; t < 200; t += 10) times.push_back(t);
  REQUIRE(SONWriteEventTimes(handle, 1, times.data(), static_cast<std::int32_t>(times.size())) ==
          0);
  REQUIRE(SONWriteEventTimes(handle, 2, times.data(), 3) == 0);
  REQUIRE(SONFlushFile(handle, false) == 0);
  // Read through the open file, which a created file shares with nobody.
  std::vector<std::uint8_t> bytes(1024);
  REQUIRE(SONReadAt(handle, bytes.data(), 1024, 0) == 0);
  const ByteView view(bytes.data(), bytes.size());
  // The record on disk ends at 90, since the times from 100 on were discarded and never arrived.
  // The last time in the file header follows the same rule: 90 is the later of 90 and 20.
  CHECK(view.Int32(512 + 140 + 98) == 90);
  CHECK(view.Int32(512 + 280 + 98) == 20);
  CHECK(view.Int32(512 + 420 + 98) == 0);
  CHECK(view.Int32(40) == 90);
  // In memory the channel still ends with its last item.
  CHECK(SONGetChannelLastTime(handle, 1) == 190);
  REQUIRE(SONClose(handle) == 0);
}

TEST_CASE("segments are found through the write buffers of a file being written") {
  // Blocks of 246 samples, one write buffer: of the first 300 samples one block reaches the
  // disk and the rest stays in the buffer; the segment after the gap is in the buffer alone.
  NewSon file;
  const SONHandle handle = SONNewFile(file.Path().c_str(), 1, 0);
  REQUIRE(handle >= 0);
  REQUIRE(SONCreateAdcChannel(handle, 0, 0, 10, 512, "", "", 1.0f, 0.0f, "") == 0);
  const std::vector<std::int16_t> samples(300, 7);
  REQUIRE(SONWriteAdcSamples(handle, 0, samples.data(), 300, 0) == 3000);
  // One segment although its samples lie partly on disk and partly in memory. The scan must join
  // the two just as it joins two blocks on disk.
  CHECK(ScanSegments(handle, 0) == std::vector<std::pair<std::int32_t, std::int32_t>>{{0, 2990}});
  REQUIRE(SONWriteAdcSamples(handle, 0, samples.data(), 20, 5000) == 5200);
  const std::vector<std::pair<std::int32_t, std::int32_t>> both{{0, 2990}, {5000, 5190}};
  CHECK(ScanSegments(handle, 0) == both);
  REQUIRE(SONClose(handle) == 0);
  const SONHandle reopened = SONOpenFile(file.Path().c_str(), kSonOpenReadOnly);
  REQUIRE(reopened >= 0);
  // Once everything is on disk the answer must be the same as it was through the buffers.
  CHECK(ScanSegments(reopened, 0) == both);
  SONClose(reopened);
}
