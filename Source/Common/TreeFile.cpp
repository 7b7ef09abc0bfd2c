#include "Common/TreeFile.h"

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
  std::vector<std::int32_t> read;
  for (int level = 0; level < levels; ++level) {
    const std::int32_t size = header.Int32(8 + 4 * static_cast<std::uint64_t>(level));
    if (size < 0) return TreeHeaderResult::kBadLevels;
    read.push_back(size);
  }
  *sizes = std::move(read);
  return TreeHeaderResult::kOk;
}

TreeStep TreeWalker::Next(int level, ByteView* record, std::int32_t* children) {
  const bool last = level + 1 >= Levels();
  const std::uint64_t size = static_cast<std::uint64_t>(LevelSize(level));
  if (!image_.Has(position_, size + (last ? 0 : 4))) return TreeStep::kCorrupt;
  *record = image_.Sub(position_, size);
  *children = 0;
  const std::uint64_t after = position_ + size + 4;
  if (!last) {
    const std::int32_t count = image_.Int32(position_ + size);
    if (count < 0) return TreeStep::kNoMemory;
    // Every child needs its record and its count, except that the last of a last-level run
    // may end the image without its count.
    const std::uint64_t childSize = static_cast<std::uint64_t>(LevelSize(level + 1));
    const std::uint64_t left = image_.Size() - (position_ + size + 4);
    if (count > 0) {
      const bool childLast = level + 2 >= Levels();
      const std::uint64_t need =
          static_cast<std::uint64_t>(count) * (childSize + 4) - (childLast ? 4 : 0);
      if (need > left) return TreeStep::kCorrupt;
    }
    *children = count;
  }
  position_ = after;
  return TreeStep::kOk;
}
