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

// Numbers as stored (little-endian).
class PatchMasterValueReaderReturn final : public PatchMasterValueReader {
 public:
  std::int16_t ReadInt16(const void* bytes) const override { return View(bytes, 2).Int16(0); }
  std::int32_t ReadInt32(const void* bytes) const override { return View(bytes, 4).Int32(0); }
  double ReadFloat32(const void* bytes) const override { return View(bytes, 4).Float32(0); }
  double ReadFloat64(const void* bytes) const override { return View(bytes, 8).Float64(0); }
  ByteOrder Order() const override { return ByteOrder::kLittle; }

 private:
  static ByteView View(const void* bytes, std::size_t size) {
    return ByteView(bytes, size, ByteOrder::kLittle);
  }
};

// Numbers with their bytes reversed (big-endian).
class PatchMasterValueReaderSwap final : public PatchMasterValueReader {
 public:
  std::int16_t ReadInt16(const void* bytes) const override { return View(bytes, 2).Int16(0); }
  std::int32_t ReadInt32(const void* bytes) const override { return View(bytes, 4).Int32(0); }
  double ReadFloat32(const void* bytes) const override { return View(bytes, 4).Float32(0); }
  double ReadFloat64(const void* bytes) const override { return View(bytes, 8).Float64(0); }
  ByteOrder Order() const override { return ByteOrder::kBig; }

 private:
  static ByteView View(const void* bytes, std::size_t size) {
    return ByteView(bytes, size, ByteOrder::kBig);
  }
};
