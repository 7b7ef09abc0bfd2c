// What the built library asks of the system when it loads: a call that a supported system lacks
// keeps the library from loading there at all.
#include <doctest.h>

#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

#include "Common/Windows.h"

namespace {

// The names that the loaded module imports from one system library, read from its import table.
std::vector<std::string> ImportsFrom(HMODULE module, const std::string& library) {
  const auto* base = reinterpret_cast<const std::uint8_t*>(module);
  const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
  const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
  const IMAGE_DATA_DIRECTORY& directory =
      nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
  std::vector<std::string> names;
  for (const auto* entry =
           reinterpret_cast<const IMAGE_IMPORT_DESCRIPTOR*>(base + directory.VirtualAddress);
       entry->Name != 0; ++entry) {
    std::string name = reinterpret_cast<const char*>(base + entry->Name);
    std::transform(name.begin(), name.end(), name.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (name != library) continue;
    // The original thunks keep the names; the others now hold the addresses they were bound to.
    const auto* thunk = reinterpret_cast<const IMAGE_THUNK_DATA*>(
        base + (entry->OriginalFirstThunk != 0 ? entry->OriginalFirstThunk : entry->FirstThunk));
    for (; thunk->u1.AddressOfData != 0; ++thunk) {
      if (IMAGE_SNAP_BY_ORDINAL(thunk->u1.Ordinal)) continue;
      const auto* byName =
          reinterpret_cast<const IMAGE_IMPORT_BY_NAME*>(base + thunk->u1.AddressOfData);
      names.emplace_back(reinterpret_cast<const char*>(byName->Name));
    }
  }
  return names;
}

}  // namespace

TEST_CASE("the library imports no kernel call that Windows 9x lacks") {
  wchar_t path[MAX_PATH] = {};
  const DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
  std::wstring folder(path, length);
  folder.resize(folder.find_last_of(L"\\/") + 1);
  HMODULE library = LoadLibraryW((folder + L"TarnivelleXL.dll").c_str());
  REQUIRE(library != nullptr);
  const std::vector<std::string> imports = ImportsFrom(library, "kernel32.dll");
  // The files, the locks and the text conversions all come from the kernel.
  CHECK(std::find(imports.begin(), imports.end(), "CreateFileA") != imports.end());
  for (const char* missing : {"SetFilePointerEx", "GetFileSizeEx", "GetFileInformationByHandleEx",
                              "InitializeCriticalSectionEx", "GetTickCount64", "CreateFile2"}) {
    const std::string name = missing;
    CAPTURE(name);
    CHECK(std::find(imports.begin(), imports.end(), name) == imports.end());
  }
  FreeLibrary(library);
}
