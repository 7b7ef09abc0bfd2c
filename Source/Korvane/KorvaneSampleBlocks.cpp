#include "Korvane/KorvaneSampleBlocks.h"

KorvaneLinear KorvaneLinearOf(const KorvaneScaling& s) {
  const double levels = static_cast<double>(s.adcMaximum) - static_cast<double>(s.adcMinimum);
  const double gain = (s.maximum - s.minimum) / levels / s.gain;
  return {gain, -static_cast<double>(s.adcMinimum) * gain + s.minimum / s.gain};
}

bool KorvaneDecodeCodes(ByteView codes, KorvaneEscape escape, std::int64_t skip, std::int64_t count,
                        KorvaneLinear linear, double* values) {
  static constexpr std::uint8_t kEscapeCode = 0x80;
  // The running value is a 32-bit integer; it wraps rather than overflows.
  std::uint32_t running = 0;
  std::uint64_t at = 0;
  const std::int64_t total = skip + count;
  for (std::int64_t i = 0; i < total; ++i) {
    if (!codes.Has(at, 1)) return false;
    const std::uint8_t code = codes.UInt8(at);
    if (code != kEscapeCode) {
      running += static_cast<std::uint32_t>(static_cast<std::int32_t>(codes.Int8(at)));
      at += 1;
    } else {
      if (!codes.Has(at + 1, 2)) return false;
      const std::int16_t word = codes.WithOrder(ByteOrder::kBig).Int16(at + 1);
      const auto number = static_cast<std::uint32_t>(static_cast<std::int32_t>(word));
      running = escape == KorvaneEscape::kAdds ? running + number : number;
      at += 3;
    }
    if (i >= skip) {
      const auto raw = static_cast<double>(static_cast<std::int32_t>(running));
      values[i - skip] = raw * linear.gain + linear.offset;
    }
  }
  return true;
}
