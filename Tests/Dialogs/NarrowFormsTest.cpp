#include <doctest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "Common/Settings.h"
#include "Common/SystemText.h"
#include "Dialogs/Help.h"
#include "Host/DialogDriver.h"
#include "Tests/Dialogs/HelpFixture.h"
#include "Tests/Dialogs/TestImportDialog.h"

namespace {

constexpr const wchar_t* kNarrowTest = L"the narrow forms on Windows 9x";
constexpr const wchar_t* kCopyName = L"tvx_tests_win98.exe";

// Runs this test again in a copy of the program that Wine reports as Windows 98 (a version set
// for that program's name alone); true when the copy ran it and it passed.
bool RunAsWindows98(std::string& output) {
  wchar_t self[MAX_PATH] = {};
  GetModuleFileNameW(nullptr, self, MAX_PATH);
  // In the temporary folder: the program's own folder may be read-only.
  wchar_t temp[MAX_PATH] = {};
  GetTempPathW(MAX_PATH, temp);
  const std::wstring copy = std::wstring(temp) + kCopyName;
  const std::wstring log = std::wstring(temp) + L"tvx_tests_win98.log";
  // The browser that the Help check registers lies beside the program.
  const std::wstring recorder = std::wstring(temp) + L"tvx_record_command.exe";
  if (!CopyFileW(self, copy.c_str(), FALSE) ||
      !CopyFileW((ProgramFolder() + L"tvx_record_command.exe").c_str(), recorder.c_str(), FALSE)) {
    return false;
  }
  const std::wstring defaults = std::wstring(L"Software\\Wine\\AppDefaults\\") + kCopyName;
  RegSetValueW(HKEY_CURRENT_USER, defaults.c_str(), REG_SZ, L"", 0);
  HKEY key = nullptr;
  RegOpenKeyExW(HKEY_CURRENT_USER, defaults.c_str(), 0, KEY_SET_VALUE, &key);
  RegSetValueExW(key, L"Version", 0, REG_SZ, reinterpret_cast<const BYTE*>(L"win98"),
                 6 * sizeof(wchar_t));
  RegCloseKey(key);

  std::wstring line =
      L"\"" + copy + L"\" \"--test-case=" + kNarrowTest + L"\" \"--out=" + log + L"\"";
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  DWORD exitCode = 1;
  if (CreateProcessW(copy.c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                     &startup, &process)) {
    WaitForSingleObject(process.hProcess, 120000);
    GetExitCodeProcess(process.hProcess, &exitCode);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
  }
  const std::vector<std::uint8_t> bytes = [&] {
    std::vector<std::uint8_t> read;
    HANDLE file =
        CreateFileW(log.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return read;
    read.resize(65536);
    DWORD got = 0;
    ReadFile(file, read.data(), static_cast<DWORD>(read.size()), &got, nullptr);
    CloseHandle(file);
    read.resize(got);
    return read;
  }();
  output.assign(bytes.begin(), bytes.end());
  RegDeleteTreeW(HKEY_CURRENT_USER, defaults.c_str());
  DeleteFileW(copy.c_str());
  DeleteFileW(recorder.c_str());
  DeleteFileW(log.c_str());
  return exitCode == 0;
}

}  // namespace

TEST_CASE("the narrow forms on Windows 9x") {
  if (!IsWindows9x()) {
    std::string output;
    CHECK_MESSAGE(RunAsWindows98(output), output);
    // The copy ran exactly this one test, and as Windows 98: the narrow checks below are many.
    CHECK_MESSAGE(output.find("|  1 passed | 0 failed") != std::string::npos, output);
    const std::size_t assertions = output.find("assertions:");
    REQUIRE_MESSAGE(assertions != std::string::npos, output);
    CHECK(std::atoi(output.c_str() + assertions + 11) >= 10);
    return;
  }

  // Settings: the narrow registry calls, local buffers of 256 bytes for names and values.
  CHECK(WriteUserSetting(L"TestNarrow", L"0.125000") == 1);
  wchar_t text[256] = {};
  CHECK(ReadUserSetting(L"TestNarrow", text, 256) == 1);
  CHECK(std::wstring(text) == L"0.125000");
  HKEY key = nullptr;
  REQUIRE(RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Velmora\\Tarnivelle\\", 0, KEY_SET_VALUE,
                        &key) == ERROR_SUCCESS);
  const std::string longValue(300, 'a');
  RegSetValueExA(key, "TestNarrowLong", 0, REG_SZ, reinterpret_cast<const BYTE*>(longValue.c_str()),
                 static_cast<DWORD>(longValue.size()) + 1);
  // 256 bytes exactly and no terminator: it fills the local buffer, so it is refused.
  const std::string full(256, 'b');
  RegSetValueExA(key, "TestNarrowFull", 0, REG_SZ, reinterpret_cast<const BYTE*>(full.c_str()),
                 256);
  RegSetValueExA(key, "TestNarrowShort", 0, REG_SZ, reinterpret_cast<const BYTE*>("abc"), 3);
  RegCloseKey(key);
  CHECK(ReadUserSetting(L"TestNarrowLong", text, 256) == 0);
  CHECK(ReadUserSetting(L"TestNarrowFull", text, 256) == 0);
  CHECK(ReadUserSetting(L"TestNarrowShort", text, 256) == 1);
  CHECK(std::wstring(text) == L"abc");
  SetInstallPath(L"C:\\Narrow");
  wchar_t folder[260] = {};
  CHECK(ReadInstallPath(folder, 260) == 1);
  CHECK(std::wstring(folder) == L"C:\\Narrow");

  // An import dialog's lists and Help, and the Section dialog's Help, through the narrow calls.
  HelpFixture fixture;
  ImportSection section;
  TestImportDialog dialog({{{1.0, 2.0}}, {{3.0, 4.0}}}, section);
  std::vector<std::wstring> lines;
  DialogDriver driver;
  driver.Inspect([&](HWND window) { lines = ListLines(window, IDC_TEST_SWEEPS); })
      .Click(IDC_TEST_IMPORT_HELP)
      .Click(IDCANCEL);
  dialog.Run();
  CHECK_MESSAGE(driver.Succeeded(), driver.FailureText());
  CHECK(lines == std::vector<std::wstring>{L"sweep 1", L"sweep 2"});
  const std::wstring command = fixture.RecordedCommand();
  CHECK(EndsWith(command, L" \"file://" + fixture.UrlFolder() +
                              L"/Help/Help.html?program=Excel,format=Test,source=Import\""));
}
