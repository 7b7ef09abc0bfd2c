// The samples of one channel in one segment are stored as a run of blocks. A block is a head
// that is not interpreted, then one code per sample: a byte other than 0x80 is a signed 8-bit
// difference added to the running value; 0x80 is followed by a signed 16-bit big-endian number
// that the older layouts add to the running value and the newer ones take as the new value.
#pragma once

#include <cstdint>

#include "Common/ByteView.h"

enum class KorvaneEscape { kAdds, kReplaces };

// A channel's calibration: the physical range, the converter's range and the amplifier gain.
struct KorvaneScaling {
  double maximum = 0;
  double minimum = 0;
  std::int64_t adcMaximum = 0;
  std::int64_t adcMinimum = 0;
  double gain = 0;
};

// value = raw x gain + offset, so that the converter's minimum maps to minimum / amplifier gain
// and its maximum to maximum / amplifier gain.
struct KorvaneLinear {
  double gain = 0;
  double offset = 0;
};
KorvaneLinear KorvaneLinearOf(const KorvaneScaling& scaling);

// Decodes the codes of one block (the bytes after its head): skips `skip` samples, then stores
// `count` scaled samples. False when the bytes end before the codes do.
bool KorvaneDecodeCodes(ByteView codes, KorvaneEscape escape, std::int64_t skip, std::int64_t count,
                        KorvaneLinear linear, double* values);
