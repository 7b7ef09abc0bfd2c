// Every allocation of an import failing in turn, for every format. The exports are linked into
// the test program itself, so that its own operator new, below, serves them: counted, and made
// to throw std::bad_alloc at a chosen allocation (the stand-in host's own allocations are left
// alone). Whatever fails, the export returns without an exception or a hang, leaves no
// reference on the sheet, and either imports as if nothing had failed or shows exactly the one
// box that its format gives for running out of memory at that stage, with that stage's status.
#include <doctest.h>

#include <algorithm>
#include <map>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "../PatchMaster/PatchMasterFiles.h"
#include "../Pulse/PulseFiles.h"
#include "Common/Module.h"
#include "Common/SystemText.h"
#include "Common/Text.h"
#include "Common/Windows.h"
#include "ExportRecordings.h"
#include "Host/DialogDriver.h"
#include "Host/HostSide.h"
#include "Host/HostWorksheet.h"
#include "LinkedExport.h"
#include "StoredSettings.h"

namespace {

// Allocations so far while counting, and the one that is to fail (0: none).
bool counting = false;
long allocations = 0;
long failAt = 0;

bool Refuse() {
  if (!counting || HostSide::Running()) return false;
  ++allocations;
  return allocations == failAt;
}

// While watching an import: the largest allocation it asked for. One above the ceiling is
// refused, as a 32-bit process would have to, so that a test shows the request without taking
// the memory.
bool watching = false;
std::size_t largest = 0;
constexpr std::size_t kWatchedCeiling = std::size_t{1} << 30;

void* Allocate(std::size_t size) {
  if (Refuse()) return nullptr;
  if (watching && !HostSide::Running()) {
    largest = std::max(largest, size);
    if (size > kWatchedCeiling) return nullptr;
  }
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

// When a box may come: before Import is pressed (the reader could not be made or opened), after
// it (a writer's buffer, a selection the dialog could not store, a read of the reader), or
// either (the dialog could not be set up or go on, and ends as cancelled).
enum class Stage { kBeforeImport, kAfterImport, kEither };

// A box that running out of memory may show, and what the export then returns.
struct OutOfMemoryBox {
  std::wstring caption;
  std::wstring text;
  int status;
  Stage stage;
};

std::wstring SystemText(SystemError code) {
  wchar_t text[256];
  SystemErrorText(code, text, 256);
  return text;
}

std::vector<OutOfMemoryBox> OutOfMemoryBoxes(const std::string& exportName) {
  const std::wstring tarnivelle = L"Tarnivelle Error";
  std::vector<OutOfMemoryBox> boxes = {
      {L"", L"Out of memory.", 0, Stage::kEither},
      {L"System Error", SystemText(kErrorNotEnoughMemory), 8, Stage::kAfterImport},
  };
  // The reader's own text, with the status of the export when the open fails and when a read
  // fails while writing (-1: no read of this reader allocates).
  struct ReaderText {
    const char* exportName;
    const wchar_t* text;
    int atOpen;
    int whileWriting;
  };
  static const ReaderText readers[] = {
      {"XLABFFileLoad", L"ABF: Out of memory.", 2, 2},
      {"XLATFFileLoad", L"ATF: Out of memory.", 0, -1},
      {"XLKorvaneFileLoad", L"Korvane: Out of memory.", 0, 3},
      {"XLPatchMasterFileLoad", L"PatchMaster: Out of memory.", 0, 2},
      {"XLPulseFileLoad", L"Pulse: Out of memory.", 0, 2},
      {"XLSONFileLoad", L"SON: Out of memory.", 2, 2},
      {"XLSONFileLoad", L"SON: Library: Out of memory.", 1, 1},
  };
  for (const ReaderText& reader : readers) {
    if (exportName != reader.exportName) continue;
    boxes.push_back({tarnivelle, reader.text, reader.atOpen, Stage::kBeforeImport});
    if (reader.whileWriting != -1) {
      boxes.push_back({tarnivelle, reader.text, reader.whileWriting, Stage::kAfterImport});
    }
  }
  // The SON export's own box for a selection or a wave-mark buffer it could not allocate: no
  // caption given, so the system's "Error".
  if (exportName == "XLSONFileLoad") {
    boxes.push_back({L"Error", L"Out of memory.", 8, Stage::kAfterImport});
  }
  return boxes;
}

using Cells = std::map<std::pair<std::int64_t, int>, HostCell>;

Cells CellsOf(const HostWorksheet& sheet) {
  Cells cells;
  for (std::int64_t row = 0; row < sheet.UsedRows(); ++row) {
    for (int column = 0; column < sheet.UsedColumns(); ++column) {
      const HostCell cell = sheet.Cell(row, column);
      if (cell.kind != HostCellKind::kEmpty) cells[{row, column}] = cell;
    }
  }
  return cells;
}

bool SameCell(const HostCell& a, const HostCell& b) {
  return a.kind == b.kind && a.text == b.text &&
         (a.number == b.number || (a.number != a.number && b.number != b.number));
}

// True when every cell of part holds what the same cell of whole holds.
bool IsPartOf(const Cells& part, const Cells& whole) {
  for (const auto& [place, cell] : part) {
    const auto found = whole.find(place);
    if (found == whole.end() || !SameCell(cell, found->second)) return false;
  }
  return true;
}

struct Run {
  long allocations = 0;
  int status = 0;
  std::vector<SeenMessageBox> boxes;
  bool pressedImport = false;  // the dialog was there to take Import
  bool hung = false;
  std::vector<std::wstring> leftOpen;  // windows still open after the box
  std::vector<std::wstring> failures;  // what the driver found wrong
  Cells cells;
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
    // A box, at whatever stage it comes, is one that the script does not expect: the driver
    // records it and dismisses it, and then cancels any window still open, which it lists.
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
    run.boxes = driver.MessageBoxes();
    run.pressedImport = driver.Finished();
    run.leftOpen = driver.CancelledWindows();
    run.failures = driver.Failures();
    for (const std::wstring& failure : driver.Failures()) {
      if (failure.find(L"time limit") != std::wstring::npos) run.hung = true;
    }
  }
  CHECK(sheet.LiveRanges() == 0);
  CHECK(sheet.References() == 1);
  run.cells = CellsOf(sheet);
  return run;
}

std::string Describe(const Run& run) {
  std::string text = "status " + std::to_string(run.status) +
                     (run.pressedImport ? ", after Import" : ", before Import");
  for (const SeenMessageBox& box : run.boxes) {
    text += "; box \"" + Narrow(box.caption) + "\": " + Narrow(box.text);
  }
  for (const std::wstring& window : run.leftOpen) text += "; left open: " + Narrow(window);
  for (const std::wstring& failure : run.failures) text += "; " + Narrow(failure);
  if (run.hung) text += "; hung";
  return text;
}

// The run is as if nothing had failed, or it shows one of the format's boxes for its stage and
// returns that box's status, leaving no cell that the whole import does not write alike; after
// a box of status 0 the sheet is untouched.
bool Acceptable(const Run& run, const Run& whole, const std::vector<OutOfMemoryBox>& expected) {
  // The only thing the driver may find wrong is the box itself, which no step expects.
  if (run.hung || !run.leftOpen.empty() || run.failures.size() != run.boxes.size()) return false;
  if (run.boxes.empty()) {
    return run.status == 0 && run.pressedImport && run.cells.size() == whole.cells.size() &&
           IsPartOf(run.cells, whole.cells);
  }
  if (run.boxes.size() != 1) return false;
  for (const OutOfMemoryBox& box : expected) {
    if (run.boxes[0].caption == box.caption && run.boxes[0].text == box.text &&
        run.status == box.status &&
        (box.stage == Stage::kEither || run.pressedImport == (box.stage == Stage::kAfterImport))) {
      return IsPartOf(run.cells, whole.cells) && (run.status != 0 || run.cells.empty());
    }
  }
  return false;
}

}  // namespace

TEST_CASE("each allocation of an import failing in turn: the import as it was, or its own box") {
  ModuleInstance = GetModuleHandleW(nullptr);
  for (const ExportRecording& recording : ExportRecordings()) {
    CAPTURE(std::string(recording.name));
    // A first import sets up what is kept from one import to the next (the SON filing
    // library's table of slots).
    Import(recording, 0);
    const Run whole = Import(recording, 0);
    REQUIRE(whole.status == 0);
    REQUIRE(whole.boxes.empty());
    REQUIRE(whole.failures.empty());
    REQUIRE(whole.pressedImport);
    REQUIRE_FALSE(whole.cells.empty());
    REQUIRE(whole.allocations > 0);
    // The same import allocates alike each time, so that allocation n is the same one in
    // every run.
    REQUIRE(Import(recording, 0).allocations == whole.allocations);
    const std::vector<OutOfMemoryBox> expected = OutOfMemoryBoxes(recording.exportName);
    for (long n = 1; n <= whole.allocations; ++n) {
      const Run run = Import(recording, n);
      CHECK_MESSAGE(Acceptable(run, whole, expected),
                    "allocation " << n << " of " << whole.allocations << ": " << Describe(run));
    }
  }
  ModuleInstance = nullptr;
}

TEST_CASE("an allocation failing in the solutions file fails nothing and leaves no file open") {
  // Without its stimulus file a set's open ends with 5 once it is past the solutions, and with 2
  // when an allocation of another file's reading fails: so as many allocations fail the open
  // with a solutions file as without one.
  pulsebuild::FileSet set = pulsebuild::SimpleSet(1, 10, false, false);
  set.withSolutions = true;
  set.solutions = {{.number = 1, .name = "Ringer", .chemicals = {{.value = 1.0f, .name = "NaCl"}}},
                   {.number = 2, .name = "Cs"}};
  const auto failingOpens = [&](bool withSolutions) {
    const PulseFiles files(set);
    RemoveFile(files.With(".pgf"));
    if (!withSolutions) RemoveFile(files.With(".sol"));
    int failing = 0;
    for (long n = 1;; ++n) {
      PulseReaderHandle handle;
      allocations = 0;
      failAt = n;
      counting = true;
      const int status = PulseOpen(handle, files.Path().c_str());
      counting = false;
      CAPTURE(n);
      CHECK((status == kPulseNoMemory || status == kPulseNoPgfFile));
      if (status == kPulseNoMemory) ++failing;
      // However the open ended, it holds no file of the set: each opens with no sharing at all.
      for (const std::string extension : {".pul", ".dat", ".sol"}) {
        if (!withSolutions && extension == ".sol") continue;
        CAPTURE(extension);
        const HANDLE file =
            CreateFileW(files.With(extension.c_str()).c_str(), GENERIC_READ | GENERIC_WRITE, 0,
                        nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        CHECK(file != INVALID_HANDLE_VALUE);
        if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
      }
      // Past the last allocation the open has run whole.
      if (allocations < n) break;
    }
    return failing;
  };
  const int withSolutions = failingOpens(true);
  CHECK(withSolutions > 0);
  CHECK(withSolutions == failingOpens(false));
}

TEST_CASE("the PatchMaster preview reads a trace in blocks, whatever block its file claims") {
  ModuleInstance = GetModuleHandleW(nullptr);
  // 1,000 int16 samples stored in one interleave block that claims 512 M samples.
  pmbuild::FileSet set;
  set.stimulations.push_back({.channels = {{}}});
  std::vector<double> stored;
  for (int i = 0; i < 1000; ++i) stored.push_back(i);
  pmbuild::Trace trace{
      .number = 1, .points = 1000, .interleaveSize = 1 << 30, .interleaveSkip = 1 << 30};
  trace.position = set.AddSamples(stored, 0);
  set.groups.push_back({.series = {{.sweeps = {{.traces = {trace}}}}}});
  const PatchMasterFiles files(set, true);
  ForgetRememberedChoices(L"PatchMasterSignature");
  HostWorksheet sheet;
  {
    DialogDriver driver;
    driver.OpenFile(files.Path()).Click(IDOK);
    IDispatch* variable = &sheet;
    largest = 0;
    watching = true;
    const int status = LinkedExport("XLPatchMasterFileLoad")(&variable);
    watching = false;
    CHECK(status == 0);
    INFO(driver.FailureText());
    CHECK(driver.Succeeded());
    CHECK(driver.MessageBoxes().empty());
  }
  CHECK(sheet.Number(999, 1) == 999);
  // Nothing of the import is larger than one block of samples, the preview's read included.
  CHECK(largest <= 65536 * sizeof(double));
  ModuleInstance = nullptr;
}
