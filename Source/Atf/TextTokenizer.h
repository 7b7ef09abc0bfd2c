// Cuts 8-bit text into the tokens of a table file: separators, line ends, words and quoted
// strings, counting lines as it goes. It never copies: tokens point into the caller's text,
// which must stay alive and end in a NUL.
#pragma once

#include <cstdint>

enum TokenKind : int {
  kTokenEnd = 1,        // the NUL that ends the text
  kTokenEndOfLine = 2,  // CR, CR LF, several CRs and an LF, or a lone LF
  kTokenSeparator = 3,  // a TAB or a comma
  kTokenWord = 4,
  kTokenQuoted = 5,
};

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

 private:
  void StartToken();
  void StepOverCarriageReturns(bool countEach);

  const char* position_ = nullptr;
  const char* tokenStart_ = nullptr;
  std::uint32_t tokenLength_ = 0;
  int lineNumber_ = 0;
  // Set after a line end: the next token starts the next line.
  bool lineEnded_ = false;
};
