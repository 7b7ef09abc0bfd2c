#include "Atf/ATFReader.h"

#include <new>

#include "Common/File.h"
#include "Common/SystemText.h"
#include "Common/Text.h"

int ATFReader::Open(const wchar_t* path) {
  if (path == nullptr) return kATFNoString;
  if (file_ != nullptr) return kATFAlreadyOpen;

  FileHandle file = nullptr;
  if (const SystemError error = FileOpen(&file, path, kFileReadOnly); error != 0) {
    lastError_ = error;
    return kATFSystemError;
  }
  std::int64_t size = 0;
  if (const SystemError error = FileGetSize(file, &size); error != 0) {
    FileClose(file);
    lastError_ = error;
    return kATFSystemError;
  }
  // The whole text is held in memory with its cells: a text beyond this cannot be.
  if (size < 0 || size > ATFCellStore::kMaxTextBytes) {
    FileClose(file);
    return kATFOutOfMemory;
  }
  const auto length = static_cast<std::uint32_t>(size);
  std::unique_ptr<char[]> text(new (std::nothrow) char[length + 1]);
  if (text == nullptr) {
    FileClose(file);
    return kATFOutOfMemory;
  }
  if (const SystemError error = FileReadExact(file, text.get(), length); error != 0) {
    FileClose(file);
    lastError_ = error;
    return kATFSystemError;
  }
  text[length] = 0;
  file_ = file;
  text_ = std::move(text);

  bool parsed = false;
  try {
    parser_.Reset();
    parsed = parser_.Parse(text_.get(), length);
  } catch (const std::bad_alloc&) {
    Close();
    return kATFOutOfMemory;
  }
  if (!parsed) {
    Close();  // the parser keeps its line number for the status text
    return kATFInvalidText;
  }
  return kATFOk;
}

void ATFReader::Close() {
  if (file_ != nullptr) {
    FileClose(file_);
    file_ = nullptr;
  }
  parser_.Reset();
  text_.reset();
}

int ATFReader::CheckColumn(int column) const {
  if (file_ == nullptr) return kATFNotOpen;
  if (column < 0 || column >= parser_.GetColumnCount()) return kATFBadColumn;
  return kATFOk;
}

int ATFReader::CheckCell(int column, int row) const {
  if (const int status = CheckColumn(column); status != kATFOk) return status;
  if (row < 0 || row >= parser_.GetRowCount()) return kATFBadRow;
  return kATFOk;
}

int ATFReader::GetColumnCount(int* count) const {
  if (file_ == nullptr) return kATFNotOpen;
  *count = parser_.GetColumnCount();
  return kATFOk;
}

int ATFReader::GetTitle(int column, std::string* title) const {
  if (const int status = CheckColumn(column); status != kATFOk) return status;
  *title = parser_.GetTitle(column).Text();
  return kATFOk;
}

int ATFReader::GetColumnType(int column, int* type) const {
  if (const int status = CheckColumn(column); status != kATFOk) return status;
  *type = parser_.GetColumnType(column);
  return kATFOk;
}

int ATFReader::GetCommentCount(int* count) const {
  if (file_ == nullptr) return kATFNotOpen;
  *count = parser_.GetCommentCount();
  return kATFOk;
}

int ATFReader::GetComment(int comment, std::string* text) const {
  if (file_ == nullptr) return kATFNotOpen;
  if (comment < 0 || comment >= parser_.GetCommentCount()) return kATFBadComment;
  *text = parser_.GetComment(comment).Text();
  return kATFOk;
}

int ATFReader::GetRowCount(int* rows) const {
  if (file_ == nullptr) return kATFNotOpen;
  *rows = parser_.GetRowCount();
  return kATFOk;
}

int ATFReader::GetValue(int column, int row, double* value) const {
  if (const int status = CheckCell(column, row); status != kATFOk) return status;
  double cellValue = 0.0;
  switch (parser_.GetCellValue(column, row, &cellValue)) {
    case kATFNumeric: *value = cellValue; break;
    case kATFBlank: *value = blankReplacement_; break;
    case kATFError:
    case kATFText: *value = errorReplacement_; break;
  }
  return kATFOk;
}

int ATFReader::GetText(int column, int row, std::string* text) const {
  if (const int status = CheckCell(column, row); status != kATFOk) return status;
  *text = parser_.GetCell(column, row).Text();
  return kATFOk;
}

int ATFReader::GetFileSignature(std::uint8_t* signature) const {
  if (file_ == nullptr) return kATFNotOpen;
  if (signature == nullptr) return kATFNoString;
  std::int64_t size = 0;
  if (const SystemError error = FileGetSize(file_, &size); error != 0) {
    lastError_ = error;
    return kATFSystemError;
  }
  const auto put = [signature](int offset, std::uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i)
      signature[offset + i] = static_cast<std::uint8_t>(value >> (8 * i));
  };
  put(0, static_cast<std::uint64_t>(size), 8);
  put(8, static_cast<std::uint32_t>(parser_.GetColumnCount()), 4);
  put(12, static_cast<std::uint32_t>(parser_.GetRowCount()), 4);
  return kATFOk;
}

int ATFReader::GetVersion(std::string* version) const {
  if (file_ == nullptr) return kATFNotOpen;
  *version = parser_.GetVersion();
  return kATFOk;
}

int ATFReader::GetStatusText(int status, std::wstring* text) const {
  const char* fixed = nullptr;
  switch (status) {
    case kATFOk: fixed = "atf: No error."; break;
    case kATFSystemError: {
      wchar_t buffer[256];
      const int found = SystemErrorText(lastError_, buffer, 256);
      *text = buffer;
      return found;
    }
    case kATFOutOfMemory: fixed = "ATF: Out of memory."; break;
    case kATFNoString: fixed = "ATF: String parameter expected."; break;
    case kATFInvalidText:
      *text = Widen(Format("ATF: Invalid text encountered at line %d.", parser_.GetLineNumber()));
      return 1;
    case kATFAlreadyOpen: fixed = "ATF: A file is already open."; break;
    case kATFNotOpen: fixed = "ATF: No file is open."; break;
    case kATFBadColumn: fixed = "ATF: Invalid column number."; break;
    case kATFBadRow: fixed = "ATF: Invalid row number."; break;
    case kATFBadComment: fixed = "ATF: Invalid comment number."; break;
    case kATFInconsistentTypes: fixed = "ATF: A column contains inconsistent data types."; break;
    default: *text = L"ATF: Unknown status."; return 0;
  }
  *text = Widen(fixed);
  return 1;
}
