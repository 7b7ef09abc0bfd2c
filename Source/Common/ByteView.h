// A bounded view of file bytes that knows its byte order. Every field of every binary format is
// read through it: a field that lies wholly or partly outside the view reads as 0 (or as an
// empty text), so a record shorter than its layout never yields bytes of its neighbour.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>

enum class ByteOrder { kLittle, kBig };

class ByteView {
 public:
  ByteView() = default;
  ByteView(const void* data, std::size_t size, ByteOrder order = ByteOrder::kLittle)
      : data_(static_cast<const std::uint8_t*>(data)), size_(size), order_(order) {}
  explicit ByteView(std::span<const std::uint8_t> bytes, ByteOrder order = ByteOrder::kLittle)
      : ByteView(bytes.data(), bytes.size(), order) {}

  std::size_t Size() const { return size_; }
  ByteOrder Order() const { return order_; }
  const std::uint8_t* Data() const { return data_; }
  // True when count bytes from offset lie inside the view; computed without overflow.
  bool Has(std::uint64_t offset, std::uint64_t count) const {
    return offset <= size_ && count <= size_ - offset;
  }

  // The bytes from offset on, at most count of them; empty outside the view.
  ByteView Sub(std::uint64_t offset, std::uint64_t count) const {
    if (offset >= size_) return {nullptr, 0, order_};
    const std::size_t left = size_ - static_cast<std::size_t>(offset);
    const std::size_t take = count < left ? static_cast<std::size_t>(count) : left;
    return {data_ + offset, take, order_};
  }
  ByteView WithOrder(ByteOrder order) const { return {data_, size_, order}; }

  std::uint8_t UInt8(std::uint64_t offset) const { return Has(offset, 1) ? data_[offset] : 0; }
  // A signed byte, widened: every caller keeps it as a 32-bit integer.
  std::int32_t Int8(std::uint64_t offset) const {
    const std::int32_t byte = UInt8(offset);
    return byte < 0x80 ? byte : byte - 0x100;
  }
  std::uint16_t UInt16(std::uint64_t offset) const { return Get<std::uint16_t>(offset); }
  std::int16_t Int16(std::uint64_t offset) const { return Get<std::int16_t>(offset); }
  std::uint32_t UInt32(std::uint64_t offset) const { return Get<std::uint32_t>(offset); }
  std::int32_t Int32(std::uint64_t offset) const { return Get<std::int32_t>(offset); }
  std::uint64_t UInt64(std::uint64_t offset) const { return Get<std::uint64_t>(offset); }
  std::int64_t Int64(std::uint64_t offset) const { return Get<std::int64_t>(offset); }
  float Float32(std::uint64_t offset) const { return std::bit_cast<float>(UInt32(offset)); }
  double Float64(std::uint64_t offset) const { return std::bit_cast<double>(UInt64(offset)); }

  // Up to length bytes from offset, ending at the first NUL; bytes outside the view are absent.
  std::string Text(std::uint64_t offset, std::uint64_t length) const {
    const ByteView field = Sub(offset, length);
    std::size_t n = 0;
    while (n < field.size_ && field.data_[n] != 0) ++n;
    return std::string(reinterpret_cast<const char*>(field.data_), n);
  }
  // Copies count bytes from offset; bytes outside the view become 0.
  void Copy(std::uint64_t offset, void* out, std::size_t count) const {
    std::memset(out, 0, count);
    const ByteView field = Sub(offset, count);
    if (field.size_ != 0) std::memcpy(out, field.data_, field.size_);
  }

 private:
  template <typename T>
  T Get(std::uint64_t offset) const {
    if (!Has(offset, sizeof(T))) return T{};
    using U = std::make_unsigned_t<T>;
    U value = 0;
    if (order_ == ByteOrder::kLittle) {
      for (std::size_t i = sizeof(T); i-- > 0;)
        value = static_cast<U>((value << 8) | data_[offset + i]);
    } else {
      for (std::size_t i = 0; i < sizeof(T); ++i)
        value = static_cast<U>((value << 8) | data_[offset + i]);
    }
    return static_cast<T>(value);
  }

  const std::uint8_t* data_ = nullptr;
  std::size_t size_ = 0;
  ByteOrder order_ = ByteOrder::kLittle;
};
