// System texts and the narrow-or-wide choice: implemented over the system on Windows and by a
// stand-in in the native build.
#pragma once

#include <cstdint>

#include "Common/SystemTypes.h"

// True exactly when the system reports the Windows 9x platform. Asked anew at every call, so
// the narrow forms of the system calls are chosen at the moment of each call.
bool IsWindows9x();

// The system's message text for the code, or the fallback sentence
// "Error %d detected. No message is available for this error." (then 0 is returned).
int SystemErrorText(SystemError code, wchar_t* buffer, int size);

// Conversions in the active ANSI code page; the output is always terminated and cut to size.
void AnsiToWide(const char* source, wchar_t* buffer, int size);
void WideToAnsi(const wchar_t* source, char* buffer, int size);
// The same conversion where only an exact one will do, as for a path: false, with an empty
// buffer, when a character has no exact form in the code page (the system would put a
// look-alike or the default character in its place) or the text does not fit. Buffers of up
// to kExactConversionLimit bytes, which a path's are.
inline constexpr int kExactConversionLimit = 1024;
bool WideToAnsiExact(const wchar_t* source, char* buffer, int size);

// Date, a blank and time of a file time, in the user's default locale, without conversion
// from universal time.
void FileTimeToText(std::uint32_t lowDateTime, std::uint32_t highDateTime, wchar_t* buffer,
                    int size);
