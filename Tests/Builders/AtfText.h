// Lays out made-up ATF texts: a small one line by line, or one shaped like a real recording.
#pragma once

#include <string>
#include <vector>

class AtfTextBuilder {
 public:
  AtfTextBuilder& Version(std::string version) {
    version_ = std::move(version);
    return *this;
  }
  AtfTextBuilder& LineEnd(std::string lineEnd) {
    lineEnd_ = std::move(lineEnd);
    return *this;
  }
  // A header record, written in double quotes.
  AtfTextBuilder& Record(std::string text) {
    records_.push_back(std::move(text));
    return *this;
  }
  // The column titles, each written in double quotes; their number is the column count.
  AtfTextBuilder& Titles(std::vector<std::string> titles) {
    titles_ = std::move(titles);
    return *this;
  }
  // A data row, its fields written as given and joined by TABs.
  AtfTextBuilder& Row(std::vector<std::string> fields) {
    rows_.push_back(std::move(fields));
    return *this;
  }
  // Leaves the last row without a line end, as many writers do.
  AtfTextBuilder& NoFinalLineEnd() {
    finalLineEnd_ = false;
    return *this;
  }

  std::string Text() const;

 private:
  std::string version_ = "1.0";
  std::string lineEnd_ = "\r\n";
  std::vector<std::string> records_;
  std::vector<std::string> titles_;
  std::vector<std::vector<std::string>> rows_;
  bool finalLineEnd_ = true;
};

// A text shaped like an exported recording: quoted header records (one holds a comma), a time
// column and columns of traces titled with the micro sign as byte 0xB5, values with a few
// decimals, CR LF line ends and none after the last row.
std::string AtfRecordingText(int columns, int records, int rows);
// The text of cell (column, row) in AtfRecordingText.
std::string AtfRecordingCell(int column, int row);
