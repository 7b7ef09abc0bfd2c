// Every allocation of an import failing in turn, for every format. The exports are linked into
// the test program itself, so that its own operator new, below, serves them: counted, and made
// to throw std::bad_alloc at a chosen allocation. Whatever fails, the export returns without an
// exception, without a hang, and with no reference left on the sheet.
#include <doctest.h>

#include <map>
#include <new>
#include <string>
#include <vector>

#include "Common/Module.h"
#include "Common/Text.h"
#include "Common/Windows.h"
#include "ExportRecordings.h"
#include "Host/DialogDriver.h"
#include "Host/HostWorksheet.h"
#include "LibraryExport.h"
#include "StoredSettings.h"

extern "C" int __stdcall XLABFFileLoad(IDispatch** sheet);
extern "C" int __stdcall XLATFFileLoad(IDispatch** sheet);
extern "C" int __stdcall XLKorvaneFileLoad(IDispatch** sheet);
extern "C" int __stdcall XLSONFileLoad(IDispatch** sheet);
extern "C" int __stdcall XLPatchMasterFileLoad(IDispatch** sheet);
extern "C" int __stdcall XLPulseFileLoad(IDispatch** sheet);

namespace {

// Allocations so far while counting, and the one that is to fail (0: none).
bool counting = false;
long allocations = 0;
long failAt = 0;

bool Refuse() {
  if (!counting) return false;
  ++allocations;
  return allocations == failAt;
}

void* Allocate(std::size_t size) {
  if (Refuse()) return nullptr;
  return HeapAlloc(GetProcessHeap(), 0, size == 0 ? 1 : size);
}

void Free(void* p) {
  if (p != nullptr) HeapFree(GetProcessHeap(), 0, p);
}

}  // namespace

void* operator new(std::size_t size) {
  if (void* p = Allocate(size)) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t size) {
  if (void* p = Allocate(size)) return p;
  throw std::bad_alloc();
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return Allocate(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return Allocate(size); }
void operator delete(void* p) noexcept { Free(p); }
void operator delete[](void* p) noexcept { Free(p); }
void operator delete(void* p, std::size_t) noexcept { Free(p); }
void operator delete[](void* p, std::size_t) noexcept { Free(p); }

namespace {

using FileLoad = int(__stdcall*)(IDispatch**);

FileLoad LinkedExport(const std::string& name) {
  static const std::map<std::string, FileLoad> exports = {
      {"XLABFFileLoad", XLABFFileLoad},
      {"XLATFFileLoad", XLATFFileLoad},
      {"XLKorvaneFileLoad", XLKorvaneFileLoad},
      {"XLSONFileLoad", XLSONFileLoad},
      {"XLPatchMasterFileLoad", XLPatchMasterFileLoad},
      {"XLPulseFileLoad", XLPulseFileLoad}};
  return exports.at(name);
}

struct Run {
  long allocations = 0;
  int status = 0;
  bool imported = false;
};

// One import with the dialog's defaults, allocation number fail failing (0: none).
Run Import(const ExportRecording& recording, long fail) {
  const RecordingOnDisk files(recording);
  if (recording.signatureName != nullptr) ForgetRememberedChoices(recording.signatureName);
  const FileLoad load = LinkedExport(recording.exportName);
  HostWorksheet sheet;
  Run run;
  {
    DialogDriver driver;
    driver.OpenFile(files.Path()).Click(recording.importButton);
    IDispatch* variable = &sheet;
    bool thrown = false;
    allocations = 0;
    failAt = fail;
    counting = true;
    try {
      run.status = load(&variable);
    } catch (...) {
      thrown = true;
    }
    counting = false;
    run.allocations = allocations;
    CHECK_FALSE(thrown);
    run.imported = driver.Succeeded() && run.status == 0 && driver.MessageBoxes().empty();
    for (const std::wstring& failure : driver.Failures())
      CHECK_MESSAGE(failure.find(L"time limit") == std::wstring::npos, Narrow(failure));
  }
  CHECK(sheet.LiveRanges() == 0);
  CHECK(sheet.References() == 1);
  return run;
}

}  // namespace

TEST_CASE("each allocation of an import failing in turn ends the import without an exception") {
  ModuleInstance = GetModuleHandleW(nullptr);
  for (const ExportRecording& recording : ExportRecordings()) {
    CAPTURE(std::string(recording.name));
    const Run whole = Import(recording, 0);
    REQUIRE(whole.imported);
    REQUIRE(whole.allocations > 0);
    // Every one of the first allocations, then a spread to the last, so that each stage of the
    // import (reader, dialog, preview, writers) has one of its allocations fail.
    std::vector<long> chosen;
    for (long n = 1; n <= whole.allocations; n += n < 24 ? 1 : n / 4) chosen.push_back(n);
    chosen.push_back(whole.allocations);
    for (const long n : chosen) {
      CAPTURE(n);
      Import(recording, n);
    }
  }
  ModuleInstance = nullptr;
}
