// The library in a long-lived host: many imports of every format in one process, with cancels
// and failures among them, leave the process's handles, windows and window properties and the
// SON filing library's slots as they were, and the library unloads and loads again.
#include <doctest.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "Builders/TempFile.h"
#include "Common/Module.h"
#include "Common/Text.h"
#include "Common/Windows.h"
#include "Dialogs/DialogProperty.h"
#include "ExportRecordings.h"
#include "Host/DialogDriver.h"
#include "Host/HostWorksheet.h"
#include "LibraryExport.h"
#include "LinkedExport.h"
#include "Son/Filing/SonFiling.h"
#include "StoredSettings.h"

namespace {

struct Resources {
  DWORD handles = 0;
  DWORD gdiObjects = 0;
  DWORD userObjects = 0;
  int windows = 0;     // this thread's windows, top-level and child
  int properties = 0;  // window properties on them
  int sonFiles = 0;    // slots of the SON filing library that hold an open file
};

BOOL CALLBACK CountProperty(HWND, LPWSTR, HANDLE, ULONG_PTR count) {
  // NOLINTNEXTLINE(performance-no-int-to-ptr): the enumeration hands its pointer on as an integer
  ++*reinterpret_cast<int*>(count);
  return TRUE;
}

BOOL CALLBACK CountWindow(HWND window, LPARAM resources) {
  // NOLINTNEXTLINE(performance-no-int-to-ptr): the enumeration hands its pointer on as LPARAM
  auto* r = reinterpret_cast<Resources*>(resources);
  ++r->windows;
  EnumPropsExW(window, CountProperty, reinterpret_cast<LPARAM>(&r->properties));
  return TRUE;
}

BOOL CALLBACK CountTopLevel(HWND window, LPARAM resources) {
  CountWindow(window, resources);
  EnumChildWindows(window, CountWindow, resources);
  return TRUE;
}

// True for a registry key outside the library's own settings. The system's file dialog keeps
// keys of its own open from one use to the next (Wine's does), which are not the library's.
bool IsSystemKey(HANDLE handle) {
  DWORD subkeys = 0;
  if (RegQueryInfoKeyW(reinterpret_cast<HKEY>(handle), nullptr, nullptr, nullptr, &subkeys, nullptr,
                       nullptr, nullptr, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) {
    return false;
  }
  using QueryKey = LONG(NTAPI*)(HANDLE, int, void*, ULONG, ULONG*);
  static const auto query = reinterpret_cast<QueryKey>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "NtQueryKey")));
  constexpr int kKeyNameInformation = 3;
  struct {
    ULONG length;
    wchar_t name[1024];
  } info{};
  ULONG size = 0;
  if (query == nullptr || query(handle, kKeyNameInformation, &info, sizeof info, &size) < 0) {
    return false;
  }
  return std::wstring_view(info.name, info.length / sizeof(wchar_t)).find(L"\\Velmora\\") ==
         std::wstring_view::npos;
}

// The process's open handles, less the system's keys. Each handle value is tried in turn: they
// are multiples of 4, given from the lowest free one up.
DWORD HandleCount() {
  DWORD count = 0;
  for (std::uintptr_t value = 4; value < 0x4000; value += 4) {
    // NOLINTNEXTLINE(performance-no-int-to-ptr): every value that a handle may have is tried
    const auto handle = reinterpret_cast<HANDLE>(value);
    DWORD flags = 0;
    if (GetHandleInformation(handle, &flags) && !IsSystemKey(handle)) ++count;
  }
  return count;
}

Resources Measure() {
  Resources r;
  r.handles = HandleCount();
  r.gdiObjects = GetGuiResources(GetCurrentProcess(), GR_GDIOBJECTS);
  r.userObjects = GetGuiResources(GetCurrentProcess(), GR_USEROBJECTS);
  EnumThreadWindows(GetCurrentThreadId(), CountTopLevel, reinterpret_cast<LPARAM>(&r));
  r.sonFiles = SONOpenFileCount();
  return r;
}

// Import dialogs that were seen holding their window property.
int dialogsWithProperty = 0;

enum class Way { kImport, kCancelFile, kCancelDialog, kDamaged, kSheetRefuses, kCount };

// One import of the recording, ending the given way; checks that it ended so and that the sheet
// holds no reference of the library's.
void ImportOnce(const ExportRecording& whole, Way way, FileLoad load = nullptr) {
  CAPTURE(std::string(whole.name));
  CAPTURE(static_cast<int>(way));
  // A damaged set has every file cut to its first bytes, so that it cannot be opened.
  ExportRecording recording = whole;
  if (way == Way::kDamaged) {
    for (SetFile& file : recording.files) file.bytes.resize(16);
  }
  const RecordingOnDisk files(recording);
  if (recording.signatureName != nullptr) ForgetRememberedChoices(recording.signatureName);
  HostWorksheet sheet;
  DialogDriver driver;
  switch (way) {
    case Way::kImport:
      driver.OpenFile(files.Path())
          .Inspect([](HWND) {
            if (GlobalFindAtomA(kDialogProperty) != 0) ++dialogsWithProperty;
          })
          .Click(recording.importButton);
      break;
    case Way::kCancelFile: driver.CancelFile(); break;
    case Way::kCancelDialog: driver.OpenFile(files.Path()).Click(IDCANCEL); break;
    case Way::kDamaged: driver.OpenFile(files.Path()).AnswerMessageBox(); break;
    case Way::kSheetRefuses:
      sheet.FailCall(2, {DISP_E_EXCEPTION, L"The sheet is protected."});
      driver.OpenFile(files.Path()).Click(recording.importButton).AnswerMessageBox();
      break;
    case Way::kCount: break;
  }
  IDispatch* variable = &sheet;
  const int status =
      load != nullptr ? load(&variable) : CallLibraryExport(recording.exportName, sheet);
  CHECK_MESSAGE(driver.Succeeded(), driver.FailureText());
  if (way == Way::kImport) {
    CHECK(status == 0);
    CHECK(sheet.CellCount() > 0);
  }
  if (way == Way::kCancelFile || way == Way::kCancelDialog) CHECK(sheet.CellCount() == 0);
  CHECK(sheet.LiveRanges() == 0);
  CHECK(sheet.References() == 1);
}

}  // namespace

TEST_CASE(
    "200 imports with cancels and failures leave handles, windows, properties and SON slots") {
  // Through the exports linked into the test program, so that the SON filing library's slots
  // are the ones the test counts.
  ModuleInstance = GetModuleHandleW(nullptr);
  const std::vector<ExportRecording> recordings = ExportRecordings();
  const int ways = static_cast<int>(Way::kCount);
  const auto run = [&](int n) {
    const ExportRecording& recording = recordings[static_cast<std::size_t>(n) % recordings.size()];
    ImportOnce(recording, static_cast<Way>(n / static_cast<int>(recordings.size()) % ways),
               LinkedExport(recording.exportName));
  };
  // Each format each way once first, so that what the system sets up on first use (the file
  // dialog's, the registry's, the fonts') is in place before the count.
  const int warmUp = static_cast<int>(recordings.size()) * ways;
  for (int n = 0; n < warmUp; ++n) run(n);
  const Resources before = Measure();
  for (int n = 0; n < 200; ++n) run(warmUp + n);
  const Resources after = Measure();
  REQUIRE(before.handles > 0);
  CHECK(after.handles == before.handles);
  // Wine counts no GDI or USER objects; there the windows stand for the USER objects.
  if (before.gdiObjects != 0 || before.userObjects != 0) {
    CHECK(after.gdiObjects == before.gdiObjects);
    CHECK(after.userObjects == before.userObjects);
  } else {
    MESSAGE("the system counts no GDI or USER objects");
  }
  CHECK(after.windows == before.windows);
  CHECK(after.properties == before.properties);
  CHECK(after.sonFiles == before.sonFiles);
  // A property left on a dialog as it is destroyed keeps its name's atom alive; while a dialog
  // is open the atom is there to be found.
  CHECK(dialogsWithProperty > 0);
  CHECK(GlobalFindAtomA(kDialogProperty) == 0);
  ModuleInstance = nullptr;
}

TEST_CASE("the library unloads after imports and loads again") {
  // A copy of its own, so that the other tests' hold on the library does not keep it loaded.
  wchar_t program[MAX_PATH];
  const DWORD length = GetModuleFileNameW(nullptr, program, MAX_PATH);
  std::wstring folder(program, length);
  folder.resize(folder.find_last_of(L"\\/") + 1);
  TempFile copy(".dll");
  REQUIRE(CopyFileW((folder + L"TarnivelleXL.dll").c_str(), copy.Path().c_str(), FALSE));
  const std::wstring name = copy.Path().substr(copy.Path().find_last_of(L"\\/") + 1);
  const std::vector<ExportRecording> recordings = ExportRecordings();
  for (int round = 0; round < 2; ++round) {
    CAPTURE(round);
    HMODULE library = LoadLibraryW(copy.Path().c_str());
    REQUIRE(library != nullptr);
    for (const ExportRecording& recording : recordings) {
      const auto load = reinterpret_cast<FileLoad>(
          reinterpret_cast<void*>(GetProcAddress(library, recording.exportName)));
      REQUIRE(reinterpret_cast<void*>(load) != nullptr);
      ImportOnce(recording, Way::kImport, load);
      ImportOnce(recording, Way::kDamaged, load);
    }
    CHECK(FreeLibrary(library));
    CHECK(GetModuleHandleW(name.c_str()) == nullptr);
  }
}
