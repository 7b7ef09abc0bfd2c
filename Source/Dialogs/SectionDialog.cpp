/*
 * Runs the modal Section dialog on a SectionRequest, which stays attached to the window until OK
 * or Cancel ends it. After the controls are filled, a change in either edit clamps the typed times
 * into the request, recomputes the first and last numbers and then decides whether OK is enabled.
 * The number row counts samples, or events when the variant brings both search functions. Validity
 * is judged from the texts on screen, not from the request's copies, and the initialising flag
 * keeps the dialog's own filling from counting as typing.
 */
#include "Dialogs/SectionDialog.h"

#include <cerrno>
#include <cinttypes>
#include <cmath>
#include <cstdlib>

#include "Common/Module.h"
#include "Common/Text.h"
#include "Common/Truncate.h"
#include "Dialogs/DialogLists.h"
#include "Dialogs/DialogProperty.h"
#include "Dialogs/Help.h"
#include "Dialogs/PreviewGeometry.h"
#include "Resources/ResourceIds.h"

namespace {

constexpr int kTextSize = 256;

SectionRequest* RequestOf(HWND dialog) {
  return static_cast<SectionRequest*>(GetDialogRequest(dialog));
}

// 10000 samples at 0.0001 s last 1 s, unless the variant gives a duration above 0, which then
// takes precedence.
double DurationOf(const SectionRequest* request) {
  if (request->variant != nullptr && request->variant->duration > 0.0) {
    return request->variant->duration;
  }
  return static_cast<double>(request->sampleCount) * request->sampleInterval;
}

// Both functions are required because UpdateSectionNumbers calls the two without testing them, and
// calling an empty std::function throws.
bool CountsEvents(const SectionRequest* request) {
  return request->variant != nullptr && request->variant->firstEventAtOrAfter &&
         request->variant->lastEventAtOrBefore;
}

// The leading number of an edit's text, clamped to 0..duration; false (the value stays) when
// the text starts with no number.
bool ReadClampedSeconds(HWND dialog, int controlId, double duration, double* seconds) {
  const std::string text = NarrowItemText(dialog, controlId);
  char* end = nullptr;
  const double value = std::strtod(text.c_str(), &end);
  // strtod leaves end at the start when it converts nothing. NaN must be refused by name: both
  // comparisons below are false for it, so it would pass unclamped. With a duration of 2, "2.5 s"
  // gives 2 and "-1" gives 0.
  if (end == text.c_str() || std::isnan(value)) return false;
  *seconds = value < 0.0 ? 0.0 : value > duration ? duration : value;
  return true;
}

// A number shown in the number row, read back as the dialog shows it.
bool ReadShownNumber(HWND dialog, int controlId, std::int64_t* value) {
  char text[kTextSize] = {};
  GetDlgItemTextA(dialog, controlId, text, kTextSize);
  if (text[0] == 0) return false;
  char* end = nullptr;
  errno = 0;
  const long long number = std::strtoll(text, &end, 10);
  if (*end != 0 || errno == ERANGE) return false;
  *value = number;
  return true;
}

}  // namespace

INT_PTR SectionDialog(SectionRequest* request) {
  // Set before the window exists, because filling the edits sends EN_CHANGE while WM_INITDIALOG is
  // still being handled; without it the Enable box would be ticked as if the user had typed.
  request->initialising = 1;
  return DialogBoxParamA(request->module, MAKEINTRESOURCEA(IDD_SECTION), request->parent,
                         SectionDialogProc, reinterpret_cast<LPARAM>(request));
}

// The value is written even for some texts that are refused: "5x" stores 5 and returns false.
// Callers must go by the result.
bool ParseDouble(const char* text, double* value) {
  if (text == nullptr || text[0] == 0) return false;
  errno = 0;
  char* end = nullptr;
  const double number = std::strtod(text, &end);
  *value = number;
  if (*end != 0) return false;
  // Words such as "inf" and "nan" convert too, but no section is made of them.
  return errno != ERANGE && std::isfinite(number);
}

bool GetDlgItemDouble(HWND dialog, int controlId, double* value) {
  return ParseDouble(NarrowItemText(dialog, controlId).c_str(), value);
}

void SetDlgItemSeconds(const SectionRequest* request, int controlId, double seconds) {
  // An interval of 0.0005 s gives ceil(3.3) = 4 decimals, so 1.5 is shown as 1.5000. The cut to
  // 255 characters matters for huge values, as a double can have over 300 digits before its point.
  const std::string text = Format("%.*f", SecondsDecimals(request->sampleInterval), seconds);
  SetDlgItemTextA(request->window, controlId, text.substr(0, kTextSize - 1).c_str());
}

void SetDlgItemInt64(HWND dialog, int controlId, std::int64_t value) {
  SetDlgItemTextA(dialog, controlId, Format("%" PRId64, value).c_str());
}

// Equal start and end are valid. A time beyond the duration is not refused, since
// UpdateSectionNumbers clamps the request's copy to it.
bool IsSectionValid(const SectionRequest* request) {
  double start = 0.0;
  double end = 0.0;
  if (!GetDlgItemDouble(request->window, kSectionStartEdit, &start) || start < 0.0) return false;
  if (!GetDlgItemDouble(request->window, kSectionEndEdit, &end) || start > end) return false;
  if (!CountsEvents(request)) return true;
  // Between two events a section holds none: its first number is then above its last.
  std::int64_t first = 0;
  std::int64_t last = 0;
  return ReadShownNumber(request->window, kSectionFirstNumber, &first) &&
         ReadShownNumber(request->window, kSectionLastNumber, &last) && last >= first;
}

void UpdateOkButton(const SectionRequest* request) {
  EnableWindow(GetDlgItem(request->window, kSectionOk), IsSectionValid(request));
}

// Reads the times from the edits, so these must be filled first. An edit without a leading number
// leaves the request's earlier time in place, and the numbers are computed from that.
void UpdateSectionNumbers(SectionRequest* request) {
  HWND dialog = request->window;
  const double duration = DurationOf(request);
  ReadClampedSeconds(dialog, kSectionStartEdit, duration, &request->start);
  ReadClampedSeconds(dialog, kSectionEndEdit, duration, &request->end);
  // With nothing to count, the times are still stored above, and the "n/a" texts from
  // InitSectionControls stay.
  if (!request->sampleCountKnown && !CountsEvents(request)) return;
  const std::int64_t count = request->sampleCount;
  std::int64_t first = 0;
  std::int64_t last = 0;
  if (CountsEvents(request)) {
    // With events 4 and 5 at 1.0 s and 2.0 s, a section from 1.2 to 1.8 gives first 5 and last 4.
    // They are left crossed, which is how IsSectionValid recognises a section without events.
    first = request->variant->firstEventAtOrAfter(request->start);
    if (first < 0) first = count - 1;
    last = request->variant->lastEventAtOrBefore(request->end);
    if (last < 0) last = 0;
  } else {
    // The first sample at or after the start, and below the last at or before the end: at an
    // interval of 0.5 s, 0.7 to 1.8 gives 1.4 up to 2 and 3.6 down to 3. The quotient needs care
    // before it is rounded, as 0.3 / 0.1 comes out just under 3 and truncation alone would make it
    // 2.
    first = CeilToInt64(WholeIfRounded(request->start / request->sampleInterval));
    if (first >= count) first = count - 1;
    last = TruncateToInt64(WholeIfRounded(request->end / request->sampleInterval));
    if (last >= count) last = count - 1;
    // A section between two samples shows the one after it: 0.6 to 0.9 at 0.5 s gives first 2 and
    // last 1, shown as 2 and 2. When the end lies before the start, the numbers stay as computed.
    if (last < first && request->end >= request->start) last = first;
  }
  SetDlgItemInt64(dialog, kSectionFirstNumber, first);
  SetDlgItemInt64(dialog, kSectionLastNumber, last);
}

void InitSectionControls(SectionRequest* request) {
  HWND dialog = request->window;
  if (request->variant != nullptr && request->variant->numberLabel != nullptr) {
    SetDlgItemTextA(dialog, kSectionNumberLabel, request->variant->numberLabel);
  }
  // The edits are filled before UpdateSectionNumbers reads them back, so the request's times then
  // take on the rounding of the decimals shown.
  SetDlgItemSeconds(request, kSectionStartEdit, request->start);
  SetDlgItemSeconds(request, kSectionEndEdit, request->end);
  SetDlgItemSeconds(request, kSectionDuration, DurationOf(request));
  if (request->sampleCountKnown || CountsEvents(request)) {
    // Numbering starts at 0, so the largest number is one below the count.
    SetDlgItemInt64(dialog, kSectionLargestNumber, request->sampleCount - 1);
    UpdateSectionNumbers(request);
  } else {
    SetDlgItemTextA(dialog, kSectionFirstNumber, "n/a");
    SetDlgItemTextA(dialog, kSectionLastNumber, "n/a");
    SetDlgItemTextA(dialog, kSectionLargestNumber, "n/a");
  }
  CheckDlgButton(dialog, kSectionEnable, request->enabled ? BST_CHECKED : BST_UNCHECKED);
}

INT_PTR CALLBACK SectionDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  try {
    if (message == WM_INITDIALOG) {
      auto* request = InitDialogRequest<SectionRequest>(lParam);
      SetDialogRequest(dialog, request);
      // The window must be known before the controls are filled: an EN_CHANGE sent meanwhile
      // reaches UpdateOkButton, which finds the controls through it.
      request->window = dialog;
      InitSectionControls(request);
      HWND start = GetDlgItem(dialog, kSectionStartEdit);
      SetFocus(start);
      SendMessageA(start, EM_SETSEL, 0, -1);
      request->initialising = 0;
      // FALSE tells Windows to keep the focus set here instead of moving it to the default
      // control.
      return FALSE;
    }
    SectionRequest* request = RequestOf(dialog);
    // Messages such as WM_SETFONT arrive before WM_INITDIALOG, when no request is attached yet.
    if (request == nullptr || message != WM_COMMAND) return FALSE;
    const int id = LOWORD(wParam);
    const int code = HIWORD(wParam);
    switch (id) {
      case kSectionOk:
        // The default button answers Enter too; an invalid section is not accepted.
        if (!IsSectionValid(request)) return TRUE;
        request->enabled = IsDlgButtonChecked(dialog, kSectionEnable) == BST_CHECKED;
        // Detached before the dialog ends, so that messages sent while the window is torn down no
        // longer reach the request.
        RemoveDialogRequest(dialog);
        EndDialog(dialog, 1);
        return TRUE;
      case kSectionCancel:
        RemoveDialogRequest(dialog);
        EndDialog(dialog, 0);
        return TRUE;
      case kSectionHelpButton:
        RunHelp(dialog, kSectionHelp, request->programText, request->formatText);
        return TRUE;
      case kSectionStartEdit:
      case kSectionEndEdit:
        if (code == EN_CHANGE && !request->initialising) {
          CheckDlgButton(dialog, kSectionEnable, BST_CHECKED);
          double value = 0.0;
          // A half-typed text such as "1e" leaves the request and the numbers as they were;
          // UpdateOkButton then disables OK. It has to run after the update, because with events
          // it reads the numbers shown.
          if (GetDlgItemDouble(dialog, id, &value)) UpdateSectionNumbers(request);
        }
        UpdateOkButton(request);
        return TRUE;
    }
  } catch (...) {
    // Nothing may leave a dialog procedure; the dialog stays as it was.
  }
  return FALSE;
}
