/*
 * Writes texts and number columns to a worksheet through Automation. Each write fetches the
 * sheet's Range for a reference and then puts its Value, a string for a cell or an array for a
 * block of rows. SheetColumns holds the next free column and one reusable buffer per number type;
 * it pulls the data from a callback block by block and moves on only when a column is complete.
 * Rows and columns count from 0 until they become a reference. Failures are mostly shown in a box
 * where they occur and returned as a status.
 */
#include "Common/WorksheetWriter.h"

#include <algorithm>
#include <limits>
#include <new>

#include "Common/Automation.h"
#include "Common/Owners.h"
#include "Common/SystemText.h"

std::wstring ColumnLetters(int column) {
  // Bijective base 26: after Z comes AA, after ZZ comes AAA.
  std::wstring letters;
  // The loop counts in 64 bits so that column + 1 can't overflow. For column 27, n is 28: the
  // remainder 1 gives B, then n is 1 and gives A in front of it, so "AB".
  for (std::int64_t n = std::int64_t{column} + 1; n > 0; n = (n - 1) / 26) {
    letters.insert(letters.begin(), static_cast<wchar_t>(L'A' + (n - 1) % 26));
  }
  return letters;
}

std::wstring CellReference(int column, std::int64_t row) {
  return ColumnLetters(column) + std::to_wstring(row + 1);
}

// The last row needs no + 1, because count already includes the first row: firstRow 10 and count 5
// in column 0 give "A11:A15".
std::wstring ColumnReference(int column, std::int64_t firstRow, std::int64_t count) {
  const std::wstring letters = ColumnLetters(column);
  return letters + std::to_wstring(firstRow + 1) + L":" + letters +
         std::to_wstring(firstRow + count);
}

void ShowReaderError(std::wstring_view statusText) {
  // A view need not end in a NUL, which the message box requires, hence the copy.
  const std::wstring text(statusText);
  MessageBoxW(nullptr, text.c_str(), L"Tarnivelle Error", MB_ICONEXCLAMATION);
}

std::wstring ReaderStatusText(const std::function<void(wchar_t* buffer, int size)>& write) {
  constexpr int kSize = 256;
  // The zeros and the closing NUL below cover a callback that writes nothing, which gives an empty
  // text, and one that fills the buffer without terminating it.
  wchar_t text[kSize] = {};
  write(text, kSize);
  text[kSize - 1] = L'\0';
  return text;
}

void ShowSystemError(SystemError code) {
  wchar_t text[256];
  // The result can be ignored, as the buffer holds either the system's message or the fallback
  // sentence.
  SystemErrorText(code, text, 256);
  MessageBoxW(nullptr, text, L"System Error", MB_ICONEXCLAMATION);
}

void ShowDialogOutOfMemory(HWND dialog) { MessageBoxA(dialog, "Out of memory.", "", MB_ICONHAND); }

// Takes an optional sign, digits with at most one point, and an optional exponent, with nothing
// before or after. "-1.5e3" passes; "1e", " 1" and "1,5" don't.
bool IsPlainNumber(std::wstring_view text) {
  std::size_t i = 0;
  // Moves i past a run of digits and returns its length, so a result of 0 means that no digit
  // stood there.
  const auto digits = [&] {
    const std::size_t start = i;
    while (i < text.size() && text[i] >= L'0' && text[i] <= L'9') ++i;
    return i - start;
  };
  if (i < text.size() && (text[i] == L'+' || text[i] == L'-')) ++i;
  // Digits on both sides of the point are counted together, so "5." and ".5" pass while "." and a
  // lone sign fail.
  std::size_t mantissa = digits();
  if (i < text.size() && text[i] == L'.') {
    ++i;
    mantissa += digits();
  }
  if (mantissa == 0) return false;
  if (i < text.size() && (text[i] == L'e' || text[i] == L'E')) {
    ++i;
    if (i < text.size() && (text[i] == L'+' || text[i] == L'-')) ++i;
    if (digits() == 0) return false;
  }
  return i == text.size();
}

namespace {

// The sheet's Range for a reference, checked to be an object. The result VARIANT owns the
// reference; false after a box.
bool GetRange(IDispatch* sheet, const std::wstring& reference, Variant& range) {
  Variant argument;
  if (!argument.SetText(reference.c_str())) {
    ShowAutomationSystemError(E_OUTOFMEMORY);
    return false;
  }
  if (!DispatchGetProperty(sheet, L"Range", argument.Get(), range.Get())) return false;
  // The call can succeed with another kind of value, and reading that as an object pointer would
  // be undefined.
  if (V_VT(&*range) != VT_DISPATCH || V_DISPATCH(&*range) == nullptr) {
    ShowAutomationSystemError(DISP_E_TYPEMISMATCH);
    return false;
  }
  return true;
}

// A worksheet takes a leading apostrophe as a mark for text and doesn't show it, so a text with
// one of its own needs a second. The other four characters can start a formula: "=A1" and "-5 mV"
// get the mark, while "-5" goes without it and can still be read as a number.
bool NeedsTextMark(std::wstring_view text) {
  if (text.empty()) return false;
  switch (text.front()) {
    case L'\'': return true;
    case L'=':
    case L'+':
    case L'-':
    case L'@': return !IsPlainNumber(text);
    default: return false;
  }
}

// The element type must match T, as the values are copied into the array as they are. A count of 0
// or less succeeds without touching the sheet.
template <typename T>
int WriteArrayColumn(IDispatch* sheet, int column, const T* values, std::int64_t firstRow,
                     std::int64_t count, VARTYPE element) {
  if (count <= 0) return kWriterOk;
  Variant range;
  if (!GetRange(sheet, ColumnReference(column, firstRow, count), range)) {
    return kWriterAutomationFailed;
  }
  // An array bound is a ULONG, so the cast below would cut a larger count to a wrong one.
  if (count > std::numeric_limits<ULONG>::max()) {
    ShowSystemError(kErrorNotEnoughMemory);
    return kWriterOutOfMemory;
  }
  // count rows by one column, both from 0.
  SAFEARRAYBOUND bounds[2] = {{static_cast<ULONG>(count), 0}, {1, 0}};
  SafeArray array(SafeArrayCreate(element, 2, bounds));
  if (array.Get() == nullptr) {
    ShowSystemError(kErrorNotEnoughMemory);
    return kWriterOutOfMemory;
  }
  {
    // The braces end the lock's scope before the array is handed over to the VARIANT.
    ArrayDataLock lock(array.Get());
    if (FAILED(lock.Result())) {
      ShowSystemError(static_cast<SystemError>(lock.Result()));
      // Here the caller gets the failed HRESULT itself rather than one of the writer's own codes.
      return static_cast<int>(lock.Result());
    }
    std::copy(values, values + count, static_cast<T*>(lock.Data()));
  }
  Variant value;
  value.SetArray(element, array.Release());
  return DispatchPutProperty(V_DISPATCH(&*range), L"Value", value.Get()) ? kWriterOk
                                                                         : kWriterAutomationFailed;
}

}  // namespace

int WriteCellText(IDispatch* sheet, std::int64_t row, int column, const wchar_t* text) {
  Variant range;
  if (!GetRange(sheet, CellReference(column, row), range)) return kWriterAutomationFailed;
  // A null text is written like an empty one.
  const std::wstring_view given = text != nullptr ? text : L"";
  const std::wstring put = NeedsTextMark(given) ? L"'" + std::wstring(given) : std::wstring(given);
  Variant value;
  if (!value.SetText(put.c_str())) {
    ShowAutomationSystemError(E_OUTOFMEMORY);
    return kWriterAutomationFailed;
  }
  return DispatchPutProperty(V_DISPATCH(&*range), L"Value", value.Get()) ? kWriterOk
                                                                         : kWriterAutomationFailed;
}

int WriteColumn(IDispatch* sheet, int column, const double* values, std::int64_t firstRow,
                std::int64_t count) {
  return WriteArrayColumn(sheet, column, values, firstRow, count, VT_R8);
}

int WriteFloatColumn(IDispatch* sheet, int column, const float* values, std::int64_t firstRow,
                     std::int64_t count) {
  return WriteArrayColumn(sheet, column, values, firstRow, count, VT_R4);
}

int WriteIntColumn(IDispatch* sheet, int column, const std::int32_t* values, std::int64_t firstRow,
                   std::int64_t count) {
  return WriteArrayColumn(sheet, column, values, firstRow, count, VT_I4);
}

namespace {

// The overloads choose the writer, and with it the array's element type, from the type of the
// span, so that Append can be written once for all three number types.
int WriteBlock(IDispatch* sheet, int column, std::span<const double> block, std::int64_t row) {
  return WriteColumn(sheet, column, block.data(), row, static_cast<std::int64_t>(block.size()));
}
int WriteBlock(IDispatch* sheet, int column, std::span<const float> block, std::int64_t row) {
  return WriteFloatColumn(sheet, column, block.data(), row,
                          static_cast<std::int64_t>(block.size()));
}
int WriteBlock(IDispatch* sheet, int column, std::span<const std::int32_t> block,
               std::int64_t row) {
  return WriteIntColumn(sheet, column, block.data(), row, static_cast<std::int64_t>(block.size()));
}

}  // namespace

SheetColumns::SheetColumns(IDispatch* sheet, StatusText readerText)
    : sheet_(sheet), readerText_(std::move(readerText)) {}

// Without a text function no box is shown, but the reader's status still goes back unchanged to
// the caller.
int SheetColumns::ReaderError(int status) const {
  if (readerText_) ShowReaderError(readerText_(status));
  return status;
}

// Only one block is in memory at a time, however long the column is. On a failure the blocks
// already written stay on the sheet and column_ keeps its value, so the next append would start in
// the same column.
template <typename T>
int SheetColumns::Append(std::int64_t rows, const BlockFill<T>& fill, int blockRows,
                         std::vector<T>& buffer) {
  // A block size of 0 or less would keep the row loop from advancing.
  if (blockRows < 1) blockRows = kColumnBlockRows;
  if (rows > 0) {
    const std::size_t size = static_cast<std::size_t>(std::min<std::int64_t>(rows, blockRows));
    // The buffer only grows and is kept for later columns. It is sized for the smaller of column
    // and block, so 10 rows don't take a whole block.
    if (buffer.size() < size) {
      try {
        buffer.resize(size);
      } catch (const std::bad_alloc&) {
        ShowSystemError(kErrorNotEnoughMemory);
        return kWriterOutOfMemory;
      }
    }
  }
  for (std::int64_t row = 0; row < rows; row += blockRows) {
    // The last block covers just what is left: 2500 rows in blocks of 1000 start at 0, 1000 and
    // 2000 with 1000, 1000 and 500 values.
    const std::span<T> block(
        buffer.data(), static_cast<std::size_t>(std::min<std::int64_t>(blockRows, rows - row)));
    // The callback has to set the whole span, since the reused buffer may still hold values of an
    // earlier block or column.
    const int read = fill(row, block);
    if (read != 0) return ReaderError(read);
    const int written = WriteBlock(sheet_, column_, std::span<const T>(block), row);
    if (written != kWriterOk) return written;
  }
  // Reached with no rows too, so an empty column still takes its place and the columns after it
  // don't shift.
  ++column_;
  return kWriterOk;
}

int SheetColumns::AppendColumn(std::int64_t rows, const BlockFill<double>& fill, int blockRows) {
  return Append(rows, fill, blockRows, doubles_);
}

int SheetColumns::AppendFloatColumn(std::int64_t rows, const BlockFill<float>& fill,
                                    int blockRows) {
  return Append(rows, fill, blockRows, floats_);
}

int SheetColumns::AppendIntColumn(std::int64_t rows, const BlockFill<std::int32_t>& fill,
                                  int blockRows) {
  return Append(rows, fill, blockRows, ints_);
}

// The values are already in one piece, so they go out in a single write from row 0 without the
// buffer. An empty span writes nothing but still takes a column.
int SheetColumns::AppendValues(std::span<const double> values) {
  const int written = WriteBlock(sheet_, column_, values, 0);
  if (written == kWriterOk) ++column_;
  return written;
}

int SheetColumns::AppendFloatValues(std::span<const float> values) {
  const int written = WriteBlock(sheet_, column_, values, 0);
  if (written == kWriterOk) ++column_;
  return written;
}

int SheetColumns::AppendTexts(std::int64_t rows, const TextFill& fill) {
  std::wstring text;
  for (std::int64_t row = 0; row < rows; ++row) {
    // Emptied for each row, so a callback that leaves the text alone gives an empty cell instead
    // of repeating the row above.
    text.clear();
    const int read = fill(row, text);
    if (read != 0) return ReaderError(read);
    // Texts go out cell by cell, each with its own Range, unlike numbers. The string is passed as
    // a terminated one, so a NUL inside it ends the cell's text.
    const int written = WriteCellText(sheet_, row, column_, text.c_str());
    if (written != kWriterOk) return written;
  }
  ++column_;
  return kWriterOk;
}
