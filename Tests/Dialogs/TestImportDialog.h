// An import dialog built on the kit for its tests: its sweeps and channels are made-up traces,
// any of which can be made to fail its reads.
#pragma once

#include <set>
#include <vector>

#include "Dialogs/DialogLists.h"
#include "Dialogs/ImportDialog.h"
#include "Tests/Dialogs/TestDialogs.h"

// Feeds made-up traces held in memory to ImportDialog through its virtual methods, and counts the
// reads and saves it is asked for. InitControls fills and selects the lists, ReadSelections copies
// their state into sweeps and channels, and the preview methods turn positions within those
// selections into indices of traces_. The selections must therefore be read before a preview
// method is called. The initial failure, first selections and kept bytes are used only in
// InitControls, so a test sets them before Run.
class TestImportDialog : public ImportDialog {
 public:
  // traces[sweep][channel] are the samples.
  TestImportDialog(std::vector<std::vector<std::vector<double>>> traces, ImportSection& section)
      : ImportDialog(kParticulars, section, L"program=Excel,"), traces_(std::move(traces)) {}

  INT_PTR Run() { return ImportDialog::Run(GetModuleHandleW(nullptr), nullptr); }

  // Reads of this channel fail.
  std::set<int> failingChannels;
  // Returned by the control initialisation.
  SystemError initFailure = 0;
  // Items selected at the start.
  std::vector<int> firstSweeps = {0};
  // Zero-based list positions, like firstSweeps. With either one empty nothing is selected in that
  // list, and IsImportReady is false.
  std::vector<int> firstChannels = {0};
  // What the preview may keep of the traces it reads.
  std::size_t keptBytes = Preview::kKeptBytes;
  // Counts failed reads too, so a test can tell a trace that was kept from one that was asked for
  // again.
  int reads = 0;
  int saves = 0;

  // Its items are list positions as of the last ReadSelections, which can lag behind the control
  // until OnCommand handles the change.
  ListSelection sweeps;
  ListSelection channels;
  const Preview& PreviewOf() const { return preview_; }
  MarkerPositions Markers() const { return markers_; }

  // Static, because the base constructor receives it before the members of this class exist.
  static constexpr ImportDialogParticulars kParticulars = {
      .templateId = IDD_TEST_IMPORT,
      .previewId = IDC_TEST_PREVIEW_PLOT,
      .sectionTextId = IDC_TEST_SECTION_TEXT,
      .samplesTextId = 0,
      .sectionButtonId = IDC_TEST_SECTION_BUTTON,
      .helpButtonId = IDC_TEST_IMPORT_HELP,
      .help = &kImportHelpForwardSlash,
      .formatText = L"format=Test,",
      .focusId = IDC_TEST_SWEEPS,
      .sectionButtonFollowsSweeps = true,
  };

 protected:
  SystemError InitControls() override {
    // Returns before the lists are filled, so a failed start leaves them without lines.
    if (initFailure != 0) return initFailure;
    preview_.SetKeptBytes(keptBytes);
    for (std::size_t s = 0; s < traces_.size(); ++s) {
      // Sweep labels count from 1 and channel labels from 0: traces_[0][0] is "sweep 1", "channel
      // 0".
      AddListLine(Window(), IDC_TEST_SWEEPS, L"sweep " + std::to_wstring(s + 1));
    }
    // The first sweep decides the channel list, so every other sweep needs at least as many
    // channels.
    const std::size_t channelCount = traces_.empty() ? 0 : traces_[0].size();
    for (std::size_t c = 0; c < channelCount; ++c) {
      AddListLine(Window(), IDC_TEST_CHANNELS, L"channel " + std::to_wstring(c));
    }
    // Selecting comes after the lines are added, since an item must exist to be selected.
    for (int s : firstSweeps) SelectListItem(Window(), IDC_TEST_SWEEPS, s);
    for (int c : firstChannels) SelectListItem(Window(), IDC_TEST_CHANNELS, c);
    ResetMarkers();
    return 0;
  }
  void ReadSelections() override {
    sweeps = ReadListSelection(Window(), IDC_TEST_SWEEPS);
    channels = ReadListSelection(Window(), IDC_TEST_CHANNELS);
  }
  bool IsImportReady() override {
    return sweeps.count > 0 && channels.count > 0 && section_.sampleCount != 0;
  }
  void SaveChoices() override { ++saves; }
  INT_PTR OnCommand(int id, int code) override {
    if (code != LBN_SELCHANGE) return FALSE;
    // Compared with the stored selection, so a notification that changes nothing causes no new
    // drawing. ReadSelections then comes first, because the preview and IsImportReady work from
    // the stored copies.
    if (id == IDC_TEST_SWEEPS && SelectionChanged(Window(), id, sweeps)) {
      ReadSelections();
      UpdateLongestSweep();
      DrawPreview();
      UpdateSectionButton();
      UpdateImportButton();
    } else if (id == IDC_TEST_CHANNELS && SelectionChanged(Window(), id, channels)) {
      ReadSelections();
      UpdateImportButton();
      DrawPreview();
    }
    return TRUE;
  }

  int PreviewSweepCount() override { return static_cast<int>(sweeps.items.size()); }
  int PreviewChannelCount() override { return static_cast<int>(channels.items.size()); }
  std::int64_t PreviewTraceLength(int sweep, int channel) override {
    return static_cast<std::int64_t>(Trace(sweep, channel).size());
  }
  bool PreviewRead(int sweep, int channel, std::int64_t first, int count,
                   double* samples) override {
    ++reads;
    // The parameter is a position in the selection, while failingChannels holds list positions.
    // With channels 0 and 2 selected, position 1 is channel 2.
    if (failingChannels.count(channels.items[channel]) != 0) return false;
    const std::vector<double>& trace = Trace(sweep, channel);
    // The range is not checked here: first + count must not exceed what PreviewTraceLength gives.
    for (int i = 0; i < count; ++i) samples[i] = trace[static_cast<std::size_t>(first + i)];
    return true;
  }
  // Built from list positions, so a trace has the same key whatever else is selected: channel 2 is
  // position 1 in {0, 2} but position 0 in {2}.
  TraceKey PreviewKey(int sweep, int channel) override {
    return {{sweeps.items[sweep], channels.items[channel]}};
  }

 private:
  const std::vector<double>& Trace(int sweep, int channel) const {
    return traces_[sweeps.items[sweep]][channels.items[channel]];
  }
  std::vector<std::vector<std::vector<double>>> traces_;
};
