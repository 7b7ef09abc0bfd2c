#include "Dialogs/ImportDialog.h"

#include <new>

#include "Common/WorksheetWriter.h"
#include "Dialogs/DialogLists.h"
#include "Dialogs/DialogProperty.h"
#include "Dialogs/SectionDialog.h"

ImportDialog::ImportDialog(const ImportDialogParticulars& particulars, ImportSection& section,
                           const wchar_t* helpPrefix)
    : section_(section), particulars_(particulars), helpPrefix_(helpPrefix) {}

INT_PTR ImportDialog::Run(HINSTANCE module, HWND parent) {
  module_ = module;
  cancelled_ = false;
  return DialogBoxParamA(module, MAKEINTRESOURCEA(particulars_.templateId), parent, DialogProc,
                         reinterpret_cast<LPARAM>(this));
}

INT_PTR CALLBACK ImportDialog::DialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_INITDIALOG) {
    auto* self = InitDialogRequest<ImportDialog>(lParam);
    try {
      return self->Initialise(dialog);
    } catch (...) {
      // A dialog that could not be set up imports nothing.
      self->Abandon(dialog);
      return TRUE;
    }
  }
  // Messages that come before the initialisation, or after the end, find no request.
  auto* self = static_cast<ImportDialog*>(GetDialogRequest(dialog));
  if (self == nullptr) return FALSE;
  try {
    return self->Handle(message, wParam, lParam);
  } catch (...) {
    // Only an allocation fails here. What the dialog shows may then no longer be what the
    // request holds, so it imports nothing rather than something other than what was shown.
    self->Abandon(dialog);
    return TRUE;
  }
}

void ImportDialog::Abandon(HWND dialog) {
  ShowDialogOutOfMemory(dialog);
  preview_.Release();
  RemoveDialogRequest(dialog);
  cancelled_ = true;
  EndDialog(dialog, 0);
}

INT_PTR ImportDialog::Handle(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_DRAWITEM:
      if (static_cast<int>(wParam) != particulars_.previewId) return FALSE;
      PaintPreview();
      return TRUE;
    case WM_LBUTTONDOWN: GrabMarker(lParam); return TRUE;
    case WM_MOUSEMOVE:
      // The keyboard can clear the selection while a marker is held; the marker is let go.
      if (grabbed_ != MarkerGrab::kNone && !ShowsMarkers()) grabbed_ = MarkerGrab::kNone;
      if (grabbed_ != MarkerGrab::kNone) DragMarker(lParam);
      return TRUE;
    case WM_LBUTTONUP:
      grabbed_ = MarkerGrab::kNone;
      ReleaseCapture();
      UpdateImportButton();
      return TRUE;
    case WM_COMMAND: return Command(LOWORD(wParam), HIWORD(wParam));
  }
  return FALSE;
}

INT_PTR ImportDialog::Initialise(HWND dialog) {
  SetDialogRequest(dialog, this);
  window_ = dialog;
  if (!preview_.Create(dialog, particulars_.previewId)) {
    RemoveDialogRequest(dialog);
    cancelled_ = true;
    EndDialog(dialog, 0);
    return TRUE;
  }
  const SystemError failed = InitControls();
  if (failed != 0) {
    preview_.Release();
    RemoveDialogRequest(dialog);
    EndDialog(dialog, static_cast<INT_PTR>(failed));
    return TRUE;
  }
  ReadSelections();
  UpdateLongestSweep();
  UpdateImportButton();
  if (particulars_.sectionButtonFollowsSweeps) UpdateSectionButton();
  // Without its read buffer the preview cannot draw; the dialog ends as the bitmap's failure
  // ends it, with nothing imported.
  if (!preview_.AllocateBuffer()) {
    preview_.Release();
    RemoveDialogRequest(dialog);
    cancelled_ = true;
    EndDialog(dialog, 0);
    return TRUE;
  }
  DrawPreview();
  SetFocus(GetDlgItem(dialog, particulars_.focusId));
  return FALSE;
}

INT_PTR ImportDialog::Command(int controlId, int notification) {
  if (controlId == kImportButton) {
    // Enter answers the default button too; a dialog that is not ready does not import.
    if (IsWindowEnabled(GetDlgItem(window_, kImportButton))) End(false);
    return TRUE;
  }
  if (controlId == kCancelButton) {
    End(true);
    return TRUE;
  }
  if (controlId == particulars_.sectionButtonId && notification == BN_CLICKED) {
    ReadSelections();
    RunSectionDialog();
    UpdateImportButton();
    return TRUE;
  }
  if (controlId == particulars_.helpButtonId && notification == BN_CLICKED) {
    RunHelp(window_, *particulars_.help, helpPrefix_, particulars_.formatText);
    return TRUE;
  }
  return OnCommand(controlId, notification);
}

void ImportDialog::End(bool cancelled) {
  // A selection that cannot be stored now is left for the export to report.
  ending_ = true;
  ReadSelections();
  // Remembering the choices is no reason to keep the dialog open: without the memory to save
  // them, it still ends with what was chosen.
  try {
    SaveChoices();
  } catch (const std::bad_alloc&) {
  }
  RemoveDialogRequest(window_);
  if (cancelled) cancelled_ = true;
  preview_.Release();
  EndDialog(window_, 0);
}

void ImportDialog::EndWithError(SystemError code) {
  preview_.Release();
  RemoveDialogRequest(window_);
  EndDialog(window_, static_cast<INT_PTR>(code));
}

ListSelection ImportDialog::ReadList(int listId) const {
  ListSelection selection = ReadListSelection(window_, listId);
  if (!ending_ && !selection.Stored()) throw std::bad_alloc();
  return selection;
}

std::int64_t ImportDialog::MeasureLongest() {
  std::int64_t longest = 0;
  for (int sweep = 0; sweep < PreviewSweepCount(); ++sweep) {
    const std::int64_t length = PreviewTraceLength(sweep, 0);
    if (length > longest) longest = length;
  }
  return longest;
}

void ImportDialog::UpdateLongestSweep() {
  section_.longest = MeasureLongest();
  if (section_.longest == 0) section_.enabled = 0;
  markers_ = MarkersOfSection(section_.enabled != 0, section_.start, section_.end, PreviewSpan(),
                              preview_.LastX(), preview_.LastX());
  UpdateSectionText();
}

void ImportDialog::UpdateSectionText() {
  const SectionSamples samples =
      SamplesOfSection(section_.enabled != 0, section_.start, section_.end, section_.longest,
                       section_.sampleInterval);
  section_.firstSample = samples.first;
  section_.sampleCount = samples.count;
  const SectionTexts texts = TextsOfSection(section_.enabled != 0, section_.start, section_.end,
                                            section_.longest, section_.sampleInterval);
  if (particulars_.samplesTextId != 0) {
    SetNarrowItemText(window_, particulars_.sectionTextId, texts.times);
    SetNarrowItemText(window_, particulars_.samplesTextId, texts.samples);
  } else {
    SetNarrowItemText(window_, particulars_.sectionTextId, SectionLine(texts));
  }
}

void ImportDialog::UpdateImportButton() {
  EnableWindow(GetDlgItem(window_, kImportButton), IsImportReady());
}

void ImportDialog::UpdateSectionButton() {
  EnableWindow(GetDlgItem(window_, particulars_.sectionButtonId), PreviewSweepCount() > 0);
}

void ImportDialog::DrawPreview() {
  preview_.Draw(*this, section_.longest);
  PaintPreview();
}

void ImportDialog::PaintPreview() { preview_.Paint(ShowsMarkers(), markers_); }

void ImportDialog::ResetMarkers() { markers_ = {0, preview_.LastX()}; }

void ImportDialog::RunSectionDialog() {
  SectionRequest request;
  request.module = module_;
  request.parent = window_;
  request.enabled = section_.enabled;
  request.start = section_.start;
  request.end = section_.end;
  request.sampleCount = section_.longest;
  request.sampleInterval = section_.sampleInterval;
  request.formatText = particulars_.formatText;
  request.programText = helpPrefix_;
  request.sampleCountKnown = 1;
  if (SectionDialog(&request) != 1) return;
  section_.start = request.start;
  section_.end = request.end;
  section_.enabled = request.enabled;
  const int lastX = preview_.LastX();
  markers_ = MarkersOfSection(section_.enabled != 0, section_.start, section_.end, PreviewSpan(),
                              lastX, lastX - 1);
  PaintPreview();
  UpdateSectionText();
}

POINT ImportDialog::PreviewPoint(LPARAM point) const {
  POINT inPreview{static_cast<short>(LOWORD(point)), static_cast<short>(HIWORD(point))};
  MapWindowPoints(window_, preview_.Control(), &inPreview, 1);
  return inPreview;
}

void ImportDialog::GrabMarker(LPARAM point) {
  // Markers that are not drawn cannot be grabbed, nor can markers over traces without samples:
  // they have no times to give.
  if (!ShowsMarkers() || section_.longest < 1) return;
  const POINT at = PreviewPoint(point);
  const RECT& client = preview_.Client();
  if (!InsidePreview(at.x, at.y, client.right - client.left, client.bottom - client.top)) return;
  grabbed_ = GrabAt(markers_, at.x);
  if (grabbed_ == MarkerGrab::kNone) return;
  SetCapture(window_);
  DragMarker(point);
}

void ImportDialog::DragMarker(LPARAM point) {
  // While the mouse is captured a drag may leave the preview; the marker stops at its edges.
  const POINT at = PreviewPoint(point);
  const int lastX = preview_.LastX();
  if (grabbed_ == MarkerGrab::kLeft) markers_.left = DragLeft(markers_, at.x);
  if (grabbed_ == MarkerGrab::kRight) markers_.right = DragRight(markers_, at.x, lastX);
  const Section section = SectionOfMarkers(markers_, lastX, PreviewSpan());
  section_.enabled = section.enabled;
  section_.start = section.start;
  section_.end = section.end;
  PaintPreview();
  UpdateSectionText();
}
