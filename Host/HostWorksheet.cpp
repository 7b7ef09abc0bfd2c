/*
 * Answers late-bound automation calls as a worksheet would and keeps what is put into its cells
 * for a test or the host to read back. A caller looks up Range on the sheet, invokes it with a
 * reference such as B2:B10, and gets a HostRange whose Value it then sets to a text or a
 * one-column array. The values land in cells_, an ordered map that the sheet and its ranges share
 * and that Cell, Number, Text and Csv read. Name lookups and invokes on either object pass through
 * the sheet's Failing first, so one counter decides which call a planned fault hits.
 */
#include "Host/HostWorksheet.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cwchar>
#include <cwctype>
#include <limits>
#include <vector>

#include "Common/Text.h"
#include "Common/WorksheetWriter.h"
#include "Host/HostSide.h"

#include <oleauto.h>

namespace {

// The two objects have separate member ids: the sheet answers to Range alone and a range to Value
// alone, so an id taken from one is not found on the other.
constexpr DISPID kRangeMember = 1;
constexpr DISPID kValueMember = 2;

// Rows and columns count from zero. Keys ascend row by row and by column within a row; UsedRows
// and Csv rely on that order, and dividing by kSheetColumns gives back the row, the remainder the
// column. The column must stay below kSheetColumns, or the key would name a cell of the next row.
std::int64_t CellKey(std::int64_t row, int column) { return row * kSheetColumns + column; }

// Compares without regard to case, as automation names are looked up.
bool SameName(const wchar_t* given, const wchar_t* name) {
  for (; *given != 0 && *name != 0; ++given, ++name) {
    if (std::towlower(*given) != std::towlower(*name)) return false;
  }
  // The loop stops at the end of the shorter name, so this holds only when both ended together:
  // "Val" does not match "Value".
  return *given == *name;
}

// What a sheet makes of a text typed into a cell reads as a number when, between optional
// spaces, it is an optional sign, digits (in groups of three between commas, or in one run)
// with an optional decimal point, an optional exponent and an optional percent sign; or such a
// number without sign in parentheses, which is negative. The result is that number.
bool TypedNumber(std::wstring_view text, double* number) {
  // For example, " (1,234.5%) " is trimmed, loses its parentheses and turns negative, loses the
  // percent sign, becomes "1234.5" in plain and gives -12.345. On a false return *number is left
  // untouched, which PutText relies on when it goes on to try other kinds.
  std::size_t first = 0;
  std::size_t end = text.size();
  while (first < end && text[first] == L' ') ++first;
  while (end > first && text[end - 1] == L' ') --end;
  text = text.substr(first, end - first);
  bool negative = false;
  bool percent = false;
  // A sign inside the parentheses is not removed, so "(-5)" finds no digit below and is no number.
  if (text.size() >= 2 && text.front() == L'(' && text.back() == L')') {
    negative = true;
    text = text.substr(1, text.size() - 2);
  } else if (!text.empty() && (text.front() == L'+' || text.front() == L'-')) {
    negative = text.front() == L'-';
    text = text.substr(1);
  }
  if (!text.empty() && text.back() == L'%') {
    percent = true;
    text.remove_suffix(1);
  }
  std::string plain;  // the number without its separators, for the conversion
  std::size_t i = 0;
  // Digits since the last comma, or since the start when there was none.
  std::size_t run = 0;
  bool grouped = false;
  for (; i < text.size() && (std::iswdigit(text[i]) || text[i] == L','); ++i) {
    if (text[i] == L',') {
      // A comma ends a group: one to three digits before the first, three before each other.
      if (run == 0 || run > 3 || (grouped && run != 3)) return false;
      grouped = true;
      run = 0;
    } else {
      plain += static_cast<char>(text[i]);
      ++run;
    }
  }
  // The last group has no comma after it to check it, so it is checked here: "1,234" passes,
  // "1,23" does not.
  if (grouped && run != 3) return false;
  // Counts digits on both sides of the point, so that ".5" and "5." are numbers while "." or an
  // empty text is not.
  std::size_t mantissa = plain.size();
  if (i < text.size() && text[i] == L'.') {
    plain += '.';
    for (++i; i < text.size() && std::iswdigit(text[i]); ++i) {
      plain += static_cast<char>(text[i]);
      ++mantissa;
    }
  }
  if (mantissa == 0) return false;
  if (i < text.size() && (text[i] == L'e' || text[i] == L'E')) {
    plain += 'e';
    ++i;
    if (i < text.size() && (text[i] == L'+' || text[i] == L'-'))
      plain += static_cast<char>(text[i++]);
    // An exponent needs at least one digit of its own; "1e" and "1e+" remain text.
    const std::size_t digits = i;
    for (; i < text.size() && std::iswdigit(text[i]); ++i) plain += static_cast<char>(text[i]);
    if (i == digits) return false;
  }
  // Anything left over, such as a unit or a second point, makes the whole text no number.
  if (i != text.size()) return false;
  double value = std::strtod(plain.c_str(), nullptr);
  if (percent) value /= 100;
  *number = negative ? -value : value;
  return true;
}

// One cell reference: letters, then a row number without leading zero.
bool ParseCell(std::wstring_view text, int* column, std::int64_t* row) {
  // Letters are digits of base 26 that run from 1 to 26, so "AB12" gives 1 * 26 + 2 = 28, which is
  // column 27 from zero, and row 11. A fourth letter is not consumed and then fails the test for a
  // first digit.
  std::size_t i = 0;
  std::int64_t letters = 0;
  while (i < text.size() && std::iswalpha(text[i]) && i < 3) {
    letters = letters * 26 + (std::towupper(text[i]) - L'A' + 1);
    ++i;
  }
  if (i == 0 || i == text.size() || text[i] < L'1' || text[i] > L'9') return false;
  std::int64_t number = 0;
  for (; i < text.size(); ++i) {
    // Testing the number before it is multiplied stops a long run of digits soon after it passes
    // the last row, before it can overflow.
    if (text[i] < L'0' || text[i] > L'9' || number > kSheetRows) return false;
    number = number * 10 + (text[i] - L'0');
  }
  if (letters > kSheetColumns || number > kSheetRows) return false;
  *column = static_cast<int>(letters - 1);
  *row = number - 1;
  return true;
}

std::wstring Quoted(std::wstring_view text) { return L"'" + std::wstring(text) + L"'"; }

// The value of element i of a one-column array of the given element type.
double ArrayElement(const void* data, VARTYPE element, std::size_t i) {
  switch (element) {
    case VT_R8: return static_cast<const double*>(data)[i];
    case VT_R4: return static_cast<const float*>(data)[i];
    default: return static_cast<const std::int32_t*>(data)[i];
  }
}

}  // namespace

// Fills in the caller's EXCEPINFO, when there is one, and returns the code that tells it to look
// there. The strings are allocated for the caller, who frees them. An empty description leaves
// bstrDescription null.
HRESULT HostException(EXCEPINFO* exception, const std::wstring& description, SCODE code) {
  if (exception != nullptr) {
    *exception = EXCEPINFO{};
    exception->bstrSource = SysAllocString(L"TarnivelleHost");
    if (!description.empty()) exception->bstrDescription = SysAllocString(description.c_str());
    exception->scode = code;
  }
  return DISP_E_EXCEPTION;
}

// The range object that the sheet's Range hands out. It holds a reference on its sheet, as the
// host's ranges keep their sheet alive.
class HostRange : public IDispatch {
 public:
  // The reference taken on the sheet and the count of live ranges both last until the destructor,
  // so a range that the library forgets to release shows up in both.
  HostRange(HostWorksheet* sheet, int column, std::int64_t firstRow, std::int64_t lastRow)
      : sheet_(sheet), column_(column), firstRow_(firstRow), lastRow_(lastRow) {
    sheet_->AddRef();
    ++sheet_->liveRanges_;
  }
  virtual ~HostRange() {
    --sheet_->liveRanges_;
    sheet_->Release();
  }

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID id, void** object) override {
    if (object == nullptr) return E_POINTER;
    if (IsEqualIID(id, IID_IUnknown) || IsEqualIID(id, IID_IDispatch)) {
      *object = static_cast<IDispatch*>(this);
      AddRef();
      return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
  ULONG STDMETHODCALLTYPE Release() override {
    const ULONG left = --references_;
    if (left == 0) delete this;
    return left;
  }
  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override {
    if (count != nullptr) *count = 0;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo** info) override {
    if (info != nullptr) *info = nullptr;
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID,
                                          DISPID* ids) override {
    // Comes first so that whatever is allocated below, an error's strings included, counts as the
    // host's.
    const HostSide host;
    HRESULT code = S_OK;
    const HostFault* fault = nullptr;
    if (sheet_->Failing(&code, nullptr, &fault)) return code;
    if (count != 1 || names == nullptr || ids == nullptr) return E_INVALIDARG;
    if (!SameName(names[0], L"Value")) {
      ids[0] = DISPID_UNKNOWN;
      return DISP_E_UNKNOWNNAME;
    }
    ids[0] = kValueMember;
    return S_OK;
  }
  // A put gives no result, so the result VARIANT is left as it is.
  HRESULT STDMETHODCALLTYPE Invoke(DISPID member, REFIID, LCID, WORD flags, DISPPARAMS* parameters,
                                   VARIANT*, EXCEPINFO* exception, UINT*) override {
    const HostSide host;
    HRESULT code = S_OK;
    const HostFault* fault = nullptr;
    if (sheet_->Failing(&code, exception, &fault)) return code;
    if (member != kValueMember) return DISP_E_MEMBERNOTFOUND;
    if (parameters == nullptr) return E_INVALIDARG;
    if ((flags & DISPATCH_PROPERTYPUT) == 0) {
      return HostException(exception, L"Value: the stand-in only takes values, it gives none.");
    }
    // A property put carries its new value as a named argument with the id DISPID_PROPERTYPUT; a
    // value without that name is refused.
    if (parameters->cArgs != 1 || parameters->cNamedArgs != 1 ||
        parameters->rgdispidNamedArgs == nullptr ||
        parameters->rgdispidNamedArgs[0] != DISPID_PROPERTYPUT) {
      return DISP_E_BADPARAMCOUNT;
    }
    return Put(parameters->rgvarg[0], exception);
  }

 private:
  HRESULT Put(const VARIANT& value, EXCEPINFO* exception) {
    const VARTYPE type = V_VT(&value);
    if (type == VT_BSTR) {
      // A null BSTR stands for the empty text. SysStringLen takes the stored length, so a null
      // character inside the text does not cut it short.
      const BSTR text = V_BSTR(&value);
      sheet_->PutText(column_, firstRow_, lastRow_,
                      text != nullptr ? std::wstring_view(text, SysStringLen(text)) : L"");
      return S_OK;
    }
    // Strips the array flag to leave the element type: VT_ARRAY | VT_R8 gives VT_R8. A single
    // number lacks the flag and is refused.
    const VARTYPE element = static_cast<VARTYPE>(type & ~VT_ARRAY);
    if ((type & VT_ARRAY) == 0 || (type & VT_BYREF) != 0 ||
        (element != VT_R8 && element != VT_R4 && element != VT_I4)) {
      return HostException(exception, L"Value: only a text or an array of numbers is taken.");
    }
    SAFEARRAY* array = V_ARRAY(&value);
    const std::int64_t rows = lastRow_ - firstRow_ + 1;
    LONG low1 = 0, high1 = -1, low2 = 0, high2 = -1;
    VARTYPE stored = VT_EMPTY;
    // The array's own element type must agree with the VARIANT's, because ArrayElement casts the
    // raw data by it. Dimension 1 is the rows and dimension 2 the columns.
    if (array == nullptr || SafeArrayGetDim(array) != 2 ||
        FAILED(SafeArrayGetVartype(array, &stored)) || stored != element ||
        FAILED(SafeArrayGetLBound(array, 1, &low1)) ||
        FAILED(SafeArrayGetUBound(array, 1, &high1)) ||
        FAILED(SafeArrayGetLBound(array, 2, &low2)) ||
        FAILED(SafeArrayGetUBound(array, 2, &high2))) {
      return HostException(exception, L"Value: the array is no two-dimensional array of its type.");
    }
    // Widened before the subtraction, since the distance between two LONG bounds can exceed a
    // LONG. Any lower bound is accepted; only the extent counts, so bounds 1 to 9 fit B2:B10.
    const std::int64_t arrayRows = std::int64_t{high1} - low1 + 1;
    const std::int64_t arrayColumns = std::int64_t{high2} - low2 + 1;
    if (arrayRows != rows || arrayColumns != 1) {
      return HostException(exception, Widen(Format("Value: an array of %lld x %lld for a range of "
                                                   "%lld x 1.",
                                                   static_cast<long long>(arrayRows),
                                                   static_cast<long long>(arrayColumns),
                                                   static_cast<long long>(rows))));
    }
    void* data = nullptr;
    if (FAILED(SafeArrayAccessData(array, &data))) {
      return HostException(exception, L"Value: the array's data cannot be read.");
    }
    // With a single column the elements lie in row order, so element r belongs to row firstRow_ +
    // r. When keep_ is off nothing is stored.
    for (std::int64_t r = 0; sheet_->keep_ && r < rows; ++r) {
      HostCell& cell = sheet_->cells_[CellKey(firstRow_ + r, column_)];
      cell.kind = HostCellKind::kNumber;
      cell.number = ArrayElement(data, element, static_cast<std::size_t>(r));
      // The cell may have held a text or formula before.
      cell.text.clear();
    }
    // The array stays locked until this call, and a locked array cannot be destroyed by its owner.
    SafeArrayUnaccessData(array);
    // Counted whether or not the cells are kept.
    sheet_->cellsPut_ += rows;
    return S_OK;
  }

  HostWorksheet* sheet_;
  int column_;
  std::int64_t firstRow_;
  std::int64_t lastRow_;
  // Starts at one for the reference that GetRange hands to its caller in the result.
  ULONG references_ = 1;
};

HostWorksheet::HostWorksheet() = default;
HostWorksheet::~HostWorksheet() = default;

HRESULT HostWorksheet::QueryInterface(REFIID id, void** object) {
  if (object == nullptr) return E_POINTER;
  if (IsEqualIID(id, IID_IUnknown) || IsEqualIID(id, IID_IDispatch)) {
    *object = static_cast<IDispatch*>(this);
    AddRef();
    return S_OK;
  }
  *object = nullptr;
  return E_NOINTERFACE;
}

ULONG HostWorksheet::AddRef() { return ++references_; }
// Reaching zero frees nothing: the sheet belongs to whoever declared it, and the count only shows
// which references are outstanding. Ranges must therefore be released before the sheet goes out of
// scope.
ULONG HostWorksheet::Release() { return --references_; }

HRESULT HostWorksheet::GetTypeInfoCount(UINT* count) {
  if (count != nullptr) *count = 0;
  return S_OK;
}

HRESULT HostWorksheet::GetTypeInfo(UINT, LCID, ITypeInfo** info) {
  if (info != nullptr) *info = nullptr;
  return E_NOTIMPL;
}

HRESULT HostWorksheet::GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID, DISPID* ids) {
  const HostSide host;
  HRESULT code = S_OK;
  const HostFault* fault = nullptr;
  if (Failing(&code, nullptr, &fault)) return code;
  if (count != 1 || names == nullptr || ids == nullptr) return E_INVALIDARG;
  if (!SameName(names[0], L"Range")) {
    ids[0] = DISPID_UNKNOWN;
    return DISP_E_UNKNOWNNAME;
  }
  ids[0] = kRangeMember;
  return S_OK;
}

HRESULT HostWorksheet::Invoke(DISPID member, REFIID, LCID, WORD flags, DISPPARAMS* parameters,
                              VARIANT* result, EXCEPINFO* exception, UINT*) {
  const HostSide host;
  HRESULT code = S_OK;
  const HostFault* fault = nullptr;
  if (Failing(&code, exception, &fault)) {
    // These two faults report success yet deliver no usable range: the result is either VT_EMPTY
    // or a VT_DISPATCH holding null. They apply only when the failing call is the one for Range;
    // on another call the fault's code is returned.
    if (member == kRangeMember && result != nullptr && (fault->emptyRange || fault->nullRange)) {
      VariantInit(result);
      if (fault->nullRange) {
        V_VT(result) = VT_DISPATCH;
        V_DISPATCH(result) = nullptr;
      }
      return S_OK;
    }
    return code;
  }
  if (member != kRangeMember) return DISP_E_MEMBERNOTFOUND;
  // One flag is enough, because callers may ask for a property with arguments as a get, as a
  // method or as both.
  if ((flags & (DISPATCH_PROPERTYGET | DISPATCH_METHOD)) == 0) {
    return HostException(exception, L"Range: the range can only be asked for.");
  }
  return GetRange(parameters, result, exception);
}

HRESULT HostWorksheet::GetRange(DISPPARAMS* parameters, VARIANT* result, EXCEPINFO* exception) {
  if (parameters == nullptr || parameters->cArgs != 1 || parameters->cNamedArgs != 0) {
    return DISP_E_BADPARAMCOUNT;
  }
  if (result == nullptr) return E_INVALIDARG;
  const VARIANT& argument = parameters->rgvarg[0];
  if (V_VT(&argument) != VT_BSTR || V_BSTR(&argument) == nullptr) return DISP_E_TYPEMISMATCH;
  const std::wstring_view reference(V_BSTR(&argument), SysStringLen(V_BSTR(&argument)));
  int column = 0;
  std::int64_t firstRow = 0;
  std::int64_t lastRow = 0;
  if (!ParseReference(reference, &column, &firstRow, &lastRow)) {
    return HostException(exception, L"Range: " + Quoted(reference) + L" is no reference here.");
  }
  VariantInit(result);
  V_VT(result) = VT_DISPATCH;
  // The new range's first reference passes to the caller, who releases it by clearing the VARIANT.
  V_DISPATCH(result) = new HostRange(this, column, firstRow, lastRow);
  return S_OK;
}

bool HostWorksheet::ParseReference(std::wstring_view reference, int* column, std::int64_t* firstRow,
                                   std::int64_t* lastRow) {
  // "B2:B10" gives column 1 and rows 1 to 9; a lone "B2" gives row 1 as both first and last.
  // References across columns or running upwards are refused. The outputs may already be written
  // when the result is false.
  const std::size_t colon = reference.find(L':');
  if (colon == std::wstring_view::npos) {
    if (!ParseCell(reference, column, firstRow)) return false;
    *lastRow = *firstRow;
    return true;
  }
  int lastColumn = 0;
  if (!ParseCell(reference.substr(0, colon), column, firstRow) ||
      !ParseCell(reference.substr(colon + 1), &lastColumn, lastRow)) {
    return false;
  }
  return lastColumn == *column && *lastRow >= *firstRow;
}

void HostWorksheet::PutText(int column, std::int64_t firstRow, std::int64_t lastRow,
                            std::wstring_view text) {
  // The order of the tests matters: numbers are tried before the formula signs, so "-5" becomes a
  // number while "-A1" becomes the formula "=-A1".
  HostCell cell;
  if (text.empty()) {
    cell.kind = HostCellKind::kEmpty;
  } else if (text.front() == L'\'') {
    // A leading apostrophe marks what follows as text and is not part of the cell.
    cell.kind = HostCellKind::kText;
    cell.text = text.substr(1);
  } else if (text.front() == L'=') {
    cell.kind = HostCellKind::kFormula;
    cell.text = text;
  } else if (TypedNumber(text, &cell.number)) {
    cell.kind = HostCellKind::kNumber;
  } else if (text.front() == L'+' || text.front() == L'-' || text.front() == L'@') {
    // What starts so and is no number is taken as a formula.
    cell.kind = HostCellKind::kFormula;
    cell.text = L"=" + std::wstring(text);
  } else {
    cell.kind = HostCellKind::kText;
    cell.text = text;
  }
  cellsPut_ += lastRow - firstRow + 1;
  for (std::int64_t row = firstRow; keep_ && row <= lastRow; ++row) {
    // An empty text removes the entry instead of storing an empty cell, so cells_ holds only
    // filled cells and UsedRows and Csv do not count cleared ones.
    if (cell.kind == HostCellKind::kEmpty) {
      cells_.erase(CellKey(row, column));
    } else {
      cells_[CellKey(row, column)] = cell;
    }
  }
}

bool HostWorksheet::Failing(HRESULT* code, EXCEPINFO* exception, const HostFault** fault) {
  // Counts each call, including those that do not fail. A planned fault fires once, on the exact
  // call, and is then disarmed; *fault points into the sheet and is set only when the result is
  // true.
  ++calls_;
  if (failAt_ == 0 || calls_ != failAt_) return false;
  failAt_ = 0;
  *fault = &fault_;
  *code = fault_.code;
  if (fault_.code == DISP_E_EXCEPTION) HostException(exception, fault_.description, fault_.scode);
  return true;
}

void HostWorksheet::FailCall(int n, HostFault fault) {
  // With n = 1 the very next counted call fails. Looking up a name and invoking it count as two
  // calls. A new plan replaces one that has not fired.
  failAt_ = calls_ + n;
  fault_ = std::move(fault);
}

HostCell HostWorksheet::Cell(std::int64_t row, int column) const {
  const auto found = cells_.find(CellKey(row, column));
  return found != cells_.end() ? found->second : HostCell{};
}

double HostWorksheet::Number(std::int64_t row, int column) const {
  const HostCell cell = Cell(row, column);
  // NaN marks a cell that is empty or holds text or a formula, so it cannot be mistaken for a
  // zero.
  return cell.kind == HostCellKind::kNumber ? cell.number
                                            : std::numeric_limits<double>::quiet_NaN();
}

std::wstring HostWorksheet::Text(std::int64_t row, int column) const {
  return Cell(row, column).text;
}

int HostWorksheet::UsedColumns() const {
  int columns = 0;
  // All cells are visited because the key order puts the widest row anywhere; an empty sheet gives
  // 0.
  for (const auto& [key, cell] : cells_) {
    columns = std::max(columns, static_cast<int>(key % kSheetColumns) + 1);
  }
  return columns;
}

std::int64_t HostWorksheet::UsedRows() const {
  // The last key lies in the lowest used row, so no search is needed.
  return cells_.empty() ? 0 : cells_.rbegin()->first / kSheetColumns + 1;
}

std::string HostWorksheet::Csv() const {
  const int columns = UsedColumns();
  std::string csv;
  // Walks the rows and the ordered cells together. A row without cells consumes none and still
  // prints its commas: with three columns and cells only in rows 0 and 2, the middle line is ",,".
  // Every line has the same number of fields, and an empty sheet gives an empty string.
  std::int64_t row = 0;
  auto next = cells_.begin();
  for (; next != cells_.end(); ++row) {
    std::vector<std::string> fields(static_cast<std::size_t>(columns));
    for (; next != cells_.end() && next->first / kSheetColumns == row; ++next) {
      const HostCell& cell = next->second;
      std::string& field = fields[static_cast<std::size_t>(next->first % kSheetColumns)];
      if (cell.kind == HostCellKind::kNumber) {
        char digits[32];
        // Writes the shortest digits that read back as the same double, with a point whatever the
        // locale, so the output is exact and repeatable.
        const auto end = std::to_chars(digits, digits + sizeof digits, cell.number).ptr;
        field.assign(digits, end);
      } else {
        // UTF-8, quoted when the text holds a separator, a quote or a line break.
        std::string text;
        const int length =
            WideCharToMultiByte(CP_UTF8, 0, cell.text.c_str(), static_cast<int>(cell.text.size()),
                                nullptr, 0, nullptr, nullptr);
        text.resize(static_cast<std::size_t>(length));
        WideCharToMultiByte(CP_UTF8, 0, cell.text.c_str(), static_cast<int>(cell.text.size()),
                            text.data(), length, nullptr, nullptr);
        if (text.find_first_of(",\"\r\n") != std::string::npos) {
          std::string quoted = "\"";
          // Quotes inside the text are doubled: a"b comes out as "a""b".
          for (const char c : text) quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
          text = quoted + "\"";
        }
        field = text;
      }
    }
    for (int c = 0; c < columns; ++c) {
      if (c > 0) csv += ',';
      csv += fields[static_cast<std::size_t>(c)];
    }
    csv += '\n';
  }
  return csv;
}
