/*
 * Loads the library on the first call, keeps the module for later ones, and hands the named export
 * the sheet's address as a workbook would.
 */
#include "LibraryExport.h"

int CallLibraryExport(const char* exportName, HostWorksheet& sheet) {
  static HMODULE library = [] {
    wchar_t path[MAX_PATH] = {};
    const DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring folder(path, length);
    // Keeps the trailing separator, so the library's name can follow directly.
    folder.resize(folder.find_last_of(L"\\/") + 1);
    return LoadLibraryW((folder + L"TarnivelleXL.dll").c_str());
  }();
  if (library == nullptr) return -999;
  using FileLoad = int(__stdcall*)(IDispatch**);
  const auto load =
      reinterpret_cast<FileLoad>(reinterpret_cast<void*>(GetProcAddress(library, exportName)));
  if (load == nullptr) return -999;
  IDispatch* variable = &sheet;
  return load(&variable);
}
