#include "Common/Shell.h"

#include "Common/Assert.h"
#include "Common/SystemText.h"
#include "Common/Windows.h"

#include <shellapi.h>

namespace {

// No error box of the shell's own, and let a document server finish its conversation first.
constexpr ULONG kExecuteMask = SEE_MASK_FLAG_NO_UI | SEE_MASK_FLAG_DDEWAIT;
constexpr int kNarrowTextSize = 256;
constexpr int kNarrowPathSize = 260;

using ExecuteWide = BOOL(WINAPI*)(SHELLEXECUTEINFOW*);

// A launch that failed without saying why still has to come back as a failure.
SystemError LastErrorOfFailure() {
  const DWORD code = GetLastError();
  return code != 0 ? code : ERROR_GEN_FAILURE;
}

}  // namespace

SystemError ShellOpen(const wchar_t* file, const wchar_t* parameters) {
  if (IsWindows9x()) {
    char narrowFile[kNarrowTextSize];
    char narrowParameters[kNarrowTextSize];
    WideToAnsi(file, narrowFile, kNarrowTextSize);
    WideToAnsi(parameters, narrowParameters, kNarrowTextSize);
    SHELLEXECUTEINFOA execute{};
    execute.cbSize = sizeof execute;
    execute.fMask = kExecuteMask;
    execute.lpVerb = "open";
    execute.lpFile = narrowFile;
    execute.lpParameters = narrowParameters;
    execute.nShow = SW_SHOWNORMAL;
    return ShellExecuteExA(&execute) ? 0 : LastErrorOfFailure();
  }
  // The wide call is looked up at run time: the 9x shell does not have it.
  HMODULE shell = LoadLibraryW(L"SHELL32.dll");
  const auto shellExecute =
      shell != nullptr ? reinterpret_cast<ExecuteWide>(
                             reinterpret_cast<void*>(GetProcAddress(shell, "ShellExecuteExW")))
                       : nullptr;
  if (!AssertThat(shellExecute != nullptr, "shell_execute != 0")) {
    if (shell != nullptr) FreeLibrary(shell);
    return ERROR_PROC_NOT_FOUND;
  }
  SHELLEXECUTEINFOW execute{};
  execute.cbSize = sizeof execute;
  execute.fMask = kExecuteMask;
  execute.lpVerb = L"open";
  execute.lpFile = file;
  execute.lpParameters = parameters;
  execute.nShow = SW_SHOWNORMAL;
  const BOOL launched = shellExecute(&execute);
  const SystemError code = launched ? 0 : LastErrorOfFailure();
  FreeLibrary(shell);
  return code;
}

int ShellFindProgram(const wchar_t* document, const wchar_t* folder, wchar_t* program, int size) {
  if (program == nullptr || size < 1) return 0;
  program[0] = 0;
  if (IsWindows9x()) {
    char narrowDocument[kNarrowPathSize];
    char narrowFolder[kNarrowPathSize];
    char narrowProgram[MAX_PATH] = {};
    WideToAnsi(document, narrowDocument, kNarrowPathSize);
    WideToAnsi(folder, narrowFolder, kNarrowPathSize);
    const auto found =
        reinterpret_cast<INT_PTR>(FindExecutableA(narrowDocument, narrowFolder, narrowProgram));
    narrowProgram[MAX_PATH - 1] = 0;
    AnsiToWide(narrowProgram, program, size);
    return static_cast<int>(found);
  }
  // The shell writes up to MAX_PATH characters, so a shorter buffer gets a cut copy.
  wchar_t found[MAX_PATH] = {};
  const auto result = reinterpret_cast<INT_PTR>(FindExecutableW(document, folder, found));
  found[MAX_PATH - 1] = 0;
  lstrcpynW(program, found, size);
  return static_cast<int>(result);
}
