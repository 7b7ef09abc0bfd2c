// What reading samples costs at the least, as the floors of the reader figures: the stored
// bytes read in one go and turned into values by a plain loop.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "Common/File.h"

// The last count 16-bit samples of the file (where the builders put the samples), scaled.
template <typename T>
void ReadScaledSamples(const std::wstring& path, std::int64_t count, T* values) {
  FileHandle handle = nullptr;
  FileOpen(&handle, path.c_str(), kFileReadOnly);
  std::int64_t size = 0;
  FileGetSize(handle, &size);
  std::vector<std::int16_t> raw(static_cast<std::size_t>(count));
  FileReadAt(handle, size - count * 2, raw.data(), static_cast<std::uint32_t>(count * 2));
  FileClose(handle);
  for (std::int64_t i = 0; i < count; ++i) {
    values[i] = static_cast<T>(raw[static_cast<std::size_t>(i)] * 0.001 + 0.5);
  }
}

// The last count bytes of the file taken as one-byte differences, summed and scaled.
inline void ReadDeltaSamples(const std::wstring& path, std::int64_t count, double* values) {
  FileHandle handle = nullptr;
  FileOpen(&handle, path.c_str(), kFileReadOnly);
  std::int64_t size = 0;
  FileGetSize(handle, &size);
  std::vector<std::int8_t> raw(static_cast<std::size_t>(count));
  FileReadAt(handle, size - count, raw.data(), static_cast<std::uint32_t>(count));
  FileClose(handle);
  std::int32_t running = 0;
  for (std::int64_t i = 0; i < count; ++i) {
    running += raw[static_cast<std::size_t>(i)];
    values[i] = running * 0.001 + 0.5;
  }
}
