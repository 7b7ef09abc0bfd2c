#include "Atf/ATFParser.h"

#include <bit>
#include <cmath>
#include <iterator>
#include <limits>

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

bool IsErrorWord(std::string_view word) {
  return word == "Error" || word == "N/A" || word == "Not found";
}

// 10 to the power n, by repeated squaring. Up to 10^22 every power and every product of them
// is exact, so the table gives what the squaring would.
double PowerOfTen(std::uint64_t n) {
  static constexpr double kExact[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                      1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                      1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
  if (n < std::size(kExact)) return kExact[n];
  double power = 1.0;
  double square = 10.0;
  while (n != 0) {
    if ((n & 1) != 0) power *= square;
    square *= square;
    n >>= 1;
  }
  return power;
}

// The digits of a mantissa (a point among them is passed over) as a double gathers them,
// 10 x mantissa + digit: exact while that stays within 2^53, and rounded at each step after.
double GatherDigits(std::string_view digits) {
  constexpr std::uint64_t kExactLimit = std::uint64_t{1} << 53;
  std::uint64_t whole = 0;
  double mantissa = 0.0;
  bool exact = true;
  for (const char c : digits) {
    if (!IsDigit(c)) continue;
    const auto digit = static_cast<std::uint64_t>(c - '0');
    if (exact) {
      const std::uint64_t next = 10 * whole + digit;
      if (next <= kExactLimit) {
        whole = next;
        continue;
      }
      exact = false;
      mantissa = static_cast<double>(whole);
    }
    mantissa = 10.0 * mantissa + static_cast<double>(digit);
  }
  return exact ? static_cast<double>(whole) : mantissa;
}

// A count on the second line: an optional sign and the leading digits; other text gives 0.
// Saturates far beyond any count a file could hold, so that no digit string overflows.
std::int64_t ParseCount(std::string_view word) {
  constexpr std::int64_t kLimit = std::int64_t{1} << 40;
  std::size_t i = 0;
  bool negative = false;
  if (i < word.size() && (word[i] == '-' || word[i] == '+')) negative = word[i++] == '-';
  std::int64_t count = 0;
  for (; i < word.size() && IsDigit(word[i]); ++i) {
    if (count < kLimit) count = 10 * count + (word[i] - '0');
  }
  return negative ? -count : count;
}

// How far the syntax of a number reaches from the start of a word: an optional sign, digits with
// at most one point among them, and after at least one digit an exponent.
struct NumberSyntax {
  const char* end = nullptr;  // the first byte that does not continue the number
  bool complete = true;       // false for a sign alone and for an exponent mark without digits
  bool negative = false;
  const char* firstDigit = nullptr;
  const char* mantissaEnd = nullptr;  // after the last digit of the mantissa
  std::uint64_t digits = 0;           // of the mantissa, on both sides of the point
  std::uint64_t whole = 0;            // those digits as an integer; wraps past 19, when unused
  std::uint64_t fractionDigits = 0;
  std::int64_t exponent = 0;
};

// Reads the syntax of a number from text. Bounded, it stops at limit; unbounded, only at the
// first byte that cannot continue a number, such as the NUL that ends the text. Inlined, so that
// the parse's loop keeps what it finds in registers.
template <bool kBounded>
[[gnu::always_inline]] inline NumberSyntax ReadNumberSyntax(const char* text, const char* limit) {
  const char* p = text;
  const auto more = [&p, limit] { return !kBounded || p != limit; };
  // The digits from p on, added to whole as 10 x whole + digit (wrapping past 19 digits).
  const auto readDigits = [&p, &more](std::uint64_t whole) {
    for (; more() && IsDigit(*p); ++p) whole = 10 * whole + static_cast<std::uint64_t>(*p - '0');
    return whole;
  };
  NumberSyntax number;
  if (more() && (*p == '-' || *p == '+')) number.negative = *p++ == '-';
  const char* afterSign = p;

  std::uint64_t whole = readDigits(0);
  std::uint64_t digits = static_cast<std::uint64_t>(p - afterSign);
  if (more() && *p == '.') {
    const char* fraction = ++p;
    whole = readDigits(whole);
    number.fractionDigits = static_cast<std::uint64_t>(p - fraction);
    digits += number.fractionDigits;
  }
  number.firstDigit = afterSign;
  number.mantissaEnd = p;
  number.digits = digits;
  number.whole = whole;
  if (p == afterSign && afterSign != text) number.complete = false;  // a sign alone

  if (digits > 0 && more() && (*p == 'e' || *p == 'E')) {
    ++p;
    bool negative = false;
    if (more() && (*p == '-' || *p == '+')) negative = *p++ == '-';
    // The exponent saturates: past this every mantissa overflows or underflows anyway.
    constexpr std::int64_t kExponentLimit = 100000;
    const char* first = p;
    std::int64_t exponent = 0;
    for (; more() && IsDigit(*p); ++p) {
      if (exponent < kExponentLimit) exponent = 10 * exponent + (*p - '0');
    }
    if (p == first) number.complete = false;
    number.exponent = negative ? -exponent : exponent;
  }
  number.end = p;
  return number;
}

// The value of a complete number, kATFNumeric, or kATFError with 0.0 beyond the range of a
// double.
void NumberValue(const NumberSyntax& number, double* value, ATFCellType* type) {
  // The digits are gathered as 10 x mantissa + digit. Up to 15 of them every step is exact, so an
  // integer gives what a double would; a longer mantissa is gathered again the double's way.
  constexpr std::uint64_t kExactDigits = 15;
  const double mantissa =
      number.digits <= kExactDigits
          ? static_cast<double>(static_cast<std::int64_t>(number.whole))
          : GatherDigits({number.firstDigit,
                          static_cast<std::size_t>(number.mantissaEnd - number.firstDigit)});
  const std::int64_t scale = number.exponent - static_cast<std::int64_t>(number.fractionDigits);
  double result = 0.0;
  if (mantissa != 0.0) {
    const double power = PowerOfTen(static_cast<std::uint64_t>(scale < 0 ? -scale : scale));
    result = scale < 0 ? mantissa / power : mantissa * power;
  }
  result *= number.negative ? -1.0 : 1.0;
  if (!std::isfinite(result)) {
    // Beyond the range of a double: no value can stand for it, so it takes the replacement
    // for error cells rather than an infinity that the worksheet cannot hold.
    *value = 0.0;
    *type = kATFError;
    return;
  }
  *value = result;
  *type = kATFNumeric;
}

}  // namespace

bool ParseNumber(std::string_view word, double* value, ATFCellType* type) {
  *value = 0.0;
  if (word.empty()) {
    *type = kATFBlank;
    return true;
  }
  const char* end = word.data() + word.size();
  const NumberSyntax number = ReadNumberSyntax<true>(word.data(), end);
  if (!number.complete || number.end != end) {
    if (!IsErrorWord(word)) return false;
    *type = kATFError;
    return true;
  }
  NumberValue(number, value, type);
  return true;
}

void ATFCellStore::Clear() {
  blocks_.clear();
  last_ = nullptr;
  used_ = kBlockSize;
}

void ATFCellStore::AddBlock() {
  // A block is written cell by cell before it is read, so it is not cleared first.
  blocks_.push_back(std::make_unique_for_overwrite<Block>());
  last_ = blocks_.back().get();
  used_ = 0;
}

ATFCellType ATFCellStore::Get(std::size_t index, double* value) const {
  const std::uint64_t slot = blocks_[index >> kBlockShift]->slots[index & (kBlockSize - 1)];
  if ((slot & kNotNumber) != kNotNumber) {
    *value = std::bit_cast<double>(slot);
    return kATFNumeric;
  }
  *value = 0.0;
  return static_cast<ATFCellType>(slot & 3);
}

// The store keeps where the fields of some cells begin: from the last of them before this cell,
// the fields are taken again as the parse took them, up to this cell's.
ATFParserItem ATFParser::GetCell(int column, int row) const {
  const std::size_t index = CellIndex(column, row);
  ATFParserItem cell;
  cell.type = cells_.Get(index, &cell.value);
  if (cell.type == kATFBlank) return cell;
  const std::size_t first = index - index % ATFCellStore::kPlaceStride;
  TextTokenizer fields;
  fields.Init(text_ + cells_.Place(first));
  const auto columns = static_cast<std::size_t>(columnCount_);
  for (std::size_t at = first; at <= index; ++at) {
    const bool last = at % columns == columns - 1;
    const TokenKind kind = fields.NextToken();
    if (kind == kTokenWord || kind == kTokenQuoted) {
      if (at == index) {
        cell.text = fields.TokenText(&cell.length);
        break;
      }
      if (!last) fields.NextToken();  // its separator
    }
    if (last && kind != kTokenEndOfLine && kind != kTokenEnd) {
      std::uint32_t rest = 0;
      fields.SkipLine(&rest);
    }
  }
  return cell;
}

void ATFParser::Reset() {
  cells_.Clear();
  comments_.clear();
  titles_.clear();
  columnIsText_.clear();
  columnIsText_.shrink_to_fit();
  columnCount_ = 0;
}

ATFParserItem ATFParser::TokenItem() const {
  ATFParserItem item;
  item.text = tokenizer_.TokenText(&item.length);
  return item;
}

bool ATFParser::Parse(const char* text, std::size_t length) {
  if (length > ATFCellStore::kMaxTextBytes) return false;
  const char* end = text + length;
  // A byte-order mark left by an editor that saved the file as UTF-8.
  if (length >= 3 && text[0] == '\xEF' && text[1] == '\xBB' && text[2] == '\xBF') text += 3;
  text_ = text;
  tokenizer_.Init(text);
  std::int64_t recordCount = 0;
  return ParseFirstLine() && ParseCounts(end, &recordCount) && ParseHeaderRecords(recordCount) &&
         ParseTitles() && ParseRows(end);
}

bool ATFParser::ParseFirstLine() {
  if (tokenizer_.NextToken() != kTokenWord) return false;
  if (!TokenItem().Text().starts_with("ATF")) return false;
  if (tokenizer_.NextToken() != kTokenSeparator) return false;
  if (tokenizer_.NextToken() != kTokenWord) return false;
  version_ = TokenItem().Text();
  if (version_ != "1" && version_ != "1.0") return false;
  std::uint32_t rest = 0;
  tokenizer_.SkipLine(&rest);
  return true;
}

bool ATFParser::ParseCounts(const char* end, std::int64_t* recordCount) {
  if (tokenizer_.NextToken() != kTokenWord) return false;
  *recordCount = ParseCount(TokenItem().Text());
  if (tokenizer_.NextToken() != kTokenSeparator) return false;
  if (tokenizer_.NextToken() != kTokenWord) return false;
  const std::int64_t columns = ParseCount(TokenItem().Text());
  std::uint32_t restLength = 0;
  const char* rest = tokenizer_.SkipLine(&restLength);
  // Each header record but the last needs at least its line end, and each title but the last
  // its separator: larger counts cannot be what the rest of the text holds.
  const std::int64_t left = end - (rest + restLength);
  if (*recordCount < 0 || *recordCount > left + 1) return false;
  if (columns < 1 || columns > left + 1) return false;
  columnCount_ = static_cast<int>(columns);
  columnIsText_.assign(static_cast<std::size_t>(columnCount_), 0);
  return true;
}

bool ATFParser::ParseHeaderRecords(std::int64_t count) {
  for (std::int64_t n = 0; n < count; ++n) {
    const TokenKind kind = tokenizer_.NextToken();
    switch (kind) {
      case kTokenEnd:
        if (n < count - 1) return false;
        [[fallthrough]];
      case kTokenSeparator:
      case kTokenEndOfLine:
        comments_.push_back({.text = "", .length = 0, .value = 0.0, .type = kATFText});
        break;
      case kTokenWord:
      case kTokenQuoted: comments_.push_back(TokenItem()); break;
    }
    if (kind != kTokenEndOfLine && kind != kTokenEnd) {
      std::uint32_t rest = 0;
      tokenizer_.SkipLine(&rest);
    }
  }
  return true;
}

bool ATFParser::ParseTitles() {
  TokenKind kind = kTokenEnd;
  for (int i = 0; i < columnCount_; ++i) {
    const bool last = i == columnCount_ - 1;
    kind = tokenizer_.NextToken();
    if (kind == kTokenSeparator || (last && (kind == kTokenEndOfLine || kind == kTokenEnd))) {
      titles_.push_back({.text = "", .length = 0, .value = 0.0, .type = kATFText});
    } else if (kind == kTokenWord || kind == kTokenQuoted) {
      titles_.push_back(TokenItem());
      kind = tokenizer_.NextToken();
      if (!last && kind != kTokenSeparator) return false;
    } else {
      return false;
    }
  }
  if (kind != kTokenEndOfLine && kind != kTokenEnd) {
    std::uint32_t rest = 0;
    tokenizer_.SkipLine(&rest);
  }
  return true;
}

void ATFParser::AddCell(int column, TokenKind kind, std::uint32_t place) {
  std::uint32_t length = 0;
  const char* start = tokenizer_.TokenText(&length);
  double value = 0.0;
  ATFCellType type = kATFText;
  if (columnIsText_[column] == 0) {
    if (kind == kTokenQuoted || !ParseNumber({start, length}, &value, &type)) {
      columnIsText_[column] = 1;
      type = kATFText;
    }
  }
  if (type == kATFNumeric) {
    cells_.AddNumber(place, value);
  } else {
    cells_.AddOther(place, type);
  }
}

bool ATFParser::TakeNumberCell() {
  const char* start = tokenizer_.Position();
  const NumberSyntax number = ReadNumberSyntax<false>(start, nullptr);
  if (!number.complete || number.end == start || !tokenizer_.TakeWordEndingAt(number.end)) {
    return false;
  }
  double value = 0.0;
  ATFCellType type = kATFNumeric;
  NumberValue(number, &value, &type);
  const auto place = static_cast<std::uint32_t>(start - text_);
  if (type == kATFNumeric) {
    cells_.AddNumber(place, value);
  } else {
    cells_.AddOther(place, type);
  }
  return true;
}

bool ATFParser::ParseRows(const char* end) {
  for (;;) {
    TokenKind kind = kTokenEnd;
    for (int i = 0; i < columnCount_; ++i) {
      const bool last = i == columnCount_ - 1;
      if (columnIsText_[i] == 0 && TakeNumberCell()) {
        kind = kTokenWord;
      } else {
        const std::uint32_t place = Place();
        kind = tokenizer_.NextToken();
        if (i == 0 && kind == kTokenEnd) {
          // A NUL inside the text is no end: the rows after it would be lost.
          return tokenizer_.OnlyNulsLeft(end);
        }
        if (kind == kTokenSeparator || (last && (kind == kTokenEndOfLine || kind == kTokenEnd))) {
          cells_.AddOther(place, kATFBlank);
          continue;
        }
        if (kind != kTokenWord && kind != kTokenQuoted) return false;
        AddCell(i, kind, place);
      }
      if (!last && !tokenizer_.TakeSeparator() && tokenizer_.NextToken() != kTokenSeparator) {
        return false;
      }
    }
    if (kind != kTokenEndOfLine && kind != kTokenEnd) {
      std::uint32_t rest = 0;
      tokenizer_.SkipLine(&rest);
    }
  }
}
