#include "Common/SampleFormat.h"

namespace {

// One loop per format, so that the format is decided once and not at every sample.
template <typename Read>
void Scale(std::size_t count, double factor, double* out, Read read) {
  for (std::size_t m = 0; m < count; ++m) out[m] = static_cast<double>(read(m)) * factor;
}

}  // namespace

void ConvertSamples(ByteView bytes, std::int32_t format, std::size_t count, double factor,
                    double* out) {
  switch (format) {
    case kSampleInt16:
      Scale(count, factor, out, [&](std::uint64_t m) { return bytes.Int16(m * 2); });
      break;
    case kSampleInt32:
      Scale(count, factor, out, [&](std::uint64_t m) { return bytes.Int32(m * 4); });
      break;
    case kSampleFloat32:
      Scale(count, factor, out, [&](std::uint64_t m) { return bytes.Float32(m * 4); });
      break;
    case kSampleFloat64:
      Scale(count, factor, out, [&](std::uint64_t m) { return bytes.Float64(m * 8); });
      break;
    default: Scale(count, factor, out, [](std::size_t) { return 0.0; }); break;
  }
}
