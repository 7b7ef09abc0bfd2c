/*
 * Checks a tree's header and then hands out its records one after another, from memory or from a
 * file through a refillable window. A walk needs the byte order and the level sizes first, which
 * the two header functions supply. TreeWalker::Next then asks TreeSource::View for a record
 * together with its child count, and moves its cursor only when both have passed the checks.
 */
#include "Common/TreeFile.h"

#include "Common/File.h"

std::optional<ByteOrder> TreeMagicOrder(ByteView image) {
  if (!image.Has(0, 4)) return std::nullopt;
  const std::uint8_t* magic = image.Data();
  if (magic[0] == 'e' && magic[1] == 'e' && magic[2] == 'r' && magic[3] == 'T')
    return ByteOrder::kLittle;
  if (magic[0] == 'T' && magic[1] == 'r' && magic[2] == 'e' && magic[3] == 'e')
    return ByteOrder::kBig;
  return std::nullopt;
}

TreeHeaderResult ReadTreeLevels(ByteView image, ByteOrder order, int levels,
                                std::vector<std::int32_t>* sizes) {
  if (!image.Has(0, TreeHeaderSize(levels))) return TreeHeaderResult::kShort;
  const ByteView header = image.WithOrder(order);
  if (header.Int32(4) != levels) return TreeHeaderResult::kBadLevels;
  // Collected apart, so that a bad size further on leaves the caller's list untouched. A size of 0
  // is accepted.
  std::vector<std::int32_t> read;
  for (int level = 0; level < levels; ++level) {
    const std::int32_t size = header.Int32(8 + 4 * static_cast<std::uint64_t>(level));
    if (size < 0) return TreeHeaderResult::kBadLevels;
    read.push_back(size);
  }
  *sizes = std::move(read);
  return TreeHeaderResult::kOk;
}

TreeStep TreeSource::View(std::uint64_t offset, std::uint64_t count, ByteView* view) {
  // The offset is compared first because the unsigned subtraction would wrap for one before the
  // window.
  if (offset >= windowStart_ && bytes_.Has(offset - windowStart_, count)) {
    *view = bytes_.Sub(offset - windowStart_, count);
    return TreeStep::kOk;
  }
  // A tree in memory has no file, so whatever its bytes don't hold ends here. The count is
  // compared with what is left, since offset + count could overflow.
  if (file_ == nullptr || offset > length_ || count > length_ - offset) return TreeStep::kCorrupt;
  // A window from offset on, or the whole stretch when it is longer; never past the tree.
  const std::uint64_t left = length_ - offset;
  // With a window of 262144 bytes, a record of 100 bytes fills the whole window, a stretch of
  // 300000 is read at its full length, and 50 bytes before the end only those 50 are read.
  const std::uint64_t wanted = count > window_ ? count : window_;
  const auto fill = static_cast<std::size_t>(wanted < left ? wanted : left);
  // Until a read has filled it again, the window holds nothing.
  bytes_ = bytes_.Sub(0, 0);
  if (fill > roomSize_) {
    // The old room goes before the new one is allocated, so the two never take memory at once; the
    // size of 0 keeps the pair consistent if the allocation fails.
    room_.reset();
    roomSize_ = 0;
    try {
      room_ = std::make_unique_for_overwrite<std::uint8_t[]>(fill);
    } catch (const std::bad_alloc&) {
      return TreeStep::kNoMemory;
    }
    roomSize_ = fill;
  }
  if (fill != 0) {
    const SystemError error = FileReadAt(file_, start_ + static_cast<std::int64_t>(offset),
                                         room_.get(), static_cast<std::uint32_t>(fill));
    if (error != 0) {
      error_ = error;
      return TreeStep::kReadFailed;
    }
  }
  windowStart_ = offset;
  // The emptied view still carries the byte order, which the new window takes over.
  bytes_ = ByteView(room_.get(), fill, bytes_.Order());
  *view = bytes_.Sub(0, count);
  return TreeStep::kOk;
}

TreeStep TreeWalker::Next(int level, ByteView* record, std::int32_t* children) {
  const bool last = level + 1 >= Levels();
  const std::uint64_t size = static_cast<std::uint64_t>(LevelSize(level));
  const std::uint64_t length = source_.Length();
  // A record of 100 bytes asks for 104 so that its count is in the same view; on the last level
  // 100 will do, since that count is not read.
  const std::uint64_t span = size + (last ? 0 : 4);
  if (position_ > length || span > length - position_) return TreeStep::kCorrupt;
  ByteView bytes;
  if (const TreeStep step = source_.View(position_, span, &bytes); step != TreeStep::kOk)
    return step;
  *record = bytes.Sub(0, size);
  *children = 0;
  // After a last-level record that ends the tree without its count, this lies 4 bytes past the
  // end. The first check of the next call catches that.
  const std::uint64_t after = position_ + size + 4;
  if (!last) {
    const std::int32_t count = bytes.Int32(size);
    if (count < 0) return TreeStep::kNoMemory;
    // Every child needs its record and its count, except that the last of a last-level run
    // may end the tree without its count.
    const std::uint64_t childSize = static_cast<std::uint64_t>(LevelSize(level + 1));
    const std::uint64_t left = length - (position_ + size + 4);
    if (count > 0) {
      const bool childLast = level + 2 >= Levels();
      // Three last-level children of 20 bytes need 3 * 24 - 4 = 68 bytes. Count and size are both
      // below 2^31, so the product can't overflow 64 bits. This refuses an impossible count before
      // a caller allocates for it.
      const std::uint64_t need =
          static_cast<std::uint64_t>(count) * (childSize + 4) - (childLast ? 4 : 0);
      if (need > left) return TreeStep::kCorrupt;
    }
    *children = count;
  }
  position_ = after;
  return TreeStep::kOk;
}
