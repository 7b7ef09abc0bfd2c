// The ATF export: one text file's chosen columns into the worksheet, numeric columns as numbers
// (with the chosen replacements for blank and error cells) and text columns cell by cell.
#include <span>
#include <string>
#include <vector>

#include "Atf/ATFReader.h"
#include "Atf/AtfImportDialog.h"
#include "Common/ImportRoad.h"
#include "Common/Module.h"
#include "Common/SystemText.h"
#include "Common/WorksheetWriter.h"

namespace {

constexpr wchar_t kATFFilter[] = L"ATF Files (*ATF;*.txt)\0*.ATF;*.txt\0All Files (*.*)\0*.*\0";

struct ATFImportRequest {
  IDispatch* sheet = nullptr;
  ATFImportDialogPart dialog;
};

// Writes the chosen columns from column A on, in the order of the dialog's list.
int WriteATFColumns(const ATFImportRequest& request) {
  const ATFReader& reader = *request.dialog.reader;
  // Turns a reader status into its message for SheetColumns. The reader is captured by reference,
  // so it must outlive the sheet; here it is a member of the road that makes the call.
  SheetColumns sheet(request.sheet, [&reader](int status) {
    std::wstring text;
    reader.GetStatusText(status, &text);
    return text;
  });
  // One row count, read once, serves every chosen column.
  int rows = 0;
  if (const int status = reader.GetRowCount(&rows); status != kATFOk) {
    return sheet.ReaderError(status);
  }
  // Both buffers are kept across cells and columns, and the wide one only ever grows.
  std::string narrow;
  std::vector<wchar_t> wide;
  for (const int column : request.dialog.columns.items) {
    int type = 0;
    if (const int status = reader.GetColumnType(column, &type); status != kATFOk) {
      return sheet.ReaderError(status);
    }
    int status = kWriterOk;
    // Type 1 is read as text; every other type is read as numbers through GetValue.
    if (type != 1) {
      // Here first is the block's starting row: with first 1000 and a block of 500, rows 1000 to
      // 1499 are read.
      status = sheet.AppendColumn(rows, [&](std::int64_t first, std::span<double> block) {
        for (std::size_t i = 0; i < block.size(); ++i) {
          const int read = reader.GetValue(column, static_cast<int>(first + i), &block[i]);
          if (read != kATFOk) return read;
        }
        return 0;
      });
    } else {
      status = sheet.AppendTexts(rows, [&](std::int64_t row, std::wstring& text) {
        const int read = reader.GetText(column, static_cast<int>(row), &narrow);
        if (read != kATFOk) return read;
        // A text of n bytes in the ANSI code page never needs more than n characters.
        if (wide.size() < narrow.size() + 1) wide.resize(narrow.size() + 1);
        // The buffer has room for the terminator: 5 bytes need 6 wide characters. It may still be
        // longer from an earlier cell, so the text is taken up to the terminator, not by buffer
        // size.
        AnsiToWide(narrow.c_str(), wide.data(), static_cast<int>(wide.size()));
        text = wide.data();
        return 0;
      });
    }
    // The first column that fails ends the import; the later ones are not tried.
    if (status != kWriterOk) return status;
  }
  return kWriterOk;
}

class ATFRoad final : public ImportRoad {
 public:
  explicit ATFRoad(IDispatch* sheet) : ImportRoad({kATFFilter, false}) {
    request_.sheet = sheet;
    // Points at this object's own reader, so the dialog, Open and Write share one open file. A
    // copied road would still point at the first one's reader.
    request_.dialog.reader = &reader_;
    request_.dialog.module = ModuleInstance;
  }

 private:
  std::span<wchar_t> PathBuffer() override { return request_.dialog.path; }
  int Open(const wchar_t* path) override { return reader_.Open(path); }
  std::wstring StatusText(int status) override {
    std::wstring text;
    reader_.GetStatusText(status, &text);
    return text;
  }
  SystemError RunDialog() override {
    return static_cast<SystemError>(ATFImportDialog(request_.dialog));
  }
  bool Cancelled() const override { return request_.dialog.cancelled != 0; }
  bool SelectionsAllocated() const override { return request_.dialog.columns.Stored(); }
  int Write() override {
    // Both replacements must be set before the columns are written, because the cell values are
    // read from the reader during that call.
    reader_.SetBlankReplacement(request_.dialog.blankReplacement);
    reader_.SetErrorReplacement(request_.dialog.errorReplacement);
    return WriteATFColumns(request_);
  }
  void FreeSelections() override { request_.dialog.columns = {}; }
  void Close() override { reader_.Close(); }

  ATFReader reader_;
  ATFImportRequest request_;
};

}  // namespace

extern "C" int __stdcall XLATFFileLoad(IDispatch** sheet) {
  ATFRoad road(SheetFrom(sheet));
  return road.Run();
}
