// Stored sample numbers turned into values by plain loops, over a run of bytes whose bounds the
// caller has checked once for the whole run: no check inside the loop, so that the compiler
// can vectorise it. The byte order is decided once, outside the loop.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "Common/ByteView.h"

namespace stored {

template <std::size_t Size>
struct UnsignedOf;
template <>
struct UnsignedOf<1> {
  using Type = std::uint8_t;
};
template <>
struct UnsignedOf<2> {
  using Type = std::uint16_t;
};
template <>
struct UnsignedOf<4> {
  using Type = std::uint32_t;
};
template <>
struct UnsignedOf<8> {
  using Type = std::uint64_t;
};

template <typename T>
T Load(const std::uint8_t* at) {
  T value;
  std::memcpy(&value, at, sizeof value);
  return value;
}

// A number whose bytes are stored in the other order than the machine's, put together byte by
// byte: the first byte the highest for a big-endian one, the lowest for a little-endian one.
template <typename T>
T LoadBigEndian(const std::uint8_t* at) {
  using U = typename UnsignedOf<sizeof(T)>::Type;
  U bits = 0;
  for (std::size_t i = 0; i < sizeof(T); ++i) bits = static_cast<U>((bits << 8) | at[i]);
  return std::bit_cast<T>(bits);
}

template <typename T>
T LoadLittleEndian(const std::uint8_t* at) {
  using U = typename UnsignedOf<sizeof(T)>::Type;
  U bits = 0;
  for (std::size_t i = sizeof(T); i-- > 0;) bits = static_cast<U>((bits << 8) | at[i]);
  return std::bit_cast<T>(bits);
}

// Calls put(m, number) for count numbers of type T, the first at bytes, each stride bytes after
// the one before, stored in the given byte order.
template <typename T, typename Put>
void ForEach(const std::uint8_t* bytes, std::size_t stride, std::size_t count, ByteOrder order,
             Put put) {
  static_assert(std::is_arithmetic_v<T>);
  const bool native = (order == ByteOrder::kLittle) == (std::endian::native == std::endian::little);
  if (native) {
    // Neighbouring numbers, the common case, in a loop of their own.
    if (stride == sizeof(T)) {
      for (std::size_t m = 0; m < count; ++m) put(m, Load<T>(bytes + m * sizeof(T)));
    } else {
      for (std::size_t m = 0; m < count; ++m) put(m, Load<T>(bytes + m * stride));
    }
  } else if (order == ByteOrder::kBig) {
    for (std::size_t m = 0; m < count; ++m) put(m, LoadBigEndian<T>(bytes + m * stride));
  } else {
    for (std::size_t m = 0; m < count; ++m) put(m, LoadLittleEndian<T>(bytes + m * stride));
  }
}

}  // namespace stored
