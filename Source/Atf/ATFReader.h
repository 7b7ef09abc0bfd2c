// The reader of ATF text files: reads one file whole, parses it and answers for its header
// records, columns and cells. Blank and error cells read as two numbers that the caller sets.
// Every query returns a status (kATFOk or one of the codes below).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "Atf/ATFParser.h"
#include "Common/SystemTypes.h"

enum ATFStatus : int {
  kATFOk = 0,
  kATFSystemError = 1,  // the system error is kept for the status text
  kATFOutOfMemory = 2,
  kATFNoString = 3,
  kATFInvalidText = 4,  // reported with the line where the text went wrong
  kATFAlreadyOpen = 5,
  kATFNotOpen = 6,
  kATFBadColumn = 7,
  kATFBadRow = 8,
  kATFBadComment = 9,
  kATFInconsistentTypes = 10,
};

// Bytes 0 to 7 the file size, 8 to 11 the column count, 12 to 15 the row count, little-endian.
inline constexpr int kATFSignatureBytes = 16;

class ATFReader {
 public:
  ATFReader() = default;
  ATFReader(const ATFReader&) = delete;
  ATFReader& operator=(const ATFReader&) = delete;
  ~ATFReader() { Close(); }

  int Open(const wchar_t* path);
  void Close();

  int GetColumnCount(int* count) const;
  int GetTitle(int column, std::string* title) const;
  // 1 for a text column, 0 for a numeric one.
  int GetColumnType(int column, int* type) const;
  int GetCommentCount(int* count) const;
  int GetComment(int comment, std::string* text) const;
  int GetRowCount(int* rows) const;
  // A numeric cell's value; the blank replacement for a blank cell, the error replacement for
  // an error cell (and for a text cell, which no caller should ask for a number).
  int GetValue(int column, int row, double* value) const;
  // The cell as written in the file, without quotes; empty for a blank cell.
  int GetText(int column, int row, std::string* text) const;
  int GetFileSignature(std::uint8_t* signature) const;
  int GetVersion(std::string* version) const;
  // 1 for a status of the table, 0 for any other (whose text is written too).
  int GetStatusText(int status, std::wstring* text) const;
  static int GetInterfaceVersion() { return 9; }

  void SetBlankReplacement(double value) { blankReplacement_ = value; }
  void SetErrorReplacement(double value) { errorReplacement_ = value; }

 private:
  int CheckColumn(int column) const;
  int CheckCell(int column, int row) const;

  ATFParser parser_;
  FileHandle file_ = nullptr;
  mutable SystemError lastError_ = 0;  // kept for the status text of kATFSystemError
  std::unique_ptr<char[]> text_;
  double blankReplacement_ = 0.0;
  double errorReplacement_ = 0.0;
};
