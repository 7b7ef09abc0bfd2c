#include "Common/SampleFormat.h"

#include <algorithm>
#include <type_traits>

#include "Common/File.h"
#include "Common/StoredSamples.h"

namespace {

// One loop per format, so that the format is decided once and not at every sample. A run that
// lies wholly in the view is converted straight from its bytes; one that does not reads the
// samples past the view's end as 0, one by one.
template <typename T>
void Scale(ByteView bytes, std::size_t count, double factor, double* out) {
  if (bytes.Has(0, std::uint64_t{count} * sizeof(T))) {
    stored::ForEach<T>(bytes.Data(), sizeof(T), count, bytes.Order(), [&](std::size_t m, T number) {
      out[m] = static_cast<double>(number) * factor;
    });
    return;
  }
  for (std::size_t m = 0; m < count; ++m) {
    const std::uint64_t at = std::uint64_t{m} * sizeof(T);
    T number{};
    if constexpr (sizeof(T) == 2) {
      number = bytes.Int16(at);
    } else if constexpr (std::is_same_v<T, std::int32_t>) {
      number = bytes.Int32(at);
    } else if constexpr (std::is_same_v<T, float>) {
      number = bytes.Float32(at);
    } else {
      number = bytes.Float64(at);
    }
    out[m] = static_cast<double>(number) * factor;
  }
}

}  // namespace

void ConvertSamples(ByteView bytes, std::int32_t format, std::size_t count, double factor,
                    double* out) {
  switch (format) {
    case kSampleInt16: Scale<std::int16_t>(bytes, count, factor, out); break;
    case kSampleInt32: Scale<std::int32_t>(bytes, count, factor, out); break;
    case kSampleFloat32: Scale<float>(bytes, count, factor, out); break;
    case kSampleFloat64: Scale<double>(bytes, count, factor, out); break;
    default:
      for (std::size_t m = 0; m < count; ++m) out[m] = 0.0 * factor;
      break;
  }
}

SystemError ReadSamplesAt(FileHandle file, std::int64_t position, std::int32_t format,
                          ByteOrder order, std::size_t count, double factor, double* out) {
  const int size = SampleSize(format);
  if (size == 0) {
    ConvertSamples(ByteView(), format, count, factor, out);
    return 0;
  }
  // Runs of whole samples through a buffer that stays in the processor's cache.
  std::uint8_t buffer[kSampleReadBytes];
  const std::size_t perRun = sizeof buffer / static_cast<std::size_t>(size);
  for (std::size_t done = 0; done < count;) {
    const std::size_t run = std::min(perRun, count - done);
    const auto bytes = static_cast<std::uint32_t>(run * static_cast<std::size_t>(size));
    if (const SystemError error = FileReadAt(file, position, buffer, bytes)) return error;
    ConvertSamples(ByteView(buffer, bytes, order), format, run, factor, out + done);
    position += bytes;
    done += run;
  }
  return 0;
}
