#include "Builders/AtfText.h"

#include <iterator>
#include <vector>

#include "Common/Text.h"

std::string AtfTextBuilder::Text() const {
  std::string text = "ATF\t" + version_ + lineEnd_;
  text += Format("%d\t%d", static_cast<int>(records_.size()), static_cast<int>(titles_.size())) +
          lineEnd_;
  for (const std::string& record : records_) text += "\"" + record + "\"" + lineEnd_;
  for (std::size_t i = 0; i < titles_.size(); ++i) {
    text += (i > 0 ? "\t\"" : "\"") + titles_[i] + "\"";
  }
  text += lineEnd_;
  for (std::size_t r = 0; r < rows_.size(); ++r) {
    for (std::size_t i = 0; i < rows_[r].size(); ++i) text += (i > 0 ? "\t" : "") + rows_[r][i];
    if (finalLineEnd_ || r + 1 < rows_.size()) text += lineEnd_;
  }
  return text;
}

namespace {

// Writes value / 10^decimals with exactly that many decimals, as printf's %.Nf would, and
// returns the end: the full-size recording has millions of cells, too many for printf.
char* WriteFixed(char* out, long long value, int decimals) {
  if (value < 0) {
    *out++ = '-';
    value = -value;
  }
  char digits[24];
  int n = 0;
  do {
    digits[n++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value != 0 || n <= decimals);
  while (n > 0) {
    *out++ = digits[--n];
    if (n == decimals && decimals > 0) *out++ = '.';
  }
  return out;
}

char* WriteCell(char* out, int column, int row) {
  // 20 kHz sampling in the first column; the traces in steps of 1/8, exact in a double.
  if (column == 0) return WriteFixed(out, row * 5LL, 5);
  const int step = (row * 37 + column * 1013) % 16001 - 8000;
  return WriteFixed(out, step * 125LL, 3);
}

}  // namespace

std::string AtfRecordingCell(int column, int row) {
  char cell[32];
  return std::string(cell, WriteCell(cell, column, row));
}
std::string AtfRecordingText(int columns, int records, int rows) {
  std::string text = Format("ATF\t1.0\r\n%d\t%d\r\n", records, columns);
  text.reserve(static_cast<std::size_t>(rows) * columns * 9 + 4096);
  // The first lines as an acquisition program writes them; only the first field of each is kept.
  static const char* const kRecords[] = {
      "\"Mode=episodes\"",
      "\"Comment=\"",
      "\"Range=10,10\"",
      "\"Inputs=\"\t\"IN 0\"",
  };
  constexpr int kFixed = static_cast<int>(std::size(kRecords));
  for (int n = 0; n < records; ++n) {
    text += (n < kFixed ? std::string(kRecords[n]) : Format("\"Setting%d=%d\"", n, n * 3)) + "\r\n";
  }
  text += "\"Time (s)\"";
  for (int c = 1; c < columns; ++c) text += Format("\t\"Trace #%d (\xB5V)\"", c);
  std::vector<char> line(static_cast<std::size_t>(columns) * 32 + 2);
  for (int r = 0; r < rows; ++r) {
    char* out = line.data();
    *out++ = '\r';
    *out++ = '\n';
    for (int c = 0; c < columns; ++c) {
      if (c > 0) *out++ = '\t';
      out = WriteCell(out, c, r);
    }
    text.append(line.data(), out);
  }
  return text;
}
