// The ATF import as a macro runs it: through the library's export, the real file-open and import
// dialogs (worked by the dialog driver) and the worksheet stand-in.
#include <doctest.h>

#include <cwchar>
#include <string>
#include <vector>

#include "Atf/AtfImportDialog.h"
#include "Builders/AtfText.h"
#include "Builders/TempFile.h"
#include "Common/Settings.h"
#include "Common/Windows.h"
#include "Host/DialogDriver.h"
#include "Host/HostWorksheet.h"
#include "LibraryExport.h"
#include "StoredSettings.h"

namespace {

// The status alone does not tell how the import ended: 0 also comes back after Cancel and after a
// file that could not be read. Callers therefore check the sheet and the message boxes too.
// REQUIRE ends the test on -999, as nothing checked afterwards would mean anything.
int Import(HostWorksheet& sheet) {
  const int status = CallLibraryExport("XLATFFileLoad", sheet);
  REQUIRE_MESSAGE(status != -999, "TarnivelleXL.dll or its export XLATFFileLoad is missing");
  return status;
}

// The replacements are user settings that outlast a test, so a test that counts on the defaults
// has to clear them before its import.
void ClearATFSettings() { DeleteStoredSettings({L"ATFBlankReplacement", L"ATFErrorReplacement"}); }

// The text of 8-bit bytes in the system's code page, as the library converts it.
std::wstring Ansi(const char* text) {
  // The length of -1 makes the conversion include the terminating null, so the buffer takes texts
  // of up to 255 characters. The literals passed here are far shorter.
  wchar_t wide[256];
  MultiByteToWideChar(CP_ACP, 0, text, -1, wide, 256);
  return wide;
}

// Numbers, blank and error cells in B; in C a text column with a formula-like cell, a number
// written as text, a blank and a leading apostrophe.
std::string MixedText() {
  // The title with the micro sign is split into two literals because a hexadecimal escape takes
  // every hex digit after it: written as one, the A of the unit would become part of the escape. V
  // is no hex digit, so the last cell needs no split.
  return AtfTextBuilder()
      .Record("Comment=made up")
      .Record("Range=10,10")
      .Titles({"Time (s)",
               "I (\xB5"
               "A)",
               "Note"})
      .Row({"0.0", "1.5", "=SUM(A1)"})
      .Row({"0.1", "N/A", "-5 mV"})
      .Row({"0.2", "", "1.50"})
      .Row({"0.3", "-2e-3", ""})
      .Row({"0.4", "Error", "'\xB5V"})
      .NoFinalLineEnd()
      .Text();
}

}  // namespace

// Two imports of one file: the first accepts typed replacements, the second only opens the dialog
// to read what it starts with, then cancels.
TEST_CASE("an ATF file is imported with the typed replacements, which are remembered") {
  ClearATFSettings();
  TempFile file(".atf");
  file.Write(MixedText());
  HostWorksheet sheet;
  {
    // The steps are queued before the export is called, because the call returns only when its
    // dialogs have closed. The scope ends this driver before the second import makes its own.
    DialogDriver driver;
    driver.OpenFile(file.Path()).Type(kATFBlankEdit, "-1").Type(kATFErrorEdit, "99").Click(IDOK);
    CHECK(Import(sheet) == 0);
    CHECK_MESSAGE(driver.Succeeded(), driver.FailureText());
  }
  CHECK(sheet.UsedColumns() == 3);
  CHECK(sheet.UsedRows() == 5);  // no title row
  const double time[] = {0.0, 0.1, 0.2, 0.3, 0.4};
  // The blank in the third row becomes -1, the words N/A and Error become 99, and -2e-3 is read as
  // a number. The file has all of these in one column, so swapped replacements would show.
  const double current[] = {1.5, 99.0, -1.0, -0.002, 99.0};
  for (int row = 0; row < 5; ++row) {
    CAPTURE(row);
    CHECK(sheet.Number(row, 0) == time[row]);
    CHECK(sheet.Number(row, 1) == current[row]);
  }
  CHECK(sheet.Cell(0, 2).kind == HostCellKind::kText);  // not a formula
  CHECK(sheet.Text(0, 2) == L"=SUM(A1)");
  CHECK(sheet.Text(1, 2) == L"-5 mV");
  CHECK(sheet.Number(2, 2) == 1.5);  // the text 1.50, which the sheet reads as a number
  // The blank replacement applies to numeric columns. A blank in the text column leaves its cell
  // empty instead of writing -1.
  CHECK(sheet.Cell(3, 2).kind == HostCellKind::kEmpty);
  // Excel takes a leading apostrophe as a mark for text and hides it, so this checks that the
  // file's apostrophe is still part of the cell's text.
  CHECK(sheet.Text(4, 2) == L"'" + Ansi("\xB5V"));
  CHECK(StoredSetting(L"ATFBlankReplacement") == L"-1.000000");
  CHECK(StoredSetting(L"ATFErrorReplacement") == L"99.000000");

  // The next import, of any file, starts from the remembered replacements.
  std::wstring caption, blank, error;
  std::vector<std::wstring> comments, columns;
  std::vector<int> selected;
  HostWorksheet untouched;
  {
    DialogDriver driver;
    driver.OpenFile(file.Path())
        .Inspect([&](HWND dialog) {
          // The controls exist only while the dialog is open, so their contents are copied into
          // variables that outlive it and are compared after the import.
          caption = WindowText(dialog);
          blank = ControlText(dialog, kATFBlankEdit);
          error = ControlText(dialog, kATFErrorEdit);
          comments = ListLines(dialog, kATFCommentList);
          columns = ListLines(dialog, kATFColumnList);
          selected = ListSelectedItems(dialog, kATFColumnList);
        })
        .Click(IDCANCEL);
    CHECK(Import(untouched) == 0);
    CHECK_MESSAGE(driver.Succeeded(), driver.FailureText());
  }
  // Cancel returns 0 just as an import does; the empty sheet is what tells them apart.
  CHECK(untouched.CellCount() == 0);
  CHECK(caption == file.Path());
  CHECK(blank == L"-1");
  CHECK(error == L"99");
  CHECK(comments == std::vector<std::wstring>{L"Comment=made up", L"Range=10,10"});
  // The second column counts as numeric although it holds two words and a blank, which is why the
  // replacements apply to it.
  CHECK(columns == std::vector<std::wstring>{L"Time (s) (Numeric)",
                                             Ansi("I (\xB5"
                                                  "A) (Numeric)"),
                                             L"Note (Text)"});
  // Every column starts out selected, so the first import got all three without a selection step.
  CHECK(selected == std::vector<int>{0, 1, 2});
}

TEST_CASE("the chosen columns go to the sheet in list order, and Cancel still remembers") {
  ClearATFSettings();
  TempFile file(".atf");
  file.Write(MixedText());
  HostWorksheet sheet;
  {
    DialogDriver driver;
    // The items are given as 2, 0, yet Time lands in sheet column 0 and Note in column 1. The
    // column left out between them leaves no gap.
    driver.OpenFile(file.Path()).SelectItems(kATFColumnList, {2, 0}).Click(IDOK);
    CHECK(Import(sheet) == 0);
    CHECK_MESSAGE(driver.Succeeded(), driver.FailureText());
  }
  CHECK(sheet.UsedColumns() == 2);
  CHECK(sheet.Number(4, 0) == 0.4);
  CHECK(sheet.Text(1, 1) == L"-5 mV");

  HostWorksheet untouched;
  {
    DialogDriver driver;
    driver.OpenFile(file.Path()).Type(kATFBlankEdit, "5").Type(kATFErrorEdit, "").Click(IDCANCEL);
    CHECK(Import(untouched) == 0);
    CHECK_MESSAGE(driver.Succeeded(), driver.FailureText());
  }
  CHECK(untouched.CellCount() == 0);
  CHECK(StoredSetting(L"ATFBlankReplacement") == L"5.000000");
  CHECK(StoredSetting(L"ATFErrorReplacement") == L"0.000000");  // an empty edit is 0
}

TEST_CASE("Import is enabled exactly while a column is chosen and both edits hold numbers") {
  ClearATFSettings();
  TempFile file(".atf");
  file.Write(MixedText());
  std::vector<bool> enabled;
  // Each call adds one entry, so the entries follow the order of the Inspect steps and not that of
  // the Type steps.
  const auto look = [&](HWND dialog) { enabled.push_back(IsControlEnabled(dialog, IDOK)); };
  HostWorksheet sheet;
  DialogDriver driver;
  driver.OpenFile(file.Path())
      .Inspect(look)
      .Type(kATFErrorEdit, "1x")
      .Inspect(look)
      .Type(kATFErrorEdit, "1e3")
      .Type(kATFBlankEdit, "")
      .Inspect(look)
      .Type(kATFBlankEdit, "abc")
      .Inspect(look)
      .Type(kATFBlankEdit, "-0.5")
      .SelectItems(kATFColumnList, {})
      .Inspect(look)
      .SelectItems(kATFColumnList, {1})
      .Inspect(look)
      .Click(kATFHelpButton)
      .AnswerMessageBox()
      .Click(IDCANCEL);
  CHECK(Import(sheet) == 0);
  CHECK_MESSAGE(driver.Succeeded(), driver.FailureText());
  // In order: the defaults; 1x; 1e3 with an empty blank edit, which counts as 0; abc; a valid -0.5
  // but no column chosen; and column 1 chosen again.
  CHECK(enabled == std::vector<bool>{true, false, true, false, false, true});
  // Help without an installation folder says so.
  REQUIRE(driver.MessageBoxes().size() == 1);
  CHECK(driver.MessageBoxes()[0].text ==
        L"The location of the Tarnivelle help could not be found. You may need to reinstall "
        L"Tarnivelle.");
}

TEST_CASE("what an edit shows and enables is what is imported") {
  ClearATFSettings();
  // Stored with six decimals; shown with as many digits as read back to the same value.
  REQUIRE(WriteUserSetting(L"ATFBlankReplacement", L"1234567.000000") == 1);
  // The settings are written directly, as an earlier import would have left them, so the first
  // dialog shows how stored text is turned into edit text.
  REQUIRE(WriteUserSetting(L"ATFErrorReplacement", L"-0.125000") == 1);
  TempFile file(".atf");
  file.Write(MixedText());
  std::wstring blank, error;
  std::vector<bool> enabled;
  const auto look = [&](HWND dialog) { enabled.push_back(IsControlEnabled(dialog, IDOK)); };
  HostWorksheet sheet;
  {
    DialogDriver driver;
    driver.OpenFile(file.Path())
        .Inspect([&](HWND dialog) {
          blank = ControlText(dialog, kATFBlankEdit);
          error = ControlText(dialog, kATFErrorEdit);
        })
        .Type(kATFErrorEdit, "0x10")  // no hexadecimal: it would not be imported as 16
        .Inspect(look)
        .Type(kATFErrorEdit, "inf")
        .Inspect(look)
        .Type(kATFErrorEdit, " +2.5e1")
        .Inspect(look)
        .Click(IDOK);
    CHECK(Import(sheet) == 0);
    CHECK_MESSAGE(driver.Succeeded(), driver.FailureText());
  }
  CHECK(blank == L"1234567");
  CHECK(error == L"-0.125");
  // The C library would read 0x10 as 16 and inf as infinity, so the check behind the button has to
  // be narrower than that. A leading space, a plus sign and an exponent are accepted: +2.5e1 is
  // 25.
  CHECK(enabled == std::vector<bool>{false, false, true});
  CHECK(sheet.Number(2, 1) == 1234567.0);  // the blank cell
  CHECK(sheet.Number(1, 1) == 25.0);       // the error cell

  // A number typed longer than 255 characters is read whole, not as its first 255, and is
  // remembered as itself although its six decimals would not fit.
  HostWorksheet whole;
  DialogDriver driver;
  // A 1 and 299 zeros make 300 characters and the value 1e299. Cut to 255 characters it would be
  // 1e254, which the next checks would catch.
  driver.OpenFile(file.Path()).Type(kATFBlankEdit, "1" + std::string(299, '0')).Click(IDOK);
  CHECK(Import(whole) == 0);
  CHECK_MESSAGE(driver.Succeeded(), driver.FailureText());
  CHECK(whole.Number(2, 1) == 1e299);
  // The stored text is compared by value, since a number this long is not held to the six-decimal
  // form of the shorter ones.
  CHECK(std::wcstod(StoredSetting(L"ATFBlankReplacement").c_str(), nullptr) == 1e299);
}

TEST_CASE("a file that cannot be read is reported with its reason, and nothing is imported") {
  const struct {
    const char* name;
    std::string text;
    const wchar_t* message;
  } cases[] = {
      {"a short row", "ATF\t1.0\r\n0\t2\r\na\tb\r\n1\t2\r\n3\t4\r\n5\r\n",
       L"ATF: Invalid text encountered at line 6."},
      {"an empty file", "", L"ATF: Invalid text encountered at line 1."},
      {"another format", "ABF \x01\x02", L"ATF: Invalid text encountered at line 1."},
  };
  for (const auto& c : cases) {
    CAPTURE(c.name);
    TempFile file(".atf");
    file.Write(c.text);
    HostWorksheet sheet;
    DialogDriver driver;
    // No step works the import dialog: the error comes right after the file is picked, before that
    // dialog opens.
    driver.OpenFile(file.Path()).AnswerMessageBox();
    CHECK(Import(sheet) == 0);
    CHECK_MESSAGE(driver.Succeeded(), driver.FailureText());
    REQUIRE(driver.MessageBoxes().size() == 1);
    CHECK(driver.MessageBoxes()[0].caption == L"Tarnivelle Error");
    CHECK(driver.MessageBoxes()[0].text == c.message);
    CHECK(sheet.CellCount() == 0);
  }
}

TEST_CASE("columns longer than one block, and files without rows") {
  ClearATFSettings();
  SUBCASE("70,000 rows") {
    AtfTextBuilder builder;
    // Line ends are a bare LF here and the last row has none, unlike the CR LF of the files
    // written out as literals.
    builder.Titles({"n", "half"}).LineEnd("\n").NoFinalLineEnd();
    for (int row = 0; row < 70000; ++row) {
      builder.Row({std::to_string(row), std::to_string(row) + ".5"});
    }
    TempFile file(".atf");
    file.Write(builder.Text());
    HostWorksheet sheet;
    DialogDriver driver;
    driver.OpenFile(file.Path()).Click(IDOK);
    CHECK(Import(sheet) == 0);
    CHECK_MESSAGE(driver.Succeeded(), driver.FailureText());
    CHECK(sheet.UsedRows() == 70000);
    // The first and last rows, and the two on either side of 65536, where a 16-bit row count would
    // wrap. Halves of this size are exact in a double, so the values can be compared with ==.
    for (int row : {0, 65535, 65536, 69999}) {
      CHECK(sheet.Number(row, 0) == row);
      CHECK(sheet.Number(row, 1) == row + 0.5);
    }
  }
  SUBCASE("no rows") {
    TempFile file(".atf");
    // The second line declares no header records and two columns. With no data rows the sheet
    // stays empty, without even the titles.
    file.Write("ATF\t1.0\r\n0\t2\r\n\"numbers\"\t\"texts\"\r\n");
    HostWorksheet sheet;
    DialogDriver driver;
    driver.OpenFile(file.Path()).Click(IDOK);
    CHECK(Import(sheet) == 0);
    CHECK_MESSAGE(driver.Succeeded(), driver.FailureText());
    CHECK(sheet.CellCount() == 0);
  }
}
