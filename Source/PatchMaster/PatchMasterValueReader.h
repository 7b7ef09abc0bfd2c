// Reads one stored number in a file set's byte order. The pointers need not be aligned.
#pragma once

#include <cstdint>

#include "Common/ByteView.h"

class PatchMasterValueReader {
 public:
  virtual std::int16_t ReadInt16(const void* bytes) const = 0;
  virtual std::int32_t ReadInt32(const void* bytes) const = 0;
  virtual double ReadFloat32(const void* bytes) const = 0;
  virtual double ReadFloat64(const void* bytes) const = 0;
  // The byte order that the reader stands for, for views over whole records.
  virtual ByteOrder Order() const = 0;

 protected:
  ~PatchMasterValueReader() = default;
};

// Numbers in one byte order, read through the byte view.
template <ByteOrder kOrder>
class PatchMasterOrderedValueReader final : public PatchMasterValueReader {
 public:
  std::int16_t ReadInt16(const void* bytes) const override { return View(bytes, 2).Int16(0); }
  std::int32_t ReadInt32(const void* bytes) const override { return View(bytes, 4).Int32(0); }
  double ReadFloat32(const void* bytes) const override { return View(bytes, 4).Float32(0); }
  double ReadFloat64(const void* bytes) const override { return View(bytes, 8).Float64(0); }
  ByteOrder Order() const override { return kOrder; }

 private:
  static ByteView View(const void* bytes, std::size_t size) {
    return ByteView(bytes, size, kOrder);
  }
};

// Numbers as stored (little-endian), and with their bytes reversed (big-endian).
using PatchMasterValueReaderReturn = PatchMasterOrderedValueReader<ByteOrder::kLittle>;
using PatchMasterValueReaderSwap = PatchMasterOrderedValueReader<ByteOrder::kBig>;
