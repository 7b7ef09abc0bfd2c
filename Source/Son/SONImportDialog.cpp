// Dialog 3005: one channel of a SON file, its segments when it is a waveform, its waveforms or
// markers when it is a wave-marker channel, Time, and a section drawn over a preview of the
// channel (its waveform, the values of a value-marker channel, or a tick for every item).
#include <algorithm>
#include <cmath>
#include <map>

#include "Common/Text.h"
#include "Common/Truncate.h"
#include "Dialogs/DialogLists.h"
#include "Dialogs/PreviewGeometry.h"
#include "Dialogs/RememberedSettings.h"
#include "Resources/ResourceIds.h"
#include "Son/Filing/SonFormat.h"
#include "Son/SONImportRequest.h"
#include "Son/SONSectionDialog.h"

namespace {

enum SONControl : int {
  kInfoList = 3,
  kChannelList = 4,
  kSegmentList = 5,
  kTimeBox = 6,
  kWaveformButton = 7,
  kPreviewControl = 8,
  kHelpButton = 9,
  kSectionText = 10,
  kSectionButton = 11,
  kMarkerButton = 12,
};

const ImportDialogParticulars kParticulars = {
    .templateId = IDD_SON_IMPORT,
    .previewId = kPreviewControl,
    .sectionTextId = kSectionText,
    .samplesTextId = 0,
    .sectionButtonId = kSectionButton,
    .helpButtonId = kHelpButton,
    .help = &kImportHelp,
    .formatText = L"format=SON,",
    .focusId = kSegmentList,
    .sectionButtonFollowsSweeps = false,
};

// Items read at a time for the value and tick previews.
constexpr int kItemBlock = 1024;

void CheckBox(HWND dialog, int id, bool checked) {
  CheckDlgButton(dialog, id, checked ? BST_CHECKED : BST_UNCHECKED);
}

void Enable(HWND dialog, int id, bool enabled) { EnableWindow(GetDlgItem(dialog, id), enabled); }

// A solid pen of one pixel selected into a context, and put back when it ends.
class DrawingPen {
 public:
  DrawingPen(HDC context, COLORREF colour)
      : context_(context),
        pen_(CreatePen(PS_SOLID, 0, colour)),
        old_(SelectObject(context, pen_)) {}
  ~DrawingPen() {
    SelectObject(context_, old_);
    DeleteObject(pen_);
  }
  DrawingPen(const DrawingPen&) = delete;
  DrawingPen& operator=(const DrawingPen&) = delete;

 private:
  HDC context_;
  HPEN pen_;
  HGDIOBJ old_;
};

class SONDialog : public ImportDialog {
 public:
  explicit SONDialog(SONImportRequest& request)
      : ImportDialog(kParticulars, request.section, request.helpPrefix), request_(request) {}

 private:
  SONReader& Reader() { return *request_.reader; }
  bool IsWaveform() const { return IsSonWaveformKind(request_.kind); }

  SystemError InitControls() override;
  void ReadSelections() override;
  bool IsImportReady() override { return request_.count != 0; }
  void SaveChoices() override;
  INT_PTR OnCommand(int controlId, int notification) override;
  std::int64_t MeasureLongest() override;
  // The channel's duration: of its longest chosen segment, or up to its last item, which for a
  // wave-marker channel need not lie a whole number of sample intervals from 0.
  double PreviewSpan() override { return request_.duration; }
  bool ShowsMarkers() override { return true; }
  void UpdateSectionText() override;
  void DrawPreview() override;
  void RunSectionDialog() override;

  int PreviewSweepCount() override { return IsWaveform() ? request_.segments.count : 0; }
  int PreviewChannelCount() override { return 1; }
  std::int64_t PreviewTraceLength(int sweep, int channel) override;
  bool PreviewRead(int sweep, int channel, std::int64_t first, int count, double* samples) override;
  TraceKey PreviewKey(int sweep, int /*channel*/) override {
    return {{request_.channel, Segment(sweep)}};
  }

  int Segment(int sweep) const {
    return sweep < static_cast<int>(request_.segments.items.size())
               ? request_.segments.items[static_cast<std::size_t>(sweep)]
               : 0;
  }
  SystemError FillSONInfoList();
  SystemError FillSONChannelList();
  SystemError FillSONSegmentList();
  void UpdateSONChannelKind(bool initialising);
  void DrawSONRealMarks();
  void DrawSONEventTicks();
  std::optional<TraceRange> RealMarkRange();

  SONImportRequest& request_;
  std::vector<float> floats_;
  std::map<int, TraceRange> realMarkRanges_;
};

SystemError SONDialog::InitControls() {
  HWND dialog = Window();
  request_.dialog = dialog;
  if (request_.filePath != nullptr && request_.filePath[0] != 0) {
    SetWindowTitle(dialog, request_.filePath);
  }
  if (const SystemError failed = FillSONInfoList()) return failed;
  if (const SystemError failed = FillSONChannelList()) return failed;
  CheckBox(dialog, kTimeBox, request_.time != 0);
  CheckBox(dialog, kWaveformButton, request_.waveform != 0);
  CheckBox(dialog, kMarkerButton, request_.marker != 0);
  ResetMarkers();
  UpdateSONChannelKind(true);
  return 0;
}

SystemError SONDialog::FillSONInfoList() {
  HWND dialog = Window();
  for (int i = 0; i < kSonFileCommentCount; ++i) {
    char comment[256] = {};
    Reader().GetFileComment(i, comment, sizeof comment);
    if (comment[0] == 0) continue;
    if (const SystemError failed = AddNarrowListLine(dialog, kInfoList, comment)) return failed;
  }
  std::uint64_t created = 0;
  Reader().GetCreationTime(&created);
  if (created != 0) {
    if (const SystemError failed = AddCreatedLine(dialog, kInfoList, created)) return failed;
  }
  SetListExtentToWidest(dialog, kInfoList);
  return 0;
}

SystemError SONDialog::FillSONChannelList() {
  HWND dialog = Window();
  int channels = 0;
  Reader().GetChannelCount(&channels);
  for (int i = 0; i < channels; ++i) {
    char title[10] = {};
    char units[6] = {};
    int kind = 0;
    Reader().GetChannelTitle(i, title, sizeof title);
    Reader().GetChannelKind(i, &kind);
    Reader().GetChannelUnits(i, units, sizeof units);
    const std::string line = Format("%s   %s   %s", title, SONKindName(kind), units);
    if (const SystemError failed = AddNarrowListLine(dialog, kChannelList, line.substr(0, 255))) {
      return failed;
    }
  }
  if (channels > 0) {
    if (const SystemError failed = SelectListItem(dialog, kChannelList, request_.channel)) {
      return failed;
    }
  }
  UpdateImportButton();
  return 0;
}

SystemError SONDialog::FillSONSegmentList() {
  HWND dialog = Window();
  SendDlgItemMessageW(dialog, kSegmentList, LB_RESETCONTENT, 0, 0);
  if (!IsWaveform()) return 0;
  int segments = 0;
  Reader().GetSegmentCount(request_.channel, &segments);
  for (int i = 0; i < segments; ++i) {
    double start = 0.0;
    int samples = 0;
    Reader().GetSegmentInfo(request_.channel, i, &start, &samples);
    const std::string line = Format("%d   %8.6fs   %d", i, start, samples);
    if (const SystemError failed = AddNarrowListLine(dialog, kSegmentList, line)) return failed;
  }
  return segments > 0 ? SelectListItem(dialog, kSegmentList, 0) : 0;
}

void SONDialog::UpdateSONChannelKind(bool initialising) {
  HWND dialog = Window();
  int kind = kSonChanOff;
  Reader().GetChannelKind(request_.channel, &kind);
  request_.kind = kind;
  double& interval = request_.section.sampleInterval;
  if (IsSonWaveformKind(kind)) {
    Reader().GetSampleInterval(request_.channel, &interval);
    Enable(dialog, kTimeBox, true);
    Enable(dialog, kMarkerButton, false);
    Enable(dialog, kWaveformButton, false);
    CheckBox(dialog, kMarkerButton, false);
    CheckBox(dialog, kWaveformButton, true);
    request_.marker = 0;
    request_.waveform = 1;
    if (!initialising) request_.time = 1;
    CheckBox(dialog, kTimeBox, request_.time != 0);
  } else if (kind == kSonAdcMark) {
    Reader().GetSampleInterval(request_.channel, &interval);
    if (!initialising) {
      request_.marker = 1;
      request_.waveform = 0;
    }
    Enable(dialog, kMarkerButton, true);
    Enable(dialog, kWaveformButton, true);
    CheckBox(dialog, kMarkerButton, request_.marker != 0);
    CheckBox(dialog, kWaveformButton, request_.waveform != 0);
    if (request_.waveform != 0) {
      Enable(dialog, kTimeBox, true);
      if (!initialising) request_.time = 1;
      CheckBox(dialog, kTimeBox, request_.time != 0);
    } else {
      Enable(dialog, kTimeBox, false);
      CheckBox(dialog, kTimeBox, false);
      request_.time = 0;
    }
  } else {
    interval = Reader().GetSecondsPerTick();
    Enable(dialog, kTimeBox, false);
    Enable(dialog, kMarkerButton, false);
    Enable(dialog, kWaveformButton, false);
    CheckBox(dialog, kMarkerButton, true);
    CheckBox(dialog, kWaveformButton, false);
    CheckBox(dialog, kTimeBox, false);
    request_.marker = 1;
    request_.waveform = 0;
    request_.time = 0;
  }
  FillSONSegmentList();
}

void SONDialog::ReadSelections() {
  HWND dialog = Window();
  request_.time = IsDlgButtonChecked(dialog, kTimeBox) == BST_CHECKED ? 1 : 0;
  request_.channel = ListCurrentItem(dialog, kChannelList);
  request_.segments = ReadList(kSegmentList);
}

std::int64_t SONDialog::MeasureLongest() {
  request_.total = 0;
  request_.duration = 0.0;
  const double interval = request_.section.sampleInterval;
  if (IsWaveform()) {
    for (const int segment : request_.segments.items) {
      double start = 0.0;
      int samples = 0;
      Reader().GetSegmentInfo(request_.channel, segment, &start, &samples);
      request_.total = std::max(request_.total, samples);
    }
    // Without a chosen sample there is no duration, not one of minus an interval.
    if (request_.total > 0) request_.duration = (request_.total - 1) * interval;
    return request_.total;
  }
  Reader().GetChannelMaxTime(request_.channel, &request_.duration);
  Reader().GetEventCount(request_.channel, &request_.total);
  // Any item gives the section its time axis, which spans the duration.
  return request_.total;
}

void SONDialog::UpdateSectionText() {
  const ImportSection& section = request_.section;
  std::string text;
  request_.count = 0;
  if (request_.duration != 0.0) {
    const int decimals = SecondsDecimals(section.sampleInterval);
    const char* unit = IsWaveform() ? "Samples" : "Events";
    if (section.enabled == 0) {
      request_.count = request_.total;
      text =
          Format("Duration (s): %.*f    %s: %d", decimals, request_.duration, unit, request_.count);
    } else {
      if (IsWaveform()) {
        const double interval = section.sampleInterval;
        const double first = WholeIfRounded(section.start / interval);
        // A section that starts after the last sample of the chosen segments holds none: the
        // import would write times of no samples.
        request_.count =
            std::ceil(first) >= request_.total
                ? 0
                : std::max(1, TruncateToInt32(WholeIfRounded(section.end / interval) - first));
      } else {
        Reader().CountEventsInRange(request_.channel, section.start, section.end, &request_.count);
      }
      text = Format("Start (s): %.*f    End (s): %.*f    %s: %d", decimals, section.start, decimals,
                    section.end, unit, request_.count);
    }
  }
  SetNarrowItemText(Window(), kSectionText, text.substr(0, 255));
}

std::int64_t SONDialog::PreviewTraceLength(int sweep, int /*channel*/) {
  double start = 0.0;
  int samples = 0;
  Reader().GetSegmentInfo(request_.channel, Segment(sweep), &start, &samples);
  return samples;
}

bool SONDialog::PreviewRead(int sweep, int /*channel*/, std::int64_t first, int count,
                            double* samples) {
  if (floats_.size() < static_cast<std::size_t>(count))
    floats_.resize(static_cast<std::size_t>(count));
  const int status = Reader().GetSegmentSamples(request_.channel, Segment(sweep),
                                                static_cast<int>(first), count, floats_.data());
  if (status != kSonReaderOk) return false;
  std::copy(floats_.begin(), floats_.begin() + count, samples);
  return true;
}

void SONDialog::DrawPreview() {
  if (IsWaveform()) {
    ImportDialog::DrawPreview();
    return;
  }
  // With no traces to draw, the preview only clears its bitmap.
  preview_.Draw(*this, 0);
  int values = 0;
  if (request_.kind == kSonRealMark &&
      Reader().GetRealMarkValueCount(request_.channel, &values) == kSonReaderOk && values == 1) {
    DrawSONRealMarks();
  } else {
    DrawSONEventTicks();
  }
  PaintPreview();
}

std::optional<TraceRange> SONDialog::RealMarkRange() {
  const auto cached = realMarkRanges_.find(request_.channel);
  if (cached != realMarkRanges_.end()) return cached->second;
  std::optional<TraceRange> range;
  float values[kItemBlock];
  for (int first = 0; first < request_.total; first += kItemBlock) {
    const int n = std::min(kItemBlock, request_.total - first);
    if (Reader().GetRealMarkFirstValues(request_.channel, first, values, n) != kSonReaderOk) {
      return std::nullopt;
    }
    for (int i = 0; i < n; ++i) {
      if (!range) range = TraceRange{values[i], values[i]};
      range->minimum = std::min<double>(range->minimum, values[i]);
      range->maximum = std::max<double>(range->maximum, values[i]);
    }
  }
  if (range) realMarkRanges_[request_.channel] = *range;
  return range;
}

void SONDialog::DrawSONRealMarks() {
  const RECT& client = preview_.Client();
  const RECT area{client.left + 1, client.top + 2, client.right - 1, client.bottom - 2};
  const int h = area.bottom - area.top;
  const int w = area.right - area.left;
  // The area's middle is a whole pixel.
  const int middle = h / 2;
  const std::optional<TraceRange> range = RealMarkRange();
  if (!range) return;
  HDC surface = preview_.Surface();
  const DrawingPen pen(surface, kPreviewTrace);
  if (range->maximum == range->minimum) {
    const int y = area.top + middle;
    MoveToEx(surface, area.left, y, nullptr);
    LineTo(surface, area.left + w, y);
    return;
  }
  const double k = -h / (range->maximum - range->minimum);
  const double c = middle - (range->minimum + range->maximum) * k / 2;
  float values[kItemBlock];
  double times[kItemBlock];
  for (int first = 0; first < request_.total; first += kItemBlock) {
    const int n = std::min(kItemBlock, request_.total - first);
    if (Reader().GetRealMarkFirstValues(request_.channel, first, values, n) != kSonReaderOk ||
        Reader().GetEventTimes(request_.channel, first, times, n) != kSonReaderOk) {
      return;
    }
    for (int i = 0; i < n; ++i) {
      const int x = TruncateToInt32(area.left + times[i] / request_.duration * w);
      const int y = client.top + TruncateToInt32(values[i] * k + c + 0.5);
      MoveToEx(surface, x, y - 2, nullptr);
      LineTo(surface, x, y + 2);
    }
  }
}

void SONDialog::DrawSONEventTicks() {
  const RECT& client = preview_.Client();
  const int left = client.left + 1;
  const int w = client.right - 1 - left;
  const int m = (client.bottom - client.top) / 2;
  HDC surface = preview_.Surface();
  const DrawingPen pen(surface, kPreviewTrace);
  double times[kItemBlock];
  for (int first = 0; first < request_.total; first += kItemBlock) {
    const int n = std::min(kItemBlock, request_.total - first);
    if (Reader().GetEventTimes(request_.channel, first, times, n) != kSonReaderOk) return;
    for (int i = 0; i < n; ++i) {
      const int x = TruncateToInt32(left + times[i] / request_.duration * w);
      MoveToEx(surface, x, m + 2, nullptr);
      LineTo(surface, x, m - 2);
    }
  }
}

void SONDialog::RunSectionDialog() {
  ImportSection& section = request_.section;
  SONSectionRequest edit;
  edit.module = request_.module;
  edit.parent = Window();
  edit.reader = request_.reader;
  edit.channel = request_.channel;
  edit.enabled = section.enabled;
  edit.start = section.start;
  edit.end = section.end;
  edit.count = request_.total;
  edit.duration = request_.duration;
  edit.sampleInterval = section.sampleInterval;
  edit.programText = request_.helpPrefix;
  edit.waveform = IsWaveform() ? 1 : 0;
  if (SONSectionDialog(&edit) != 1) return;
  section.start = edit.start;
  section.end = edit.end;
  section.enabled = edit.enabled;
  const int lastX = preview_.LastX();
  markers_ = MarkersOfSection(section.enabled != 0, section.start, section.end, PreviewSpan(),
                              lastX, lastX - 1);
  PaintPreview();
  UpdateSectionText();
}

INT_PTR SONDialog::OnCommand(int controlId, int notification) {
  HWND dialog = Window();
  if (controlId == kChannelList && notification == LBN_SELCHANGE) {
    const int chosen = ListCurrentItem(dialog, kChannelList);
    if (chosen != request_.channel) {
      request_.channel = chosen;
      UpdateSONChannelKind(false);
      ReadSelections();
      UpdateLongestSweep();
      // A new channel starts with no section, over its whole duration.
      ResetMarkers();
      request_.section.start = 0.0;
      request_.section.end = request_.duration;
      request_.section.enabled = 0;
      DrawPreview();
      UpdateSectionText();
      UpdateImportButton();
    }
    return TRUE;
  }
  if (controlId == kSegmentList && notification == LBN_SELCHANGE) {
    if (SelectionChanged(dialog, kSegmentList, request_.segments)) {
      ReadSelections();
      UpdateLongestSweep();
      DrawPreview();
      UpdateImportButton();
    }
    return FALSE;
  }
  if (controlId == kWaveformButton && notification == BN_CLICKED) {
    request_.waveform = 1;
    request_.marker = 0;
    request_.time = 1;
    CheckBox(dialog, kWaveformButton, true);
    CheckBox(dialog, kMarkerButton, false);
    CheckBox(dialog, kTimeBox, true);
    Enable(dialog, kTimeBox, true);
    return FALSE;
  }
  if (controlId == kMarkerButton && notification == BN_CLICKED) {
    request_.waveform = 0;
    request_.marker = 1;
    request_.time = 0;
    CheckBox(dialog, kWaveformButton, false);
    CheckBox(dialog, kMarkerButton, true);
    CheckBox(dialog, kTimeBox, false);
    Enable(dialog, kTimeBox, false);
    return FALSE;
  }
  return FALSE;
}

RememberedSettings SettingsOf(SONImportRequest& request) {
  int channels = 0;
  request.reader->GetChannelCount(&channels);
  ImportSection& section = request.section;
  return {
      .signatureName = L"SONSignature",
      .values =
          {
              IntegerValue(L"SONChannel", request.channel,
                           [channels](double value) { return value >= 0 && value < channels; }),
              TimeValue(L"SONSectionStart", section.start),
              TimeValue(L"SONSectionEnd", section.end),
              FlagValue(L"SONSectionEnabled", section.enabled),
              FlagValue(L"SONTime", request.time),
              FlagValue(L"SONMarker", request.marker),
              FlagValue(L"SONWaveform", request.waveform),
          },
      .loadOrder = {0, 4, 5, 6, 1, 2, 3},
  };
}

std::optional<FileSignature> SignatureOf(SONReader& reader) {
  FileSignature signature{};
  if (reader.GetFileSignature(signature.data()) != kSonReaderOk) return std::nullopt;
  return signature;
}

void SONDialog::SaveChoices() { SaveSettings(SettingsOf(request_), SignatureOf(Reader())); }

}  // namespace

const char* SONKindName(int kind) {
  static const char* const kNames[] = {"ChanOff", "Adc",     "EventFall", "EventRise", "EventBoth",
                                       "Marker",  "AdcMark", "RealMark",  "TextMark",  "RealWave"};
  return kind >= 0 && kind <= kSonLastKind ? kNames[kind] : "";
}

INT_PTR SONImportDialog(SONImportRequest& request) {
  request.cancelled = 0;
  request.channel = 0;
  request.segments = {};
  request.section = {};
  request.section.enabled = 0;
  request.section.start = 0.0;
  request.section.end = 0.0;
  request.total = 0;
  request.count = 0;
  request.time = 1;
  request.marker = 0;
  request.waveform = 1;
  LoadSettings(SettingsOf(request), SignatureOf(*request.reader));
  SONDialog dialog(request);
  const INT_PTR result = dialog.Run(request.module, request.parent);
  if (dialog.Cancelled()) request.cancelled = 1;
  return result;
}
