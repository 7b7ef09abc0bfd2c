/*
 * Collects channels and their data blocks in memory and lays them out as one SON file image. The
 * Add functions cut their input into blocks that fit the channel's block size and append them to
 * one list shared by all channels. Build and BlockOffset walk that list and advance by each
 * channel's block size, so a block's place depends on everything added before it. A channel's
 * kind, sizes and divide, and the version and align flags, must therefore be settled before its
 * first Add call and stay as they are.
 */
#include "Builders/SonBuilder.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

// Both vectors get their full length here and are not resized later, so the references that
// Channel hands out stay valid while other channels are declared. Channel numbers run from 0 to
// channelCount - 1 and are not checked.
SonFileBuilder::SonFileBuilder(int version, int channelCount)
    : version_(version),
      channelCount_(channelCount),
      channels_(static_cast<std::size_t>(channelCount)),
      levels_(static_cast<std::size_t>(channelCount)) {}

// The index runs from 0 to 4, for the five comment slots of the header, and is not checked.
SonFileBuilder& SonFileBuilder::Comment(int index, std::string text) {
  comments_[static_cast<std::size_t>(index)] = std::move(text);
  return *this;
}

// Returns the stored channel for the caller to fill in. A second call for the same number changes
// the kind and keeps the other fields.
SonBuilderChannel& SonFileBuilder::Channel(int number, int kind) {
  SonBuilderChannel& channel = channels_[static_cast<std::size_t>(number)];
  channel.kind = kind;
  if (kind == 6 && channel.traceCount == 0) channel.traceCount = 1;
  return channel;
}

// Gives the bytes of one stored item, which sets both how many fit a block and how far apart
// AddMarkers places them. Kinds 5 to 8 begin with a 4-byte time and 4 code bytes; kinds 6 to 8 add
// the channel's extra bytes.
int SonFileBuilder::ItemSize(const SonBuilderChannel& channel) const {
  switch (channel.kind) {
    case 1: return 2;
    case 2:
    case 3:
    case 4:
    case 9: return 4;
    case 5: return 8;
    case 6:
    case 7:
    case 8: {
      const int size = 8 + channel.extraBytes;
      // Rounds up to a multiple of 4 when the flag is set and the version is at least 7: 10 extra
      // bytes make 18, stored as 20.
      return (alignFlags_ & 1) != 0 && version_ >= 7 ? (size + 3) & ~3 : size;
    }
    default: return 1;
  }
}

int SonFileBuilder::ItemsPerBlock(const SonBuilderChannel& channel) const {
  // The first 20 bytes of a block are its head, so 512 bytes leave room for 246 two-byte samples
  // or 123 event times. The block size must allow at least one item, because the Add loops advance
  // by this number.
  int items = (channel.blockSize - 20) / ItemSize(channel);
  // An even count makes a full block end at the level it began with, so 123 becomes 122.
  if (channel.kind == 4) items &= ~1;
  return items;
}

// With the default block size and divide 10, 600 samples from time 0 become blocks of 246, 246 and
// 108, starting at 0, 2460 and 4920. Empty input adds no block.
void SonFileBuilder::AddSamples(int number, std::int32_t start,
                                const std::vector<std::int16_t>& samples) {
  const SonBuilderChannel& channel = channels_[static_cast<std::size_t>(number)];
  const std::size_t per = static_cast<std::size_t>(ItemsPerBlock(channel));
  for (std::size_t at = 0; at < samples.size(); at += per) {
    const std::size_t n = std::min(per, samples.size() - at);
    Block block{number, start + static_cast<std::int32_t>(at) * channel.divide,
                0,      static_cast<std::uint16_t>(n),
                0,      {}};
    // The end is the time of the block's last sample, not of the one after it: 2450 for a first
    // block of 246 samples at divide 10.
    block.end = block.start + static_cast<std::int32_t>(n - 1) * channel.divide;
    ByteWriter items;
    for (std::size_t i = 0; i < n; ++i) items.PutInt16(2 * i, samples[at + i]);
    block.bytes = items.Bytes();
    blocks_.push_back(std::move(block));
  }
}

// Splits as AddSamples does but writes four-byte floats, so the channel needs a kind whose item
// size is 4; otherwise the count per block would not match the bytes.
void SonFileBuilder::AddRealSamples(int number, std::int32_t start,
                                    const std::vector<float>& values) {
  const SonBuilderChannel& channel = channels_[static_cast<std::size_t>(number)];
  const std::size_t per = static_cast<std::size_t>(ItemsPerBlock(channel));
  for (std::size_t at = 0; at < values.size(); at += per) {
    const std::size_t n = std::min(per, values.size() - at);
    Block block{number, start + static_cast<std::int32_t>(at) * channel.divide,
                0,      static_cast<std::uint16_t>(n),
                0,      {}};
    block.end = block.start + static_cast<std::int32_t>(n - 1) * channel.divide;
    ByteWriter items;
    for (std::size_t i = 0; i < n; ++i) items.PutFloat32(4 * i, values[at + i]);
    block.bytes = items.Bytes();
    blocks_.push_back(std::move(block));
  }
}

void SonFileBuilder::AddEvents(int number, const std::vector<std::int32_t>& times) {
  SonBuilderChannel& channel = channels_[static_cast<std::size_t>(number)];
  std::uint8_t& level = levels_[static_cast<std::size_t>(number)];
  const bool firstBlock = std::none_of(blocks_.begin(), blocks_.end(),
                                       [number](const Block& b) { return b.channel == number; });
  // The starting level is read at the channel's first block only, so later calls carry on from the
  // level the earlier events left.
  if (firstBlock) level = channel.initialLevel;
  const std::size_t per = static_cast<std::size_t>(ItemsPerBlock(channel));
  for (std::size_t at = 0; at < times.size(); at += per) {
    const std::size_t n = std::min(per, times.size() - at);
    // The times must be in ascending order, since the first and last of each block are stored as
    // its bounds. Kind 4 also records the level that holds before the block's first event.
    Block block{number,
                times[at],
                times[at + n - 1],
                static_cast<std::uint16_t>(n),
                channel.kind == 4 ? level : std::uint8_t{0},
                {}};
    ByteWriter items;
    for (std::size_t i = 0; i < n; ++i) items.PutInt32(4 * i, times[at + i]);
    block.bytes = items.Bytes();
    // Each event flips the level, so only an odd count changes it: three events from level 0 leave
    // 1, and 122 leave it as it was.
    if (n % 2 == 1) level ^= 1;
    blocks_.push_back(std::move(block));
  }
}

// Meant for kinds 5 to 8, whose items have at least the 8 bytes of time and codes that are taken
// off the size below.
void SonFileBuilder::AddMarkers(int number, const std::vector<SonBuilderMarker>& markers) {
  const SonBuilderChannel& channel = channels_[static_cast<std::size_t>(number)];
  const std::size_t per = static_cast<std::size_t>(ItemsPerBlock(channel));
  const std::size_t size = static_cast<std::size_t>(ItemSize(channel));
  for (std::size_t at = 0; at < markers.size(); at += per) {
    const std::size_t n = std::min(per, markers.size() - at);
    Block block{
        number, markers[at].time, markers[at + n - 1].time, static_cast<std::uint16_t>(n), 0, {}};
    ByteWriter items;
    for (std::size_t i = 0; i < n; ++i) {
      const SonBuilderMarker& marker = markers[at + i];
      items.PutInt32(i * size, marker.time);
      items.PutBytes(i * size + 4, marker.codes.data(), 4);
      std::vector<std::uint8_t> data = marker.data;
      // Fits the copied data to the item, padding short data with zeros and cutting off what is
      // too long. With 6 extra bytes and alignment an item has 16 bytes, of which 8 are left for
      // data.
      data.resize(size - 8, 0);
      items.PutBytes(i * size + 8, data.data(), data.size());
    }
    block.bytes = items.Bytes();
    blocks_.push_back(std::move(block));
  }
}

std::int32_t SonFileBuilder::FirstBlockOffset() const {
  // Rounds the table of 140-byte entries up to whole 512-byte units: 32 channels need 4480 bytes,
  // which become 4608, so the first block lies at 5120.
  const std::int32_t table = (channelCount_ * 140 + 511) & ~511;
  return 512 + table;
}

std::int32_t SonFileBuilder::BlockOffset(int number, int index) const {
  std::int32_t offset = FirstBlockOffset();
  int seen = 0;
  for (const Block& block : blocks_) {
    // The counter moves only for blocks of the wanted channel, while the offset grows by every
    // block passed. An index beyond the channel's last block gives -1.
    if (block.channel == number && seen++ == index) return offset;
    offset += channels_[static_cast<std::size_t>(block.channel)].blockSize;
  }
  return -1;
}

std::vector<std::uint8_t> SonFileBuilder::Build() const {
  ByteWriter file;
  const std::int32_t table = (channelCount_ * 140 + 511) & ~511;
  const std::int32_t firstBlock = FirstBlockOffset();
  const bool oldDivider = version_ <= 5;
  const int waveforms = static_cast<int>(
      std::count_if(channels_.begin(), channels_.end(), [](const auto& c) { return c.kind == 1; }));

  // The blocks, chained per channel in the order they were added.
  std::vector<std::int32_t> first(channels_.size(), -1);
  std::vector<std::int32_t> last(channels_.size(), -1);
  std::vector<int> count(channels_.size(), 0);
  std::vector<std::int32_t> lastTime(channels_.size(), 0);
  std::int32_t offset = firstBlock;
  std::int32_t fileLastTime = 0;
  for (const Block& block : blocks_) {
    const auto c = static_cast<std::size_t>(block.channel);
    // Links each block both ways. The forward link starts as -1 and is filled in once the
    // channel's next block gets its place: blocks of one channel at 5120 and 6144 hold -1 and
    // 6144, then 5120 and -1.
    file.PutInt32(offset, last[c]);
    file.PutInt32(offset + 4, -1);
    if (last[c] >= 0) file.PutInt32(last[c] + 4, offset);
    file.PutInt32(offset + 8, block.start);
    file.PutInt32(offset + 12, block.end);
    file.PutUInt8(offset + 16, static_cast<std::uint8_t>(block.channel + 1));
    file.PutUInt8(offset + 17, block.levelFlags);
    file.PutUInt16(offset + 18, block.items);
    file.PutBytes(offset + 20, block.bytes.data(), block.bytes.size());
    // Extends the file to the full block even when the items fill only part of it, since the next
    // block's place is counted in whole blocks.
    file.Resize(std::max<std::size_t>(file.Size(), offset + channels_[c].blockSize));
    if (first[c] < 0) first[c] = offset;
    last[c] = offset;
    ++count[c];
    lastTime[c] = block.end;
    // Blocks of different channels may be added in any order of time, so the last one in the list
    // need not end latest.
    fileLastTime = std::max(fileLastTime, block.end);
    offset += channels_[c].blockSize;
  }
  // Every block head is read as the first 512 bytes at its place, also for small blocks.
  file.Resize(std::max<std::size_t>(file.Size(), static_cast<std::size_t>(firstBlock)));
  if (offset > firstBlock) {
    // Steps back to the start of the last block: a 128-byte block at 5120 makes the file reach
    // 5632 instead of 5248.
    const std::int32_t lastPlace =
        offset - channels_[static_cast<std::size_t>(blocks_.back().channel)].blockSize;
    file.Resize(std::max<std::size_t>(file.Size(), static_cast<std::size_t>(lastPlace) + 512));
  }

  file.PutInt16(0, static_cast<std::int16_t>(version_));
  file.PutText(2, "(C) CED 87", 10);
  file.PutText(12, "00000000", 8);
  file.PutUInt16(20, tickUnits_);
  file.PutUInt16(22, adcTickUnits_);
  file.PutInt16(24, 1);
  file.PutInt32(26, firstBlock);
  file.PutInt16(30, static_cast<std::int16_t>(channelCount_));
  file.PutUInt16(32, static_cast<std::uint16_t>(table));
  file.PutUInt16(34, 0);
  file.PutUInt16(36, 512);
  file.PutInt32(40, fileLastTime);
  file.PutFloat64(44, timeBase_);
  file.PutBytes(52, date_.data(), date_.size());
  file.PutUInt8(60, alignFlags_);
  for (std::size_t i = 0; i < comments_.size(); ++i) {
    // A slot has 80 bytes, one for the length and 79 for text. The length byte takes the string's
    // whole size, so a comment should have at most 79 characters.
    file.PutUInt8(112 + 80 * i, static_cast<std::uint8_t>(comments_[i].size()));
    file.PutText(113 + 80 * i, comments_[i], 79);
  }

  for (std::size_t c = 0; c < channels_.size(); ++c) {
    // The header counts a channel's blocks in 16 bits: more would be stored wrapped round, a
    // file whose chain is longer than its header says.
    if (count[c] > 0xFFFF) throw std::length_error("a SON channel holds at most 65,535 blocks");
    const SonBuilderChannel& channel = channels_[c];
    const std::size_t at = 512 + 140 * c;
    file.PutUInt16(at, 0);
    file.PutInt32(at + 2, -1);
    file.PutInt32(at + 6, first[c]);
    file.PutInt32(at + 10, last[c]);
    file.PutUInt16(at + 14, static_cast<std::uint16_t>(count[c]));
    file.PutUInt16(at + 16, channel.extraBytes);
    file.PutInt16(at + 18, channel.preTrigger);
    file.PutUInt16(at + 22, channel.blockSize);
    file.PutUInt16(at + 24,
                   static_cast<std::uint16_t>(channel.kind == 0 ? 0 : ItemsPerBlock(channel)));
    file.PutUInt8(at + 26, static_cast<std::uint8_t>(channel.comment.size()));
    file.PutText(at + 27, channel.comment, 71);
    // Files before version 5 kept no last time of their own worth trusting.
    file.PutInt32(at + 98, version_ <= 4 ? 0 : lastTime[c]);
    const bool sampled = channel.kind == 1 || channel.kind == 6;
    // Old versions keep the divider of kinds 1 and 6 at offset 138 instead, and store 0 here.
    // Elsewhere kind 1 and kinds from 6 up store their divide, and the rest store 1.
    file.PutInt32(at + 102, oldDivider && sampled
                                ? 0
                                : (channel.kind == 1 || channel.kind >= 6 ? channel.divide : 1));
    file.PutUInt8(at + 108, static_cast<std::uint8_t>(channel.title.size()));
    file.PutText(at + 109, channel.title, 9);
    file.PutFloat32(at + 118, channel.idealRate);
    file.PutUInt8(at + 122, static_cast<std::uint8_t>(channel.kind));
    // Offsets 124 to 131 have two uses: kind 4 keeps its level before the first event and after
    // the last one there, the other kinds their scale and offset.
    if (channel.kind == 4) {
      file.PutUInt8(at + 124, channel.initialLevel);
      file.PutUInt8(at + 125, levels_[c]);
    } else {
      file.PutFloat32(at + 124, channel.scale);
      file.PutFloat32(at + 128, channel.offset);
    }
    file.PutUInt8(at + 132, static_cast<std::uint8_t>(channel.units.size()));
    file.PutText(at + 133, channel.units, 5);
    // Holds the trace count of kind 6, but in old versions the divider takes its place for kinds 1
    // and 6.
    std::uint16_t at138 = channel.kind == 6 ? channel.traceCount : 0;
    if (oldDivider && sampled) {
      // These are integer divisions, so divide should be a multiple of the ADC units and, up to
      // version 2, of those units times the number of waveform channels. Divide 40 with units of 2
      // gives 20, and two waveform channels in version 2 make it 10.
      std::int32_t divider = channel.divide / adcTickUnits_;
      if (version_ <= 2 && channel.kind == 1) divider /= waveforms;
      at138 = static_cast<std::uint16_t>(divider);
    }
    file.PutUInt16(at + 138, at138);
  }
  return file.Bytes();
}
