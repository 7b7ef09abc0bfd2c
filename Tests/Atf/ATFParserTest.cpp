/*
 * Checks the reading of ATF text at three levels: the tokenizer that cuts a text into fields and
 * line ends, ParseNumber, which reads one word, and the parser that makes records, titles and
 * typed cells of a whole text. The table kWordCases ties the last two together: its words are read
 * once on their own and once as fields of a row, and both must give the same result. Cells are
 * views into the parsed text, so the tests keep that text in a variable for as long as they look
 * at cells. Where SUBCASEs share a parser, doctest runs the test case again for each one.
 */
#include <doctest.h>

#include <cstdlib>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "Atf/ATFParser.h"
#include "Atf/TextTokenizer.h"
#include "Builders/AtfText.h"

namespace {

// The parser's items point into the text, which must outlive them: callers keep it.
bool ParseText(ATFParser& parser, const std::string& text) {
  // The size is passed along with the pointer, so a NUL inside the text does not hide what follows
  // it. The tests with NULs depend on this.
  return parser.Parse(text.c_str(), text.size());
}

// The view points into the text given to Init and holds for the token that NextToken returned
// last.
std::string_view Token(const TextTokenizer& tokenizer) {
  std::uint32_t length = 0;
  const char* text = tokenizer.TokenText(&length);
  return {text, length};
}

// Takes the column first, as GetCell does. The item is a temporary, but its text lies in the
// parsed text, so the view outlives the item.
std::string_view CellText(const ATFParser& parser, int column, int row) {
  return parser.GetCell(column, row).Text();
}

}  // namespace

TEST_CASE("the tokenizer cuts fields and line ends and counts lines") {
  TextTokenizer tokenizer;
  std::uint32_t length = 0;

  SUBCASE("every line end is one end of line, a lone LF too") {
    for (const char* text : {"a\rb", "a\r\nb", "a\r\r\nb", "a\nb"}) {
      CAPTURE(std::string_view(text));
      tokenizer.Init(text);
      CHECK(tokenizer.NextToken() == kTokenWord);
      CHECK(tokenizer.NextToken() == kTokenEndOfLine);
      CHECK(tokenizer.LineNumber() == 1);  // the line end belongs to the line it ends
      CHECK(tokenizer.NextToken() == kTokenWord);
      CHECK(Token(tokenizer) == "b");
      CHECK(tokenizer.LineNumber() == 2);
      CHECK(tokenizer.NextToken() == kTokenEnd);
    }
  }
  SUBCASE("blanks before a field are skipped, bytes above 127 are text, trailing blanks go") {
    // The space and the \x01 in front are skipped, the two spaces inside the word stay and the one
    // behind it goes. TAB and comma are each a separator of their own, so an empty field lies
    // between them. The comma in quotes is text, and "junk" after the closing quote is dropped.
    tokenizer.Init(" \x01\xB5V  2.5 \t,\"a,b\"junk\t\"open");
    CHECK(tokenizer.NextToken() == kTokenWord);
    CHECK(Token(tokenizer) == "\xB5V  2.5");
    CHECK(tokenizer.NextToken() == kTokenSeparator);
    CHECK(tokenizer.NextToken() == kTokenSeparator);
    CHECK(tokenizer.NextToken() == kTokenQuoted);
    CHECK(Token(tokenizer) == "a,b");
    CHECK(tokenizer.NextToken() == kTokenSeparator);
    CHECK(tokenizer.NextToken() == kTokenQuoted);  // an unclosed quote runs to the end
    CHECK(Token(tokenizer) == "open");
    CHECK(tokenizer.NextToken() == kTokenEnd);
    // Asking again at the end gives kTokenEnd again.
    CHECK(tokenizer.NextToken() == kTokenEnd);
  }
  SUBCASE("skipping a line passes its line end, counting each CR") {
    tokenizer.Init("rest, of it\nnext\r\r\nlast");
    const char* rest = tokenizer.SkipLine(&length);
    CHECK(std::string_view(rest, length) == "rest, of it");
    CHECK(tokenizer.NextToken() == kTokenWord);
    CHECK(tokenizer.LineNumber() == 2);
    tokenizer.SkipLine(&length);
    CHECK(length == 0);
    CHECK(tokenizer.NextToken() == kTokenWord);
    CHECK(tokenizer.LineNumber() == 4);
  }
}

struct WordCase {
  const char* word;
  // What ParseNumber returns. It is true for blank words and error words as well, because these
  // leave a column numeric; only a word that is false here turns the column to text.
  bool number;
  ATFCellType type;
  // 0 for every word that is not numeric.
  double value;
};
// Digits may be missing on one side of the point or on both, so "." is 0, but an exponent needs
// digits and something before it. A huge exponent gives 0 when the number is too small or its
// digits are all zero, and an error cell when it is too large. The error words must match in case:
// "Error" is one, "error" is text.
const WordCase kWordCases[] = {
    {"1.5e3", true, kATFNumeric, 1500.0},
    {".5", true, kATFNumeric, 0.5},
    {"1.", true, kATFNumeric, 1.0},
    {".", true, kATFNumeric, 0.0},
    {"-2.25", true, kATFNumeric, -2.25},
    {"+7", true, kATFNumeric, 7.0},
    {"1E-2", true, kATFNumeric, 0.01},
    {"25e+1", true, kATFNumeric, 250.0},
    {"0e999999999999999999999", true, kATFNumeric, 0.0},
    {"1e-99999999999999999999999", true, kATFNumeric, 0.0},
    {"1e99999999999999999999999", true, kATFError, 0.0},  // beyond a double
    {"", true, kATFBlank, 0.0},
    {"Error", true, kATFError, 0.0},
    {"N/A", true, kATFError, 0.0},
    {"Not found", true, kATFError, 0.0},
    {"error", false, kATFText, 0.0},
    {"Not", false, kATFText, 0.0},
    {"E1", false, kATFText, 0.0},
    {"e5", false, kATFText, 0.0},
    {".e5", false, kATFText, 0.0},
    {"-", false, kATFText, 0.0},
    {"1e", false, kATFText, 0.0},
    {"1e+", false, kATFText, 0.0},
    {"1.2.3", false, kATFText, 0.0},
    {"12abc", false, kATFText, 0.0},
    {"1-", false, kATFText, 0.0},
    {"5 5", false, kATFText, 0.0},
};

TEST_CASE("words are read as numbers, error cells or text") {
  for (const WordCase& c : kWordCases) {
    CAPTURE(std::string_view(c.word));
    // Both start with values that differ from what a numeric word must give, so a result that was
    // not written shows up.
    double value = -1.0;
    ATFCellType type = kATFText;
    REQUIRE(ParseNumber(c.word, &value, &type) == c.number);
    // For a text word only the return value is checked; what the two outputs then hold is left
    // open.
    if (!c.number) continue;
    CHECK(type == c.type);
    CHECK(value == c.value);
  }
}

// A number that ends where its field ends is read on a road of its own; every other field is
// cut first and then read. Both must give what the word gives.
TEST_CASE("a data field is the cell its word makes, wherever the field stands") {
  // The "0" in the other column makes up the two fields of the row, so a blank word does not leave
  // a blank line. The last two places put blanks or the end of the text where a separator would
  // stand.
  const struct {
    const char* name;
    const char* before;
    const char* after;
    int column;
  } places[] = {
      {"before a TAB", "", "\t0\r\n", 0},
      {"before a comma", "", ",0\r\n", 0},
      {"at the end of a line", "0\t", "\r\n", 1},
      {"at the end of the text", "0\t", "", 1},
      {"with blanks around it", "0\t  ", " \x01\r\n", 1},
  };
  for (const auto& place : places) {
    for (const WordCase& c : kWordCases) {
      CAPTURE(place.name);
      CAPTURE(std::string_view(c.word));
      const std::string text =
          std::string("ATF\t1.0\r\n0\t2\r\na\tb\r\n") + place.before + c.word + place.after;
      ATFParser parser;
      REQUIRE(ParseText(parser, text));
      REQUIRE(parser.GetRowCount() == 1);
      const ATFParserItem cell = parser.GetCell(place.column, 0);
      CHECK(cell.type == c.type);
      CHECK(cell.value == c.value);
      CHECK(parser.GetColumnType(place.column) == (c.number ? 0 : 1));
      // The text stays as written for numbers too: "1.5e3" does not become "1500".
      CHECK(cell.Text() == c.word);
      double value = -1.0;
      // GetCellValue returns the cell type and writes the value for text cells as well, as 0.
      CHECK(parser.GetCellValue(place.column, 0, &value) == c.type);
      CHECK(value == c.value);
    }
  }
}

TEST_CASE("numbers with up to 15 digits come out as the nearest double") {
  for (const char* word : {"0.1", "-12.3456", "3.14159265358979", "6.02214076e23", "1.5e-7",
                           "0.00005", "123456789012345"}) {
    CAPTURE(std::string_view(word));
    double value = 0.0;
    ATFCellType type = kATFText;
    REQUIRE(ParseNumber(word, &value, &type));
    CHECK(type == kATFNumeric);
    // Compared with == and not with a tolerance, so being off by the last bit fails. An integer of
    // 15 digits is below 2^53 and has an exact double.
    CHECK(value == std::strtod(word, nullptr));
  }
}

// Past 2^53 the digits are gathered with a rounding at each step, which an import has always
// given: a 19-digit integer is not always the nearest double.
TEST_CASE("numbers of more digits than a double holds keep their digit-by-digit rounding") {
  const struct {
    const char* word;
    double value;
  } cases[] = {
      {"9007199254740993", 0x1p+53},
      {"1264115433906158532", 0x1.18b0a4a2110bbp+60},
      {"-1264115433906158532e-3", -0x1.18b0a4a2110bbp+60 / 1e3},
      {"12345678901234567890", 0x1.56a95319d63e2p+63},
      {"0.12345678901234567890123", 0x1.f9add3746f660p-4},
  };
  for (const auto& c : cases) {
    CAPTURE(std::string_view(c.word));
    double value = 0.0;
    ATFCellType type = kATFText;
    REQUIRE(ParseNumber(c.word, &value, &type));
    CHECK(type == kATFNumeric);
    CHECK(value == c.value);
  }
}

TEST_CASE("a text is parsed into header records, titles and typed cells") {
  ATFParser parser;
  const std::string text = AtfTextBuilder()
                               .Record("Comment=first")
                               .Record("")
                               .Titles({"Time (s)", "Trace \xB5V", "Note"})
                               .Row({"0.0", "1.5", "a"})
                               .Row({"0.1", "N/A", "1.50"})
                               .Row({"0.2", "", "\"x\""})
                               .Row({"0.3", "7", ""})
                               .Text();
  REQUIRE(ParseText(parser, text));
  CHECK(parser.GetVersion() == "1.0");
  CHECK(parser.GetCommentCount() == 2);
  CHECK(parser.GetComment(0).Text() == "Comment=first");
  CHECK(parser.GetComment(1).Text().empty());
  REQUIRE(parser.GetColumnCount() == 3);
  CHECK(parser.GetTitle(1).Text() == "Trace \xB5V");
  CHECK(parser.GetRowCount() == 4);

  // 0 is a numeric column and 1 a text column. Column 1 stays numeric although it holds an error
  // cell and a blank one; column 2 turns to text with "a" in its first row.
  CHECK(parser.GetColumnType(0) == 0);
  CHECK(parser.GetColumnType(1) == 0);
  CHECK(parser.GetColumnType(2) == 1);
  CHECK(parser.GetCell(0, 3).value == 0.3);
  CHECK(parser.GetCell(1, 0).type == kATFNumeric);
  CHECK(parser.GetCell(1, 1).type == kATFError);
  CHECK(parser.GetCell(1, 1).value == 0.0);
  CHECK(parser.GetCell(1, 2).type == kATFBlank);  // the separator right after a separator
  CHECK(parser.GetCell(2, 3).type == kATFBlank);  // a missing last field
  CHECK(CellText(parser, 2, 1) == "1.50");        // a number in a text column stays text
  CHECK(parser.GetCell(2, 1).type == kATFText);
  CHECK(CellText(parser, 2, 2) == "x");
}

TEST_CASE("a column turns to text at its first quoted or non-numeric cell") {
  ATFParser parser;
  // Declared outside the SUBCASEs because the checks after them still read cells that point into
  // it.
  std::string text;
  SUBCASE("a word") {
    text = "ATF\t1\r\n0\t2\r\na\tb\r\n1\t1\r\n2\t2\r\n3\t3\r\nabc\t4\r\n5\t5\r\n";
    REQUIRE(ParseText(parser, text));
  }
  SUBCASE("a number in quotes") {
    text = "ATF\t1\r\n0\t2\r\na\tb\r\n1\t1\r\n2\t2\r\n3\t3\r\n\"4\"\t4\r\n5\t5";
    REQUIRE(ParseText(parser, text));
  }
  CHECK(parser.GetColumnType(0) == 1);
  CHECK(parser.GetColumnType(1) == 0);
  // The change does not reach back: rows 0 to 2 were read before it and stay numeric.
  for (int row = 0; row < 3; ++row) CHECK(parser.GetCell(0, row).type == kATFNumeric);
  CHECK(parser.GetCell(0, 3).type == kATFText);
  CHECK(parser.GetCell(0, 4).type == kATFText);  // later numbers too
  CHECK(CellText(parser, 0, 4) == "5");
}

// Only some cells keep where their field begins; the others are found by taking the fields
// again from there, which must cut them as the parse did.
TEST_CASE("every cell gives its text as written, whatever fields come before it") {
  const struct {
    const char* field;
    const char* text;
  } fields[] = {
      {"12.5", "12.5"}, {"", ""},       {"\"q,\"junk", "q,"}, {"7  ", "7"},
      {"abc", "abc"},   {"  -3", "-3"}, {"N/A", "N/A"},       {"\"\"", ""},
  };
  constexpr int kFields = static_cast<int>(std::size(fields));
  for (const char* lineEnd : {"\r\n", "\r"}) {
    for (const int columns : {1, 3, 17}) {
      CAPTURE(std::string_view(lineEnd));
      CAPTURE(columns);
      constexpr int kRows = 40;
      // 5 and 8 share no factor, so in any 8 rows each column meets all 8 fields, and 40 rows go
      // through them five times. Column 1 of row 2 gets field (10 + 1) % 8 = 3, the "7  ".
      const auto field = [&](int column, int row) { return (row * 5 + column) % kFields; };
      AtfTextBuilder builder;
      builder.LineEnd(lineEnd).Titles(std::vector<std::string>(columns, "t"));
      for (int row = 0; row < kRows; ++row) {
        std::vector<std::string> line;
        line.reserve(static_cast<std::size_t>(columns) + 1);
        for (int column = 0; column < columns; ++column) {
          line.push_back(fields[field(column, row)].field);
        }
        // Fields after the last column are passed over. They also keep a row of one blank field
        // from being a blank line, which is no line where lines end with a CR alone.
        if (row % 3 == 0 || line.back().empty()) line.push_back("extra\tfields");
        builder.Row(line);
      }
      ATFParser parser;
      const std::string text = builder.Text();
      REQUIRE(ParseText(parser, text));
      // Checked before the cells, because a lost row would shift all the rows after it.
      REQUIRE(parser.GetRowCount() == kRows);
      for (int row = 0; row < kRows; ++row) {
        for (int column = 0; column < columns; ++column) {
          CAPTURE(row);
          CAPTURE(column);
          CHECK(CellText(parser, column, row) == fields[field(column, row)].text);
        }
      }
    }
  }
}

TEST_CASE("every common line end parses, without phantom rows") {
  for (const char* lineEnd : {"\r\n", "\n", "\r"}) {
    CAPTURE(std::string_view(lineEnd));
    for (bool finalLineEnd : {true, false}) {
      AtfTextBuilder builder;
      builder.LineEnd(lineEnd).Record("r").Titles({"only"}).Row({"1"}).Row({"2"}).Row({"3"});
      if (!finalLineEnd) builder.NoFinalLineEnd();
      ATFParser parser;
      const std::string text = builder.Text();
      REQUIRE(ParseText(parser, text));
      // The final line end must not add a fourth row, and leaving it out must not lose the third.
      REQUIRE(parser.GetRowCount() == 3);
      CHECK(parser.GetCell(0, 2).value == 3.0);
      CHECK(parser.GetComment(0).Text() == "r");
    }
  }
}

TEST_CASE("text that breaks the layout fails at the line that breaks it") {
  struct Case {
    const char* name;
    std::string text;
    int line;
  };
  const Case cases[] = {
      {"no ATF mark", "AFT\t1.0\r\n0\t1\r\nt\r\n", 1},
      {"version 1.00", "ATF\t1.00\r\n0\t1\r\nt\r\n", 1},
      {"version 2.0", "ATF\t2.0\r\n0\t1\r\nt\r\n", 1},
      {"no separator on line 1", "ATF 1.0\r\n0\t1\r\nt\r\n", 1},
      {"one count", "ATF\t1.0\r\n0\r\nt\r\n", 2},
      {"no columns", "ATF\t1.0\r\n0\t0\r\nt\r\n1\r\n", 2},
      {"negative columns", "ATF\t1.0\r\n0\t-3\r\nt\r\n", 2},
      {"negative records", "ATF\t1.0\r\n-1\t1\r\nt\r\n", 2},
      {"more records than lines", "ATF\t1.0\r\n4000000000\t1\r\nt\r\n", 2},
      {"more columns than bytes", "ATF\t1.0\r\n0\t99999999999999999999\r\nt\r\n", 2},
      {"records end early", "ATF\t1.0\r\n3\t1\r\n\"a\"\r\n", 4},
      {"a title missing", "ATF\t1.0\r\n0\t3\r\na\tb\r\n1\t2\t3\r\n", 3},
      {"a row ends early", "ATF\t1.0\r\n0\t2\r\na\tb\r\n1\t2\r\n3\t4\r\n5\r\n7\t8\r\n", 6},
      {"a blank line between rows", "ATF\t1.0\r\n0\t2\r\na\tb\r\n1\t2\r\n\r\n3\t4\r\n", 5},
      {"a NUL before the last rows", std::string("ATF\t1.0\n0\t1\nt\n1\n") + '\0' + "2\n3\n", 5},
  };
  for (const Case& c : cases) {
    CAPTURE(c.name);
    // A new parser for each case, so no line number is left over from the one before.
    ATFParser parser;
    CHECK_FALSE(ParseText(parser, c.text));
    CHECK(parser.GetLineNumber() == c.line);
  }
}

TEST_CASE("accepted variations of the layout") {
  ATFParser parser;
  std::string text;
  SUBCASE("a longer ATF mark and version 1") {
    // Fields after the version and after the two counts are passed over. "1" and "1.0" are
    // accepted as versions, while "1.00" is refused in the test above.
    text = "ATFX\t1\tignored\r\n0\t1\tignored\r\nt\r\n1\r\n";
    REQUIRE(ParseText(parser, text));
    CHECK(parser.GetVersion() == "1");
  }
  SUBCASE("a byte-order mark, commas and trailing blanks") {
    // The byte-order mark is a literal of its own because the A of ATF is a hex digit and would
    // otherwise be taken into the \xBF escape.
    text =
        "\xEF\xBB\xBF"
        "ATF,1.0\r\n1,2\r\n\r\nx,y\r\n2.5   ,\xB5V\r\n";
    REQUIRE(ParseText(parser, text));
    CHECK(parser.GetComment(0).Text().empty());  // a record line that is only a line end
    CHECK(parser.GetCell(0, 0).value == 2.5);
    CHECK(CellText(parser, 1, 0) == "\xB5V");
  }
  SUBCASE("only NULs after the last row") {
    // NULs are accepted here because no row follows them; with rows behind it, a NUL fails the
    // parse, as tested above. The text is put together from strings because a plain literal would
    // end at its first NUL.
    text = std::string("ATF\t1.0\n0\t1\nt\n1\n") + std::string(3, '\0');
    REQUIRE(ParseText(parser, text));
    CHECK(parser.GetRowCount() == 1);
  }
  SUBCASE("no rows and no line end after the titles") {
    text = "ATF\t1.0\r\n0\t2\r\na\tb";
    REQUIRE(ParseText(parser, text));
    CHECK(parser.GetRowCount() == 0);
  }
}

TEST_CASE("a full-size recording parses whole") {
  constexpr int kColumns = 38;
  constexpr int kRows = 300000;
  const std::string text = AtfRecordingText(kColumns, 31, kRows);
  ATFParser parser;
  REQUIRE(ParseText(parser, text));
  CHECK(parser.GetCommentCount() == 31);
  // A record is kept as a whole line, so its comma does not cut it into fields.
  CHECK(parser.GetComment(2).Text() == "Range=10,10");
  CHECK(parser.GetComment(3).Text() == "Inputs=");
  REQUIRE(parser.GetColumnCount() == kColumns);
  CHECK(parser.GetTitle(37).Text() == "Trace #37 (\xB5V)");
  REQUIRE(parser.GetRowCount() == kRows);
  for (int column : {0, 1, 37}) {
    // The first and last rows, and the two on either side of 2^16, where a row number kept in 16
    // bits would start again at 0.
    for (int row : {0, 65535, 65536, kRows - 1}) {
      CAPTURE(column);
      CAPTURE(row);
      // The expected text comes from the same builder that made the recording, so the two agree on
      // each cell without a stored copy.
      const std::string cell = AtfRecordingCell(column, row);
      CHECK(CellText(parser, column, row) == cell);
      CHECK(parser.GetCell(column, row).value == std::strtod(cell.c_str(), nullptr));
    }
    CHECK(parser.GetColumnType(column) == 0);
  }
}
