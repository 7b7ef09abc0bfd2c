// Conversions of computed doubles to integers that stay defined for any input: a value from a
// file may be a NaN, an infinity or far beyond the integer's range.
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>

// Truncation toward zero, with NaN as 0 and values beyond the range held at its ends.
inline std::int32_t TruncateToInt32(double value) {
  if (std::isnan(value)) return 0;
  if (value >= 2147483647.0) return std::numeric_limits<std::int32_t>::max();
  if (value <= -2147483648.0) return std::numeric_limits<std::int32_t>::min();
  return static_cast<std::int32_t>(value);
}

// The same in 64 bits, where the top end is the largest double below 2^63: a sample count or a
// pixel held there still takes the + 1 that its callers add.
inline std::int64_t TruncateToInt64(double value) {
  constexpr double kHigh = 9223372036854774784.0;  // exact, as is -2^63
  if (std::isnan(value)) return 0;
  if (value >= kHigh) return static_cast<std::int64_t>(kHigh);
  if (value <= -9223372036854775808.0) return std::numeric_limits<std::int64_t>::min();
  return static_cast<std::int64_t>(value);
}

inline std::int64_t CeilToInt64(double value) { return TruncateToInt64(std::ceil(value)); }

// A sampling interval or time unit that times and lengths can be counted in: one that is no
// number, an infinity or negative would make every one of them up.
inline bool IsUsableInterval(double seconds) { return seconds >= 0.0 && !std::isinf(seconds); }

// A quotient of two times, such as a time over a sample interval: the whole number that it is
// but for the rounding of the times and of the division (a few parts in 10^16 of it), or else
// the quotient itself. A section typed at a sample's time (0.0001 s over 0.0001 s, an interval
// of 100 ticks of 1e-6 s, comes out 1.0000000000000002) then starts at that sample rather than
// the next, and one typed at an event's tick holds that event.
inline double WholeIfRounded(double quotient) {
  const double whole = std::nearbyint(quotient);
  const double slack = 16 * std::numeric_limits<double>::epsilon() * std::fabs(quotient);
  return std::fabs(quotient - whole) <= slack ? whole : quotient;
}
