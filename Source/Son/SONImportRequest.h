// The block that the SON export builds and the SON import dialog edits: the open file, the
// channel and segments chosen, what is included, and the section.
#pragma once

#include "Common/Windows.h"
#include "Dialogs/DialogLists.h"
#include "Dialogs/ImportDialog.h"
#include "Son/SONReader.h"

#include <oaidl.h>

struct SONImportRequest {
  SONReader* reader = nullptr;
  HINSTANCE module = nullptr;
  HWND parent = nullptr;
  HWND dialog = nullptr;
  wchar_t* filePath = nullptr;  // the file-open dialog's buffer of 260 characters
  const wchar_t* helpPrefix = nullptr;
  int channel = 0;  // a reader channel index
  int kind = 0;     // the channel's kind
  // The chosen segments of a waveform channel, ascending.
  ListSelection segments;
  int time = 1;
  int marker = 0;
  int waveform = 1;
  // Samples (waveform kinds) or items in the section.
  int count = 0;
  // Samples of the longest chosen segment, or the channel's item count.
  int total = 0;
  // (total - 1) x interval for a waveform, else the time of the channel's last item.
  double duration = 0.0;
  // The sample interval (one tick for event and marker channels), the section's switch, start
  // and end, and the length in intervals that spans the duration, for the preview's markers.
  ImportSection section;
  int cancelled = 0;
  IDispatch* sheet = nullptr;
};

// Runs dialog 3005 on the request: 0 when the user left it with Import or Cancel (Cancel sets
// the cancelled field), a system error code when a list could not be filled, or the failure
// value of the modal call.
INT_PTR SONImportDialog(SONImportRequest& request);

// The names the channel list shows for the channel kinds 0 to 9.
const char* SONKindName(int kind);
