/*
 * Pins down the text helpers by small worked examples: filter lists, hexadecimal, bounded copies,
 * comparison, rounding, path parts, system error texts and conversions between wide and narrow.
 * Capacities count elements including the terminator, so a buffer of 4 holds three characters.
 */
#include <doctest.h>

#include <cstring>
#include <string>

#include "Common/SystemText.h"
#include "Common/Text.h"

TEST_CASE("filter lists are measured with both terminators") {
  CHECK(FilterLength(L"x\0*.x\0") == 7);  // x, NUL, *.x, NUL, NUL: seven characters
  CHECK(FilterLength(L"a\0") == 3);
  CHECK(FilterLength(L"\0") == 2);
  // The four strings with their terminators take 24 + 12 + 16 + 4 characters, and the closing NUL
  // makes 57.
  CHECK(FilterLength(L"ABF Files (*.dat;*.abf)\0*.dat;*.abf\0All Files (*.*)\0*.*\0") == 57);
}

TEST_CASE("file signatures round-trip through hexadecimal text") {
  const std::uint8_t bytes[] = {0x00, 0xAB, 0x7F};
  // Two digits for each of the three bytes, and the terminator.
  wchar_t text[7];
  BytesToHex(text, bytes, 3);
  CHECK(std::wstring(text) == L"00AB7F");

  std::uint8_t parsed[3] = {};
  CHECK(HexToBytes(L"00ab7F", parsed, 3) == 1);
  CHECK(std::memcmp(parsed, bytes, 3) == 0);
  CHECK(HexToBytes(L"0G", parsed, 1) == 0);
  CHECK(HexToBytes(L"0", parsed, 1) == 0);  // the terminator is no digit
}

TEST_CASE("copies are cut to their capacity and terminated") {
  char narrow[4];
  // The result points at the terminator that was written, here after three characters.
  CHECK(AnsiCopy(narrow, "abcdef", 4) == narrow + 3);
  CHECK(std::string(narrow) == "abc");
  // A capacity of 1 leaves room for the terminator alone.
  CHECK(AnsiCopy(narrow, "abc", 1) == narrow);
  CHECK(narrow[0] == 0);

  wchar_t wide[3];
  // Cutting the text is not reported as an error: the result is 0 although the z is lost.
  CHECK(WideStringCopy(wide, L"xyz", 3) == 0);
  CHECK(std::wstring(wide) == L"xy");
  WideCopy(wide, L"q", 3);
  CHECK(std::wstring(wide) == L"q");
  CHECK(WideLength(L"hello") == 5);
}

TEST_CASE("narrow texts compare as signed bytes") {
  CHECK(AnsiCompare("ab", "abc") == -1);
  CHECK(AnsiCompare("abc", "ab") == 1);
  CHECK(AnsiCompare("abc", "abc") == 0);
  // As signed bytes these are -128 and 65; compared unsigned, 128 would be the larger.
  CHECK(AnsiCompare("\x80", "\x41") == -1);
  CHECK(AnsiCompare("b", "a") == 1);
}

TEST_CASE("rounding to multiples") {
  CHECK(RoundUpToMultiple(10, 4) == 12);
  CHECK(RoundUpToMultiple(12, 4) == 12);
  CHECK(RoundUpToMultiple(0, 4) == 0);
  CHECK(RoundDownToMultiple(10, 4) == 8);
  // Rounds towards zero for negative values; the next lower multiple would be -12.
  CHECK(RoundDownToMultiple(-10, 4) == -8);
}

TEST_CASE("the file-name part follows the last backslash only") {
  CHECK(std::wstring(FileNamePart(L"C:\\data\\a.abf")) == L"a.abf");
  CHECK(std::wstring(FileNamePart(L"a.abf")) == L"a.abf");
  // Forward slashes do not separate here, so the whole path comes back.
  CHECK(std::wstring(FileNamePart(L"C:/data/a.abf")) == L"C:/data/a.abf");
  CHECK(std::wstring(FileNamePart(L"C:\\data\\")) == L"");
}

TEST_CASE("system error texts fall back to a sentence cut to the buffer") {
  wchar_t small[10];
  CHECK(SystemErrorText(0x2FFFFFFF, small, 10) == 0);
  // Nine characters and the terminator fill the buffer, which cuts the number 805306367 after its
  // third digit.
  CHECK(std::wstring(small) == L"Error 805");

  wchar_t whole[256];
  CHECK(SystemErrorText(0x2FFFFFFF, whole, 256) == 0);
  CHECK(std::wstring(whole) ==
        L"Error 805306367 detected. No message is available for this error.");
  CHECK(SystemErrorText(2, whole, 256) == 1);
  // Looks for a fragment that fits both "File" and "file", since the exact wording belongs to the
  // system.
  CHECK(std::wstring(whole).find(L"ile") != std::wstring::npos);
}

TEST_CASE("conversions keep the last element terminated") {
  // Filled with x, so the terminator found at the end must come from the conversion.
  wchar_t wide[4] = {L'x', L'x', L'x', L'x'};
  AnsiToWide("abcdef", wide, 4);
  CHECK(wide[3] == 0);
  CHECK(std::wstring(wide) == L"abc");
  char narrow[4];
  WideToAnsi(L"abcdef", narrow, 4);
  CHECK(std::string(narrow) == "abc");
  WideToAnsi(L"ab", narrow, 4);
  CHECK(std::string(narrow) == "ab");
}

// A refusal leaves an empty string, never a shortened one that could pass for another name. The
// wide literal below is split because b is a hexadecimal digit and would otherwise be read as part
// of the escape.
TEST_CASE("an exact conversion refuses a text that the buffer or the code page cannot hold") {
  char narrow[4] = "xx";
  CHECK(WideToAnsiExact(L"abc", narrow, 4));
  CHECK(std::string(narrow) == "abc");
  // Four characters need five elements with the terminator.
  CHECK_FALSE(WideToAnsiExact(L"abcd", narrow, 4));
  CHECK(narrow[0] == 0);
  // A fullwidth backslash, which the Western code page of the tests holds only as a look-alike.
  CHECK_FALSE(
      WideToAnsiExact(L"a\xFF3C"
                      L"b",
                      narrow, 4));
  CHECK(narrow[0] == 0);
}
