// The statuses of the Korvane access functions. 0 is success; every other value has a fixed
// text (KorvaneGetStatusText).
#pragma once

#include <cstdint>

using KorvaneStatus = std::int32_t;

enum KorvaneStatusCode : KorvaneStatus {
  kKorvaneOk = 0,
  kKorvaneOpenError = 1,  // a system call of KorvaneOpen failed: the handle's lastError
  kKorvaneReadError = 2,  // a seek or read of the reader failed: the reader's lastError
  kKorvaneOutOfMemory = 3,
  kKorvaneNullArgument = 4,
  kKorvaneAlreadyOpen = 5,
  kKorvaneBadChannel = 6,  // also a marker definition index out of range
  kKorvaneBadSweep = 7,
  kKorvaneBadSeries = 8,
  kKorvaneBadSegment = 9,
  kKorvaneBadBlock = 10,
  kKorvaneNotOpen = 11,
  kKorvaneNotVelmora = 12,
  kKorvaneNotKorvane = 13,
  kKorvaneBadVersion = 14,
  kKorvaneNoData = 15,
  kKorvaneNoSeries = 16,
  kKorvaneNoSweep = 17,
  kKorvaneNoSegment = 18,
  kKorvaneBadRange = 19,
  kKorvaneMarkersCorrupt = 20,
  kKorvaneBadMarker = 21,
};
