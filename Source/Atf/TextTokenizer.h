// Cuts 8-bit text into the tokens of a table file: separators, line ends, words and quoted
// strings, counting lines as it goes. It never copies: tokens point into the caller's text,
// which must stay alive and end in a NUL.
#pragma once

#include <cstdint>
#include <initializer_list>

enum TokenKind : int {
  kTokenEnd = 1,        // the NUL that ends the text
  kTokenEndOfLine = 2,  // CR, CR LF, several CRs and an LF, or a lone LF
  kTokenSeparator = 3,  // a TAB or a comma
  kTokenWord = 4,
  kTokenQuoted = 5,
};

// The bytes that end a word, in a table: a word's bytes are by far most of a text's.
struct TokenWordEnds {
  bool ends[256] = {};
  constexpr TokenWordEnds() {
    for (const char c : {'\t', ',', '\r', '\n', '\0'}) ends[static_cast<unsigned char>(c)] = true;
  }
};
inline constexpr TokenWordEnds kTokenWordEnds;

class TextTokenizer {
 public:
  void Init(const char* text);
  TokenKind NextToken();
  // Passes over the rest of the current line and its line end; returns where the rest began and
  // its length up to the line end.
  const char* SkipLine(std::uint32_t* length);
  // The last word or quoted string (without its quotes).
  const char* TokenText(std::uint32_t* length) const {
    *length = tokenLength_;
    return tokenStart_;
  }
  // The line that holds the last token taken: a line end belongs to the line it ends, so a
  // failure reported with this number names the line where the text went wrong.
  int LineNumber() const { return lineNumber_; }
  // True when only NULs are left from the current position up to end.
  bool OnlyNulsLeft(const char* end) const;

  // Where the tokenizer stands: where the next token begins, unless blanks come first. A caller
  // that reads the bytes of a word itself, in the same pass that finds its end, starts here.
  const char* Position() const { return position_; }
  // Takes the bytes from the position up to end as the word NextToken would take, the caller
  // having seen that none of them is a blank or ends a word. False, taking nothing, when the
  // byte at end does not end a word either.
  bool TakeWordEndingAt(const char* end) {
    if (!EndsWord(*end)) return false;
    StartToken();
    tokenStart_ = position_;
    tokenLength_ = static_cast<std::uint32_t>(end - position_);
    position_ = end;
    return true;
  }
  // Takes a separator that comes next, as NextToken would; false, taking nothing, for any other
  // token.
  bool TakeSeparator() {
    if (*position_ != '\t' && *position_ != ',') return false;
    StartToken();
    ++position_;
    return true;
  }

 private:
  // A TAB, a comma, a line end or the NUL.
  static bool EndsWord(char c) { return kTokenWordEnds.ends[static_cast<unsigned char>(c)]; }
  void StartToken() {
    if (lineEnded_) {
      ++lineNumber_;
      lineEnded_ = false;
    }
  }
  void StepOverCarriageReturns(bool countEach);

  const char* position_ = nullptr;
  const char* tokenStart_ = nullptr;
  std::uint32_t tokenLength_ = 0;
  int lineNumber_ = 0;
  // Set after a line end: the next token starts the next line.
  bool lineEnded_ = false;
};
