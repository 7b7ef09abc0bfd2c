// A stand-in for the host's worksheet, for tests and for trying the library without the host.
// It answers the automation calls the writers make (the sheet's Range, the range's Value) as
// strictly as the host does: references within A1:XFD1048576, one column at most, arrays whose
// shape matches the range, and texts taken as the host takes typed input (a leading = makes a
// formula, a leading apostrophe marks a text and is not kept, a plain number becomes a number).
// A refused call fails with an automation exception that describes why. It counts references
// to itself and to its range objects, and can be told to fail one call.
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "Common/Windows.h"

#include <oaidl.h>

enum class HostCellKind { kEmpty, kNumber, kText, kFormula };

struct HostCell {
  HostCellKind kind = HostCellKind::kEmpty;
  double number = 0.0;
  std::wstring text;  // a text, or a formula with its leading =
};

// What one failing call does.
struct HostFault {
  HRESULT code = DISP_E_EXCEPTION;  // what the call returns
  // For DISP_E_EXCEPTION: the exception's description (none when empty) and code.
  std::wstring description;
  SCODE scode = 0;
  // The Range call succeeds but hands back no object: a VARIANT of no type, or an object
  // VARIANT holding a null pointer.
  bool emptyRange = false;
  bool nullRange = false;
};

class HostWorksheet : public IDispatch {
 public:
  // The creator holds the first reference and keeps the object; it is not deleted when the
  // count returns to zero.
  HostWorksheet();
  HostWorksheet(const HostWorksheet&) = delete;
  HostWorksheet& operator=(const HostWorksheet&) = delete;
  virtual ~HostWorksheet();

  // IUnknown and IDispatch.
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID id, void** object) override;
  ULONG STDMETHODCALLTYPE AddRef() override;
  ULONG STDMETHODCALLTYPE Release() override;
  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override;
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT index, LCID locale, ITypeInfo** info) override;
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID id, LPOLESTR* names, UINT count, LCID locale,
                                          DISPID* ids) override;
  HRESULT STDMETHODCALLTYPE Invoke(DISPID member, REFIID id, LCID locale, WORD flags,
                                   DISPPARAMS* parameters, VARIANT* result, EXCEPINFO* exception,
                                   UINT* argumentError) override;

  // The cell at a 0-based row and column.
  HostCell Cell(std::int64_t row, int column) const;
  // The number in a cell, or NaN when it holds none.
  double Number(std::int64_t row, int column) const;
  std::wstring Text(std::int64_t row, int column) const;
  // Cells that hold something.
  std::size_t CellCount() const { return cells_.size(); }
  // Columns from A up to the last one used (0 for an empty sheet), and rows likewise.
  int UsedColumns() const;
  std::int64_t UsedRows() const;
  // The used part of the sheet as comma-separated lines, one a row.
  std::string Csv() const;

  // References held on the sheet (the creator's included) and range objects not yet released.
  ULONG References() const { return references_; }
  int LiveRanges() const { return liveRanges_; }
  // GetIDsOfNames and Invoke calls so far, on the sheet and on its ranges.
  int Calls() const { return calls_; }
  // Makes call number n (counted from 1, from now on) fail as the fault says.
  void FailCall(int n, HostFault fault);
  // From now on every call is checked as strictly, but the values put are not kept, so a long
  // import costs what the host's checks cost and no memory for its cells.
  void KeepNothing() { keep_ = false; }
  // Cells that the puts so far have filled, a cell put twice counted twice; counted also when
  // nothing is kept.
  std::int64_t CellsPut() const { return cellsPut_; }

  // Parses "C7" or "C1:C10" into 0-based column and rows; false for anything else or anything
  // beyond the sheet.
  static bool ParseReference(std::wstring_view reference, int* column, std::int64_t* firstRow,
                             std::int64_t* lastRow);

 private:
  friend class HostRange;
  // True when this call is the one that is to fail; the fault is then applied.
  bool Failing(HRESULT* code, EXCEPINFO* exception, const HostFault** fault);
  HRESULT GetRange(DISPPARAMS* parameters, VARIANT* result, EXCEPINFO* exception);
  void PutText(int column, std::int64_t firstRow, std::int64_t lastRow, std::wstring_view text);

  std::map<std::int64_t, HostCell> cells_;  // by row * columns + column
  ULONG references_ = 1;
  int liveRanges_ = 0;
  int calls_ = 0;
  int failAt_ = 0;
  HostFault fault_;
  bool keep_ = true;
  std::int64_t cellsPut_ = 0;
};

// Fills an exception block with a description and returns DISP_E_EXCEPTION.
HRESULT HostException(EXCEPINFO* exception, const std::wstring& description, SCODE code = 0);
