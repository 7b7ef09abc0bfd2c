#include "Common/SampleFormat.h"

void ConvertSamples(ByteView bytes, std::int32_t format, std::size_t count, double factor,
                    double* out) {
  const std::size_t size = static_cast<std::size_t>(SampleSize(format));
  for (std::size_t m = 0; m < count; ++m) {
    const std::size_t at = m * size;
    double value = 0.0;
    switch (format) {
      case kSampleInt16: value = bytes.Int16(at); break;
      case kSampleInt32: value = bytes.Int32(at); break;
      case kSampleFloat32: value = bytes.Float32(at); break;
      case kSampleFloat64: value = bytes.Float64(at); break;
      default: break;
    }
    out[m] = value * factor;
  }
}
