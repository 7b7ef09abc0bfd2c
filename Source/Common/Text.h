// Small string and number functions that need no system call.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// -1, 0 or 1, comparing byte by byte as signed characters.
int AnsiCompare(const char* left, const char* right);
// Copies at most capacity - 1 bytes and terminates; returns the terminator's address.
char* AnsiCopy(char* buffer, const char* source, int capacity);
int WideLength(const wchar_t* text);
int WideStringCopy(wchar_t* buffer, const wchar_t* source, int capacity);
void WideCopy(wchar_t* buffer, const wchar_t* source, int capacity);

// 2n upper-case hexadecimal digits and a terminator.
void BytesToHex(wchar_t* output, const std::uint8_t* bytes, int count);
// 1 after 2n digits of either case, 0 at the first character that is no hexadecimal digit.
int HexToBytes(const wchar_t* text, std::uint8_t* bytes, int count);

// The part after the last backslash, or the whole path.
const wchar_t* FileNamePart(const wchar_t* path);
// Length of a file-filter list including both terminating NULs.
int FilterLength(const wchar_t* filter);

std::int32_t RoundUpToMultiple(std::int32_t value, std::int32_t step);
std::int32_t RoundDownToMultiple(std::int32_t value, std::int32_t step);

// printf into a std::string.
std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Each byte as one character of the same value: for ASCII texts and Latin-1 bytes.
std::wstring Widen(std::string_view text);
// Each character's low byte.
std::string Narrow(std::wstring_view text);
// Copies into a fixed wide buffer, cut and terminated.
void CopyToBuffer(std::wstring_view text, wchar_t* buffer, int size);
