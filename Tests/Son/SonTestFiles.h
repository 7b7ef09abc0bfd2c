// Small helpers shared by the SON tests: a built file on disk and byte patches of it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Builders/SonBuilder.h"
#include "Builders/TempFile.h"
#include "Common/Text.h"

// A built SON file in the temporary folder, removed when the test ends.
class SonTempFile {
 public:
  explicit SonTempFile(const std::vector<std::uint8_t>& bytes) : file_(".smr", bytes) {}
  std::string Path() const { return Narrow(file_.Path()); }
  std::vector<std::uint8_t> Read() const { return file_.Read(); }

 private:
  TempFile file_;
};

inline void PatchInt32(std::vector<std::uint8_t>& bytes, std::size_t at, std::int32_t value) {
  for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
}
inline void PatchUInt16(std::vector<std::uint8_t>& bytes, std::size_t at, std::uint16_t value) {
  bytes[at] = static_cast<std::uint8_t>(value);
  bytes[at + 1] = static_cast<std::uint8_t>(value >> 8);
}

inline std::vector<std::int16_t> Ramp(int count, int from = 0) {
  std::vector<std::int16_t> samples(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i)
    samples[static_cast<std::size_t>(i)] = static_cast<std::int16_t>(from + i);
  return samples;
}
