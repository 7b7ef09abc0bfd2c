/*
 * Copies, compares and converts terminated strings and does small integer rounding, with no state
 * between calls. The bounded copies from terminated sources share one template, and CopyToBuffer
 * does the same for views that need no terminator. Widen and Narrow go value by value and know no
 * code page. Pointers are used unchecked, so the caller answers for valid ones and for enough
 * room.
 */
#include "Common/Text.h"

#include <cstdarg>
#include <cstdio>
#include <vector>

// Bytes from 0x80 up count as negative: 0xE9 is -23 and sorts before 'A'. When one string is the
// start of the other, the longer one is greater, whatever its next byte.
int AnsiCompare(const char* left, const char* right) {
  while (*left != 0 && *right != 0) {
    const auto a = static_cast<signed char>(*left);
    const auto b = static_cast<signed char>(*right);
    if (a != b) return a > b ? 1 : -1;
    ++left;
    ++right;
  }
  if (*left != 0) return 1;
  if (*right != 0) return -1;
  return 0;
}

// The capacity must be at least 1, because the terminator is written in any case. With "abcdef"
// and a capacity of 4, the buffer gets "abc" and the result is buffer + 3.
template <typename Char>
static Char* CopyTerminated(Char* buffer, const Char* source, int capacity) {
  int n = 0;
  while (n < capacity - 1 && source[n] != 0) {
    buffer[n] = source[n];
    ++n;
  }
  buffer[n] = 0;
  return buffer + n;
}

char* AnsiCopy(char* buffer, const char* source, int capacity) {
  return CopyTerminated(buffer, source, capacity);
}

int WideLength(const wchar_t* text) {
  int n = 0;
  while (text[n] != 0) ++n;
  return n;
}

// The result is 0 even when the text was cut, so it can't be used to detect that.
int WideStringCopy(wchar_t* buffer, const wchar_t* source, int capacity) {
  CopyTerminated(buffer, source, capacity);
  return 0;
}

void WideCopy(wchar_t* buffer, const wchar_t* source, int capacity) {
  CopyTerminated(buffer, source, capacity);
}

// The output needs room for 2 * count + 1 characters; a count of 0 or less gives an empty string.
void BytesToHex(wchar_t* output, const std::uint8_t* bytes, int count) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  const auto length = static_cast<std::size_t>(count < 0 ? 0 : count);
  for (std::size_t i = 0; i < length; ++i) {
    output[2 * i] = static_cast<wchar_t>(kDigits[bytes[i] >> 4]);
    output[2 * i + 1] = static_cast<wchar_t>(kDigits[bytes[i] & 0x0F]);
  }
  output[2 * length] = 0;
}

static int HexDigitValue(wchar_t c) {
  if (c >= L'0' && c <= L'9') return c - L'0';
  if (c >= L'A' && c <= L'F') return c - L'A' + 10;
  if (c >= L'a' && c <= L'f') return c - L'a' + 10;
  return -1;
}

// A text that ends early stops the loop at its terminator, which is no digit, so nothing beyond it
// is read. The bytes before the failure stay written: for "3FAG" they are 0x3F and 0xA0.
int HexToBytes(const wchar_t* text, std::uint8_t* bytes, int count) {
  const auto length = static_cast<std::size_t>(count < 0 ? 0 : count);
  for (std::size_t i = 0; i < length; ++i) {
    const int high = HexDigitValue(text[2 * i]);
    if (high < 0) return 0;
    bytes[i] = static_cast<std::uint8_t>(high << 4);
    const int low = HexDigitValue(text[2 * i + 1]);
    if (low < 0) return 0;
    bytes[i] = static_cast<std::uint8_t>((high << 4) | low);
  }
  return 1;
}

// Only the backslash separates; a path that ends in one gives an empty name.
const wchar_t* FileNamePart(const wchar_t* path) {
  const wchar_t* part = path;
  for (const wchar_t* p = path; *p != 0; ++p) {
    if (*p == L'\\') part = p + 1;
  }
  return part;
}

// The test n > 0 keeps the look back inside the list. A list that begins with a NUL still needs a
// second one, and counts 2.
int FilterLength(const wchar_t* filter) {
  // Counts up to and including a NUL that follows a NUL. The list "a", NUL, NUL has 3.
  int n = 0;
  while (!(filter[n] == 0 && n > 0 && filter[n - 1] == 0)) ++n;
  return n + 1;
}

// Meant for a value of 0 or more and a step above 0, with value + step - 1 inside 32 bits. For 13
// and 8, v is 20 and the result 16; 16 itself gives 23 - 7, again 16.
std::int32_t RoundUpToMultiple(std::int32_t value, std::int32_t step) {
  const std::int32_t v = value + step - 1;
  return v - v % step;
}

std::int32_t RoundDownToMultiple(std::int32_t value, std::int32_t step) {
  return value - value % step;
}

std::string Format(const char* format, ...) {
  va_list args;
  va_start(args, format);
  // The measuring pass uses up args, so the printing pass needs a copy taken before it.
  va_list again;
  va_copy(again, args);
  const int length = std::vsnprintf(nullptr, 0, format, args);
  va_end(args);
  std::string text;
  // A length of 0 and the negative length of a failed format both give an empty string.
  if (length > 0) {
    std::vector<char> buffer(static_cast<std::size_t>(length) + 1);
    std::vsnprintf(buffer.data(), buffer.size(), format, again);
    text.assign(buffer.data(), static_cast<std::size_t>(length));
  }
  va_end(again);
  return text;
}

std::wstring Widen(std::string_view text) {
  std::wstring wide;
  wide.reserve(text.size());
  // Without the step through unsigned char, a signed 0xE9 would be sign-extended and no longer be
  // 0xE9 as a character.
  for (const char c : text) wide.push_back(static_cast<wchar_t>(static_cast<unsigned char>(c)));
  return wide;
}

std::string Narrow(std::wstring_view text) {
  std::string narrow;
  narrow.reserve(text.size());
  // Characters above 0xFF lose their high part: 0x20AC becomes 0xAC.
  for (const wchar_t c : text) narrow.push_back(static_cast<char>(c & 0xFF));
  return narrow;
}

void CopyToBuffer(std::wstring_view text, wchar_t* buffer, int size) {
  if (size <= 0) return;
  const std::size_t n = text.size() < static_cast<std::size_t>(size - 1)
                            ? text.size()
                            : static_cast<std::size_t>(size - 1);
  for (std::size_t i = 0; i < n; ++i) buffer[i] = text[i];
  buffer[n] = 0;
}
