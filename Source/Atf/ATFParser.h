// Checks the layout of an ATF text and types its cells. Every item points into the caller's
// text, which must outlive the results.
//
// Layout: line 1 "ATF" (more letters may follow) and the version 1 or 1.0; line 2 the number of
// header records and of columns; one line per header record (its first field is kept); a line
// of column titles; then data rows to the end, one field per column. Fields are separated by a
// TAB or a comma. A column turns to text at its first quoted or non-numeric cell, and stays text.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "Atf/TextTokenizer.h"

enum ATFCellType : std::int32_t {
  kATFNumeric = 0,
  kATFText = 1,
  kATFBlank = 2,
  kATFError = 3,  // "Error", "N/A", "Not found", or a number beyond the range of a double
};

struct ATFParserItem {
  const char* text = nullptr;  // into the file text, not terminated; null for a blank cell
  std::uint32_t length = 0;
  double value = 0.0;
  ATFCellType type = kATFText;

  std::string_view Text() const { return {text != nullptr ? text : "", length}; }
};

// Reads a word as a number. True with the value and kATFNumeric, kATFBlank (empty word) or
// kATFError (one of the error words); false when the word is text.
bool ParseNumber(std::string_view word, double* value, ATFCellType* type);

// The cells of a parse, kept compact and in blocks: a full-size recording holds millions of
// them, and a 32-bit host has neither the room for one block that large nor for its copies
// while it grows. A cell takes 8 bytes, its type and value; only every kPlaceStride-th cell
// keeps the place where its field begins, from which the fields up to any cell are found again.
// The new pages of the store are much of the time that an open takes.
class ATFCellStore {
 public:
  // A text is at most kMaxTextBytes long: a place in it fits 32 bits, and a 32-bit host holds
  // no more than that with its cells.
  static constexpr std::uint32_t kMaxTextBytes = (1u << 30) - 1;
  static constexpr std::size_t kPlaceStride = 16;

  void Clear();
  // A cell whose field begins at place in the text; a numeric cell's value is finite, any
  // other cell's is 0.0.
  [[gnu::always_inline]] void AddNumber(std::uint32_t place, double value) {
    Put(place, std::bit_cast<std::uint64_t>(value));
  }
  [[gnu::always_inline]] void AddOther(std::uint32_t place, ATFCellType type) {
    Put(place, kNotNumber | static_cast<std::uint64_t>(type));
  }
  std::size_t Size() const { return blocks_.size() * kBlockSize - (kBlockSize - used_); }
  ATFCellType Get(std::size_t index, double* value) const;
  // Where the field of the cell index - index % kPlaceStride begins.
  std::uint32_t Place(std::size_t index) const {
    return blocks_[index >> kBlockShift]->places[(index & (kBlockSize - 1)) / kPlaceStride];
  }

 private:
  static constexpr std::size_t kBlockShift = 16;
  static constexpr std::size_t kBlockSize = std::size_t{1} << kBlockShift;
  // A slot holds a numeric cell's value or, for any other cell, a pattern that no finite double
  // has: every exponent bit set, and the type.
  static constexpr std::uint64_t kNotNumber = 0x7FF0000000000000;
  struct Block {
    std::uint64_t slots[kBlockSize];
    std::uint32_t places[kBlockSize / kPlaceStride];
  };

  // Inlined into the parse's loop, where a call for each cell is a noticeable part of the time.
  [[gnu::always_inline]] void Put(std::uint32_t place, std::uint64_t slot) {
    if (used_ == kBlockSize) AddBlock();
    if (used_ % kPlaceStride == 0) last_->places[used_ / kPlaceStride] = place;
    last_->slots[used_] = slot;
    ++used_;
  }
  void AddBlock();

  std::vector<std::unique_ptr<Block>> blocks_;
  Block* last_ = nullptr;
  std::size_t used_ = kBlockSize;  // cells in the last block
};

class ATFParser {
 public:
  // text holds length bytes (at most ATFCellStore::kMaxTextBytes) and a NUL after them. False
  // at the first departure from the layout; GetLineNumber then names the line. May throw
  // std::bad_alloc.
  bool Parse(const char* text, std::size_t length);
  // Drops the results; the version and the line number stay.
  void Reset();

  int GetColumnCount() const { return columnCount_; }
  const ATFParserItem& GetTitle(int column) const { return titles_[column]; }
  int GetColumnType(int column) const { return columnIsText_[column]; }
  const ATFParserItem& GetComment(int n) const { return comments_[n]; }
  int GetCommentCount() const { return static_cast<int>(comments_.size()); }
  int GetLineNumber() const { return tokenizer_.LineNumber(); }
  ATFParserItem GetCell(int column, int row) const;
  // The cell's type and value, without finding its text.
  ATFCellType GetCellValue(int column, int row, double* value) const {
    return cells_.Get(CellIndex(column, row), value);
  }
  int GetRowCount() const {
    return columnCount_ > 0 ? static_cast<int>(cells_.Size() / columnCount_) : 0;
  }
  const std::string& GetVersion() const { return version_; }

 private:
  std::size_t CellIndex(int column, int row) const {
    return static_cast<std::size_t>(row) * static_cast<std::size_t>(columnCount_) +
           static_cast<std::size_t>(column);
  }
  bool ParseFirstLine();
  bool ParseCounts(const char* end, std::int64_t* recordCount);
  bool ParseHeaderRecords(std::int64_t count);
  bool ParseTitles();
  bool ParseRows(const char* end);
  ATFParserItem TokenItem() const;
  std::uint32_t Place() const { return static_cast<std::uint32_t>(tokenizer_.Position() - text_); }
  void AddCell(int column, TokenKind kind, std::uint32_t place);
  // The commonest cell, a number that ends where its field ends, read in one pass over its
  // bytes. False, with nothing taken, for any other field, which NextToken and AddCell read.
  bool TakeNumberCell();

  TextTokenizer tokenizer_;
  ATFCellStore cells_;
  std::vector<ATFParserItem> comments_;
  std::vector<ATFParserItem> titles_;
  int columnCount_ = 0;
  std::vector<std::int32_t> columnIsText_;
  std::string version_;
  const char* text_ = nullptr;
};
