/*
 * Stores numbers, text and raw bytes at chosen offsets of a growing buffer, where each write first
 * makes room and the multi-byte numbers pass through one routine that applies the byte order.
 */
#include "Builders/ByteWriter.h"

#include <bit>
#include <cstring>

#include "Common/SampleFormat.h"

void ByteWriter::Reserve(std::size_t end) {
  if (bytes_.size() < end) bytes_.resize(end, 0);
}

ByteWriter& ByteWriter::PutUInt8(std::size_t offset, std::uint8_t value) {
  Reserve(offset + 1);
  bytes_[offset] = value;
  return *this;
}

ByteWriter& ByteWriter::PutUnsigned(std::size_t offset, std::uint64_t value, std::size_t width) {
  Reserve(offset + width);
  for (std::size_t i = 0; i < width; ++i) {
    // Byte i of the value, lowest first, goes to the mirrored place in big-endian order: 0x0102 at
    // offset 10 puts 02 at 10 in little-endian and at 11 in big-endian.
    const std::size_t at = order_ == ByteOrder::kLittle ? offset + i : offset + width - 1 - i;
    bytes_[at] = static_cast<std::uint8_t>(value >> (8 * i));
  }
  return *this;
}

ByteWriter& ByteWriter::PutFloat32(std::size_t offset, float value) {
  return PutUnsigned(offset, std::bit_cast<std::uint32_t>(value), 4);
}

ByteWriter& ByteWriter::PutFloat64(std::size_t offset, double value) {
  return PutUnsigned(offset, std::bit_cast<std::uint64_t>(value), 8);
}

std::size_t ByteWriter::PutSample(std::size_t offset, std::int32_t format, double value) {
  switch (format) {
    // The casts drop any fraction, so the value must fit the integer type once truncated.
    case kSampleInt16: PutInt16(offset, static_cast<std::int16_t>(value)); return 2;
    case kSampleInt32: PutInt32(offset, static_cast<std::int32_t>(value)); return 4;
    case kSampleFloat32: PutFloat32(offset, static_cast<float>(value)); return 4;
    default: PutFloat64(offset, value); return 8;
  }
}

ByteWriter& ByteWriter::PutText(std::size_t offset, std::string_view text, std::size_t length) {
  Reserve(offset + length);
  for (std::size_t i = 0; i < length; ++i) {
    bytes_[offset + i] = i < text.size() ? static_cast<std::uint8_t>(text[i]) : 0;
  }
  return *this;
}

ByteWriter& ByteWriter::PutBytes(std::size_t offset, const void* data, std::size_t count) {
  // Growing may move the buffer, so data must not point into it.
  Reserve(offset + count);
  if (count != 0) std::memcpy(bytes_.data() + offset, data, count);
  return *this;
}

ByteWriter& ByteWriter::Resize(std::size_t size) {
  bytes_.resize(size, 0);
  return *this;
}
