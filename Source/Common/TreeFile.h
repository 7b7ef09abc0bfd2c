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
#include "Common/SystemTypes.h"

// The byte order that the magic at the start of a tree names, or none when it is no tree.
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
  kCorrupt,     // the record, or its child count, runs past the tree; more children than the
                // bytes that are left could hold; or records far larger than the bytes they take
  kNoMemory,    // a child count below 0, more children than an array can hold, or an allocation
                // that failed
  kReadFailed,  // the file could not be read; the source's ReadError says why (kErrorHandleEof
                // when the file held fewer bytes than the tree's length)
};

// How many bytes of a tree file a walk holds at a time. A tree of tens of megabytes then needs
// no block of its size, which a 32-bit process may not have in one piece, and the same small
// room serves every window of the walk.
inline constexpr std::size_t kTreeWindowSize = 256 * 1024;

// The bytes a walk reads: a tree already in memory, or a stretch of an open file that is read
// one window at a time. The view of one call stays valid until the next call.
class TreeSource {
 public:
  // A tree in memory; the view's byte order is the order of its child counts.
  explicit TreeSource(ByteView bytes) : bytes_(bytes), length_(bytes.Size()) {}
  // The length bytes of the file from start on, read window bytes at a time; the file stays
  // the caller's and must stay open while the source is used.
  TreeSource(FileHandle file, std::int64_t start, std::uint64_t length, ByteOrder order,
             std::size_t window = kTreeWindowSize)
      : bytes_(nullptr, 0, order), file_(file), start_(start), length_(length), window_(window) {}

  std::uint64_t Length() const { return length_; }
  void SetOrder(ByteOrder order) { bytes_ = bytes_.WithOrder(order); }
  // The error of the read that failed, once a call has returned kReadFailed.
  SystemError ReadError() const { return error_; }

  // The count bytes at offset, which must lie inside the tree. A window that does not hold them
  // all is refilled from offset on, and grown for a stretch longer than a window.
  TreeStep View(std::uint64_t offset, std::uint64_t count, ByteView* view);
  // The first bytes of the tree, at most count of them: what a header check looks at.
  TreeStep Head(std::uint64_t count, ByteView* view) {
    return View(0, count < length_ ? count : length_, view);
  }

 private:
  ByteView bytes_;  // the whole tree in memory, or the window's bytes of a file
  FileHandle file_ = nullptr;
  std::int64_t start_ = 0;
  std::uint64_t length_ = 0;
  std::size_t window_ = 0;
  std::uint64_t windowStart_ = 0;  // where in the tree the window's bytes begin
  // The window's room, not cleared first since each read fills what it uses.
  std::unique_ptr<std::uint8_t[]> room_;
  std::size_t roomSize_ = 0;
  SystemError error_ = 0;
};

// What the records of one tree may take in memory, for every byte of the tree, besides a small
// allowance. A real tree's records take fewer bytes in memory than in the file; only level sizes
// far smaller than the records they stand for, which is damage, come near this.
inline constexpr std::uint64_t kTreeMemoryPerByte = 8;
inline constexpr std::uint64_t kTreeMemoryAllowance = 64 * 1024;

// Walks the records of one tree in file order; the child counts are read in the source's byte
// order.
class TreeWalker {
 public:
  TreeWalker(TreeSource source, std::uint64_t position, std::vector<std::int32_t> levelSizes)
      : source_(std::move(source)),
        position_(position),
        sizes_(std::move(levelSizes)),
        memoryLeft_(kTreeMemoryPerByte * source_.Length() + kTreeMemoryAllowance) {}
  TreeWalker(ByteView image, std::uint64_t position, std::vector<std::int32_t> levelSizes)
      : TreeWalker(TreeSource(image), position, std::move(levelSizes)) {}

  // The record of the level at the cursor (a view of exactly its level's size, so a field
  // beyond it reads as 0) and its child count (0 on the last level); moves the cursor past both.
  // The record's view stays valid until the next Next or Enter: a parser reads its fields
  // before it walks the record's children.
  TreeStep Next(int level, ByteView* record, std::int32_t* children);

  // Next, and the record's children allocated, each a value-initialised Child. Every array of
  // the walk is charged to one allowance in proportion to the tree's length, so that no count can
  // make the records of a small file take more memory than its bytes could describe.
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
  SystemError ReadError() const { return source_.ReadError(); }

 private:
  TreeSource source_;
  std::uint64_t position_;
  std::vector<std::int32_t> sizes_;
  std::uint64_t memoryLeft_;
};
