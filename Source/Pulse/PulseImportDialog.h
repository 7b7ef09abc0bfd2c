// The Pulse import dialog (resource 3004): group, series, sweeps, AD channels, what to include
// and a time section, with a preview of the chosen data traces.
#pragma once

#include "Common/Windows.h"
#include "Dialogs/SeriesImportDialog.h"
#include "Pulse/PulseReader.h"

#include <oaidl.h>

// Built by the export and edited by the dialog; the writer reads the choices and the sheet.
struct PulseImportRequest {
  PulseHandle* reader = nullptr;
  HINSTANCE module = nullptr;
  HWND parent = nullptr;
  wchar_t* path = nullptr;  // the file-open dialog's buffer
  const wchar_t* helpPrefix = L"program=Excel,";
  SeriesImportChoices choices;
  IDispatch* sheet = nullptr;
};

// The AD channels whose traces a sweep can hold: channel 0, and channel 1 in a sweep of two.
inline constexpr int kPulseReadableChannels = 2;

// Runs the dialog: 0 when the user left it (choices.cancelled tells Cancel), a system error code
// of a failed initialisation, or -1 when the dialog cannot be made.
INT_PTR PulseImportDialog(PulseImportRequest& request);
