#include "Atf/TextTokenizer.h"

namespace {

constexpr char kTab = '\t';
constexpr char kCarriageReturn = '\r';
constexpr char kLineFeed = '\n';

// Spaces and control bytes other than the separator and line ends: skipped before a token and
// not part of a word's end. Bytes from 128 up are text (a unit such as the micro sign).
bool IsBlank(char c) {
  const auto byte = static_cast<unsigned char>(c);
  return byte >= 1 && byte <= 32 && c != kTab && c != kCarriageReturn && c != kLineFeed;
}

}  // namespace

void TextTokenizer::Init(const char* text) {
  position_ = text;
  tokenStart_ = nullptr;
  tokenLength_ = 0;
  lineNumber_ = 1;
  lineEnded_ = false;
}

// A run of CRs with at most one LF after it is one line end. Counting each CR keeps the line
// numbers of a file that ends its lines with CR alone and has blank lines between them.
void TextTokenizer::StepOverCarriageReturns(bool countEach) {
  ++position_;
  while (*position_ == kCarriageReturn) {
    if (countEach) ++lineNumber_;
    ++position_;
  }
  if (*position_ == kLineFeed) ++position_;
  lineEnded_ = true;
}

TokenKind TextTokenizer::NextToken() {
  StartToken();
  while (IsBlank(*position_)) ++position_;
  const char c = *position_;
  switch (c) {
    case 0: return kTokenEnd;
    case kTab:
    case ',': ++position_; return kTokenSeparator;
    case kLineFeed:
      ++position_;
      lineEnded_ = true;
      return kTokenEndOfLine;
    case kCarriageReturn: StepOverCarriageReturns(false); return kTokenEndOfLine;
    case '"': {
      // No escapes: the string runs to the next quote, and whatever follows the closing quote up
      // to the field's end is ignored.
      tokenStart_ = ++position_;
      while (*position_ != '"' && *position_ != 0) ++position_;
      tokenLength_ = static_cast<std::uint32_t>(position_ - tokenStart_);
      if (*position_ == '"') ++position_;
      while (!EndsWord(*position_)) ++position_;
      return kTokenQuoted;
    }
    default: {
      tokenStart_ = position_;
      while (!EndsWord(*position_)) ++position_;
      const char* end = position_;
      while (end > tokenStart_ && IsBlank(end[-1])) --end;
      tokenLength_ = static_cast<std::uint32_t>(end - tokenStart_);
      return kTokenWord;
    }
  }
}

const char* TextTokenizer::SkipLine(std::uint32_t* length) {
  StartToken();
  const char* start = position_;
  while (*position_ != kCarriageReturn && *position_ != kLineFeed && *position_ != 0) ++position_;
  *length = static_cast<std::uint32_t>(position_ - start);
  if (*position_ == kCarriageReturn) {
    StepOverCarriageReturns(true);
  } else if (*position_ == kLineFeed) {
    ++position_;
    lineEnded_ = true;
  }
  return start;
}

bool TextTokenizer::OnlyNulsLeft(const char* end) const {
  for (const char* p = position_; p < end; ++p) {
    if (*p != 0) return false;
  }
  return true;
}
