// The PatchMaster import dialog (resource 3003): group, series, sweeps, AD and stimulus
// channels, what to include and a time section, with a preview of the chosen data traces.
#pragma once

#include "Common/Windows.h"
#include "Dialogs/SeriesImportDialog.h"
#include "PatchMaster/PatchMasterReader.h"

#include <oaidl.h>

// Built by the export and edited by the dialog; the writer reads the choices and the sheet.
struct PatchMasterImportRequest {
  PatchMasterReader* reader = nullptr;
  HINSTANCE module = nullptr;
  HWND parent = nullptr;
  wchar_t* path = nullptr;  // the file-open dialog's buffer
  const wchar_t* helpPrefix = L"program=Excel,";
  SeriesImportChoices choices;
  IDispatch* sheet = nullptr;
};

// Runs the dialog: 0 when the user left it (choices.cancelled tells Cancel), a system error code
// of a failed initialisation, or -1 when the dialog cannot be made.
INT_PTR PatchMasterImportDialog(PatchMasterImportRequest& request);
