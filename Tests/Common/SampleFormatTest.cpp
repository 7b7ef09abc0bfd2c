/*
 * Converts hand-written sample bytes of four formats to doubles with ConvertSamples and compares
 * the results exactly. Each case is run as stored and again with the bytes of every sample
 * reversed, and both byte orders must give the same values.
 */
#include <doctest.h>

#include <cstdint>
#include <utility>
#include <vector>

#include "Common/SampleFormat.h"

TEST_CASE("stored samples convert in either byte order, and those past the bytes read as 0") {
  struct Case {
    std::int32_t format;
    std::vector<std::uint8_t> little;  // the samples as stored little-endian
    std::vector<double> values;        // as stored, before the factor
  };
  // For example, the bytes 00 80 are 0x8000 in little-endian order, which is -32768 as a signed
  // 16-bit number.
  const Case cases[] = {
      {kSampleInt16, {0x01, 0x00, 0xFF, 0xFF, 0x00, 0x80}, {1, -1, -32768}},
      {kSampleInt32, {0x00, 0x00, 0x01, 0x00, 0xFE, 0xFF, 0xFF, 0xFF}, {65536, -2}},
      {kSampleFloat32, {0x00, 0x00, 0xC0, 0x3F, 0x00, 0x00, 0x20, 0xC1}, {1.5, -10}},
      {kSampleFloat64, {0, 0, 0, 0, 0, 0, 0xF8, 0x3F}, {1.5}},
  };
  for (const Case& c : cases) {
    CAPTURE(c.format);
    const int size = SampleSize(c.format);
    std::vector<std::uint8_t> big = c.little;
    for (std::size_t at = 0; at < big.size(); at += std::size_t(size)) {
      // Swaps from both ends inwards: a 4-byte sample exchanges bytes 0 and 3, then 1 and 2.
      for (int i = 0; i < size / 2; ++i) std::swap(big[at + i], big[at + size - 1 - i]);
    }
    std::vector<double> expected;
    // Halving these values is exact in binary, so the vectors can be compared with ==.
    for (const double v : c.values) expected.push_back(v * 0.5);
    for (const auto& [bytes, order] :
         {std::pair{c.little, ByteOrder::kLittle}, std::pair{big, ByteOrder::kBig}}) {
      // No expected value is -7, so an element left unwritten would show.
      std::vector<double> out(c.values.size(), -7.0);
      ConvertSamples(ByteView(bytes.data(), bytes.size(), order), c.format, out.size(), 0.5,
                     out.data());
      CHECK(out == expected);
      // A view that ends inside the last sample gives 0 for it and the others as they are.
      ConvertSamples(ByteView(bytes.data(), bytes.size() - 1, order), c.format, out.size(), 0.5,
                     out.data());
      std::vector<double> cut = expected;
      cut.back() = 0.0;
      CHECK(out == cut);
    }
  }
}
