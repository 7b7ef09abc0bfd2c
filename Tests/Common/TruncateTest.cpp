/*
 * Checks the conversions from double to 64-bit and 32-bit integers: rounding, NaN as 0, and values
 * out of range held at a limit.
 */
#include <doctest.h>

#include <cmath>
#include <cstdint>
#include <limits>

#include "Common/Truncate.h"

TEST_CASE("doubles become integers without undefined results") {
  constexpr double kInfinity = std::numeric_limits<double>::infinity();
  CHECK(TruncateToInt64(-2.7) == -2);
  CHECK(CeilToInt64(2.1) == 3);
  CHECK(TruncateToInt64(std::nan("")) == 0);
  CHECK(TruncateToInt64(-kInfinity) == std::numeric_limits<std::int64_t>::min());
  // The top end leaves room for the + 1 that turns a last index into a length.
  CHECK(TruncateToInt64(1e300) + 1 == 9223372036854774785);
  CHECK(TruncateToInt32(1e12) == std::numeric_limits<std::int32_t>::max());
  CHECK(TruncateToInt32(-kInfinity) == std::numeric_limits<std::int32_t>::min());
  CHECK(TruncateToInt32(std::nan("")) == 0);
  // Truncation toward zero gives -2147483648, which still fits, so this is the minimum itself.
  CHECK(TruncateToInt32(-2147483648.5) == std::numeric_limits<std::int32_t>::min());
}
