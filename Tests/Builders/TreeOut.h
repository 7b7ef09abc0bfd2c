// Lays out a tree file of the set-based recordings (see Common/TreeFile.h): the header of level
// sizes, then the records depth first, each followed by its child count.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "Builders/ByteWriter.h"

class TreeOut {
 public:
  TreeOut(ByteOrder order, const std::int32_t* levels, int count) : out_(order), order_(order) {
    out_.PutBytes(0, order == ByteOrder::kLittle ? "eerT" : "Tree", 4);
    out_.PutInt32(4, count);
    for (int i = 0; i < count; ++i) out_.PutInt32(8 + 4 * static_cast<std::size_t>(i), levels[i]);
    at_ = 8 + 4 * static_cast<std::size_t>(count);
  }
  // A record of the given size, filled by fill(writer) from its start, then its child count.
  template <typename Fill>
  void Record(std::int32_t size, std::size_t children, Fill fill) {
    ByteWriter record(order_);
    fill(record);
    record.Resize(static_cast<std::size_t>(size));
    out_.PutBytes(at_, record.Bytes().data(), record.Size());
    at_ += static_cast<std::size_t>(size);
    out_.PutInt32(at_, static_cast<std::int32_t>(children));
    at_ += 4;
  }
  std::vector<std::uint8_t> Bytes() { return out_.Bytes(); }

 private:
  ByteWriter out_;
  ByteOrder order_;
  std::size_t at_ = 0;
};
