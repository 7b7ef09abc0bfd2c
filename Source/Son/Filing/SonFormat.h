// The bytes of a SON file: its file header, its channel headers and the header of each data
// block, parsed into records and laid out again for writing. Every multi-byte field is
// little-endian; times are signed 32-bit counts of clock ticks.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

inline constexpr int kSonFileHeaderSize = 512;
inline constexpr int kSonChannelHeaderSize = 140;
inline constexpr int kSonBlockHeaderSize = 20;
inline constexpr int kSonMinChannels = 32;
inline constexpr int kSonMaxChannels = 256;
inline constexpr int kSonFileCommentCount = 5;
// The newest layout; files of versions 1 to 6 are brought up to it in memory when opened.
inline constexpr int kSonNewestVersion = 7;
inline constexpr std::array<char, 10> kSonFormatMark = {'(', 'C', ')', ' ', 'C',
                                                        'E', 'D', ' ', '8', '7'};
inline constexpr double kSonDefaultTimeBase = 1e-6;
// Marker heads and the items of attached-data channels may be padded to 4 bytes.
inline constexpr std::uint8_t kSonAlignItems = 0x01;

enum SONChannelKind : int {
  kSonChanOff = 0,
  kSonAdc = 1,
  kSonEventFall = 2,
  kSonEventRise = 3,
  kSonEventBoth = 4,
  kSonMarker = 5,
  kSonAdcMark = 6,
  kSonRealMark = 7,
  kSonTextMark = 8,
  kSonRealWave = 9,
};
inline constexpr int kSonLastKind = kSonRealWave;

inline bool IsSonWaveformKind(int kind) { return kind == kSonAdc || kind == kSonRealWave; }
inline bool IsSonEventKind(int kind) { return kind >= kSonEventFall && kind <= kSonEventBoth; }
inline bool IsSonMarkerKind(int kind) { return kind >= kSonMarker && kind <= kSonTextMark; }
// Kinds whose samples are taken at a fixed divide of the clock.
inline bool IsSonSampledKind(int kind) { return IsSonWaveformKind(kind) || kind == kSonAdcMark; }

// A length byte followed by up to Capacity characters, no terminator.
template <std::size_t Capacity>
struct SONText {
  std::uint8_t length = 0;
  std::array<char, Capacity> chars{};

  static constexpr std::size_t kCapacity = Capacity;
  // The stored length, held to the field's capacity whatever the byte says.
  std::size_t Length() const { return length < Capacity ? length : Capacity; }
};

// Copies at most limit characters of the text and a terminator into the buffer.
template <std::size_t Capacity>
void CopySONText(const SONText<Capacity>& text, char* buffer, std::size_t limit) {
  if (buffer == nullptr) return;
  std::size_t n = text.Length();
  if (n > limit) n = limit;
  for (std::size_t i = 0; i < n; ++i) buffer[i] = text.chars[i];
  buffer[n] = 0;
}

// Stores at most the capacity of characters of a terminated text.
template <std::size_t Capacity>
void StoreSONText(SONText<Capacity>& text, const char* source) {
  text.chars.fill(0);
  std::size_t n = 0;
  if (source != nullptr) {
    while (n < Capacity && source[n] != 0) {
      text.chars[n] = source[n];
      ++n;
    }
  }
  text.length = static_cast<std::uint8_t>(n);
}

// Hundredths, seconds, minutes, hours, day, month and year of the recording's start.
struct SONTimeDate {
  std::uint8_t hundredths = 0;
  std::uint8_t seconds = 0;
  std::uint8_t minutes = 0;
  std::uint8_t hours = 0;
  std::uint8_t day = 0;
  std::uint8_t month = 0;
  std::uint16_t year = 0;
};

struct SONFileHeader {
  std::int16_t formatVersion = 0;
  std::array<char, 10> formatMark{};
  std::array<std::uint8_t, 8> creatorTag{};
  std::uint16_t tickUnits = 0;
  std::uint16_t adcTickUnits = 0;
  std::int16_t linkState = 0;
  std::int32_t firstBlockOffset = 0;
  std::int16_t channelCount = 0;
  std::uint16_t channelTableSize = 0;
  std::uint16_t extraDataSize = 0;
  std::uint16_t workBufferSize = 0;
  std::uint16_t platformCode = 0;
  std::int32_t fileLastTime = 0;
  double timeBase = 0.0;
  SONTimeDate creationDate;
  std::uint8_t alignFlags = 0;
  std::array<std::uint8_t, 51> reserved{};
  std::array<SONText<79>, kSonFileCommentCount> fileComments{};
};

struct SONChannelHeader {
  std::uint16_t deletedBlockCount = 0;
  std::int32_t deletedChainHead = -1;
  std::int32_t firstBlock = -1;
  std::int32_t lastBlock = -1;
  std::uint16_t blockCount = 0;
  std::uint16_t extraBytes = 0;
  std::int16_t preTrigger = 0;
  std::uint16_t reserved20 = 0;
  std::uint16_t blockSize = 0;
  std::uint16_t itemsPerBlock = 0;
  SONText<71> channelComment;
  std::int32_t channelLastTime = 0;
  std::int32_t divide = 0;
  std::int16_t physicalChannel = 0;
  SONText<9> channelTitle;
  float idealRate = 0.0f;
  std::uint8_t kind = kSonChanOff;
  std::uint8_t reserved123 = 0;
  // Scale and offset of the sampled kinds; the same bytes hold the value range of a RealMark
  // channel (lowValue, highValue) and, in their first two bytes, the levels of an EventBoth one.
  float channelScale = 0.0f;
  float channelOffset = 0.0f;
  std::uint8_t initialLevel = 0;
  std::uint8_t currentLevel = 0;
  SONText<5> channelUnits;
  // Interleaved traces of an AdcMark channel; older files kept a waveform divider here.
  std::uint16_t traceCount = 0;

  float LowValue() const { return channelScale; }
  float HighValue() const { return channelOffset; }
};

struct SONBlockHeader {
  std::int32_t previousBlock = -1;
  std::int32_t nextBlock = -1;
  std::int32_t startTime = -1;
  std::int32_t endTime = -1;
  std::uint8_t blockChannel = 0;
  std::uint8_t levelFlags = 0;
  std::uint16_t itemCount = 0;
};

SONFileHeader ParseSONFileHeader(std::span<const std::uint8_t> bytes);
void PutSONFileHeader(const SONFileHeader& header, std::span<std::uint8_t> bytes);
SONChannelHeader ParseSONChannelHeader(std::span<const std::uint8_t> bytes);
void PutSONChannelHeader(const SONChannelHeader& header, std::span<std::uint8_t> bytes);
SONBlockHeader ParseSONBlockHeader(std::span<const std::uint8_t> bytes);
void PutSONBlockHeader(const SONBlockHeader& header, std::span<std::uint8_t> bytes);

// Bytes of the channel header table for a channel count: count x 140 rounded up to 512.
inline std::uint32_t SONChannelTableSize(int channelCount) {
  return (static_cast<std::uint32_t>(channelCount) * kSonChannelHeaderSize + 511u) & ~511u;
}

// The byte that a block stores for its channel: the channel number + 1, in one byte.
inline std::uint8_t SONBlockChannelByte(int channel) {
  return static_cast<std::uint8_t>((channel + 1) & 0xFF);
}

// Bytes of one item of the channel (1 for a channel that is off).
int SONItemSizeOf(const SONChannelHeader& channel, std::uint8_t alignFlags);

// 1 valid, 0 all zero (no date set), -1 anything else.
int SONCheckTimeDate(const SONTimeDate& date);
