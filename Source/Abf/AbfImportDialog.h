// The ABF import dialog: what the open file holds, and the user's choice of sweeps, channels,
// what to include and a time section, with a preview of the selected traces.
#pragma once

#include "Abf/AbfReader.h"
#include "Common/SystemTypes.h"
#include "Common/Windows.h"
#include "Dialogs/DialogLists.h"
#include "Dialogs/ImportDialog.h"

#include <oaidl.h>

// Controls of dialog template 3000 (Resources/AbfImport.rc).
enum ABFImportControl : int {
  kABFInfoList = 3,
  kABFChannelList = 4,
  kABFSweepList = 5,
  kABFTimeBox = 6,
  kABFDataBox = 7,
  kABFStimulusBox = 8,
  kABFStimulus2Box = 10,
  kABFPreview = 12,
  kABFHelpButton = 13,
  kABFTagList = 14,
  kABFSectionText = 15,
  kABFSectionButton = 16,
  kABFIncludeGroup = 20,
  kABFParametersLabel = 21,
  kABFChannelsLabel = 22,
  kABFEpisodesLabel = 23,
  kABFTagsButton = 1025,
};

inline constexpr int kABFPathSize = 260;

// The block that the export builds and the dialog edits.
struct ABFImportRequest {
  ABFHandle* reader = nullptr;
  HWND dialog = nullptr;
  HINSTANCE module = nullptr;
  HWND parent = nullptr;
  wchar_t filePath[kABFPathSize] = L"";
  const wchar_t* helpPrefix = L"program=Excel,";
  ImportSection section;
  // The selected channel numbers and sweep list positions (sweep number - 1), in list order.
  ListSelection channels;
  ListSelection sweeps;
  // What to include.
  int data = 1;
  int time = 1;
  int stimulus = 0;   // the first DAC channel
  int stimulus2 = 0;  // the second DAC channel: its box stays disabled
  int tags = 0;
  int cancelled = 0;
  IDispatch* worksheet = nullptr;
};

// Sets the defaults, applies the remembered choices for this file and runs the dialog: 0 when
// the user left it (the cancelled flag tells Import from Cancel), else the system error code
// of a failed initialisation.
SystemError ABFImportDialog(ABFImportRequest& request);
