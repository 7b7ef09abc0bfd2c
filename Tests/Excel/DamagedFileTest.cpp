// Damaged recordings of every format through the library's exports, as a macro would import them:
// each file of a made-up recording is cut at a spread of lengths and has header bytes flipped,
// and each import, worked by the dialog driver with the dialog's defaults, must end in an import
// or a message box. A cut file may import less than the whole file, never a value that the whole
// file does not hold at that cell.
#include <doctest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "Common/Text.h"
#include "ExportRecordings.h"
#include "Host/DialogDriver.h"
#include "Host/HostWorksheet.h"
#include "LibraryExport.h"
#include "StoredSettings.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Lengths from none to one short of the whole: powers of two, which meet the fields of headers
// and the bounds of blocks, and a few fractions of the file.
std::vector<std::size_t> CutLengths(std::size_t size) {
  std::vector<std::size_t> lengths{0, 1, 3};
  for (std::size_t n = 8; n < size; n *= 2) lengths.push_back(n);
  for (const std::size_t n : {size / 3, size / 2, size * 2 / 3, size * 9 / 10, size - 1})
    lengths.push_back(n);
  std::sort(lengths.begin(), lengths.end());
  lengths.erase(std::unique(lengths.begin(), lengths.end()), lengths.end());
  std::erase_if(lengths, [&](std::size_t n) { return n >= size; });
  return lengths;
}

// Copies of the bytes with a header byte inverted, or four (a count or an offset turned
// negative or huge), at places spread over the first kilobyte.
std::vector<Bytes> FlippedHeaders(const Bytes& bytes) {
  std::vector<Bytes> copies;
  const std::size_t header = std::min<std::size_t>(bytes.size(), 1024);
  std::uint32_t state = 12345;
  for (int n = 0; n < 10 && header >= 4; ++n) {
    state = state * 1103515245u + 12345u;
    const std::size_t at = (state >> 8) % (header - 3);
    Bytes copy = bytes;
    for (std::size_t i = 0; i < (n % 2 == 0 ? 1u : 4u); ++i) copy[at + i] ^= 0xFF;
    copies.push_back(std::move(copy));
  }
  return copies;
}

struct Outcome {
  int status = 0;
  bool imported = false;
  std::size_t messageBoxes = 0;
};

// Writes the set with one file replaced, imports it accepting the dialog's defaults, and checks
// that the sheet was left with no reference held.
Outcome Import(const ExportRecording& recording, std::size_t damaged, const Bytes& bytes,
               HostWorksheet& sheet) {
  const RecordingOnDisk files(recording, damaged, bytes);
  if (recording.signatureName != nullptr) ForgetRememberedChoices(recording.signatureName);
  Outcome outcome;
  {
    DialogDriver driver;
    driver.OpenFile(files.Path()).Click(recording.importButton);
    outcome.status = CallLibraryExport(recording.exportName, sheet);
    outcome.imported = driver.Succeeded() && outcome.status == 0;
    outcome.messageBoxes = driver.MessageBoxes().size();
    for (const std::wstring& failure : driver.Failures()) {
      // A hang shows as the driver's time limit; every other ending is the library's answer.
      CHECK_MESSAGE(failure.find(L"time limit") == std::wstring::npos, Narrow(failure));
    }
  }
  CHECK(sheet.LiveRanges() == 0);
  CHECK(sheet.References() == 1);
  return outcome;
}

// Every cell of the part is the whole's cell at the same place.
void CheckWithin(const HostWorksheet& part, const HostWorksheet& whole) {
  for (int column = 0; column < part.UsedColumns(); ++column) {
    for (std::int64_t row = 0; row < part.UsedRows(); ++row) {
      const HostCell cell = part.Cell(row, column);
      if (cell.kind == HostCellKind::kEmpty) continue;
      const HostCell expected = whole.Cell(row, column);
      CAPTURE(column);
      CAPTURE(row);
      REQUIRE(cell.kind == expected.kind);
      if (cell.kind == HostCellKind::kNumber) {
        REQUIRE(cell.number == expected.number);
      } else {
        REQUIRE(cell.text == expected.text);
      }
    }
  }
}

}  // namespace

TEST_CASE("cut and flipped recordings of every format end in an import or a message box") {
  for (const ExportRecording& recording : ExportRecordings()) {
    CAPTURE(recording.name);
    HostWorksheet whole;
    const Outcome intact = Import(recording, 0, recording.files[0].bytes, whole);
    REQUIRE(intact.imported);
    REQUIRE(intact.messageBoxes == 0);
    REQUIRE(whole.CellCount() > 0);
    for (std::size_t damaged = 0; damaged < recording.files.size(); ++damaged) {
      const Bytes& bytes = recording.files[damaged].bytes;
      CAPTURE(recording.files[damaged].extension);
      for (const std::size_t length : CutLengths(bytes.size())) {
        CAPTURE(length);
        HostWorksheet sheet;
        const Outcome outcome =
            Import(recording, damaged, Bytes(bytes.begin(), bytes.begin() + length), sheet);
        CHECK((outcome.imported || outcome.messageBoxes > 0));
        if (recording.binary) {
          CheckWithin(sheet, whole);
        } else {
          CHECK(sheet.UsedRows() <= whole.UsedRows());
          CHECK(sheet.UsedColumns() <= whole.UsedColumns());
        }
      }
      int flip = 0;
      for (const Bytes& flipped : FlippedHeaders(bytes)) {
        CAPTURE(flip++);
        HostWorksheet sheet;
        const Outcome outcome = Import(recording, damaged, flipped, sheet);
        CHECK((outcome.imported || outcome.messageBoxes > 0));
      }
    }
  }
}
