#include "Atf/AtfImportDialog.h"

#include <charconv>
#include <cmath>
#include <new>
#include <optional>
#include <string>

#include "Common/Text.h"
#include "Common/WorksheetWriter.h"
#include "Dialogs/DialogProperty.h"
#include "Dialogs/Help.h"
#include "Dialogs/RememberedSettings.h"
#include "Resources/ResourceIds.h"

namespace {

RememberedSettings ATFSettings(ATFImportDialogPart& part) {
  // No signature: the replacements apply to every file.
  return {nullptr,
          {RealValue(L"ATFBlankReplacement", part.blankReplacement),
           RealValue(L"ATFErrorReplacement", part.errorReplacement)}};
}

std::string EditText(HWND dialog, int editId) { return NarrowItemText(dialog, editId); }

// The number an edit holds, or none. Blanks before it are skipped, then the rest of the text
// must be one decimal number (a sign, digits, a fraction, an exponent) that a cell can hold; an
// empty text is 0. Readiness and the imported value both come from here, so that what enables
// Import is what is imported, in every runtime alike.
std::optional<double> ReplacementValue(const std::string& text) {
  const char* p = text.c_str();
  const char* end = p + text.size();
  while (p < end && (*p == ' ' || *p == '\t')) ++p;
  if (p == end) return 0.0;
  if (*p == '+' && end - p > 1 && p[1] != '-' && p[1] != '+') ++p;
  double value = 0.0;
  const auto [next, error] = std::from_chars(p, end, value, std::chars_format::general);
  if (error != std::errc() || next != end || !std::isfinite(value)) return std::nullopt;
  return value;
}

// The shortest text that reads back as exactly this value.
std::string ReplacementText(double value) {
  char text[64];
  const auto [end, error] = std::to_chars(text, text + sizeof text, value);
  if (error != std::errc()) return Format("%.17g", value);
  return std::string(text, end);
}

bool IsATFImportReady(HWND dialog) {
  return SendDlgItemMessageW(dialog, kATFColumnList, LB_GETSELCOUNT, 0, 0) > 0 &&
         ReplacementValue(EditText(dialog, kATFBlankEdit)).has_value() &&
         ReplacementValue(EditText(dialog, kATFErrorEdit)).has_value();
}

void UpdateImportButton(HWND dialog) {
  EnableWindow(GetDlgItem(dialog, kATFImportButton), IsATFImportReady(dialog) ? TRUE : FALSE);
}

SystemError FillATFCommentList(HWND dialog, const ATFReader& reader) {
  int count = 0;
  reader.GetCommentCount(&count);
  std::string comment;
  for (int n = 0; n < count; ++n) {
    reader.GetComment(n, &comment);
    if (const SystemError error = AddNarrowListLine(dialog, kATFCommentList, comment); error != 0) {
      return error;
    }
  }
  SetListExtentToWidest(dialog, kATFCommentList);
  return 0;
}

SystemError FillATFColumnList(HWND dialog, const ATFReader& reader) {
  int count = 0;
  reader.GetColumnCount(&count);
  std::string title;
  for (int column = 0; column < count; ++column) {
    int type = 0;
    reader.GetTitle(column, &title);
    reader.GetColumnType(column, &type);
    const std::string line = title + (type == 1 ? " (Text)" : " (Numeric)");
    if (const SystemError error = AddNarrowListLine(dialog, kATFColumnList, line); error != 0) {
      return error;
    }
  }
  SetListExtentToWidest(dialog, kATFColumnList);
  for (int column = 0; column < count; ++column) {
    if (const SystemError error = SelectListItem(dialog, kATFColumnList, column); error != 0) {
      return error;
    }
  }
  // Selecting scrolls to the last column; the list opens at its first.
  SendDlgItemMessageW(dialog, kATFColumnList, LB_SETCARETINDEX, 0, FALSE);
  SendDlgItemMessageW(dialog, kATFColumnList, LB_SETTOPINDEX, 0, 0);
  return 0;
}

SystemError InitATFControls(HWND dialog, const ATFImportDialogPart& part) {
  SetWindowTitle(dialog, part.path);
  if (const SystemError error = FillATFCommentList(dialog, *part.reader); error != 0) return error;
  if (const SystemError error = FillATFColumnList(dialog, *part.reader); error != 0) return error;
  SetNarrowItemText(dialog, kATFBlankEdit, ReplacementText(part.blankReplacement));
  SetNarrowItemText(dialog, kATFErrorEdit, ReplacementText(part.errorReplacement));
  return 0;
}

void ReadATFSelections(HWND dialog, ATFImportDialogPart& part) {
  part.columns = ReadListSelection(dialog, kATFColumnList);
  // Import waits for both edits to hold numbers; Cancel keeps what an edit that holds none had.
  part.blankReplacement =
      ReplacementValue(EditText(dialog, kATFBlankEdit)).value_or(part.blankReplacement);
  part.errorReplacement =
      ReplacementValue(EditText(dialog, kATFErrorEdit)).value_or(part.errorReplacement);
}

void EndATFDialog(HWND dialog, ATFImportDialogPart& part, bool cancelled) {
  ReadATFSelections(dialog, part);
  // Remembering the replacements is no reason to keep the dialog open: without the memory to
  // save them, the dialog still ends with what was chosen.
  try {
    SaveATFSettings(part);
  } catch (const std::bad_alloc&) {
  }
  RemoveDialogRequest(dialog);
  if (cancelled) part.cancelled = 1;
  EndDialog(dialog, 0);
}

INT_PTR HandleATFMessage(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_INITDIALOG) {
    auto& part = *InitDialogRequest<ATFImportDialogPart>(lParam);
    SetDialogRequest(dialog, &part);
    part.window = dialog;
    if (const SystemError error = InitATFControls(dialog, part); error != 0) {
      RemoveDialogRequest(dialog);
      EndDialog(dialog, static_cast<INT_PTR>(error));
      return TRUE;
    }
    UpdateImportButton(dialog);
    SetFocus(GetDlgItem(dialog, kATFColumnList));
    return FALSE;  // the focus is set
  }
  auto* part = static_cast<ATFImportDialogPart*>(GetDialogRequest(dialog));
  if (part == nullptr || message != WM_COMMAND) return FALSE;
  const int control = LOWORD(wParam);
  const int notification = HIWORD(wParam);
  switch (control) {
    case kATFColumnList:
      if (notification == LBN_SELCHANGE) UpdateImportButton(dialog);
      return TRUE;
    case kATFBlankEdit:
    case kATFErrorEdit: UpdateImportButton(dialog); return TRUE;
    case kATFImportButton:
      // The Return key reaches here even while the button is disabled.
      if (IsATFImportReady(dialog)) EndATFDialog(dialog, *part, false);
      return TRUE;
    case kATFCancelButton: EndATFDialog(dialog, *part, true); return TRUE;
    case kATFHelpButton:
      RunHelp(dialog, kImportHelp, part->helpPrefix, L"format=ATF,");
      return TRUE;
    default: return FALSE;
  }
}

INT_PTR CALLBACK ATFImportDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  try {
    return HandleATFMessage(dialog, message, wParam, lParam);
  } catch (...) {
    // Only an allocation can fail here. A dialog half set up, or one whose choices cannot be
    // read, imports nothing: it says so and ends as cancelled.
    auto* part = message == WM_INITDIALOG
                     ? InitDialogRequest<ATFImportDialogPart>(lParam)
                     : static_cast<ATFImportDialogPart*>(GetDialogRequest(dialog));
    if (part == nullptr) return FALSE;
    ShowDialogOutOfMemory(dialog);
    RemoveDialogRequest(dialog);
    part->cancelled = 1;
    EndDialog(dialog, 0);
    return TRUE;
  }
}

}  // namespace

void LoadATFSettings(ATFImportDialogPart& part) { LoadSettings(ATFSettings(part), std::nullopt); }

void SaveATFSettings(ATFImportDialogPart& part) { SaveSettings(ATFSettings(part), std::nullopt); }

INT_PTR ATFImportDialog(ATFImportDialogPart& part) {
  part.cancelled = 0;
  part.columns = {};
  part.blankReplacement = 0.0;
  part.errorReplacement = 0.0;
  LoadATFSettings(part);
  return DialogBoxParamA(part.module, MAKEINTRESOURCEA(IDD_ATF_IMPORT), part.parent,
                         ATFImportDialogProc, reinterpret_cast<LPARAM>(&part));
}
