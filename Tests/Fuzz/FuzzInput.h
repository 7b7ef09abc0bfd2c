// The readers open files by name, so each fuzz input is written to a file of this process's own
// (in memory where the system has /dev/shm) before the reader opens it.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

// Writes the bytes to this process's file with the extension and returns its path. The same
// extension gives the same file, so a file set is several calls with the set's extensions.
const std::wstring& FuzzFile(std::string_view extension, const std::uint8_t* data,
                             std::size_t size);

// Cuts one input into parts at the separator "\n--part--\n", for formats that read file sets.
// Returns the part with the index, or an empty view.
std::string_view FuzzPart(const std::uint8_t* data, std::size_t size, int index);

// The writers hand a column over in blocks of this many rows, and a column of the sheet ends
// after kSheetRows.
inline constexpr int kWriterBlock = 65536;
inline constexpr std::int64_t kSheetRows = 1048576;

// Reads a trace of `length` samples as a writer does: from `first`, block by block into one
// buffer, as far as a column of the sheet reaches, stopping at the first block whose read
// fails. read(first, count, values) returns the reader's status.
template <typename Value, typename Read>
void ReadLikeWriter(std::int64_t first, std::int64_t length, Read read) {
  static std::vector<Value> block(kWriterBlock);
  const std::int64_t rows = std::min(length - first, kSheetRows);
  for (std::int64_t row = 0; row < rows; row += kWriterBlock) {
    const auto count = static_cast<int>(std::min<std::int64_t>(kWriterBlock, rows - row));
    if (read(static_cast<int>(first + row), count, block.data()) != 0) return;
  }
}

// Indices of a run of `count` items numbered from `first`: the one below, the first `few`, the
// last, and the one past the end, each once and in order.
inline std::vector<int> Edges(int first, int count, int few) {
  std::vector<int> indices;
  const auto add = [&](std::int64_t index) {
    if (index < std::numeric_limits<int>::min() || index > std::numeric_limits<int>::max()) return;
    if (indices.empty() || indices.back() < index) indices.push_back(static_cast<int>(index));
  };
  const std::int64_t end = std::int64_t{first} + std::max(count, 0);
  add(std::int64_t{first} - 1);
  for (std::int64_t i = first; i < std::min<std::int64_t>(end, std::int64_t{first} + few); ++i)
    add(i);
  add(end - 1);
  add(end);
  return indices;
}
