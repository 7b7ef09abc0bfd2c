// The road that every import export takes, written once: ask for a file, make and open the
// reader, run the import dialog, write with the wait cursor shown, and free the selections,
// close and destroy the reader on every way out. A format derives from ImportRoad, gives its
// particulars and its steps, and its export is two lines:
//
//   extern "C" int __stdcall XLABFFileLoad(IDispatch** sheet) {
//     ABFRoad road(SheetFrom(sheet));
//     return road.Run();
//   }
#pragma once

#include <span>
#include <string>

#include "Common/SystemTypes.h"
#include "Common/Windows.h"

#include <oaidl.h>

// The worksheet that the caller's variable holds; null when it passed no variable.
inline IDispatch* SheetFrom(IDispatch** variable) {
  return variable != nullptr ? *variable : nullptr;
}

struct ImportRoadParticulars {
  // The file-open dialog's filter list: (text, pattern) pairs, each NUL-terminated, ended by a
  // second NUL.
  const wchar_t* filter;
  // True when a reader that cannot be made or opened ends the call with its status (after the
  // box); false when the call then returns 0, which the macros of these formats rely on.
  bool returnsReaderStatus;
};

class ImportRoad {
 public:
  ImportRoad(const ImportRoad&) = delete;
  ImportRoad& operator=(const ImportRoad&) = delete;

  // Runs the whole import and returns the export's status. Nothing is thrown out of it.
  int Run() noexcept;

 protected:
  explicit ImportRoad(const ImportRoadParticulars& particulars) : particulars_(particulars) {}
  virtual ~ImportRoad() = default;

  // Makes the reader, before the file is asked for: 0 or the reader's status.
  virtual int Create() { return 0; }
  // The request's file-name buffer, which the file-open dialog fills.
  virtual std::span<wchar_t> PathBuffer() = 0;
  // Opens the chosen file: 0 or the reader's status.
  virtual int Open(const wchar_t* path) = 0;
  // The reader's text for a status of Create or Open.
  virtual std::wstring StatusText(int status) = 0;
  // Runs the import dialog on the request: 0 when the user left it (Import or Cancel), else a
  // system error code of its initialisation or the failure value of the modal call.
  virtual SystemError RunDialog() = 0;
  virtual bool Cancelled() const = 0;
  // False when a selection of a non-zero count has no index array (the dialog could not make
  // it).
  virtual bool SelectionsAllocated() const { return true; }
  // The report of a missing selection array; the system's text of "not enough memory".
  virtual void ShowOutOfMemory();
  // Writes the chosen columns: 0 or the status that stopped the writing.
  virtual int Write() = 0;
  // Frees what the dialog allocated in the request; called on every way out after the dialog.
  virtual void FreeSelections() {}
  // Called on every way out after a successful Open.
  virtual void Close() {}
  // Called on every way out after a successful Create.
  virtual void Destroy() {}

 private:
  enum class Stage { kNone, kCreated, kOpened, kDialogRan };
  int Steps();
  void CleanUp() noexcept;

  ImportRoadParticulars particulars_;
  Stage stage_ = Stage::kNone;
};
