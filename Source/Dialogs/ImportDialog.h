// The import dialog kit: what every import dialog with a preview does the same way. A format's
// dialog derives from ImportDialog and gives its template, its control initialisation, its
// lists and selections, its readiness rule and its remembered settings; the kit keeps the
// request in the dialog's window property, draws the preview, moves the section markers,
// states the section, runs the Section dialog and the Help command, and ends the dialog.
//
//   class ABFDialog : public ImportDialog {
//     SystemError InitControls() override;   // title, lists, boxes
//     void ReadSelections() override;        // boxes and lists into the request
//     bool IsImportReady() override;
//     ... the PreviewSource operations over the reader ...
//   };
//   return ABFDialog(request).Run(request.module, request.parent);
#pragma once

#include <cstdint>

#include "Common/SystemTypes.h"
#include "Common/Windows.h"
#include "Dialogs/DialogLists.h"
#include "Dialogs/Help.h"
#include "Dialogs/Preview.h"
#include "Dialogs/PreviewGeometry.h"
#include "Dialogs/RememberedSettings.h"

// What the user chose of the time axis, and what follows from it; it lives in the format's
// request, so that the remembered settings and the writers reach it there.
struct ImportSection {
  double sampleInterval = 1.0;  // seconds
  int enabled = 0;
  double start = 0.0;            // seconds
  double end = 0.0;              // seconds
  std::int64_t longest = 0;      // samples of the longest selected trace
  std::int64_t firstSample = 0;  // of the section
  std::int64_t sampleCount = 0;  // in the section
};

struct ImportDialogParticulars {
  int templateId;
  int previewId;
  // The control that states the section; with a samples control too, it holds the times and
  // the other the samples, else one line holds both.
  int sectionTextId;
  int samplesTextId;  // 0 for one line
  int sectionButtonId;
  int helpButtonId;
  const HelpVariant* help;
  const wchar_t* formatText;  // "format=ABF," for Help and the Section dialog
  // The list that has the keyboard focus when the dialog opens.
  int focusId;
  // True when "Section..." is enabled only while a sweep is selected.
  bool sectionButtonFollowsSweeps;
};

// Standard controls of every import dialog.
inline constexpr int kImportButton = IDOK;
inline constexpr int kCancelButton = IDCANCEL;

class ImportDialog : public PreviewSource {
 public:
  ImportDialog(const ImportDialog&) = delete;
  ImportDialog& operator=(const ImportDialog&) = delete;

  // Runs the dialog from the template in the module: 0 when the user left it (Cancelled()
  // tells Import from Cancel), the system error code of a failed control initialisation, or
  // the failure value of the modal call.
  INT_PTR Run(HINSTANCE module, HWND parent);
  bool Cancelled() const { return cancelled_; }
  HWND Window() const { return window_; }

  static INT_PTR CALLBACK DialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

 protected:
  ImportDialog(const ImportDialogParticulars& particulars, ImportSection& section,
               const wchar_t* helpPrefix);
  ~ImportDialog() override = default;

  // The format's part. InitControls returns 0 or a system error code, which ends the dialog.
  virtual SystemError InitControls() = 0;
  virtual void ReadSelections() = 0;
  virtual bool IsImportReady() = 0;
  // Stores the remembered settings; called on Import and on Cancel.
  virtual void SaveChoices() {}
  // A command the kit does not handle itself; returns the dialog procedure's answer.
  virtual INT_PTR OnCommand(int /*controlId*/, int /*notification*/) { return FALSE; }
  // The longest selected trace in samples; by default the longest sweep of the first channel.
  virtual std::int64_t MeasureLongest();
  // The seconds that the preview's width spans, which place the markers: by default those of
  // the longest trace.
  virtual double PreviewSpan() { return SpanOfTrace(section_.longest, section_.sampleInterval); }
  // Whether the markers are drawn: by default while a sweep is selected.
  virtual bool ShowsMarkers() { return PreviewSweepCount() > 0; }

  // The kit's operations, for the format's handlers. A format whose section is stated, drawn
  // or edited otherwise gives its own UpdateSectionText, DrawPreview and RunSectionDialog.
  void UpdateLongestSweep();
  virtual void UpdateSectionText();
  void UpdateImportButton();
  void UpdateSectionButton();
  virtual void DrawPreview();
  void PaintPreview();
  virtual void RunSectionDialog();
  // Markers back to the full width of the preview.
  void ResetMarkers();
  // Ends the dialog at once with a system error code, as a failed initialisation does: a list
  // that cannot be refilled after a change of selection.
  void EndWithError(SystemError code);
  // A list's selection for the request. While the dialog is open a selection that cannot be
  // stored is an allocation that failed (the dialog then ends, importing nothing); as the
  // dialog ends it is kept unstored, for the export to report.
  ListSelection ReadList(int listId) const;

  ImportSection& section_;
  MarkerPositions markers_{};
  Preview preview_;

 private:
  INT_PTR Initialise(HWND dialog);
  INT_PTR Handle(UINT message, WPARAM wParam, LPARAM lParam);
  // "Out of memory.", then the dialog ends as cancelled.
  void Abandon(HWND dialog);
  INT_PTR Command(int controlId, int notification);
  void GrabMarker(LPARAM point);
  void DragMarker(LPARAM point);
  // The point of a mouse message in the preview's client coordinates.
  POINT PreviewPoint(LPARAM point) const;
  void End(bool cancelled);

  const ImportDialogParticulars& particulars_;
  const wchar_t* helpPrefix_;
  HINSTANCE module_ = nullptr;
  HWND window_ = nullptr;
  MarkerGrab grabbed_ = MarkerGrab::kNone;
  bool cancelled_ = false;
  bool ending_ = false;
};
