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

inline std::int64_t TruncateToInt64(double value) {
  if (std::isnan(value)) return 0;
  if (value >= 9223372036854775807.0) return std::numeric_limits<std::int64_t>::max();
  if (value <= -9223372036854775808.0) return std::numeric_limits<std::int64_t>::min();
  return static_cast<std::int64_t>(value);
}
