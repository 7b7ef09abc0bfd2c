// The worksheet writer kit that every import writes through: the error boxes, a text cell, a
// column of numbers, and SheetColumns, which writes columns one after another from column A
// and moves each column in blocks through one reused buffer.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "Common/SystemTypes.h"
#include "Common/Windows.h"

#include <oaidl.h>

// Writer statuses. Any other value is the failure code of locking a column's array.
inline constexpr int kWriterOk = 0;
inline constexpr int kWriterAutomationFailed = 1;  // its box has been shown
inline constexpr int kWriterOutOfMemory = 8;       // the system's "not enough memory"

// Rows in one block of a sampled column, and items in one block of an event column.
inline constexpr int kColumnBlockRows = 65536;
inline constexpr int kEventBlockRows = 1024;

// The sheet's bounds; a reference outside them is refused by the sheet itself.
inline constexpr std::int64_t kSheetRows = 1048576;
inline constexpr int kSheetColumns = 16384;

// The letters of a 0-based column: A to Z, AA to ZZ, then AAA on.
std::wstring ColumnLetters(int column);
// "C7" for column 2, row 6 (both 0-based).
std::wstring CellReference(int column, std::int64_t row);
// "C65537:C65546" for column 2, first row 65536, count 10 (count at least 1).
std::wstring ColumnReference(int column, std::int64_t firstRow, std::int64_t count);

// The reader's text for a status, under "Tarnivelle Error".
void ShowReaderError(std::wstring_view statusText);
// A reader's text for a status, as its status-text function writes it into a buffer of the
// given size in characters: 256, so that a longer text is cut at 255.
std::wstring ReaderStatusText(const std::function<void(wchar_t* buffer, int size)>& write);
// The system's text for the code (or "Error %d detected. ..."), under "System Error".
void ShowSystemError(SystemError code);
// The narrow "Out of memory." box of the import dialogs, owned by the dialog (or by nothing
// when there is none yet): no caption, the stop icon.
void ShowDialogOutOfMemory(HWND dialog);

// Puts one text into a cell. A text that the sheet would take as a formula (one that starts
// with =, +, -, @ and is no plain number) or whose leading apostrophe it would swallow is
// put with one leading apostrophe, so the cell shows the file's text as it stands.
// 0, or 1 after the automation box.
int WriteCellText(IDispatch* sheet, std::int64_t row, int column, const wchar_t* text);
// Writes count values into rows firstRow on of one column; a count of 0 writes nothing.
// A writer status.
int WriteColumn(IDispatch* sheet, int column, const double* values, std::int64_t firstRow,
                std::int64_t count);
int WriteFloatColumn(IDispatch* sheet, int column, const float* values, std::int64_t firstRow,
                     std::int64_t count);
int WriteIntColumn(IDispatch* sheet, int column, const std::int32_t* values, std::int64_t firstRow,
                   std::int64_t count);

// True for a text the sheet reads as a number: a sign, digits with one optional point, and an
// optional exponent, nothing else.
bool IsPlainNumber(std::wstring_view text);

// Fills one block of a column: row is the block's first row within the column (0-based), the
// span is the block to fill. Returns 0 or the reader's status.
template <typename T>
using BlockFill = std::function<int(std::int64_t row, std::span<T> block)>;
// Gives the text of one row of a text column; returns 0 or the reader's status.
using TextFill = std::function<int(std::int64_t row, std::wstring& text)>;
// The reader's text for one of its statuses.
using StatusText = std::function<std::wstring(int status)>;

// Columns written one after another from column A, each starting in row 1. A reader status
// from a fill is shown with the reader's text and returned; a writer status is returned as it
// is. Every Append moves to the next column when it succeeds, also for a column of no rows.
class SheetColumns {
 public:
  SheetColumns(IDispatch* sheet, StatusText readerText);

  int Column() const { return column_; }

  // A column of rows values, filled and written block by block.
  int AppendColumn(std::int64_t rows, const BlockFill<double>& fill,
                   int blockRows = kColumnBlockRows);
  int AppendFloatColumn(std::int64_t rows, const BlockFill<float>& fill,
                        int blockRows = kColumnBlockRows);
  int AppendIntColumn(std::int64_t rows, const BlockFill<std::int32_t>& fill,
                      int blockRows = kColumnBlockRows);
  // A column of values already in memory, in one write.
  int AppendValues(std::span<const double> values);
  int AppendFloatValues(std::span<const float> values);
  // A column of texts, cell by cell.
  int AppendTexts(std::int64_t rows, const TextFill& fill);

  // Shows the reader's text for the status and returns it.
  int ReaderError(int status) const;

 private:
  template <typename T>
  int Append(std::int64_t rows, const BlockFill<T>& fill, int blockRows, std::vector<T>& buffer);

  IDispatch* sheet_;
  StatusText readerText_;
  int column_ = 0;
  std::vector<double> doubles_;
  std::vector<float> floats_;
  std::vector<std::int32_t> ints_;
};
