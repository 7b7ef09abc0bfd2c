/*
 * Checks the functions that put text and columns of numbers on a worksheet, using a HostWorksheet
 * that counts its calls, cells and live ranges. A DialogDriver beside it answers and records
 * message boxes, so a test can tell a quiet success from a reported failure. Where a box is
 * expected, its answer is queued before the write, because the write does not return until the box
 * is closed. SheetColumns is tested on top of the plain writers: it pulls blocks from a reader
 * callback and moves on one column at a time.
 */
#include <doctest.h>

#include <cmath>
#include <string>
#include <vector>

#include "Common/WorksheetWriter.h"
#include "Host/DialogDriver.h"
#include "Host/HostWorksheet.h"

namespace {

// Every range the writers asked for has been released, and the sheet holds only its creator's
// reference.
void CheckNoLeak(const HostWorksheet& sheet) {
  CHECK(sheet.LiveRanges() == 0);
  CHECK(sheet.References() == 1);
}

}  // namespace

TEST_CASE("column letters run from A to Z, AA to ZZ, then AAA to XFD") {
  // Columns and rows are zero-based here, while the reference counts rows from 1, so {701, 9}
  // gives ZZ10. The letters have no zero digit: 26 names of one letter and 676 of two cover
  // columns 0 to 701, and 702 starts the names of three letters.
  const struct {
    int column;
    std::int64_t row;
    const wchar_t* reference;
  } cases[] = {
      {0, 0, L"A1"},     {25, 0, L"Z1"},
      {26, 0, L"AA1"},   {51, 0, L"AZ1"},
      {52, 0, L"BA1"},   {701, 9, L"ZZ10"},
      {702, 0, L"AAA1"}, {727, 0, L"AAZ1"},
      {728, 0, L"ABA1"}, {16383, 1048575, L"XFD1048576"},
  };
  for (const auto& c : cases) {
    CAPTURE(c.column);
    CHECK(CellReference(c.column, c.row) == c.reference);
  }
  // The arguments are column, first row and row count. The last row is inclusive: 65536 + 10 =
  // 65546.
  CHECK(ColumnReference(2, 65536, 10) == L"C65537:C65546");
  CHECK(ColumnReference(0, 0, 3) == L"A1:A3");
}

TEST_CASE("a text cell lands where its reference says, also beyond ZZ") {
  HostWorksheet sheet;
  DialogDriver driver;
  // 701 and 702 stand on both sides of the step from ZZ to AAA, and 16383 is the last column, XFD.
  for (const int column : {0, 701, 702, 16383}) {
    CAPTURE(column);
    CHECK(WriteCellText(&sheet, 4, column, L"x") == kWriterOk);
    CHECK(sheet.Text(4, column) == L"x");
  }
  CHECK(sheet.CellCount() == 4);
  CHECK(driver.MessageBoxes().empty());
  CheckNoLeak(sheet);

  SUBCASE("the sheet refuses a column beyond XFD, and the box says why") {
    driver.AnswerMessageBox();
    CHECK(WriteCellText(&sheet, 0, 16384, L"x") == kWriterAutomationFailed);
    REQUIRE(driver.MessageBoxes().size() == 1);
    CHECK(driver.MessageBoxes()[0].caption == L"Excel Error");
    CHECK(driver.MessageBoxes()[0].text.find(L"XFE1") != std::wstring::npos);
    CHECK(driver.Succeeded());
    // The four cells from the loop stay and the refused write adds none.
    CHECK(sheet.CellCount() == 4);
    CheckNoLeak(sheet);
  }
}

TEST_CASE("a file's text stays text: it never becomes a formula or loses an apostrophe") {
  // The number field is compared for kNumber rows only. The text field is compared for every row
  // and is empty for numbers and for the empty cell.
  const struct {
    const wchar_t* given;
    HostCellKind kind;
    const wchar_t* text;
    double number;
  } cases[] = {
      {L"=SUM(A1:A3)", HostCellKind::kText, L"=SUM(A1:A3)", 0},
      {L"+A1", HostCellKind::kText, L"+A1", 0},
      {L"-x", HostCellKind::kText, L"-x", 0},
      {L"@SUM(A1)", HostCellKind::kText, L"@SUM(A1)", 0},
      {L"=", HostCellKind::kText, L"=", 0},
      {L"=1", HostCellKind::kText, L"=1", 0},
      {L"'quoted", HostCellKind::kText, L"'quoted", 0},
      {L"'", HostCellKind::kText, L"'", 0},
      {L"plain words", HostCellKind::kText, L"plain words", 0},
      {L"a=b", HostCellKind::kText, L"a=b", 0},
      // Plain numbers are put as they stand, and the sheet reads them as numbers.
      {L"-1.5", HostCellKind::kNumber, L"", -1.5},
      {L"+3", HostCellKind::kNumber, L"", 3},
      {L"-2e-3", HostCellKind::kNumber, L"", -0.002},
      {L"42", HostCellKind::kNumber, L"", 42},
      // What else the sheet reads as a number arrives as one too.
      {L"1,000", HostCellKind::kNumber, L"", 1000},
      {L"", HostCellKind::kEmpty, L"", 0},
  };
  HostWorksheet sheet;
  DialogDriver driver;
  int row = 0;
  for (const auto& c : cases) {
    CAPTURE(row);
    REQUIRE(WriteCellText(&sheet, row, 1, c.given) == kWriterOk);
    // Each case has its own row in column 1, so an earlier case cannot supply the result of a
    // later one.
    const HostCell cell = sheet.Cell(row, 1);
    CHECK(static_cast<int>(cell.kind) == static_cast<int>(c.kind));
    CHECK(cell.text == c.text);
    // The sheet converts the number from text and -0.002 has no exact binary form, so the
    // comparison allows for rounding.
    if (c.kind == HostCellKind::kNumber) CHECK(cell.number == doctest::Approx(c.number));
    ++row;
  }
  CHECK(driver.MessageBoxes().empty());
  CheckNoLeak(sheet);
}

TEST_CASE("plain numbers are a sign, digits, one point and an exponent") {
  // Digits may be missing on one side of the point, as in "+.5" and "3.", and the exponent may use
  // either case of E and carry its own sign.
  for (const wchar_t* yes : {L"0", L"-1", L"+.5", L"3.", L"1e5", L"-1.25E+07"}) {
    CAPTURE(std::string(yes, yes + wcslen(yes)));
    CHECK(IsPlainNumber(yes));
  }
  // Refused are a sign or point without digits, an exponent without digits, a second point or
  // sign, and a trailing blank. Text such as "=1" must fail here, or it could be put as it stands
  // and become a formula.
  for (const wchar_t* no :
       {L"", L"-", L"+", L".", L"1e", L"1.2.3", L"--1", L"1 ", L"0x10", L"=1"}) {
    CAPTURE(std::string(no, no + wcslen(no)));
    CHECK_FALSE(IsPlainNumber(no));
  }
}

TEST_CASE("columns of doubles, floats and integers fill exactly their rows") {
  HostWorksheet sheet;
  DialogDriver driver;

  std::vector<double> doubles(10);
  for (int i = 0; i < 10; ++i) doubles[i] = i * 0.5 - 1;
  CHECK(WriteColumn(&sheet, 2, doubles.data(), 65536, 10) == kWriterOk);
  const std::vector<float> floats = {0.1f, -2.5f, 3e10f};
  CHECK(WriteFloatColumn(&sheet, 3, floats.data(), 0, 3) == kWriterOk);
  const std::vector<std::int32_t> ints = {-7, 0, 2147483647};
  CHECK(WriteIntColumn(&sheet, 702, ints.data(), 0, 3) == kWriterOk);

  // 10 doubles, 3 floats and 3 integers make 16 cells; a row too many in any column would change
  // the count.
  CHECK(sheet.CellCount() == 16);
  for (int i = 0; i < 10; ++i) CHECK(sheet.Number(65536 + i, 2) == doubles[i]);
  // Number gives NaN where the cell holds no number. The doubles fill rows 65536 to 65545, so the
  // rows just before and after must be empty.
  CHECK(std::isnan(sheet.Number(65535, 2)));
  CHECK(std::isnan(sheet.Number(65546, 2)));
  for (int i = 0; i < 3; ++i) {
    // Widening a float to double is exact, so equality holds here even for 0.1f, which is not the
    // double 0.1.
    CHECK(sheet.Number(i, 3) == static_cast<double>(floats[i]));
    CHECK(sheet.Number(i, 702) == ints[i]);
  }
  CHECK(driver.MessageBoxes().empty());
  CheckNoLeak(sheet);
}

TEST_CASE("a column of no values writes nothing and succeeds") {
  HostWorksheet sheet;
  DialogDriver driver;
  const double value = 1;
  CHECK(WriteColumn(&sheet, 0, &value, 0, 0) == kWriterOk);
  // With a count of 0 the writer makes no automation call, not even for the range, so a null
  // pointer is accepted.
  CHECK(WriteIntColumn(&sheet, 0, nullptr, 5, 0) == kWriterOk);
  CHECK(sheet.Calls() == 0);
  CHECK(driver.MessageBoxes().empty());
}

TEST_CASE("a 64-bit count is never cut to its low 32 bits") {
  // 2^32 + 3 rows would be a 3-row array under a cut count; the sheet refuses the reference.
  HostWorksheet sheet;
  DialogDriver driver;
  // One answer for each of the two refused writes. The second would end at row 1048574 + 3 =
  // 1048577, one past the last row, 1048576.
  driver.AnswerMessageBox().AnswerMessageBox();
  const double values[3] = {1, 2, 3};
  CHECK(WriteColumn(&sheet, 0, values, 0, (std::int64_t{1} << 32) + 3) == kWriterAutomationFailed);
  CHECK(sheet.CellCount() == 0);
  REQUIRE(driver.MessageBoxes().size() == 1);
  // The box names the full last row, 2^32 + 3 = 4294967299, which shows that the count reached the
  // reference uncut.
  CHECK(driver.MessageBoxes()[0].text.find(L"A4294967299") != std::wstring::npos);
  // A column that runs past the last row is refused the same way.
  CHECK(WriteColumn(&sheet, 0, values, 1048574, 3) == kWriterAutomationFailed);
  CHECK(sheet.CellCount() == 0);
  CHECK(driver.Succeeded());
  CheckNoLeak(sheet);
}

TEST_CASE("automation failures show one box and give status 1") {
  // The calls of one write, in order: the sheet's Range name and call, the range's Value name
  // and call.
  const struct {
    const char* name;
    // The number of the call that fails, counted from 1. Calls 1 and 2 fetch the range, and 3 and
    // 4 put its value.
    int call;
    HostFault fault;
    const wchar_t* caption;  // null: no box
    // Null means that the text comes from the system and is only checked for not being empty. The
    // number in the unknown-error text is the HRESULT read as a signed 32-bit value: 0x8004DEAD is
    // -2147164499.
    const wchar_t* text;
  } cases[] = {
      {"an exception's description",
       2,
       {DISP_E_EXCEPTION, L"The sheet is protected."},
       L"Excel Error",
       L"The sheet is protected."},
      {"an exception of the value put",
       4,
       {DISP_E_EXCEPTION, L"No room."},
       L"Excel Error",
       L"No room."},
      {"an exception with only a code",
       4,
       {DISP_E_EXCEPTION, L"", E_OUTOFMEMORY},
       L"System Error",
       nullptr},
      {"an exception with neither", 2, {DISP_E_EXCEPTION, L"", 0}, nullptr, nullptr},
      {"a name without system text",
       1,
       {static_cast<HRESULT>(0x8004DEAD)},
       L"System Error",
       L"Unknown system error: -2147164499"},
      {"a failed call without exception", 3, {DISP_E_UNKNOWNNAME}, L"System Error", nullptr},
      {"a range of no type", 2, {S_OK, L"", 0, true, false}, L"System Error", nullptr},
      {"a null range object", 2, {S_OK, L"", 0, false, true}, L"System Error", nullptr},
  };
  const double values[2] = {1, 2};
  for (const auto& c : cases) {
    // The text writer and the column writer must report each fault alike, so every case runs once
    // with each.
    for (const bool column : {false, true}) {
      CAPTURE(c.name);
      CAPTURE(column);
      HostWorksheet sheet;
      DialogDriver driver;
      if (c.caption != nullptr) driver.AnswerMessageBox();
      sheet.FailCall(c.call, c.fault);
      const int status =
          column ? WriteColumn(&sheet, 1, values, 0, 2) : WriteCellText(&sheet, 0, 1, L"text");
      CHECK(status == kWriterAutomationFailed);
      // The writer stops at the failing call. For faults at calls 3 and 4 it already holds a
      // range, and CheckNoLeak below shows that this range is released on the failure path too.
      CHECK(sheet.Calls() == c.call);
      if (c.caption == nullptr) {
        CHECK(driver.MessageBoxes().empty());
      } else {
        REQUIRE(driver.MessageBoxes().size() == 1);
        CHECK(driver.MessageBoxes()[0].caption == c.caption);
        CHECK_FALSE(driver.MessageBoxes()[0].text.empty());
        if (c.text != nullptr) CHECK(driver.MessageBoxes()[0].text == c.text);
      }
      CHECK(driver.Succeeded());
      CHECK(sheet.CellCount() == 0);
      CheckNoLeak(sheet);
    }
  }
}

TEST_CASE("SheetColumns writes columns from A on, each in blocks") {
  HostWorksheet sheet;
  DialogDriver driver;
  // The function turns a reader's status into the text of the box. A failure of the writer does
  // not go through it, as the last subcase shows.
  SheetColumns columns(&sheet,
                       [](int status) { return L"Test: status " + std::to_wstring(status); });

  std::vector<std::pair<std::int64_t, std::size_t>> blocks;
  CHECK(columns.AppendColumn(100000, [&](std::int64_t row, std::span<double> block) {
    blocks.emplace_back(row, block.size());
    // Each value equals its own row, so the checks at rows 65535 and 65536 would catch a block put
    // at the wrong place.
    for (std::size_t i = 0; i < block.size(); ++i) block[i] = static_cast<double>(row) + i;
    return 0;
  }) == kWriterOk);
  // 100,000 rows are split into one full block of 65,536 and a rest of 34,464.
  CHECK(blocks == std::vector<std::pair<std::int64_t, std::size_t>>{{0, 65536}, {65536, 34464}});
  CHECK(sheet.CellCount() == 100000);
  CHECK(sheet.Number(0, 0) == 0);
  CHECK(sheet.Number(65535, 0) == 65535);
  CHECK(sheet.Number(65536, 0) == 65536);
  CHECK(sheet.Number(99999, 0) == 99999);
  CHECK(std::isnan(sheet.Number(100000, 0)));

  // A column of no rows is left empty and the next one goes beside it.
  CHECK(columns.AppendColumn(0, [](std::int64_t, std::span<double>) { return 0; }) == kWriterOk);
  // Columns 0 and 1 are used up although column 1 holds nothing, so the next one is 2.
  CHECK(columns.Column() == 2);

  // Event columns: blocks of 1,024 items, integers and floats.
  blocks.clear();
  // 1,025 rows are one more than a block, so the reader is asked a second time, for a single item.
  CHECK(columns.AppendIntColumn(
            1025,
            [&](std::int64_t row, std::span<std::int32_t> block) {
              blocks.emplace_back(row, block.size());
              // The cast comes before the minus, because row + i is unsigned and the value must be
              // negated as a signed number.
              for (std::size_t i = 0; i < block.size(); ++i) block[i] = -static_cast<int>(row + i);
              return 0;
            },
            kEventBlockRows) == kWriterOk);
  CHECK(blocks == std::vector<std::pair<std::int64_t, std::size_t>>{{0, 1024}, {1024, 1}});
  CHECK(sheet.Number(1024, 2) == -1024);
  const float points[2] = {0.5f, 1.5f};
  CHECK(columns.AppendFloatValues(points) == kWriterOk);
  CHECK(sheet.Number(1, 3) == 1.5);
  CHECK(columns.AppendTexts(2, [](std::int64_t row, std::wstring& text) {
    text = row == 0 ? L"=first" : L"second";
    return 0;
  }) == kWriterOk);
  // Texts of a column get the same protection as a single cell: "=first" stays text and does not
  // become a formula.
  CHECK(sheet.Text(0, 4) == L"=first");
  CHECK(sheet.Text(1, 4) == L"second");
  // Columns 0 to 4 are taken. doctest runs the whole case again for each subcase, so both start
  // from this state with column 5 next.
  CHECK(columns.Column() == 5);
  CHECK(driver.MessageBoxes().empty());
  CheckNoLeak(sheet);

  SUBCASE("a reader status stops the column after the reader's box") {
    driver.AnswerMessageBox();
    CHECK(columns.AppendColumn(70000, [](std::int64_t row, std::span<double> block) {
      // The block is filled even when the status is 21, so the empty cell at row 65536 proves that
      // a block with a failing status is dropped. The block before it stays on the sheet.
      for (double& value : block) value = 1;
      return row == 0 ? 0 : 21;
    }) == 21);
    REQUIRE(driver.MessageBoxes().size() == 1);
    CHECK(driver.MessageBoxes()[0].caption == L"Tarnivelle Error");
    CHECK(driver.MessageBoxes()[0].text == L"Test: status 21");
    CHECK(sheet.Number(65535, 5) == 1);
    CHECK(std::isnan(sheet.Number(65536, 5)));
    CHECK(driver.Succeeded());
  }
  SUBCASE("a writer status is returned without a box of the reader") {
    driver.AnswerMessageBox();
    // The sheet has taken many calls by now; the 2 counts from here and hits the range call of the
    // next write.
    sheet.FailCall(2, {DISP_E_EXCEPTION, L"Refused."});
    CHECK(columns.AppendValues(std::vector<double>{1.0}) == kWriterAutomationFailed);
    REQUIRE(driver.MessageBoxes().size() == 1);
    CHECK(driver.MessageBoxes()[0].caption == L"Excel Error");
    // The failed column is not counted, so the position stays at 5.
    CHECK(columns.Column() == 5);
    CHECK(driver.Succeeded());
  }
  CheckNoLeak(sheet);
}

TEST_CASE("the error boxes show the reader's text and the system's text") {
  DialogDriver driver;
  driver.AnswerMessageBox().AnswerMessageBox().AnswerMessageBox();
  ShowReaderError(L"ABF: File not found.");
  ShowSystemError(kErrorNotEnoughMemory);
  // Bit 29 is set, which Windows reserves for codes defined by applications, so the system has no
  // text for it. 0x2000FFFF is 536936447 in decimal, as the fallback text shows.
  ShowSystemError(0x2000FFFF);
  CHECK(driver.Succeeded());
  REQUIRE(driver.MessageBoxes().size() == 3);
  CHECK(driver.MessageBoxes()[0].caption == L"Tarnivelle Error");
  CHECK(driver.MessageBoxes()[0].text == L"ABF: File not found.");
  CHECK(driver.MessageBoxes()[1].caption == L"System Error");
  // "detected" belongs to the fallback text, so its absence shows that the system's own message
  // was found.
  CHECK(driver.MessageBoxes()[1].text.find(L"detected") == std::wstring::npos);
  CHECK(driver.MessageBoxes()[2].text ==
        L"Error 536936447 detected. No message is available for this error.");
}

TEST_CASE("a reader's status text is cut at 255 characters") {
  // The callback writes no terminating null, so the text must be ended by ReaderStatusText and not
  // by the function it calls.
  const std::wstring text = ReaderStatusText([](wchar_t* buffer, int size) {
    // A status-text function that fills the buffer it is given, as a long system text would.
    for (int i = 0; i < size; ++i) buffer[i] = L'x';
  });
  CHECK(text == std::wstring(255, L'x'));
}
