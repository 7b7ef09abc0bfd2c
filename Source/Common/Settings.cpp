#include "Common/Settings.h"

#include <cstring>

#include "Common/SystemText.h"
#include "Common/Windows.h"

namespace {

constexpr const wchar_t* kProductKey = L"Software\\Velmora\\Tarnivelle\\";
// The narrow forms' local buffers: the key, and each name or value.
constexpr int kNarrowKeySize = 260;
constexpr int kNarrowTextSize = 256;

// Makes the text that the registry returned in buffer (bytes of it, as the query reported) a
// terminated string inside the buffer of count elements. A string value need not end in a NUL;
// one that fills the buffer without one does not fit and is refused.
template <typename Char>
bool TerminateValue(DWORD type, Char* buffer, int count, DWORD bytes) {
  if (type != REG_SZ) return false;
  const DWORD length = bytes / sizeof(Char);
  if (length == 0) {
    buffer[0] = 0;
    return true;
  }
  if (buffer[length - 1] == 0) return true;
  if (length >= static_cast<DWORD>(count)) return false;
  buffer[length] = 0;
  return true;
}

int WideRead(HKEY hive, const wchar_t* name, wchar_t* buffer, int size) {
  HKEY key = nullptr;
  if (RegOpenKeyExW(hive, kProductKey, 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS) return 0;
  DWORD type = 0;
  DWORD bytes = static_cast<DWORD>(size) * sizeof(wchar_t);
  const LONG status =
      RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(buffer), &bytes);
  RegCloseKey(key);
  return status == ERROR_SUCCESS && TerminateValue(type, buffer, size, bytes) ? 1 : 0;
}

int NarrowRead(HKEY hive, const wchar_t* name, wchar_t* buffer, int size, int localSize) {
  char key[kNarrowKeySize];
  char narrowName[kNarrowTextSize];
  WideToAnsi(kProductKey, key, kNarrowKeySize);
  WideToAnsi(name, narrowName, kNarrowTextSize);
  HKEY opened = nullptr;
  if (RegOpenKeyExA(hive, key, 0, KEY_QUERY_VALUE, &opened) != ERROR_SUCCESS) return 0;
  char value[kNarrowKeySize];
  DWORD type = 0;
  DWORD bytes = static_cast<DWORD>(localSize);
  const LONG status =
      RegQueryValueExA(opened, narrowName, nullptr, &type, reinterpret_cast<BYTE*>(value), &bytes);
  RegCloseKey(opened);
  if (status != ERROR_SUCCESS || !TerminateValue(type, value, localSize, bytes)) return 0;
  AnsiToWide(value, buffer, size);
  return 1;
}

int ReadValue(HKEY hive, const wchar_t* name, wchar_t* buffer, int size, int localSize) {
  if (buffer == nullptr || size < 1) return 0;
  if (IsWindows9x()) return NarrowRead(hive, name, buffer, size, localSize);
  return WideRead(hive, name, buffer, size);
}

}  // namespace

int ReadInstallPath(wchar_t* buffer, int size) {
  return ReadValue(HKEY_LOCAL_MACHINE, L"Path", buffer, size, kNarrowKeySize);
}

int ReadUserSetting(const wchar_t* name, wchar_t* buffer, int size) {
  return ReadValue(HKEY_CURRENT_USER, name, buffer, size, kNarrowTextSize);
}

int WriteUserSetting(const wchar_t* name, const wchar_t* value) {
  if (IsWindows9x()) {
    char key[kNarrowKeySize];
    char narrowName[kNarrowTextSize];
    char narrowValue[kNarrowTextSize];
    WideToAnsi(kProductKey, key, kNarrowKeySize);
    WideToAnsi(name, narrowName, kNarrowTextSize);
    WideToAnsi(value, narrowValue, kNarrowTextSize);
    HKEY opened = nullptr;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, key, 0, KEY_SET_VALUE, &opened) != ERROR_SUCCESS &&
        RegCreateKeyExA(HKEY_CURRENT_USER, key, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_SET_VALUE,
                        nullptr, &opened, nullptr) != ERROR_SUCCESS) {
      return 0;
    }
    const LONG status =
        RegSetValueExA(opened, narrowName, 0, REG_SZ, reinterpret_cast<const BYTE*>(narrowValue),
                       static_cast<DWORD>(std::strlen(narrowValue)) + 1);
    RegCloseKey(opened);
    return status == ERROR_SUCCESS ? 1 : 0;
  }
  HKEY opened = nullptr;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, kProductKey, 0, KEY_SET_VALUE, &opened) != ERROR_SUCCESS &&
      RegCreateKeyExW(HKEY_CURRENT_USER, kProductKey, 0, nullptr, REG_OPTION_NON_VOLATILE,
                      KEY_SET_VALUE, nullptr, &opened, nullptr) != ERROR_SUCCESS) {
    return 0;
  }
  const LONG status =
      RegSetValueExW(opened, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value),
                     (static_cast<DWORD>(lstrlenW(value)) + 1) * DWORD{sizeof(wchar_t)});
  RegCloseKey(opened);
  return status == ERROR_SUCCESS ? 1 : 0;
}
