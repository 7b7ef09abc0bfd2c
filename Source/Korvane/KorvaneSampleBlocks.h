// The samples of one channel in one segment are stored as a run of blocks. A block is a head
// that is not interpreted, then one code per sample: a byte other than 0x80 is a signed 8-bit
// difference added to the running value; 0x80 is followed by a signed 16-bit big-endian number
// that the older layouts add to the running value and the newer ones take as the new value.
#pragma once

#include <cstddef>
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

// How far the codes of a block have been decoded: the samples taken, the bytes they took and
// the running value after them. A decode may go on from where another one stopped.
struct KorvaneCodePlace {
  std::int64_t samples = 0;
  std::size_t at = 0;
  std::uint32_t running = 0;
};

// Decodes the codes of one block (the bytes after its head) from a place in them: skips `skip`
// samples, then stores `count` scaled samples, and moves the place past them. False when the
// bytes end before the codes do.
bool KorvaneDecodeCodes(ByteView codes, KorvaneEscape escape, KorvaneCodePlace* place,
                        std::int64_t skip, std::int64_t count, KorvaneLinear linear,
                        double* values);
// The same from the block's first code.
inline bool KorvaneDecodeCodes(ByteView codes, KorvaneEscape escape, std::int64_t skip,
                               std::int64_t count, KorvaneLinear linear, double* values) {
  KorvaneCodePlace place;
  return KorvaneDecodeCodes(codes, escape, &place, skip, count, linear, values);
}
