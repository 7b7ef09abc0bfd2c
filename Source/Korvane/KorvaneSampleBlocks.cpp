#include "Korvane/KorvaneSampleBlocks.h"

#include <algorithm>
#include <cstddef>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

constexpr std::uint8_t kEscapeCode = 0x80;
// The escape and its 16-bit number.
constexpr std::size_t kEscapeLength = 3;
// Codes to be skipped are looked at this many bytes at a time: a window without an escape is
// as many one-byte codes, summed by a plain loop; a window with one is decoded code by code.
constexpr std::size_t kWindow = 64;
// Codes taken one at a time before the fast paths are tried again.
constexpr int kStepCodes = 64;

bool WindowHoldsEscape(const std::uint8_t* bytes) {
  unsigned found = 0;
  for (std::size_t k = 0; k < kWindow; ++k) found |= bytes[k] == kEscapeCode ? 1U : 0U;
  return found != 0;
}

std::uint32_t Difference(std::uint8_t code) {
  return static_cast<std::uint32_t>(static_cast<std::int32_t>(static_cast<std::int8_t>(code)));
}

// The running value after n one-byte codes. The sum wraps as the running value does, so it
// may be taken in any order.
std::uint32_t SumDifferences(const std::uint8_t* bytes, std::size_t n, std::uint32_t running) {
  std::uint32_t sum = 0;
  for (std::size_t k = 0; k < n; ++k) sum += Difference(bytes[k]);
  return running + sum;
}

#if defined(__SSE2__)
struct ScaleTwo {
  __m128d gain;
  __m128d offset;
};

// Stores the scaled running values of four differences after the running value in every lane
// of carry, and returns the last of them in every lane.
inline __m128i StoreFour(__m128i four, __m128i carry, ScaleTwo scale, double* out) {
  __m128i sums = _mm_add_epi32(four, _mm_slli_si128(four, 4));
  sums = _mm_add_epi32(sums, _mm_slli_si128(sums, 8));
  sums = _mm_add_epi32(sums, carry);
  const __m128d first = _mm_cvtepi32_pd(sums);
  const __m128d second = _mm_cvtepi32_pd(_mm_shuffle_epi32(sums, 0xEE));
  _mm_storeu_pd(out, _mm_add_pd(_mm_mul_pd(first, scale.gain), scale.offset));
  _mm_storeu_pd(out + 2, _mm_add_pd(_mm_mul_pd(second, scale.gain), scale.offset));
  return _mm_shuffle_epi32(sums, 0xFF);
}
#endif

// Codes stored at a time by the fast path; a group that holds an escape ends it.
constexpr std::size_t kGroup = 16;

// Stores the scaled running values of the one-byte codes at the start of bytes, a group at a
// time, as long as a whole group lies within n and holds no escape. Returns how many codes it
// stored, a whole number of groups, and leaves the running value after them in *running.
std::size_t StoreDifferences(const std::uint8_t* bytes, std::size_t n, std::uint32_t* running,
                             KorvaneLinear linear, double* values) {
  std::size_t k = 0;
#if defined(__SSE2__)
  // Four running values to a register: within a four, each value is the sum of the differences
  // up to it, taken by two shifted additions, and the last of them carries into the next four.
  // The additions wrap as the running value does, and each value is scaled by the same
  // multiplication and addition as the code-by-code path.
  const ScaleTwo scale{_mm_set1_pd(linear.gain), _mm_set1_pd(linear.offset)};
  const __m128i escapes = _mm_set1_epi8(static_cast<char>(kEscapeCode));
  __m128i carry = _mm_set1_epi32(static_cast<std::int32_t>(*running));
  for (; k + kGroup <= n; k += kGroup) {
    const __m128i codes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + k));
    if (_mm_movemask_epi8(_mm_cmpeq_epi8(codes, escapes)) != 0) break;
    const __m128i signs = _mm_cmpgt_epi8(_mm_setzero_si128(), codes);
    const __m128i low = _mm_unpacklo_epi8(codes, signs);
    const __m128i high = _mm_unpackhi_epi8(codes, signs);
    const __m128i fours[4] = {_mm_srai_epi32(_mm_unpacklo_epi16(low, low), 16),
                              _mm_srai_epi32(_mm_unpackhi_epi16(low, low), 16),
                              _mm_srai_epi32(_mm_unpacklo_epi16(high, high), 16),
                              _mm_srai_epi32(_mm_unpackhi_epi16(high, high), 16)};
    double* out = values + k;
    // Unrolled, so that the fours stay in registers rather than in the array.
#pragma GCC unroll 4
    for (const __m128i& four : fours) {
      carry = StoreFour(four, carry, scale, out);
      out += 4;
    }
  }
  *running = static_cast<std::uint32_t>(_mm_cvtsi128_si32(carry));
#else
  for (; k + kGroup <= n; k += kGroup) {
    if (std::find(bytes + k, bytes + k + kGroup, kEscapeCode) != bytes + k + kGroup) break;
    for (std::size_t j = k; j < k + kGroup; ++j) {
      *running += Difference(bytes[j]);
      values[j] =
          static_cast<double>(static_cast<std::int32_t>(*running)) * linear.gain + linear.offset;
    }
  }
#endif
  return k;
}

}  // namespace

KorvaneLinear KorvaneLinearOf(const KorvaneScaling& s) {
  const double levels = static_cast<double>(s.adcMaximum) - static_cast<double>(s.adcMinimum);
  const double gain = (s.maximum - s.minimum) / levels / s.gain;
  return {gain, -static_cast<double>(s.adcMinimum) * gain + s.minimum / s.gain};
}

bool KorvaneDecodeCodes(ByteView codes, KorvaneEscape escape, KorvaneCodePlace* place,
                        std::int64_t skip, std::int64_t count, KorvaneLinear linear,
                        double* values) {
  const std::uint8_t* bytes = codes.Data();
  const std::size_t size = codes.Size();
  // The running value is a 32-bit integer; it wraps rather than overflows.
  std::uint32_t running = place->running;
  std::size_t at = place->at;
  const std::int64_t total = skip + count;
  std::int64_t i = 0;
  while (i < total) {
    const auto wanted = static_cast<std::size_t>(
        std::min<std::int64_t>(total - i, static_cast<std::int64_t>(size - std::min(at, size))));
    if (i < skip) {
      // Whole windows of one-byte codes that are all skipped are only summed.
      const auto skipping = std::min<std::size_t>(wanted, static_cast<std::size_t>(skip - i));
      std::size_t run = 0;
      while (skipping - run >= kWindow && !WindowHoldsEscape(bytes + at + run)) run += kWindow;
      if (run != 0) {
        running = SumDifferences(bytes + at, run, running);
        at += run;
        i += static_cast<std::int64_t>(run);
        continue;
      }
    } else if (const std::size_t stored =
                   StoreDifferences(bytes + at, wanted, &running, linear, values + (i - skip));
               stored != 0) {
      at += stored;
      i += static_cast<std::int64_t>(stored);
      continue;
    }
    // Codes among which an escape lies, or the last few: a few codes one at a time. As
    // many codes as the bytes hold even if every one is an escape are taken unchecked; past
    // that each is checked against the bytes' end, which a decode that wants more than the
    // bytes hold meets here.
    const auto n = static_cast<int>(std::min<std::int64_t>(total - i, kStepCodes));
    const bool sure = (size - at) / kEscapeLength >= static_cast<std::size_t>(n);
    std::int32_t raw[kStepCodes];
    for (int k = 0; k < n; ++k) {
      if (!sure && (at >= size || (bytes[at] == kEscapeCode && size - at < kEscapeLength))) {
        return false;
      }
      if (bytes[at] != kEscapeCode) {
        running += Difference(bytes[at]);
        at += 1;
      } else {
        const auto word = static_cast<std::int16_t>((bytes[at + 1] << 8) | bytes[at + 2]);
        const auto number = static_cast<std::uint32_t>(static_cast<std::int32_t>(word));
        running = escape == KorvaneEscape::kAdds ? running + number : number;
        at += kEscapeLength;
      }
      raw[k] = static_cast<std::int32_t>(running);
    }
    // Those of them wanted are scaled in a loop of their own.
    const int skipped = i < skip ? static_cast<int>(std::min<std::int64_t>(skip - i, n)) : 0;
    if (skipped < n) {
      double* out = values + (i + skipped - skip);
      for (int k = skipped; k < n; ++k) {
        out[k - skipped] = static_cast<double>(raw[k]) * linear.gain + linear.offset;
      }
    }
    i += n;
  }
  *place = {.samples = place->samples + total, .at = at, .running = running};
  return true;
}
