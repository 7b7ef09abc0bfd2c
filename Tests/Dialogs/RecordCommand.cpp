// A stand-in web browser for the Help tests: it writes the command line that it was started
// with, as UTF-16, into the file that the variable TVX_RECORD_FILE names.
#include <string>

#include "Common/Windows.h"

int main() {
  wchar_t path[MAX_PATH];
  if (GetEnvironmentVariableW(L"TVX_RECORD_FILE", path, MAX_PATH) == 0) return 1;
  // Written beside the file and then renamed, so the test never reads half a line.
  std::wstring partial = std::wstring(path) + L".part";
  HANDLE file = CreateFileW(partial.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return 1;
  const wchar_t* line = GetCommandLineW();
  DWORD written = 0;
  WriteFile(file, line, static_cast<DWORD>(lstrlenW(line)) * DWORD{sizeof(wchar_t)}, &written,
            nullptr);
  CloseHandle(file);
  return MoveFileExW(partial.c_str(), path, MOVEFILE_REPLACE_EXISTING) ? 0 : 1;
}
