// The order in which a stimulus protocol steps a segment's level or duration from sweep to
// sweep: how many increments sweep n of a protocol of N sweeps has taken.
#pragma once

#include <cstdint>

enum SweepIncrementMode : std::int32_t {
  kIncrementIncreasing = 0,
  kIncrementDecreasing = 1,
  kIncrementInterleavedUp = 2,
  kIncrementInterleavedDown = 3,
  kIncrementAlternating = 4,
};

// Increasing takes n - 1 steps, decreasing N - n; the interleaved modes visit the steps in
// pairs (0, 2, 1, 4, 3, ...), upward or downward; alternating takes steps from both ends in turn
// (0, N - 1, 1, N - 2, ...). Any other mode counts as increasing.
inline std::int64_t SweepIncrementSteps(std::int32_t mode, std::int64_t n, std::int64_t sweeps) {
  switch (mode) {
    case kIncrementDecreasing: return sweeps - n;
    case kIncrementInterleavedUp:
    case kIncrementInterleavedDown: {
      std::int64_t base = 1;
      if (n > 1) {
        if (n % 2 != 0)
          base = n - 1;
        else
          base = n < sweeps ? n + 1 : sweeps;
      }
      return mode == kIncrementInterleavedUp ? base - 1 : sweeps - base;
    }
    case kIncrementAlternating: return n % 2 != 0 ? n / 2 : sweeps - n / 2;
    default: return n - 1;
  }
}
