#include "Atf/ATFParser.h"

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

}  // namespace

bool ParseNumber(std::string_view word, double* value, ATFCellType* type) {
  *value = 0.0;
  if (word.empty()) {
    *type = kATFBlank;
    return true;
  }
  const std::size_t n = word.size();
  std::size_t i = 0;
  double sign = 1.0;
  if (word[i] == '-' || word[i] == '+') sign = word[i++] == '-' ? -1.0 : 1.0;
  if (i == n) return false;  // a sign alone

  // The digits are gathered as 10 x mantissa + digit. Up to 15 of them every step is exact, so an
  // integer gives what a double would; a longer mantissa is gathered again the double's way.
  constexpr std::uint64_t kExactDigits = 15;
  const std::size_t firstDigit = i;
  std::uint64_t whole = 0;  // wraps past 19 digits, when it is not used
  std::uint64_t digits = 0;
  std::uint64_t fractionDigits = 0;
  for (; i < n && IsDigit(word[i]); ++i, ++digits) whole = 10 * whole + (word[i] - '0');
  if (i < n && word[i] == '.') {
    for (++i; i < n && IsDigit(word[i]); ++i, ++digits, ++fractionDigits) {
      whole = 10 * whole + (word[i] - '0');
    }
  }
  const double mantissa = digits <= kExactDigits
                              ? static_cast<double>(static_cast<std::int64_t>(whole))
                              : GatherDigits(word.substr(firstDigit, i - firstDigit));

  // The exponent saturates: past this every mantissa overflows or underflows anyway.
  constexpr std::int64_t kExponentLimit = 100000;
  std::int64_t exponent = 0;
  bool consumed = i == n;
  if (i < n && (word[i] == 'e' || word[i] == 'E') && digits > 0) {
    ++i;
    bool negative = false;
    if (i < n && (word[i] == '-' || word[i] == '+')) negative = word[i++] == '-';
    const std::size_t first = i;
    for (; i < n && IsDigit(word[i]); ++i) {
      if (exponent < kExponentLimit) exponent = 10 * exponent + (word[i] - '0');
    }
    if (negative) exponent = -exponent;
    consumed = i > first && i == n;
  }

  if (!consumed) {
    if (!IsErrorWord(word)) return false;
    *type = kATFError;
    return true;
  }
  const std::int64_t scale = exponent - static_cast<std::int64_t>(fractionDigits);
  double result = 0.0;
  if (mantissa != 0.0) {
    const double power = PowerOfTen(static_cast<std::uint64_t>(scale < 0 ? -scale : scale));
    result = scale < 0 ? mantissa / power : mantissa * power;
  }
  result *= sign;
  if (!std::isfinite(result)) {
    // Beyond the range of a double: no value can stand for it, so it takes the replacement
    // for error cells rather than an infinity that the worksheet cannot hold.
    *type = kATFError;
    return true;
  }
  *value = result;
  *type = kATFNumeric;
  return true;
}

void ATFCellStore::Clear() {
  blocks_.clear();
  size_ = 0;
}

void ATFCellStore::Add(std::uint32_t offset, std::uint32_t length, double value, ATFCellType type) {
  // A block is written cell by cell before it is read, so it is not cleared first.
  if ((size_ & (kBlockSize - 1)) == 0) {
    blocks_.push_back(std::make_unique_for_overwrite<Cell[]>(kBlockSize));
  }
  blocks_.back()[size_ & (kBlockSize - 1)] = {
      offset, length | (static_cast<std::uint32_t>(type) << 30), value};
  ++size_;
}

ATFParserItem ATFCellStore::Get(const char* text, std::size_t index) const {
  const Cell& cell = blocks_[index >> kBlockShift][index & (kBlockSize - 1)];
  const auto type = static_cast<ATFCellType>(cell.lengthAndType >> 30);
  return {
      .text = type == kATFBlank ? nullptr : text + cell.offset,
      .length = cell.lengthAndType & kMaxTextBytes,
      .value = cell.value,
      .type = type,
  };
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

void ATFParser::AddBlankCell() { cells_.Add(0, 0, 0.0, kATFBlank); }

void ATFParser::AddCell(int column, TokenKind kind) {
  std::uint32_t length = 0;
  const char* start = tokenizer_.TokenText(&length);
  const auto offset = static_cast<std::uint32_t>(start - text_);
  double value = 0.0;
  ATFCellType type = kATFText;
  if (columnIsText_[column] == 0) {
    if (kind == kTokenQuoted || !ParseNumber({start, length}, &value, &type)) {
      columnIsText_[column] = 1;
      type = kATFText;
      value = 0.0;
    }
  }
  cells_.Add(offset, length, value, type);
}

bool ATFParser::ParseRows(const char* end) {
  for (;;) {
    TokenKind kind = kTokenEnd;
    for (int i = 0; i < columnCount_; ++i) {
      const bool last = i == columnCount_ - 1;
      kind = tokenizer_.NextToken();
      if (i == 0 && kind == kTokenEnd) {
        // A NUL inside the text is no end: the rows after it would be lost.
        return tokenizer_.OnlyNulsLeft(end);
      }
      if (kind == kTokenSeparator || (last && (kind == kTokenEndOfLine || kind == kTokenEnd))) {
        AddBlankCell();
      } else if (kind == kTokenWord || kind == kTokenQuoted) {
        AddCell(i, kind);
        if (!last && tokenizer_.NextToken() != kTokenSeparator) return false;
      } else {
        return false;
      }
    }
    if (kind != kTokenEndOfLine && kind != kTokenEnd) {
      std::uint32_t rest = 0;
      tokenizer_.SkipLine(&rest);
    }
  }
}
