// TarnivelleHost: loads TarnivelleXL.dll by name, as a workbook's macro does, calls one format's
// export with the address of a variable that holds a worksheet, and prints the sheet as CSV on
// standard output and the export's result on standard error.
//
//   TarnivelleHost FORMAT [FILE] [--accept [--help] | --pose FOLDER]
//
// FORMAT is abf, atf, korvane, patchmaster, pulse or son. By default a person works the
// dialogs, and the file dialog starts in FILE's folder. With --accept, or when there is no display,
// the file-open dialog is given FILE and the import dialog's default button is pressed. With
// --pose, the file-open dialog is given FILE and the import dialog is left open: the host writes
// FOLDER\ready holding the dialog's caption once it is shown, and cancels the dialog when
// FOLDER\done appears. With --help as well as --accept, the import dialog's Help button is pressed
// before its default button.
#include <cstdio>
#include <cwchar>
#include <optional>
#include <string>

#include "Common/Windows.h"
#include "Host/DialogDriver.h"
#include "Host/HostWorksheet.h"

#include <fcntl.h>
#include <io.h>
#include <ole2.h>

namespace {

using FileLoad = int(__stdcall*)(IDispatch**);

// Each format's export and the control id of its import dialog's Help button.
const struct {
  const wchar_t* format;
  const char* exportName;
  int helpButton;
} kExports[] = {
    {L"abf", "XLABFFileLoad", 13},         {L"atf", "XLATFFileLoad", 8},
    {L"korvane", "XLKorvaneFileLoad", 14}, {L"patchmaster", "XLPatchMasterFileLoad", 14},
    {L"pulse", "XLPulseFileLoad", 14},     {L"son", "XLSONFileLoad", 9},
};

int Usage() {
  std::fputs(
      "usage: TarnivelleHost FORMAT [FILE] [--accept [--help] | --pose FOLDER]\n"
      "  FORMAT: abf, atf, korvane, patchmaster, pulse or son\n",
      stderr);
  return 2;
}

bool HasDisplay() { return GetEnvironmentVariableW(L"DISPLAY", nullptr, 0) > 0; }

bool FileExists(const std::wstring& path) {
  return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

void WriteUtf8(const std::wstring& path, const std::wstring& text) {
  const int length = WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()),
                                         nullptr, 0, nullptr, nullptr);
  std::string bytes(static_cast<std::size_t>(length), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), bytes.data(), length,
                      nullptr, nullptr);
  if (FILE* file = _wfopen(path.c_str(), L"wb")) {
    std::fwrite(bytes.data(), 1, bytes.size(), file);
    std::fclose(file);
  }
}

std::string Utf8(const std::wstring& text) {
  const int length = WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()),
                                         nullptr, 0, nullptr, nullptr);
  std::string bytes(static_cast<std::size_t>(length), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), bytes.data(), length,
                      nullptr, nullptr);
  return bytes;
}

// The posed dialog, cancelled from a thread timer once the done file appears.
HWND posedDialog = nullptr;
std::wstring doneFile;

void CALLBACK CheckDone(HWND, UINT, UINT_PTR, DWORD) {
  if (posedDialog != nullptr && IsWindow(posedDialog) && FileExists(doneFile)) {
    PostMessageW(posedDialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
    posedDialog = nullptr;
  }
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  std::wstring format = L"abf";
  std::wstring file;
  std::wstring poseFolder;
  bool accept = !HasDisplay();
  bool pressHelp = false;
  int positional = 0;
  for (int i = 1; i < argc; ++i) {
    const std::wstring argument = argv[i];
    if (argument == L"--accept") {
      accept = true;
    } else if (argument == L"--help") {
      pressHelp = true;
    } else if (argument == L"--pose" && i + 1 < argc) {
      poseFolder = argv[++i];
    } else if (argument.rfind(L"--", 0) == 0 || positional == 2) {
      return Usage();  // an unknown option, or a third name
    } else {
      (positional == 0 ? format : file) = argument;
      ++positional;
    }
  }
  const char* exportName = nullptr;
  int helpButton = 0;
  for (const auto& entry : kExports) {
    if (format == entry.format) {
      exportName = entry.exportName;
      helpButton = entry.helpButton;
    }
  }
  if (exportName == nullptr) return Usage();
  if ((accept || !poseFolder.empty()) && file.empty()) {
    std::fputs("TarnivelleHost: without a person at the dialogs a FILE is needed\n", stderr);
    return 2;
  }

  HMODULE library = LoadLibraryW(L"TarnivelleXL.dll");
  if (library == nullptr) {
    std::fprintf(stderr, "TarnivelleHost: TarnivelleXL.dll cannot be loaded (error %lu)\n",
                 GetLastError());
    return 2;
  }
  const auto load =
      reinterpret_cast<FileLoad>(reinterpret_cast<void*>(GetProcAddress(library, exportName)));
  if (load == nullptr) {
    std::fprintf(stderr, "TarnivelleHost: TarnivelleXL.dll has no export %s\n", exportName);
    return 2;
  }

  // A person choosing the file starts in the folder of the one named, where the file dialog
  // opens when it has no folder of its own to return to.
  if (!accept && poseFolder.empty() && !file.empty()) {
    const std::size_t slash = file.find_last_of(L"\\/");
    if (slash != std::wstring::npos) SetCurrentDirectoryW(file.substr(0, slash + 1).c_str());
  }

  // The host's thread is a single-threaded apartment with OLE started, as the file dialog's
  // shell parts expect.
  OleInitialize(nullptr);
  int status = 0;
  HostWorksheet sheet;
  {
    // A person at the dialogs works them at their own pace: only a scripted run has a driver,
    // whose time limit would otherwise cancel a dialog left open for a while.
    std::optional<DialogDriver> driver;
    UINT_PTR poseTimer = 0;
    if (!poseFolder.empty()) {
      driver.emplace(600000);
      doneFile = poseFolder + L"\\done";
      driver->OpenFile(file).Inspect([&](HWND dialog) {
        posedDialog = dialog;
        WriteUtf8(poseFolder + L"\\ready", WindowText(dialog));
      });
      poseTimer = SetTimer(nullptr, 0, 50, CheckDone);
    } else if (accept) {
      driver.emplace(20000);
      driver->OpenFile(file);
      if (pressHelp) driver->Click(helpButton);
      driver->Click(IDOK);
    }
    IDispatch* variable = &sheet;
    status = load(&variable);
    if (poseTimer != 0) KillTimer(nullptr, poseTimer);
    if (driver) {
      for (const SeenMessageBox& box : driver->MessageBoxes()) {
        std::fprintf(stderr, "message box \"%s\": %s\n", Utf8(box.caption).c_str(),
                     Utf8(box.text).c_str());
      }
      if (!driver->Finished() && driver->MessageBoxes().empty()) {
        std::fprintf(stderr, "TarnivelleHost: the dialogs did not run as expected: %s\n",
                     driver->FailureText().c_str());
      }
    }
  }

  _setmode(_fileno(stdout), _O_BINARY);
  const std::string csv = sheet.Csv();
  std::fwrite(csv.data(), 1, csv.size(), stdout);
  std::fflush(stdout);
  std::fprintf(stderr, "%s returned %d\n", exportName, status);
  if (sheet.LiveRanges() != 0 || sheet.References() != 1) {
    std::fprintf(stderr,
                 "TarnivelleHost: the library left %d range objects and %lu sheet "
                 "references\n",
                 sheet.LiveRanges(), sheet.References() - 1);
  }
  OleUninitialize();
  return status == 0 ? 0 : 1;
}
