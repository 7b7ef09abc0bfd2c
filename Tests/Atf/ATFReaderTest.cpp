/*
 * Runs ATFReader against small files written by the tests and compares the status, text and
 * numbers that come back. One shared text feeds both the reading test and the reopen after a
 * failed open. doctest runs a test case again from its top for each subcase, so each subcase
 * starts with a new reader. Checks placed after the subcases are shared by those that reach them.
 * The last test opens no file, since status texts are available without one.
 */
#include <doctest.h>

#include <string>

#include "Atf/ATFReader.h"
#include "Builders/AtfText.h"
#include "Builders/TempFile.h"
#include "Common/SystemText.h"

namespace {

// Narrows character by character, which is right only for ASCII, so keep it to the reader's own
// messages.
std::string StatusText(const ATFReader& reader, int status) {
  std::wstring text;
  reader.GetStatusText(status, &text);
  return std::string(text.begin(), text.end());
}

// Column 0 holds a number, a blank and the word Error; column 1 holds a plain, a quoted and a
// blank cell. The counts, types and replaced values expected below follow from these rows.
const std::string kTwoColumns = AtfTextBuilder()
                                    .Record("first")
                                    .Titles({"Time", "Note"})
                                    .Row({"1.50", "a"})
                                    .Row({"", "\"b\""})
                                    .Row({"Error", ""})
                                    .Text();

}  // namespace

TEST_CASE("an open file answers for its records, columns and cells") {
  // Declared before the reader, so it is destroyed after it.
  TempFile file(".atf");
  file.Write(kTwoColumns);
  ATFReader reader;
  REQUIRE(reader.Open(file.Path().c_str()) == kATFOk);

  int count = 0;
  CHECK(reader.GetColumnCount(&count) == kATFOk);
  CHECK(count == 2);
  CHECK(reader.GetCommentCount(&count) == kATFOk);
  CHECK(count == 1);
  CHECK(reader.GetRowCount(&count) == kATFOk);
  CHECK(count == 3);
  std::string text;
  CHECK(reader.GetComment(0, &text) == kATFOk);
  CHECK(text == "first");
  CHECK(reader.GetTitle(1, &text) == kATFOk);
  CHECK(text == "Note");
  CHECK(reader.GetVersion(&text) == kATFOk);
  CHECK(text == "1.0");
  int type = -1;
  CHECK(reader.GetColumnType(0, &type) == kATFOk);
  CHECK(type == 0);
  CHECK(reader.GetColumnType(1, &type) == kATFOk);
  CHECK(type == 1);

  CHECK(reader.GetText(0, 0, &text) == kATFOk);
  CHECK(text == "1.50");  // as written
  CHECK(reader.GetText(1, 1, &text) == kATFOk);
  CHECK(text == "b");
  CHECK(reader.GetText(1, 2, &text) == kATFOk);
  CHECK(text.empty());

  // Set while the file is already open, and they still apply to it: row 1 of column 0 is blank and
  // gives -1, row 2 says Error and gives 99.
  reader.SetBlankReplacement(-1.0);
  reader.SetErrorReplacement(99.0);
  double value = 0.0;
  CHECK(reader.GetValue(0, 0, &value) == kATFOk);
  CHECK(value == 1.5);
  CHECK(reader.GetValue(0, 1, &value) == kATFOk);
  CHECK(value == -1.0);
  CHECK(reader.GetValue(0, 2, &value) == kATFOk);
  CHECK(value == 99.0);

  SUBCASE("numbers out of range are refused") {
    // The column is the first argument and the row the second; rows count from 0, so 3 is the
    // first one past the end.
    CHECK(reader.GetValue(0, 3, &value) == kATFBadRow);
    CHECK(reader.GetValue(0, -1, &value) == kATFBadRow);
    CHECK(reader.GetValue(-1, 0, &value) == kATFBadColumn);
    CHECK(reader.GetText(2, 0, &text) == kATFBadColumn);
    CHECK(reader.GetTitle(2, &text) == kATFBadColumn);
    CHECK(reader.GetColumnType(-1, &type) == kATFBadColumn);
    CHECK(reader.GetComment(1, &text) == kATFBadComment);
    CHECK(reader.GetComment(-1, &text) == kATFBadComment);
  }
  SUBCASE("the signature holds the size and the counts") {
    std::uint8_t signature[kATFSignatureBytes] = {};
    CHECK(reader.GetFileSignature(nullptr) == kATFNoString);
    CHECK(reader.GetFileSignature(signature) == kATFOk);
    const std::size_t size = kTwoColumns.size();
    CHECK(signature[0] == (size & 0xFF));
    // Compares against all bits above the low byte, so this holds only while the shared text is
    // shorter than 65536 bytes.
    CHECK(signature[1] == (size >> 8));
    for (int i = 2; i < 8; ++i) CHECK(signature[i] == 0);
    CHECK(signature[8] == 2);
    CHECK(signature[12] == 3);
  }
  SUBCASE("a second open is refused and keeps the open file") {
    CHECK(reader.Open(file.Path().c_str()) == kATFAlreadyOpen);
    CHECK(reader.GetRowCount(&count) == kATFOk);
    CHECK(count == 3);
  }
  SUBCASE("after closing every query reports that no file is open") {
    reader.Close();
    CHECK(reader.GetColumnCount(&count) == kATFNotOpen);
    CHECK(reader.GetValue(0, 0, &value) == kATFNotOpen);
    CHECK(reader.GetComment(0, &text) == kATFNotOpen);
    CHECK(reader.GetVersion(&text) == kATFNotOpen);
    std::uint8_t signature[kATFSignatureBytes];
    CHECK(reader.GetFileSignature(signature) == kATFNotOpen);
    // The replacements outlive the file.
    REQUIRE(reader.Open(file.Path().c_str()) == kATFOk);
    CHECK(reader.GetValue(0, 1, &value) == kATFOk);
    CHECK(value == -1.0);
  }
}

TEST_CASE("a failed open leaves the reader closed with its reason") {
  ATFReader reader;
  int count = 0;
  SUBCASE("no path") { CHECK(reader.Open(nullptr) == kATFNoString); }
  SUBCASE("a missing file") {
    TempFile missing(".atf");
    CHECK(reader.Open(missing.Path().c_str()) == kATFSystemError);
    wchar_t expected[256];
    // The expected message is fetched from the system too, so the check does not depend on its
    // wording.
    SystemErrorText(kErrorFileNotFound, expected, 256);
    std::wstring text;
    reader.GetStatusText(kATFSystemError, &text);
    CHECK(text == expected);
  }
  SUBCASE("text that breaks the layout, with its line") {
    TempFile file(".atf");
    file.Write("ATF\t1.0\r\n1\t2\r\n\"rec\"\r\na\tb\r\n1\t2\r\n3\t4\r\n5\r\n");
    CHECK(reader.Open(file.Path().c_str()) == kATFInvalidText);
    CHECK(StatusText(reader, kATFInvalidText) == "ATF: Invalid text encountered at line 7.");
    // The failed file is released: the same reader opens the next one.
    file.Write(kTwoColumns);
    CHECK(reader.Open(file.Path().c_str()) == kATFOk);
    CHECK(reader.GetRowCount(&count) == kATFOk);
    // The reader is declared outside the subcase and outlives the file object, so the order of
    // destruction does not help here.
    reader.Close();  // before the file is removed
    return;
  }
  CHECK(reader.GetColumnCount(&count) == kATFNotOpen);
}

TEST_CASE("every status has its text") {
  ATFReader reader;
  const struct {
    int status;
    const char* text;
  } cases[] = {
      {0, "atf: No error."},
      {2, "ATF: Out of memory."},
      {3, "ATF: String parameter expected."},
      {5, "ATF: A file is already open."},
      {6, "ATF: No file is open."},
      {7, "ATF: Invalid column number."},
      {8, "ATF: Invalid row number."},
      {9, "ATF: Invalid comment number."},
      {10, "ATF: A column contains inconsistent data types."},
  };
  std::wstring text;
  for (const auto& c : cases) {
    CAPTURE(c.status);
    CHECK(reader.GetStatusText(c.status, &text) == 1);
    CHECK(StatusText(reader, c.status) == c.text);
  }
  // An unknown status returns 0 but still fills in a text.
  CHECK(reader.GetStatusText(11, &text) == 0);
  CHECK(text == L"ATF: Unknown status.");
  CHECK(ATFReader::GetInterfaceVersion() == 9);
}
