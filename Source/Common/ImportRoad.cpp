#include "Common/ImportRoad.h"

#include <new>

#include "Common/FileDialog.h"
#include "Common/Owners.h"
#include "Common/WorksheetWriter.h"

void ImportRoad::ShowOutOfMemory() { ShowSystemError(kErrorNotEnoughMemory); }

int ImportRoad::Run() noexcept {
  int status = 0;
  try {
    status = Steps();
  } catch (...) {
    // The standard containers under the readers and writers throw only when an allocation
    // fails (a bad_alloc, or a length beyond what can be allocated).
    ShowSystemError(kErrorNotEnoughMemory);
    status = kWriterOutOfMemory;
  }
  CleanUp();
  return status;
}

int ImportRoad::Steps() {
  const int created = Create();
  if (created != 0) {
    ShowReaderError(StatusText(created));
    return particulars_.returnsReaderStatus ? created : 0;
  }
  stage_ = Stage::kCreated;

  const std::span<wchar_t> path = PathBuffer();
  if (FileOpenDialog(L"", path.data(), static_cast<int>(path.size()), particulars_.filter) == 0) {
    return 0;
  }
  const int opened = Open(path.data());
  if (opened != 0) {
    ShowReaderError(StatusText(opened));
    return particulars_.returnsReaderStatus ? opened : 0;
  }
  stage_ = Stage::kOpened;

  stage_ = Stage::kDialogRan;
  SystemError dialog = 0;
  try {
    dialog = RunDialog();
  } catch (const std::bad_alloc&) {
    // What the dialog needs before it opens (its remembered choices, its own state) could not
    // be made: as when its drawing surface cannot be made, it says so and imports nothing.
    ShowDialogOutOfMemory(nullptr);
    return 0;
  }
  if (dialog != 0) {
    ShowSystemError(dialog);
    return 0;
  }
  if (Cancelled()) return 0;
  if (!SelectionsAllocated()) {
    ShowOutOfMemory();
    return kWriterOutOfMemory;
  }
  const WaitCursor wait;
  return Write();
}

void ImportRoad::CleanUp() noexcept {
  try {
    if (stage_ >= Stage::kDialogRan) FreeSelections();
    if (stage_ >= Stage::kOpened) Close();
    if (stage_ >= Stage::kCreated) Destroy();
  } catch (...) {
    // Nothing may leave an export.
  }
  stage_ = Stage::kNone;
}
