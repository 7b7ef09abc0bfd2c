/*
 * Runs the modal dialog in which the user picks what to import from a recording, and writes each
 * choice straight into the caller's request. The entry point at the end resets the request,
 * overlays the remembered settings and runs the dialog. The lists are filled from the reader,
 * which keeps one current series, sweep and segment. That selection is shared state: a series must
 * be selected before its sweeps are listed, and a sweep before its segments and markers. Code that
 * needs a particular segment selects it again rather than relying on what was selected last.
 */
#include "Korvane/KorvaneImportDialog.h"

#include <cmath>
#include <new>
#include <optional>
#include <string>

#include "Common/Text.h"
#include "Common/Truncate.h"
#include "Dialogs/RememberedSettings.h"
#include "Korvane/KorvaneReader.h"
#include "Resources/ResourceIds.h"

namespace {

constexpr int kTextSize = 256;
// The series and sweep texts are read into buffers of this size.
constexpr int kRecordTextSize = 81;
constexpr int kSweepNameSize = 80;

const ImportDialogParticulars kKorvaneDialog{
    .templateId = IDD_KORVANE_IMPORT,
    .previewId = kKorvanePreview,
    .sectionTextId = kKorvaneSectionText,
    .samplesTextId = kKorvaneSamplesText,
    .sectionButtonId = kKorvaneSectionButton,
    .helpButtonId = kKorvaneHelpButton,
    .help = &kImportHelp,
    .formatText = L"format=Korvane,",
    .focusId = kKorvaneSegmentList,
    .sectionButtonFollowsSweeps = false,
};

std::wstring Numbers(const char* format, double value) { return Widen(Format(format, value)); }

// The prefix of a unit's power of 1,000, from 10^-15 to 10^15.
const wchar_t* UnitPrefix(int exponent) {
  // The table starts at exponent -5, so the index is the exponent plus 5: -2 gives entry 3, the
  // micro sign, and 0 gives entry 5, the empty prefix. The caller must keep the exponent within -5
  // to 5, as nothing is checked here.
  static const wchar_t* const kPrefixes[] = {L"f", L"p", L"n", L"\u00B5", L"m", L"",
                                             L"K", L"M", L"G", L"T",      L"F"};
  return kPrefixes[exponent + 5];
}

// Holds no copy of the choices, only a reference to the request. The request must therefore
// outlive the dialog, and it carries changed choices even when the user cancels.
class KorvaneDialog final : public ImportDialog {
 public:
  explicit KorvaneDialog(KorvaneImportRequest& request)
      : ImportDialog(kKorvaneDialog, request.section, request.helpPrefix), r_(request) {}

  void LoadKorvaneSettings();

 private:
  // The kit's part.
  SystemError InitControls() override { return InitKorvaneControls(); }
  void ReadSelections() override { ReadKorvaneSelections(); }
  bool IsImportReady() override { return IsKorvaneImportReady(); }
  void SaveChoices() override { SaveKorvaneSettings(); }
  INT_PTR OnCommand(int controlId, int notification) override;
  std::int64_t MeasureLongest() override;
  // Depends on the chosen segments, not on the choice between data and file markers in r_.markers.
  bool ShowsMarkers() override { return !r_.segments.items.empty(); }

  // The preview draws the chosen segments of each chosen channel over one another.
  int PreviewSweepCount() override { return static_cast<int>(r_.segments.items.size()); }
  int PreviewChannelCount() override { return static_cast<int>(r_.channels.items.size()); }
  // In the preview methods, segment and channel are positions in the chosen lists, not numbers in
  // the file. With segments 2 and 5 chosen, position 1 means segment 5.
  std::int64_t PreviewTraceLength(int segment, int channel) override;
  bool PreviewRead(int segment, int channel, std::int64_t first, int count,
                   double* samples) override;
  TraceKey PreviewKey(int segment, int channel) override;

  SystemError InitKorvaneControls();
  SystemError FillKorvaneInfoList();
  SystemError FillKorvaneChannelList();
  SystemError FillKorvaneSeriesList();
  SystemError FillKorvaneSweepList();
  SystemError FillKorvaneMarkerList();
  SystemError FillKorvaneSegmentList();
  void ReadKorvaneSelections();
  bool IsKorvaneImportReady();
  // What the base class treats as sweeps are this dialog's segments, so its longest sweep is the
  // longest chosen segment.
  void UpdateLongestSegment() { UpdateLongestSweep(); }
  void DrawKorvanePreview() { DrawPreview(); }
  void SaveKorvaneSettings();
  // After another series or sweep: the segments and markers of the sweep, then as at the start.
  void SweepChanged();
  void ChooseData(bool markers);

  RememberedSettings Settings();
  std::optional<FileSignature> Signature();
  HWND Dialog() const { return Window(); }

  KorvaneImportRequest& r_;
};

// ---- Remembered settings ----

RememberedSettings KorvaneDialog::Settings() {
  KorvaneHandle* h = r_.handle;
  // A remembered series or sweep that the file does not have keeps the default.
  auto series = [h](double value) {
    // The count starts at 0, so a count that cannot be read rejects every remembered value.
    std::int32_t count = 0;
    KorvaneGetSeriesCount(h, &count);
    return value >= 0 && value < count;
  };
  auto sweep = [this, h](double value) {
    std::int32_t count = 0;
    // The number of sweeps belongs to the selected series, so the check has to select r_.series in
    // the reader first. If that fails, the count stays 0 and the default sweep is kept.
    if (KorvaneSelectSeries(h, r_.series) == kKorvaneOk) KorvaneGetSweepCount(h, &count);
    return value >= 0 && value < count;
  };
  // The load order refers to these values by position, so adding or moving an entry means
  // renumbering it.
  return {
      .signatureName = L"KorvaneSignature",
      .values = {TimeValue(L"KorvaneSectionStart", r_.section.start),
                 TimeValue(L"KorvaneSectionEnd", r_.section.end),
                 FlagValue(L"KorvaneSectionEnabled", r_.section.enabled),
                 FlagValue(L"KorvaneTime", r_.time),
                 IntegerValue(L"KorvaneSeries", r_.series, series),
                 IntegerValue(L"KorvaneSweep", r_.sweep, sweep),
                 IntegerValue(L"KorvaneImportMarkers", r_.markers)},
      // Time, series and sweep first: a sweep is checked against the series already read.
      .loadOrder = {3, 4, 5, 0, 1, 2, 6},
  };
}

std::optional<FileSignature> KorvaneDialog::Signature() {
  FileSignature signature{};
  if (KorvaneGetFileSignature(r_.handle, signature.data()) != kKorvaneOk) return std::nullopt;
  return signature;
}

void KorvaneDialog::LoadKorvaneSettings() {
  LoadSettings(Settings(), Signature());
  // The setting is stored as an integer; any value other than 0 is folded to 1, so a stored 7
  // becomes 1.
  r_.markers = r_.markers != 0 ? 1 : 0;
}

void KorvaneDialog::SaveKorvaneSettings() { SaveSettings(Settings(), Signature()); }

// ---- Controls ----

// A selection that the reader has no memory for leaves the dialog showing one thing and the
// reader holding another; the dialog then ends, as at any allocation that fails.
static void Selected(KorvaneStatus status) {
  // Any status other than out of memory is ignored here, and the caller carries on.
  if (status == kKorvaneOutOfMemory) throw std::bad_alloc();
}

// The steps follow the reader's selection: series list, selected series, sweep list, selected
// sweep, and only then the markers and segments of that sweep. The first list that cannot be
// filled ends the work with its error code.
SystemError KorvaneDialog::InitKorvaneControls() {
  r_.dialog = Dialog();
  if (r_.filePath != nullptr && r_.filePath[0] != 0) SetWindowTitle(Dialog(), r_.filePath);
  SystemError failed = FillKorvaneInfoList();
  if (failed == 0) failed = FillKorvaneChannelList();
  if (failed == 0) failed = FillKorvaneSeriesList();
  if (failed != 0) return failed;
  // Filling the series list leaves the reader on the last series. Without this selection the sweep
  // list would show that series' sweeps instead of those of r_.series.
  Selected(KorvaneSelectSeries(r_.handle, r_.series));
  if (const SystemError sweeps = FillKorvaneSweepList(); sweeps != 0) return sweeps;
  Selected(KorvaneSelectSweep(r_.handle, r_.sweep));
  CheckDlgButton(Dialog(), kKorvaneTimeBox, r_.time != 0 ? BST_CHECKED : BST_UNCHECKED);

  std::int32_t definitions = 0;
  KorvaneGetMarkerDefinitionCount(r_.handle, &definitions);
  // r_.markers may come from the remembered settings. Left at 1 here, it would let
  // IsKorvaneImportReady accept an import with no channel or segment chosen.
  if (definitions == 0) {
    // Without marker definitions there is nothing but the data to import.
    r_.markers = 0;
    CheckDlgButton(Dialog(), kKorvaneDataChoice, BST_CHECKED);
    CheckDlgButton(Dialog(), kKorvaneMarkersChoice, BST_UNCHECKED);
    EnableWindow(GetDlgItem(Dialog(), kKorvaneDataChoice), FALSE);
    EnableWindow(GetDlgItem(Dialog(), kKorvaneMarkersChoice), FALSE);
  } else {
    CheckDlgButton(Dialog(), kKorvaneDataChoice, r_.markers != 0 ? BST_UNCHECKED : BST_CHECKED);
    CheckDlgButton(Dialog(), kKorvaneMarkersChoice, r_.markers != 0 ? BST_CHECKED : BST_UNCHECKED);
    // The time column and the section apply to data only, so both controls are disabled while
    // markers are chosen; ChooseData keeps the same rule afterwards.
    EnableWindow(GetDlgItem(Dialog(), kKorvaneTimeBox), r_.markers == 0);
    EnableWindow(GetDlgItem(Dialog(), kKorvaneSectionButton), r_.markers == 0);
  }
  failed = FillKorvaneMarkerList();
  if (failed == 0) failed = FillKorvaneSegmentList();
  if (failed != 0) return failed;
  ResetMarkers();
  return 0;
}

SystemError KorvaneDialog::FillKorvaneInfoList() {
  wchar_t text[kTextSize] = L"";
  KorvaneGetFileText(r_.handle, text, kTextSize);
  if (text[0] != 0) {
    if (const SystemError failed = AddListLine(Dialog(), kKorvaneInfoList, text)) return failed;
  }
  // The buffer is used twice. Emptying it keeps the first text from being listed again if the
  // second call writes nothing.
  text[0] = 0;
  KorvaneGetFileSecondText(r_.handle, text, kTextSize);
  if (text[0] != 0) {
    if (const SystemError failed = AddListLine(Dialog(), kKorvaneInfoList, text)) return failed;
  }
  std::uint64_t created = 0;
  KorvaneGetCreationTime(r_.handle, &created);
  if (const SystemError failed = AddCreatedLine(Dialog(), kKorvaneInfoList, created)) {
    return failed;
  }
  // Adding 0.5 before the truncation rounds to the nearest microsecond: an interval of 0.00005 s
  // shows 50, and one of 0.0000333 s gives 33.8 and shows 33.
  const int microseconds = TruncateToInt32(r_.section.sampleInterval * 1000000.0 + 0.5);
  if (const SystemError failed =
          AddListLine(Dialog(), kKorvaneInfoList,
                      Widen(Format("Sampling interval: %d", microseconds)) + L"\u00B5s")) {
    return failed;
  }
  SetListExtentToWidest(Dialog(), kKorvaneInfoList);
  return 0;
}

SystemError KorvaneDialog::FillKorvaneChannelList() {
  std::int32_t channels = 0;
  KorvaneGetChannelCount(r_.handle, &channels);
  // Every channel gets a line, in file order, so that a line's index is the channel number.
  // PreviewRead passes the chosen indexes to the reader unchanged, so skipping or sorting lines
  // would make it read other channels.
  for (int i = 0; i < channels; ++i) {
    wchar_t name[kTextSize] = L"";
    wchar_t second[kTextSize] = L"";
    KorvaneGetChannelName(r_.handle, i, name, kTextSize, second, kTextSize);
    const std::wstring line = Widen(Format("%d   ", i)) + name + L"   " + second;
    if (const SystemError failed = AddListLine(Dialog(), kKorvaneChannelList, line)) return failed;
  }
  if (channels > 0) SelectListItem(Dialog(), kKorvaneChannelList, 0);
  UpdateImportButton();
  return 0;
}

SystemError KorvaneDialog::FillKorvaneSeriesList() {
  std::int32_t series = 0;
  KorvaneGetSeriesCount(r_.handle, &series);
  for (int i = 0; i < series; ++i) {
    // The time, name and text calls below take no series number; they answer for the selected
    // series. The loop thus moves the reader's selection, and callers must select the wanted
    // series again afterwards.
    Selected(KorvaneSelectSeries(r_.handle, i));
    double seconds = 0;
    wchar_t name[kRecordTextSize] = L"";
    wchar_t text[kRecordTextSize] = L"";
    KorvaneGetSeriesTime(r_.handle, &seconds);
    KorvaneGetSeriesName(r_.handle, name, kRecordTextSize);
    KorvaneGetSeriesText(r_.handle, text, kRecordTextSize);
    const std::wstring line =
        Widen(Format("%d   ", i)) + Numbers("%8.6fs", seconds) + L"   " + name + L"   " + text;
    if (const SystemError failed = AddListLine(Dialog(), kKorvaneSeriesList, line)) return failed;
  }
  SelectListItem(Dialog(), kKorvaneSeriesList, r_.series);
  SetListExtentToWidest(Dialog(), kKorvaneSeriesList);
  return 0;
}

SystemError KorvaneDialog::FillKorvaneSweepList() {
  // The list is filled again whenever another series is chosen, so the old lines have to go first.
  SendDlgItemMessageW(Dialog(), kKorvaneSweepList, LB_RESETCONTENT, 0, 0);
  std::int32_t sweeps = 0;
  KorvaneGetSweepCount(r_.handle, &sweeps);
  // Each sweep is described, not selected: selecting one loads its markers, and the sweep
  // that the dialog goes on with is selected after the list is made.
  for (int i = 0; i < sweeps; ++i) {
    double seconds = 0;
    std::int64_t length = 0;
    wchar_t name[kSweepNameSize] = L"";
    wchar_t text[kRecordTextSize] = L"";
    // Only a lack of memory stops the list. A sweep that cannot be described for another reason
    // still gets its line, which keeps line indexes equal to sweep numbers.
    Selected(KorvaneDescribeSweep(r_.handle, i, &seconds, &length, name, kSweepNameSize, text,
                                  kRecordTextSize));
    const std::wstring line =
        Widen(Format("%d   ", i)) + Numbers("%8.6fs", seconds) + L"   " +
        Numbers("%8.6fs", static_cast<double>(length) * r_.section.sampleInterval) + L"   " + name +
        L"   " + text;
    if (const SystemError failed = AddListLine(Dialog(), kKorvaneSweepList, line)) return failed;
  }
  SelectListItem(Dialog(), kKorvaneSweepList, r_.sweep);
  SetListExtentToWidest(Dialog(), kKorvaneSweepList);
  return 0;
}

SystemError KorvaneDialog::FillKorvaneMarkerList() {
  // Lists the markers of the sweep selected in the reader, so that sweep must be selected before
  // this runs.
  SendDlgItemMessageW(Dialog(), kKorvaneMarkerList, LB_RESETCONTENT, 0, 0);
  std::int32_t markers = 0;
  KorvaneGetMarkerCount(r_.handle, &markers);
  for (int i = 0; i < markers; ++i) {
    std::int32_t type = 0;
    std::int32_t textLength = 0;
    std::int32_t dataLength = 0;
    std::int64_t position = 0;
    std::int64_t fileDataLength = 0;
    double value = 0;
    KorvaneGetMarkerInfo(r_.handle, i, &type, &position, &value, &textLength, &dataLength,
                         &fileDataLength);
    wchar_t name[kTextSize] = L"";
    wchar_t units[kTextSize] = L"";
    std::int32_t exponent = 0;
    // The marker's type is the number of its definition, which supplies the name, the units and
    // the power of 1,000 for its value.
    KorvaneGetMarkerDefinition(r_.handle, type, name, kTextSize, nullptr, 0, units, kTextSize,
                               &exponent, nullptr, 0);
    // The unit's power of 1,000 moves into the prefix; one beyond the prefixes counts as none.
    if (exponent < -5 || exponent > 5) exponent = 0;
    // A value of 0.002 with exponent -1 is multiplied by 1,000 and shown as 2.0000 with the prefix
    // m. When the exponent was reset to 0, the value is shown unscaled and without a prefix.
    const double shown = value * std::pow(1000.0, -exponent);
    const double seconds = static_cast<double>(position) * r_.section.sampleInterval;
    std::wstring line = name;
    if (textLength > 0) {
      wchar_t text[kTextSize] = L"";
      KorvaneGetMarkerText(r_.handle, i, text, kTextSize);
      line += std::wstring(L"   ") + text;
    }
    line += L"   " + Numbers("%.3fs", seconds) + L"   " + Numbers("%.4f ", shown) +
            UnitPrefix(exponent) + units;
    if (const SystemError failed = AddListLine(Dialog(), kKorvaneMarkerList, line)) return failed;
  }
  if (markers > 0) SetListExtentToWidest(Dialog(), kKorvaneMarkerList);
  return 0;
}

SystemError KorvaneDialog::FillKorvaneSegmentList() {
  SendDlgItemMessageW(Dialog(), kKorvaneSegmentList, LB_RESETCONTENT, 0, 0);
  std::int32_t segments = 0;
  KorvaneGetSegmentCount(r_.handle, &segments);
  for (int i = 0; i < segments; ++i) {
    // Start and length are read from the selected segment, so each one is selected in turn and the
    // reader ends on the last. MeasureLongest and the preview select their own segment and do not
    // depend on this.
    Selected(KorvaneSelectSegment(r_.handle, i));
    std::int64_t start = 0;
    std::int64_t length = 0;
    KorvaneGetSegmentStart(r_.handle, &start);
    KorvaneGetSegmentLength(r_.handle, &length);
    // The start is shown in seconds but the length in samples: at 0.00005 s per sample, a start of
    // 20000 reads 1.000000s.
    const std::wstring line =
        Widen(Format("%d   ", i)) +
        Numbers("%8.6fs", static_cast<double>(start) * r_.section.sampleInterval) +
        Widen(Format("   %d", static_cast<int>(length)));
    if (const SystemError failed = AddListLine(Dialog(), kKorvaneSegmentList, line)) return failed;
  }
  // A fresh list begins with its first segment chosen. A sweep without segments leaves nothing
  // chosen, and data cannot then be imported.
  if (segments > 0) SelectListItem(Dialog(), kKorvaneSegmentList, 0);
  return 0;
}

void KorvaneDialog::ReadKorvaneSelections() {
  // Measuring, drawing and saving work from the request, not from the controls, so this must run
  // after a selection changes and before they do.
  r_.time = IsDlgButtonChecked(Dialog(), kKorvaneTimeBox) == BST_CHECKED ? 1 : 0;
  r_.sweep = ListCurrentItem(Dialog(), kKorvaneSweepList);
  r_.series = ListCurrentItem(Dialog(), kKorvaneSeriesList);
  r_.segments = ReadList(kKorvaneSegmentList);
  r_.channels = ReadList(kKorvaneChannelList);
}

bool KorvaneDialog::IsKorvaneImportReady() {
  // Markers are imported for the whole sweep, without regard to channels, segments or section.
  if (r_.markers != 0) return true;
  // The list box answers a negative number on error, so anything below 1 counts as no selection.
  if (SendDlgItemMessageW(Dialog(), kKorvaneChannelList, LB_GETSELCOUNT, 0, 0) <= 0 ||
      SendDlgItemMessageW(Dialog(), kKorvaneSegmentList, LB_GETSELCOUNT, 0, 0) <= 0) {
    return false;
  }
  // A section that covers no samples leaves nothing to import even when channels and segments are
  // chosen.
  return r_.section.sampleCount != 0;
}

std::int64_t KorvaneDialog::MeasureLongest() {
  // The result is 0 when no segment is chosen. Lengths of 1000, 4000 and 2500 samples give 4000.
  std::int64_t longest = 0;
  for (const int segment : r_.segments.items) {
    // Set back to 0 for each segment, so that a length that cannot be read does not repeat the
    // previous one.
    std::int64_t length = 0;
    Selected(KorvaneSelectSegment(r_.handle, segment));
    KorvaneGetSegmentLength(r_.handle, &length);
    if (length > longest) longest = length;
  }
  return longest;
}

// ---- The preview's traces ----

std::int64_t KorvaneDialog::PreviewTraceLength(int segment, int /*channel*/) {
  std::int64_t length = 0;
  // The length is that of the segment, the same for each channel. A segment that cannot be
  // selected or measured becomes a trace of no samples.
  if (KorvaneSelectSegment(r_.handle, r_.segments.items[static_cast<std::size_t>(segment)]) !=
          kKorvaneOk ||
      KorvaneGetSegmentLength(r_.handle, &length) != kKorvaneOk) {
    return 0;
  }
  return length;
}

bool KorvaneDialog::PreviewRead(int segment, int channel, std::int64_t first, int count,
                                double* samples) {
  // Samples beyond a 32-bit position cannot be asked for.
  if (first > INT32_MAX - count) return false;
  return KorvaneSelectSegment(r_.handle, r_.segments.items[static_cast<std::size_t>(segment)]) ==
             kKorvaneOk &&
         KorvaneReadData(r_.handle, r_.channels.items[static_cast<std::size_t>(channel)],
                         static_cast<std::int32_t>(first), count, samples) == kKorvaneOk;
}

TraceKey KorvaneDialog::PreviewKey(int segment, int channel) {
  // The key uses numbers from the file rather than positions in the chosen lists, since position 0
  // stands for another segment once the selection changes.
  return {{r_.series, r_.sweep, r_.segments.items[static_cast<std::size_t>(segment)],
           r_.channels.items[static_cast<std::size_t>(channel)]}};
}

// ---- Commands ----

void KorvaneDialog::SweepChanged() {
  // The reader must already be on the new sweep when this is called.
  SystemError failed = FillKorvaneSegmentList();
  if (failed == 0) failed = FillKorvaneMarkerList();
  if (failed != 0) {
    EndWithError(failed);
    return;
  }
  ResetMarkers();
  // Until this call r_.segments still holds the choice made in the previous sweep, whose segment
  // numbers may not exist in the new one. Measuring and drawing therefore come after it.
  ReadKorvaneSelections();
  UpdateLongestSegment();
  DrawKorvanePreview();
  UpdateImportButton();
}

void KorvaneDialog::ChooseData(bool markers) {
  r_.markers = markers ? 1 : 0;
  EnableWindow(GetDlgItem(Dialog(), kKorvaneTimeBox), !markers);
  EnableWindow(GetDlgItem(Dialog(), kKorvaneSectionButton), !markers);
  // The choice decides whether a selection is required, so the Import button may change with it.
  UpdateImportButton();
}

INT_PTR KorvaneDialog::OnCommand(int controlId, int notification) {
  const bool selectionChanged = notification == LBN_SELCHANGE;
  switch (controlId) {
    case kKorvaneChannelList:
      // Another set of channels needs no new measurement, because the longest length depends on
      // the segments alone.
      if (selectionChanged && SelectionChanged(Dialog(), controlId, r_.channels)) {
        ReadKorvaneSelections();
        UpdateImportButton();
        DrawKorvanePreview();
      }
      return TRUE;
    case kKorvaneSegmentList:
      if (selectionChanged && SelectionChanged(Dialog(), controlId, r_.segments)) {
        ReadKorvaneSelections();
        // The longest chosen segment is measured before the redraw, as the new selection may be
        // longer or shorter than the old.
        UpdateLongestSegment();
        DrawKorvanePreview();
        UpdateImportButton();
      }
      return FALSE;
    case kKorvaneSeriesList:
      if (selectionChanged) {
        r_.series = ListCurrentItem(Dialog(), kKorvaneSeriesList);
        // The old sweep number belongs to the previous series, and the new one may have fewer
        // sweeps. It is reset before the list is filled, because FillKorvaneSweepList highlights
        // r_.sweep.
        r_.sweep = 0;
        Selected(KorvaneSelectSeries(r_.handle, r_.series));
        if (const SystemError failed = FillKorvaneSweepList(); failed != 0) {
          EndWithError(failed);
          return FALSE;
        }
        // Listing the sweeps only describes them, so the first one still has to be selected before
        // SweepChanged reads its segments and markers.
        Selected(KorvaneSelectSweep(r_.handle, r_.sweep));
        SweepChanged();
      }
      return FALSE;
    case kKorvaneSweepList:
      if (selectionChanged) {
        r_.sweep = ListCurrentItem(Dialog(), kKorvaneSweepList);
        Selected(KorvaneSelectSweep(r_.handle, r_.sweep));
        SweepChanged();
      }
      return FALSE;
    case kKorvaneDataChoice:
      if (notification == BN_CLICKED) ChooseData(false);
      return TRUE;
    case kKorvaneMarkersChoice:
      if (notification == BN_CLICKED) ChooseData(true);
      return TRUE;
  }
  return FALSE;
}

}  // namespace

double KorvaneSampleInterval(KorvaneHandle* handle) {
  // Starting from 0 makes a rate that cannot be read count as not positive. A rate of 20000
  // samples per second gives 0.00005 s.
  double rate = 0;
  KorvaneGetSampleRate(handle, &rate);
  return 1.0 / KorvaneUsableRate(rate);
}

INT_PTR KorvaneImportDialog(KorvaneImportRequest& request) {
  // The choices are reset so that nothing from an earlier run remains. The handle, module, parent
  // window, file path and help prefix are left alone and must be set by the caller.
  request.section = {};
  request.section.sampleInterval = KorvaneSampleInterval(request.handle);
  request.cancelled = false;
  request.segments = {};
  request.channels = {};
  request.series = 0;
  request.sweep = 0;
  request.time = 1;
  request.markers = 0;
  KorvaneDialog dialog(request);
  // Loaded after the defaults are in place, so that a remembered value that is refused leaves its
  // default standing.
  dialog.LoadKorvaneSettings();
  const INT_PTR result = dialog.Run(request.module, request.parent);
  // The result is 0 for Import and Cancel alike, so this field is what tells them apart.
  request.cancelled = dialog.Cancelled();
  return result;
}
