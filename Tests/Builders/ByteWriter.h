// Lays out the bytes of a made-up recording field by field, in either byte order.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "Common/ByteView.h"

class ByteWriter {
 public:
  explicit ByteWriter(ByteOrder order = ByteOrder::kLittle) : order_(order) {}

  std::vector<std::uint8_t>& Bytes() { return bytes_; }
  const std::vector<std::uint8_t>& Bytes() const { return bytes_; }
  std::size_t Size() const { return bytes_.size(); }

  // Each Put writes at the offset, growing the buffer with zeros as needed.
  ByteWriter& PutUInt8(std::size_t offset, std::uint8_t value);
  ByteWriter& PutInt16(std::size_t offset, std::int16_t value) {
    return PutUnsigned(offset, static_cast<std::uint16_t>(value), 2);
  }
  ByteWriter& PutUInt16(std::size_t offset, std::uint16_t value) {
    return PutUnsigned(offset, value, 2);
  }
  ByteWriter& PutInt32(std::size_t offset, std::int32_t value) {
    return PutUnsigned(offset, static_cast<std::uint32_t>(value), 4);
  }
  ByteWriter& PutUInt32(std::size_t offset, std::uint32_t value) {
    return PutUnsigned(offset, value, 4);
  }
  ByteWriter& PutInt64(std::size_t offset, std::int64_t value) {
    return PutUnsigned(offset, static_cast<std::uint64_t>(value), 8);
  }
  ByteWriter& PutFloat32(std::size_t offset, float value);
  ByteWriter& PutFloat64(std::size_t offset, double value);
  // A stored sample number in one of the sample formats of Common/SampleFormat.h (a code of no
  // format writes a 64-bit float); returns the bytes written.
  std::size_t PutSample(std::size_t offset, std::int32_t format, double value);
  // The text's bytes, NUL-padded to the field's length (cut when longer).
  ByteWriter& PutText(std::size_t offset, std::string_view text, std::size_t length);
  ByteWriter& PutBytes(std::size_t offset, const void* data, std::size_t count);
  // Makes the buffer exactly this long.
  ByteWriter& Resize(std::size_t size);

 private:
  ByteWriter& PutUnsigned(std::size_t offset, std::uint64_t value, std::size_t width);
  void Reserve(std::size_t end);

  ByteOrder order_;
  std::vector<std::uint8_t> bytes_;
};
