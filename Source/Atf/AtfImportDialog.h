// The ATF import dialog: shows the file's header records, lets the user choose the columns to
// import and the numbers that replace blank and error cells. The replacements are remembered
// for the user whatever file is opened.
#pragma once

#include "Atf/ATFReader.h"
#include "Common/SystemTypes.h"
#include "Common/Windows.h"
#include "Dialogs/DialogLists.h"

// Controls of template IDD_ATF_IMPORT (Resources/AtfImport.rc).
inline constexpr int kATFImportButton = IDOK;
inline constexpr int kATFCancelButton = IDCANCEL;
inline constexpr int kATFHelpButton = 8;
inline constexpr int kATFCommentList = 3;
inline constexpr int kATFColumnList = 4;
inline constexpr int kATFBlankEdit = 1026;
inline constexpr int kATFErrorEdit = 1027;

inline constexpr int kATFPathSize = 260;

// What the dialog edits: the export builds it and puts the worksheet in front of it.
struct ATFImportDialogPart {
  ATFReader* reader = nullptr;
  HWND window = nullptr;
  HINSTANCE module = nullptr;
  HWND parent = nullptr;
  wchar_t path[kATFPathSize] = {};
  const wchar_t* helpPrefix = L"program=Excel,";
  // The chosen columns in list order (selectedCount and selectedColumns).
  ListSelection columns;
  double blankReplacement = 0.0;
  double errorReplacement = 0.0;
  int cancelled = 0;
};

// Runs the dialog on the open reader: 0 after Import or Cancel (cancelled tells them apart), the
// system error code of a failed initialisation, or the failure value of the modal call.
INT_PTR ATFImportDialog(ATFImportDialogPart& part);

void LoadATFSettings(ATFImportDialogPart& part);
void SaveATFSettings(ATFImportDialogPart& part);
