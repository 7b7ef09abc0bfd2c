// Stored sample numbers as the tree-based recordings keep them: a format code per trace or
// sweep, either byte order, and a factor that turns the stored number into the trace's unit.
#pragma once

#include <cstddef>
#include <cstdint>

#include "Common/ByteView.h"
#include "Common/SystemTypes.h"

enum SampleFormat : std::int32_t {
  kSampleInt16 = 0,
  kSampleInt32 = 1,
  kSampleFloat32 = 2,
  kSampleFloat64 = 3,
};

// Bytes of one sample, or 0 for a format code that names no format.
inline int SampleSize(std::int32_t format) {
  switch (format) {
    case kSampleInt16: return 2;
    case kSampleInt32:
    case kSampleFloat32: return 4;
    case kSampleFloat64: return 8;
    default: return 0;
  }
}

// Sample m of the bytes (in the view's byte order) times the factor into out[m], for count
// samples; the format must be one of the four. Samples past the view's end read as 0.
void ConvertSamples(ByteView bytes, std::int32_t format, std::size_t count, double factor,
                    double* out);

// Bytes read at a time by ReadSamplesAt: a buffer that stays in the processor's cache.
inline constexpr std::size_t kSampleReadBytes = 32768;
// Reads count samples stored from position on and converts them as ConvertSamples does; 0, or
// the error of the read that failed (kErrorHandleEof where the file ends first). The caller has
// checked that the file holds them.
SystemError ReadSamplesAt(FileHandle file, std::int64_t position, std::int32_t format,
                          ByteOrder order, std::size_t count, double factor, double* out);
