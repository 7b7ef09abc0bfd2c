// Opens each input as an ATF file and asks for every record, title and cell, and for the ones
// just before and past each end.
#include <cstddef>
#include <cstdint>
#include <string>

#include "Atf/ATFReader.h"
#include "Fuzz/FuzzInput.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  ATFReader reader;
  if (reader.Open(FuzzFile(".atf", data, size).c_str()) != kATFOk) return 0;
  int columns = 0;
  int rows = 0;
  int comments = 0;
  reader.GetColumnCount(&columns);
  reader.GetRowCount(&rows);
  reader.GetCommentCount(&comments);
  std::uint8_t signature[16];
  std::string version;
  reader.GetFileSignature(signature);
  reader.GetVersion(&version);
  std::string text;
  for (int n = -1; n <= comments; ++n) reader.GetComment(n, &text);
  for (int c = -1; c <= columns; ++c) {
    int type = 0;
    reader.GetTitle(c, &text);
    reader.GetColumnType(c, &type);
    for (int r = -1; r <= rows; ++r) {
      double value = 0.0;
      reader.GetValue(c, r, &value);
      reader.GetText(c, r, &text);
    }
  }
  reader.Close();
  return 0;
}
