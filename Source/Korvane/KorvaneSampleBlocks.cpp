#include "Korvane/KorvaneSampleBlocks.h"

#include <algorithm>
#include <cstddef>

KorvaneLinear KorvaneLinearOf(const KorvaneScaling& s) {
  const double levels = static_cast<double>(s.adcMaximum) - static_cast<double>(s.adcMinimum);
  const double gain = (s.maximum - s.minimum) / levels / s.gain;
  return {gain, -static_cast<double>(s.adcMinimum) * gain + s.minimum / s.gain};
}

bool KorvaneDecodeCodes(ByteView codes, KorvaneEscape escape, KorvaneCodePlace* place,
                        std::int64_t skip, std::int64_t count, KorvaneLinear linear,
                        double* values) {
  static constexpr std::uint8_t kEscapeCode = 0x80;
  // The longest code: the escape and its 16-bit number.
  static constexpr std::size_t kLongestCode = 3;
  const std::uint8_t* bytes = codes.Data();
  const std::size_t size = codes.Size();
  // The running value is a 32-bit integer; it wraps rather than overflows.
  std::uint32_t running = place->running;
  std::size_t at = place->at;
  const std::int64_t total = skip + count;
  constexpr int kPiece = 1024;
  std::int32_t raw[kPiece];
  const auto step = [&] {
    if (bytes[at] != kEscapeCode) {
      running += static_cast<std::uint32_t>(
          static_cast<std::int32_t>(static_cast<std::int8_t>(bytes[at])));
      at += 1;
    } else {
      const auto word = static_cast<std::int16_t>((bytes[at + 1] << 8) | bytes[at + 2]);
      const auto number = static_cast<std::uint32_t>(static_cast<std::int32_t>(word));
      running = escape == KorvaneEscape::kAdds ? running + number : number;
      at += kLongestCode;
    }
  };
  for (std::int64_t i = 0; i < total;) {
    // The codes of this many samples lie in the bytes whatever they are, so they are taken
    // without a check each; the bounds are checked again after them.
    const auto sure = static_cast<std::int64_t>((size - at) / kLongestCode);
    if (sure == 0) {
      // The last few bytes: each code is checked before it is taken.
      if (at >= size) return false;
      if (bytes[at] == kEscapeCode && size - at < kLongestCode) return false;
      step();
      if (i >= skip) {
        values[i - skip] =
            static_cast<double>(static_cast<std::int32_t>(running)) * linear.gain + linear.offset;
      }
      ++i;
      continue;
    }
    const std::int64_t end = std::min(total, i + sure);
    for (; i < end && i < skip; ++i) step();
    // The running values of a piece first, then their scaling in a loop of its own, which the
    // compiler vectorises.
    while (i < end) {
      const int piece = static_cast<int>(std::min<std::int64_t>(kPiece, end - i));
      for (int k = 0; k < piece; ++k) {
        step();
        raw[k] = static_cast<std::int32_t>(running);
      }
      double* out = values + (i - skip);
      for (int k = 0; k < piece; ++k) {
        out[k] = static_cast<double>(raw[k]) * linear.gain + linear.offset;
      }
      i += piece;
    }
  }
  *place = {.samples = place->samples + total, .at = at, .running = running};
  return true;
}
