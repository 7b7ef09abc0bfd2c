// The Korvane import dialog (template 3001): the user picks a series, a sweep of it, segments of
// the sweep, channels, the Time column and a section, or the sweep's markers instead of the
// data. It edits the request that the export builds and the writers read.
#pragma once

#include <cstdint>

#include "Common/Windows.h"
#include "Dialogs/DialogLists.h"
#include "Dialogs/ImportDialog.h"
#include "Korvane/KorvaneAccess.h"

#include <oaidl.h>

// Controls of template 3001.
enum KorvaneControl : int {
  kKorvaneImport = 1,
  kKorvaneCancel = 2,
  kKorvaneInfoList = 3,
  kKorvaneChannelList = 4,
  kKorvaneSweepList = 6,
  kKorvaneSegmentList = 7,
  kKorvaneTimeBox = 8,
  kKorvaneSeriesList = 10,
  kKorvanePreview = 11,
  kKorvaneMarkerList = 12,
  kKorvaneIncludeGroup = 13,
  kKorvaneHelpButton = 14,
  kKorvaneSamplesText = 15,
  kKorvaneSectionButton = 16,
  kKorvaneSectionText = 17,
  kKorvaneMarkersChoice = 1008,
  kKorvaneDataChoice = 2222,
};

struct KorvaneImportRequest {
  IDispatch* worksheet = nullptr;
  KorvaneHandle* handle = nullptr;
  HINSTANCE module = nullptr;
  HWND parent = nullptr;
  HWND dialog = nullptr;
  wchar_t* filePath = nullptr;  // the file-open dialog's buffer
  const wchar_t* helpPrefix = nullptr;
  // The sample interval, the section, the longest chosen segment (its samples) and the section's
  // first sample and sample count.
  ImportSection section;
  int series = 0;
  int sweep = 0;
  ListSelection segments;  // of the sweep, ascending
  ListSelection channels;  // ascending
  int markers = 0;         // import the markers instead of the data
  int time = 1;            // include the time column
  bool cancelled = false;
};

// Seconds per sample: 1 / rate, or 1 s when the file's rate is not a positive finite number.
double KorvaneSampleInterval(KorvaneHandle* handle);

// Runs the dialog on the request: 0 when the user left it (the cancelled field tells Import from
// Cancel), a system error code when a list could not be filled, or the failure value of the
// modal call.
INT_PTR KorvaneImportDialog(KorvaneImportRequest& request);
