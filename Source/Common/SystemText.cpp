/*
 * Fills fixed buffers of the caller with system messages, code-page conversions and file times.
 * Where the system reports Windows 9x, the message and date functions call the narrow system forms
 * and pass the result through AnsiToWide; elsewhere they call the wide forms directly. The two
 * cutting conversions try the caller's buffer first and use a heap string only when the text is
 * too long for it, while WideToAnsiExact refuses such a text. Nothing is remembered between calls.
 */
#include "Common/SystemText.h"

#include <array>
#include <cwchar>
#include <string>

#include "Common/Assert.h"
#include "Common/Text.h"
#include "Common/Windows.h"

void ReportAssertion(const char* text) {
  OutputDebugStringA("TarnivelleXL assertion failed: ");
  OutputDebugStringA(text);
  OutputDebugStringA("\n");
}

bool IsWindows9x() {
  OSVERSIONINFOA info{};
  // The call fails unless the structure states its own size first, and a failed call reads as "not
  // Windows 9x".
  info.dwOSVersionInfoSize = sizeof info;
  return GetVersionExA(&info) && info.dwPlatformId == VER_PLATFORM_WIN32_WINDOWS;
}

int SystemErrorText(SystemError code, wchar_t* buffer, int size) {
  // Inserts are ignored: a message with %1 would otherwise read arguments that nobody passed.
  constexpr DWORD kFlags = FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS;
  const DWORD language = MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT);
  if (IsWindows9x()) {
    char narrow[256];
    // A message too long for the 256 bytes makes the call fail, and the fallback below is used
    // instead.
    if (FormatMessageA(kFlags, nullptr, code, language, narrow, sizeof narrow, nullptr) != 0) {
      AnsiToWide(narrow, buffer, size);
      return 1;
    }
  } else if (size > 0 && FormatMessageW(kFlags, nullptr, code, language, buffer,
                                        static_cast<DWORD>(size), nullptr) != 0) {
    return 1;
  }
  // The cast to int shows codes from 0x80000000 up as negative numbers: 0x80004005 reads "Error
  // -2147467259 detected.". The sentence is plain ASCII, so Widen is enough here.
  const std::wstring fallback = Widen(
      Format("Error %d detected. No message is available for this error.", static_cast<int>(code)));
  CopyToBuffer(fallback, buffer, size);
  return 0;
}

void AnsiToWide(const char* source, wchar_t* buffer, int size) {
  if (!AssertThat(size > 0, "size > 0")) return;
  // The length -1 makes the terminator part of the conversion, so even an empty source yields 1,
  // and 0 can only mean failure.
  if (MultiByteToWideChar(CP_ACP, 0, source, -1, buffer, size) == 0) {
    // Cut: convert what fits. The system writes nothing when the whole text does not fit.
    const int needed = MultiByteToWideChar(CP_ACP, 0, source, -1, nullptr, 0);
    if (needed > 0) {
      // The needed length includes the terminator. With "abcdef" and a size of 4, the first call
      // returns 0, needed is 7, and CopyToBuffer leaves "abc" and a terminator.
      std::wstring whole(static_cast<std::size_t>(needed), L'\0');
      MultiByteToWideChar(CP_ACP, 0, source, -1, whole.data(), needed);
      CopyToBuffer(whole.c_str(), buffer, size);
    } else {
      buffer[0] = 0;
    }
  }
  buffer[size - 1] = 0;
}

void WideToAnsi(const wchar_t* source, char* buffer, int size) {
  if (!AssertThat(size > 0, "size > 0")) return;
  if (WideCharToMultiByte(CP_ACP, 0, source, -1, buffer, size, nullptr, nullptr) == 0) {
    const int needed = WideCharToMultiByte(CP_ACP, 0, source, -1, nullptr, 0, nullptr, nullptr);
    if (needed > 0) {
      std::string whole(static_cast<std::size_t>(needed), '\0');
      WideCharToMultiByte(CP_ACP, 0, source, -1, whole.data(), needed, nullptr, nullptr);
      AnsiCopy(buffer, whole.c_str(), size);
    } else {
      buffer[0] = 0;
    }
  }
  buffer[size - 1] = 0;
}

bool WideToAnsiExact(const wchar_t* source, char* buffer, int size) {
  if (!AssertThat(size > 0, "size > 0")) return false;
  buffer[0] = 0;
  // The way back has a fixed room of kExactConversionLimit + 1 characters, so larger buffers are
  // turned down before anything is converted.
  if (size > kExactConversionLimit) return false;
  // The way back goes through room on the stack, so that a conversion never fails for want of
  // memory.
  std::array<wchar_t, kExactConversionLimit + 1> back;
  BOOL defaulted = FALSE;
  const int written = WideCharToMultiByte(CP_ACP, 0, source, -1, buffer, size, nullptr, &defaulted);
  // A look-alike comes without the default character: only the way back tells it apart.
  const bool exact =
      written > 0 && !defaulted &&
      MultiByteToWideChar(CP_ACP, 0, buffer, -1, back.data(), static_cast<int>(back.size())) != 0 &&
      std::wcscmp(back.data(), source) == 0;
  // A conversion that failed or came out inexact may have left bytes behind; the caller must not
  // find a half-right path.
  if (!exact) buffer[0] = 0;
  return exact;
}

void FileTimeToText(std::uint32_t lowDateTime, std::uint32_t highDateTime, wchar_t* buffer,
                    int size) {
  if (size <= 0) return;
  FILETIME time{lowDateTime, highDateTime};
  SYSTEMTIME fields{};
  // Fails for times from 2^63 ticks up, which then give an empty text.
  if (!FileTimeToSystemTime(&time, &fields)) {
    buffer[0] = 0;
    return;
  }
  if (IsWindows9x()) {
    // Both parts start out empty, so one that the system can't format adds nothing and the other
    // still appears.
    char date[256] = "";
    char clock[256] = "";
    GetDateFormatA(LOCALE_USER_DEFAULT, 0, &fields, nullptr, date, sizeof date);
    GetTimeFormatA(LOCALE_USER_DEFAULT, 0, &fields, nullptr, clock, sizeof clock);
    const std::string joined = Format("%s %s", date, clock);
    AnsiToWide(joined.c_str(), buffer, size);
    return;
  }
  wchar_t date[256] = L"";
  wchar_t clock[256] = L"";
  GetDateFormatW(LOCALE_USER_DEFAULT, 0, &fields, nullptr, date, 256);
  GetTimeFormatW(LOCALE_USER_DEFAULT, 0, &fields, nullptr, clock, 256);
  const std::wstring joined = std::wstring(date) + L" " + clock;
  CopyToBuffer(joined, buffer, size);
}
