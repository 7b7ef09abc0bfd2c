/*
 * Converts the file, channel and block headers between raw bytes and records, one field at a time
 * at fixed offsets, so struct padding and host byte order never reach the file. Each Parse
 * function reads through a ByteView, and its Put counterpart writes the same offsets through a
 * FieldWriter; a layout change has to be made in both. The conversions keep no state between calls
 * and do not judge the values they carry. Two further functions work on parsed records, giving a
 * channel's item size and classifying a date.
 */
#include "Son/Filing/SonFormat.h"

#include "Common/ByteView.h"

namespace {

// Writes little-endian fields into a fixed span; a field that does not fit is left out.
class FieldWriter {
 public:
  // The writer only refers to the caller's bytes, which must outlive it.
  explicit FieldWriter(std::span<std::uint8_t> bytes) : bytes_(bytes) {}
  void UInt8(std::size_t offset, std::uint8_t value) { Put(offset, value, 1); }
  void UInt16(std::size_t offset, std::uint16_t value) { Put(offset, value, 2); }
  void Int16(std::size_t offset, std::int16_t value) {
    Put(offset, static_cast<std::uint16_t>(value), 2);
  }
  void Int32(std::size_t offset, std::int32_t value) {
    Put(offset, static_cast<std::uint32_t>(value), 4);
  }
  void Float32(std::size_t offset, float value) {
    // The bit pattern is stored, not a converted number: 1.0f is 0x3F800000 and goes out as 00 00
    // 80 3F.
    Put(offset, std::bit_cast<std::uint32_t>(value), 4);
  }
  void Float64(std::size_t offset, double value) {
    Put(offset, std::bit_cast<std::uint64_t>(value), 8);
  }
  void Bytes(std::size_t offset, const void* data, std::size_t count) {
    // A run of bytes is written whole or not at all, never cut short at the end of the span.
    if (offset + count > bytes_.size()) return;
    const auto* source = static_cast<const std::uint8_t*>(data);
    for (std::size_t i = 0; i < count; ++i) bytes_[offset + i] = source[i];
  }
  template <std::size_t Capacity>
  void Text(std::size_t offset, const SONText<Capacity>& text) {
    // The length byte goes out as stored, even above the capacity, and all Capacity characters
    // follow. A text field therefore takes Capacity + 1 bytes whatever its length.
    UInt8(offset, text.length);
    Bytes(offset + 1, text.chars.data(), Capacity);
  }

 private:
  // Takes the low width bytes of the value, lowest first: 0x1234 with width 2 becomes 34 12.
  // Higher bytes are dropped, so a sign-extended value would do no harm.
  void Put(std::size_t offset, std::uint64_t value, std::size_t width) {
    if (offset + width > bytes_.size()) return;
    for (std::size_t i = 0; i < width; ++i)
      bytes_[offset + i] = static_cast<std::uint8_t>(value >> (8 * i));
  }
  std::span<std::uint8_t> bytes_;
};

template <std::size_t Capacity>
SONText<Capacity> ReadText(const ByteView& view, std::size_t offset) {
  SONText<Capacity> text;
  // Kept unclamped so that writing the header back reproduces the byte; SONText::Length applies
  // the limit when the text is used.
  text.length = view.UInt8(offset);
  view.Copy(offset + 1, text.chars.data(), Capacity);
  return text;
}

SONTimeDate ReadTimeDate(const ByteView& view, std::size_t offset) {
  return {
      .hundredths = view.UInt8(offset),
      .seconds = view.UInt8(offset + 1),
      .minutes = view.UInt8(offset + 2),
      .hours = view.UInt8(offset + 3),
      .day = view.UInt8(offset + 4),
      .month = view.UInt8(offset + 5),
      .year = view.UInt16(offset + 6),
  };
}

}  // namespace

SONFileHeader ParseSONFileHeader(std::span<const std::uint8_t> bytes) {
  const ByteView view(bytes);
  // Designated initializers must follow the order in which the record declares its members, so a
  // member moved there has to move here too.
  SONFileHeader header{
      .formatVersion = view.Int16(0),
      .tickUnits = view.UInt16(20),
      .adcTickUnits = view.UInt16(22),
      .linkState = view.Int16(24),
      .firstBlockOffset = view.Int32(26),
      .channelCount = view.Int16(30),
      .channelTableSize = view.UInt16(32),
      .extraDataSize = view.UInt16(34),
      .workBufferSize = view.UInt16(36),
      .platformCode = view.UInt16(38),
      .fileLastTime = view.Int32(40),
      .timeBase = view.Float64(44),
      .creationDate = ReadTimeDate(view, 52),
      .alignFlags = view.UInt8(60),
  };
  // These three arrays fill the gaps between the fields above: bytes 2 to 11, 12 to 19 and 61 to
  // 111.
  view.Copy(2, header.formatMark.data(), header.formatMark.size());
  view.Copy(12, header.creatorTag.data(), header.creatorTag.size());
  view.Copy(61, header.reserved.data(), header.reserved.size());
  for (int i = 0; i < kSonFileCommentCount; ++i) {
    // Each comment takes 80 bytes, a length byte and 79 characters. The fifth starts at 112 + 320
    // = 432 and ends exactly at 512, the header size.
    header.fileComments[i] = ReadText<79>(view, 112 + 80 * i);
  }
  return header;
}

// The fields cover all 512 bytes without a gap, so nothing left in the buffer survives when the
// span is full size.
void PutSONFileHeader(const SONFileHeader& header, std::span<std::uint8_t> bytes) {
  FieldWriter out(bytes);
  out.Int16(0, header.formatVersion);
  out.Bytes(2, header.formatMark.data(), header.formatMark.size());
  out.Bytes(12, header.creatorTag.data(), header.creatorTag.size());
  out.UInt16(20, header.tickUnits);
  out.UInt16(22, header.adcTickUnits);
  out.Int16(24, header.linkState);
  out.Int32(26, header.firstBlockOffset);
  out.Int16(30, header.channelCount);
  out.UInt16(32, header.channelTableSize);
  out.UInt16(34, header.extraDataSize);
  out.UInt16(36, header.workBufferSize);
  out.UInt16(38, header.platformCode);
  out.Int32(40, header.fileLastTime);
  out.Float64(44, header.timeBase);
  const SONTimeDate& date = header.creationDate;
  out.UInt8(52, date.hundredths);
  out.UInt8(53, date.seconds);
  out.UInt8(54, date.minutes);
  out.UInt8(55, date.hours);
  out.UInt8(56, date.day);
  out.UInt8(57, date.month);
  out.UInt16(58, date.year);
  out.UInt8(60, header.alignFlags);
  out.Bytes(61, header.reserved.data(), header.reserved.size());
  for (int i = 0; i < kSonFileCommentCount; ++i) out.Text(112 + 80 * i, header.fileComments[i]);
}

// Bytes 124 to 131 are read in two ways at once, as two floats and, for the first two bytes, as
// levels. Only the kind in byte 122 tells which reading has meaning; for an EventBoth channel the
// scale is just the bits that happen to lie there.
SONChannelHeader ParseSONChannelHeader(std::span<const std::uint8_t> bytes) {
  const ByteView view(bytes);
  return {
      .deletedBlockCount = view.UInt16(0),
      .deletedChainHead = view.Int32(2),
      .firstBlock = view.Int32(6),
      .lastBlock = view.Int32(10),
      .blockCount = view.UInt16(14),
      .extraBytes = view.UInt16(16),
      .preTrigger = view.Int16(18),
      .reserved20 = view.UInt16(20),
      .blockSize = view.UInt16(22),
      .itemsPerBlock = view.UInt16(24),
      .channelComment = ReadText<71>(view, 26),
      .channelLastTime = view.Int32(98),
      .divide = view.Int32(102),
      .physicalChannel = view.Int16(106),
      .channelTitle = ReadText<9>(view, 108),
      .idealRate = view.Float32(118),
      .kind = view.UInt8(122),
      .reserved123 = view.UInt8(123),
      .channelScale = view.Float32(124),
      .channelOffset = view.Float32(128),
      .initialLevel = view.UInt8(124),
      .currentLevel = view.UInt8(125),
      .channelUnits = ReadText<5>(view, 132),
      .traceCount = view.UInt16(138),
  };
}

void PutSONChannelHeader(const SONChannelHeader& header, std::span<std::uint8_t> bytes) {
  FieldWriter out(bytes);
  out.UInt16(0, header.deletedBlockCount);
  out.Int32(2, header.deletedChainHead);
  out.Int32(6, header.firstBlock);
  out.Int32(10, header.lastBlock);
  out.UInt16(14, header.blockCount);
  out.UInt16(16, header.extraBytes);
  out.Int16(18, header.preTrigger);
  out.UInt16(20, header.reserved20);
  out.UInt16(22, header.blockSize);
  out.UInt16(24, header.itemsPerBlock);
  out.Text(26, header.channelComment);
  out.Int32(98, header.channelLastTime);
  out.Int32(102, header.divide);
  out.Int16(106, header.physicalChannel);
  out.Text(108, header.channelTitle);
  out.Float32(118, header.idealRate);
  out.UInt8(122, header.kind);
  out.UInt8(123, header.reserved123);
  out.Float32(124, header.channelScale);
  out.Float32(128, header.channelOffset);
  // The levels must follow the floats, because they overwrite the first two bytes of the scale.
  // For other kinds they are left out, or they would damage the scale. Bytes 126 to 131 of an
  // EventBoth channel still come from the two floats, which carries them through a parse and a
  // write unchanged.
  if (header.kind == kSonEventBoth) {
    out.UInt8(124, header.initialLevel);
    out.UInt8(125, header.currentLevel);
  }
  out.Text(132, header.channelUnits);
  out.UInt16(138, header.traceCount);
}

// Reads just the 20 bytes at the start of a block; the items are not touched.
SONBlockHeader ParseSONBlockHeader(std::span<const std::uint8_t> bytes) {
  const ByteView view(bytes);
  return {
      .previousBlock = view.Int32(0),
      .nextBlock = view.Int32(4),
      .startTime = view.Int32(8),
      .endTime = view.Int32(12),
      .blockChannel = view.UInt8(16),
      .levelFlags = view.UInt8(17),
      .itemCount = view.UInt16(18),
  };
}

void PutSONBlockHeader(const SONBlockHeader& header, std::span<std::uint8_t> bytes) {
  FieldWriter out(bytes);
  out.Int32(0, header.previousBlock);
  out.Int32(4, header.nextBlock);
  out.Int32(8, header.startTime);
  out.Int32(12, header.endTime);
  out.UInt8(16, header.blockChannel);
  out.UInt8(17, header.levelFlags);
  out.UInt16(18, header.itemCount);
}

// Gives the stride from one item to the next as stored. The result is never zero, even for a kind
// not listed.
int SONItemSizeOf(const SONChannelHeader& channel, std::uint8_t alignFlags) {
  switch (channel.kind) {
    case kSonAdc: return 2;
    case kSonEventFall:
    case kSonEventRise:
    case kSonEventBoth:
    case kSonRealWave: return 4;
    case kSonMarker: return 8;
    case kSonAdcMark:
    case kSonRealMark:
    case kSonTextMark: {
      const int size = 8 + channel.extraBytes;
      // Eight bytes of marker head plus the attached data, rounded up to a multiple of 4 when the
      // file asks for it. With 10 extra bytes the size is 18, or 20 when aligned; with 16 it is 24
      // either way.
      return (alignFlags & kSonAlignItems) != 0 ? (size + 3) & ~3 : size;
    }
    default: return 1;
  }
}

int SONCheckTimeDate(const SONTimeDate& date) {
  // The unset date has to be recognised first, since its zero day, month and year would fail the
  // range test below.
  if (date.hundredths == 0 && date.seconds == 0 && date.minutes == 0 && date.hours == 0 &&
      date.day == 0 && date.month == 0 && date.year == 0) {
    return 0;
  }
  // Each field is tested on its own, so the day is not matched to the month: day 31 of month 2
  // gives 1. The time fields are unsigned and need only an upper limit.
  const bool valid = date.hundredths <= 99 && date.seconds <= 59 && date.minutes <= 59 &&
                     date.hours <= 23 && date.day >= 1 && date.day <= 31 && date.month >= 1 &&
                     date.month <= 12 && date.year >= 1980 && date.year <= 2100;
  return valid ? 1 : -1;
}
