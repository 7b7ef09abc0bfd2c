// The Section dialog: the user types a time section in seconds and sees the first and last
// sample numbers that it covers, with an Enable box. Its variants (a channel whose duration is
// given, whose number row counts events found by time) are particulars of the same dialog.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "Common/Windows.h"

// Controls of template 2.
enum SectionControl : int {
  kSectionOk = 1,
  kSectionCancel = 2,
  kSectionStartEdit = 3,
  kSectionEndEdit = 4,
  kSectionFirstNumber = 5,
  kSectionLastNumber = 6,
  kSectionEnable = 7,
  kSectionHelpButton = 8,
  kSectionDuration = 1001,
  kSectionLargestNumber = 1002,
  kSectionNumberLabel = 1003,
};

// What a variant changes. Without one, the duration is count x interval and the number row
// counts samples.
struct SectionVariant {
  // The duration, the upper limit of start and end; when not above 0, count x interval.
  double duration = 0.0;
  // The number row's label ("Sample:" is the template's); null keeps it.
  const char* numberLabel = nullptr;
  // Event numbering: the first event at or after a time and the last at or before it, -1 when
  // there is none. Empty for samples.
  std::function<std::int64_t(double seconds)> firstEventAtOrAfter;
  std::function<std::int64_t(double seconds)> lastEventAtOrBefore;
};

// The block that SectionDialog edits.
struct SectionRequest {
  HWND window = nullptr;
  HINSTANCE module = nullptr;
  HWND parent = nullptr;
  int initialising = 0;
  int enabled = 0;
  double start = 0.0;
  double end = 0.0;
  std::int64_t sampleCount = 0;
  double sampleInterval = 0.0;
  const wchar_t* formatText = L"";
  const wchar_t* programText = L"";
  int sampleCountKnown = 0;
  const SectionVariant* variant = nullptr;
};

// 1 for OK, 0 for Cancel (the result of the modal call). Start, end and enabled are the
// user's only after OK: Cancel may leave start and end changed.
INT_PTR SectionDialog(SectionRequest* request);
INT_PTR CALLBACK SectionDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

// True when the whole text is one finite number within the range of a double.
bool ParseDouble(const char* text, double* value);
bool GetDlgItemDouble(HWND dialog, int controlId, double* value);
void SetDlgItemSeconds(const SectionRequest* request, int controlId, double seconds);
void SetDlgItemInt64(HWND dialog, int controlId, std::int64_t value);
bool IsSectionValid(const SectionRequest* request);
void UpdateOkButton(const SectionRequest* request);
void UpdateSectionNumbers(SectionRequest* request);
void InitSectionControls(SectionRequest* request);
