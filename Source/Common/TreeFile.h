// The tree files of the set-based recordings: a header that fixes the byte order and the size
// of every level's records, then the records depth first, each followed by its child count.
//
//   offset  size        field
//   0       4           magic: "eerT" when the numbers are little-endian, "Tree" when big-endian
//   4       4           level count
//   8       4 x levels  the byte length of every record of each level, root level first
//
// Each record is followed by a 32-bit count of its children, which follow at once. The records
// of the last level carry a count too, which is stepped over unread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <optional>
#include <vector>

#include "Common/ByteView.h"

// The bytes of one tree file, read whole. The room is not cleared first: the read that follows
// fills all of it, and clearing a tree of tens of megabytes would be a pass of its own.
class TreeImage {
 public:
  // Room for size bytes, in place of any before; throws std::bad_alloc when it cannot be had.
  void Allocate(std::size_t size) {
    bytes_.reset();
    bytes_ = std::make_unique_for_overwrite<std::uint8_t[]>(size);
    size_ = size;
  }
  std::uint8_t* Data() { return bytes_.get(); }
  const std::uint8_t* Data() const { return bytes_.get(); }
  std::size_t Size() const { return size_; }
  const std::uint8_t* End() const { return bytes_.get() + size_; }

 private:
  std::unique_ptr<std::uint8_t[]> bytes_;
  std::size_t size_ = 0;
};

// The byte order that the magic at the start of the image names, or none when it is no tree.
std::optional<ByteOrder> TreeMagicOrder(ByteView image);

enum class TreeHeaderResult {
  kOk,
  kShort,      // fewer bytes than the header needs
  kNotATree,   // neither form of the magic
  kBadLevels,  // another level count, or a negative level size
};

// Reads the level count and sizes in the given order; the magic is not looked at here.
TreeHeaderResult ReadTreeLevels(ByteView image, ByteOrder order, int levels,
                                std::vector<std::int32_t>* sizes);

// Bytes before the root record of a tree of this many levels.
inline std::size_t TreeHeaderSize(int levels) { return 8 + 4 * static_cast<std::size_t>(levels); }

enum class TreeStep {
  kOk,
  kCorrupt,   // the record, or its child count, runs past the image; more children than the
              // bytes that are left could hold; or records far larger than the bytes they take
  kNoMemory,  // a child count below 0, more children than an array can hold, or an allocation
              // that failed
};

// What the records of one tree may take in memory, for every byte of its image, besides a small
// allowance. A real tree's records take fewer bytes in memory than in the file; only level sizes
// far smaller than the records they stand for, which is damage, come near this.
inline constexpr std::uint64_t kTreeMemoryPerByte = 8;
inline constexpr std::uint64_t kTreeMemoryAllowance = 64 * 1024;

// Walks the records of one tree image in file order; the child counts are read in the image
// view's byte order.
class TreeWalker {
 public:
  TreeWalker(ByteView image, std::size_t position, std::vector<std::int32_t> levelSizes)
      : image_(image),
        position_(position),
        sizes_(std::move(levelSizes)),
        memoryLeft_(kTreeMemoryPerByte * image.Size() + kTreeMemoryAllowance) {}

  // The record of the level at the cursor (a view of exactly its level's size, so a field
  // beyond it reads as 0) and its child count (0 on the last level); moves the cursor past both.
  TreeStep Next(int level, ByteView* record, std::int32_t* children);

  // Next, and the record's children allocated, each a value-initialised Child. Every array of
  // the walk is charged to one allowance in proportion to the image, so that no count can make
  // the records of a small file take more memory than its bytes could describe.
  template <typename Child>
  TreeStep Enter(int level, ByteView* record, std::vector<Child>* children) {
    std::int32_t count = 0;
    if (const TreeStep step = Next(level, record, &count); step != TreeStep::kOk) return step;
    const auto wanted = static_cast<std::uint64_t>(count);
    if (wanted > children->max_size()) return TreeStep::kNoMemory;
    const std::uint64_t bytes = wanted * sizeof(Child);
    if (bytes > memoryLeft_) return TreeStep::kCorrupt;
    memoryLeft_ -= bytes;
    try {
      children->assign(static_cast<std::size_t>(wanted), Child{});
    } catch (const std::bad_alloc&) {
      return TreeStep::kNoMemory;
    }
    return TreeStep::kOk;
  }

  int Levels() const { return static_cast<int>(sizes_.size()); }
  std::int32_t LevelSize(int level) const { return sizes_[static_cast<std::size_t>(level)]; }

 private:
  ByteView image_;
  std::uint64_t position_;
  std::vector<std::int32_t> sizes_;
  std::uint64_t memoryLeft_;
};
