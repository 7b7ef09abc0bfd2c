// What the Help tests need: an installation folder that holds the help page, and a web browser
// of their own for pages, which records the command line it was started with.
#pragma once

#include <doctest.h>

#include <string>
#include <vector>

#include "Builders/TempFile.h"
#include "Common/Windows.h"

inline constexpr const wchar_t* kProductKey = L"Software\\Velmora\\Tarnivelle\\";

inline void SetInstallPath(const std::wstring& folder) {
  HKEY key = nullptr;
  REQUIRE(RegCreateKeyExW(HKEY_LOCAL_MACHINE, kProductKey, 0, nullptr, 0, KEY_SET_VALUE, nullptr,
                          &key, nullptr) == ERROR_SUCCESS);
  RegSetValueExW(key, L"Path", 0, REG_SZ, reinterpret_cast<const BYTE*>(folder.c_str()),
                 (static_cast<DWORD>(folder.size()) + 1) * DWORD{sizeof(wchar_t)});
  RegCloseKey(key);
}

inline void RemoveInstallPath() {
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kProductKey, 0, KEY_SET_VALUE, &key) != ERROR_SUCCESS)
    return;
  RegDeleteValueW(key, L"Path");
  RegCloseKey(key);
}

inline std::wstring Slashed(std::wstring text) {
  for (wchar_t& c : text) {
    if (c == L'\\') c = L'/';
  }
  return text;
}

inline std::wstring ProgramFolder() {
  wchar_t path[MAX_PATH] = {};
  GetModuleFileNameW(nullptr, path, MAX_PATH);
  std::wstring folder = path;
  return folder.substr(0, folder.find_last_of(L'\\') + 1);
}

inline std::wstring DefaultValue(HKEY key, const wchar_t* subKey) {
  wchar_t value[512] = {};
  LONG size = sizeof value;
  return RegQueryValueW(key, subKey, value, &size) == ERROR_SUCCESS ? value : L"";
}

// For its lifetime, pages (.html) open in the recording program, and an installation folder
// holds the help page.
class HelpFixture {
 public:
  HelpFixture() {
    wchar_t temp[MAX_PATH] = {};
    GetTempPathW(MAX_PATH, temp);
    // A folder's name may hold what a URL cannot: a blank, '#' and '%'.
    const std::wstring id = std::to_wstring(GetCurrentProcessId());
    folder_ = std::wstring(temp) + L"tvx-help #1%-" + id;
    urlFolder_ = Slashed(temp) + L"tvx-help%20%231%25-" + id;
    CreateDirectoryW(folder_.c_str(), nullptr);
    CreateDirectoryW((folder_ + L"\\Help").c_str(), nullptr);
    WriteFileBytes(folder_ + L"\\Help\\Help.html", {'<', 'p', '>'});
    record_ = folder_ + L"\\command.txt";
    SetEnvironmentVariableW(L"TVX_RECORD_FILE", record_.c_str());
    oldClass_ = DefaultValue(HKEY_CLASSES_ROOT, L".html");
    const std::wstring command = L"\"" + ProgramFolder() + L"tvx_record_command.exe\" \"%1\"";
    RegSetValueW(HKEY_CLASSES_ROOT, L".html", REG_SZ, L"TvxTestPage", 0);
    RegSetValueW(HKEY_CLASSES_ROOT, L"TvxTestPage\\shell\\open\\command", REG_SZ, command.c_str(),
                 0);
    SetInstallPath(folder_);
  }
  ~HelpFixture() {
    if (!oldClass_.empty()) {
      RegSetValueW(HKEY_CLASSES_ROOT, L".html", REG_SZ, oldClass_.c_str(), 0);
    } else if (HKEY key = nullptr;
               RegOpenKeyExW(HKEY_CLASSES_ROOT, L".html", 0, KEY_SET_VALUE, &key) == 0) {
      RegDeleteValueW(key, nullptr);
      RegCloseKey(key);
    }
    RegDeleteTreeW(HKEY_CLASSES_ROOT, L"TvxTestPage");
    RemoveInstallPath();
    RemoveFile(record_);
    DeleteFileW((folder_ + L"\\Help\\Help.html").c_str());
    RemoveDirectoryW((folder_ + L"\\Help").c_str());
    RemoveDirectoryW(folder_.c_str());
  }
  const std::wstring& Folder() const { return folder_; }
  // The folder as the path of a file URL (the temporary folder above it holds no character
  // that a URL writes as a code).
  const std::wstring& UrlFolder() const { return urlFolder_; }
  // The command line the browser was started with; empty when it did not start within 10 s.
  std::wstring RecordedCommand() const {
    for (int i = 0; i < 1000; ++i) {
      const std::vector<std::uint8_t> bytes = ReadRecord();
      if (!bytes.empty()) {
        std::wstring line(bytes.size() / 2, L'\0');
        for (std::size_t c = 0; c < line.size(); ++c) {
          line[c] = static_cast<wchar_t>(bytes[2 * c] | (bytes[2 * c + 1] << 8));
        }
        return line;
      }
      Sleep(10);
    }
    return {};
  }

 private:
  std::vector<std::uint8_t> ReadRecord() const {
    HANDLE file = CreateFileW(record_.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                              OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return {};
    std::vector<std::uint8_t> bytes(4096);
    DWORD got = 0;
    ReadFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &got, nullptr);
    CloseHandle(file);
    bytes.resize(got);
    return bytes;
  }
  std::wstring folder_;
  std::wstring urlFolder_;
  std::wstring record_;
  std::wstring oldClass_;
};

inline bool EndsWith(const std::wstring& text, const std::wstring& end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}
