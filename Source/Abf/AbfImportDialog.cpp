/*
 * Fills the ABF import dialog from an open reader and writes the user's choices back into the
 * caller's ABFImportRequest. ABFImportDialog sets defaults, loads the remembered settings over
 * them and then runs ABFDialog, whose InitControls fills the lists and ticks the boxes from the
 * request. While the dialog is open, OnCommand copies list changes into the request, and the
 * preview overrides read the traces that the request names. Sweeps are stored as list positions
 * from 0, whereas the reader counts them from 1, so a 1 is added at each crossing. The reader's
 * selected sweep is shared state that both the list filling and the preview change.
 */
#include "Abf/AbfImportDialog.h"

#include <cmath>
#include <string>

#include "Common/Text.h"
#include "Common/Truncate.h"
#include "Dialogs/Help.h"
#include "Dialogs/RememberedSettings.h"
#include "Resources/ResourceIds.h"

namespace {

const ImportDialogParticulars kParticulars = {
    .templateId = IDD_ABF_IMPORT,
    .previewId = kABFPreview,
    .sectionTextId = kABFSectionText,
    .samplesTextId = 0,
    .sectionButtonId = kABFSectionButton,
    .helpButtonId = kABFHelpButton,
    .help = &kImportHelpForwardSlash,
    .formatText = L"format=ABF,",
    .focusId = kABFSweepList,
    .sectionButtonFollowsSweeps = true,
};

const char* TagTypeName(int type) {
  switch (type) {
    case kAbfTimeTag: return "Time";
    case kAbfCommentTag: return "Comment";
    case kAbfExternalTag: return "External";
    case kAbfVoiceTag: return "Voice";
    default: return "Unknown";
  }
}

const char* ModeText(int mode) {
  switch (mode) {
    case kAbfVariableLengthEvents: return "Mode: Variable-length events";
    case kAbfFixedLengthEvents: return "Mode: Fixed-length events";
    case kAbfGapFree: return "Mode: Gap-free";
    case kAbfHighSpeedOscilloscope: return "Mode: High-speed oscilloscope";
    case kAbfEpisodic: return "Mode: Clampex";
    default: return "Mode: Unknown";
  }
}

// Whole microseconds of an interval in seconds.
int Microseconds(double seconds) { return TruncateToInt32(seconds * 1000000.0 + 0.5); }

// The system's last error, or "not enough memory" when a refusal left none.
SystemError LastError() {
  // Callers return this value as a failure, and 0 means success to them, so a zero code must be
  // replaced.
  const DWORD code = GetLastError();
  return code != 0 ? code : ERROR_NOT_ENOUGH_MEMORY;
}

// Holds the request by reference: the request must outlive the dialog, and changes made in the
// dialog are at once the caller's.
class ABFDialog final : public ImportDialog {
 public:
  explicit ABFDialog(ABFImportRequest& request)
      : ImportDialog(kParticulars, request.section, request.helpPrefix), request_(request) {}

  // One table serves both loading and saving, so a setting has the same name and field in both
  // directions. The load order gives positions in the values list: data, time, the two stimuli and
  // the tags (3 to 7) come first, then section start, end and flag (0 to 2). Inserting a value
  // means renumbering it.
  RememberedSettings Settings() {
    ImportSection& section = request_.section;
    return {
        .signatureName = L"ABFSignature",
        .values =
            {
                TimeValue(L"ABFSectionStart", section.start),
                TimeValue(L"ABFSectionEnd", section.end),
                FlagValue(L"ABFSectionEnabled", section.enabled),
                FlagValue(L"ABFData", request_.data),
                FlagValue(L"ABFTime", request_.time),
                FlagValue(L"ABFStimulus0", request_.stimulus),
                FlagValue(L"ABFStimulus1", request_.stimulus2),
                FlagValue(L"ABFTags", request_.tags),
            },
        .loadOrder = {3, 4, 5, 6, 7, 0, 1, 2},
    };
  }

  // An empty result stands for a file whose signature the reader could not compute; loading and
  // saving both receive it in that form.
  std::optional<FileSignature> Signature() {
    FileSignature signature{};
    if (ABFGetFileSignature(request_.reader, signature.data()) != kAbfOk) return std::nullopt;
    return signature;
  }

 private:
  // Returns 0 on success or the first failure's system error, leaving the remaining controls
  // unfilled. The lists are filled before the boxes are ticked, and the boxes are ticked from the
  // request, so the remembered settings must have been loaded by then.
  SystemError InitControls() override {
    request_.dialog = Window();
    SetWindowTitle(Window(), request_.filePath);
    if (const SystemError failed = FillABFInfoList()) return failed;
    if (const SystemError failed = FillABFChannelList()) return failed;
    if (const SystemError failed = FillABFSweepList()) return failed;
    if (const SystemError failed = FillABFTagList()) return failed;
    // Without a waveform of the first DAC there is no stimulus to offer, also when the dialog
    // opens on the tags: a click on a data box leaves them.
    int source = kAbfNoWaveform;
    // The status is not tested: source was preset to no waveform, so a failed query that writes
    // nothing also disables the box.
    ABFGetWaveformSource(request_.reader, 0, &source);
    if (source == kAbfNoWaveform) {
      EnableWindow(GetDlgItem(Window(), kABFStimulusBox), FALSE);
      // A stimulus choice remembered from another file must be cleared before the boxes are ticked
      // below, or a disabled box would show a tick.
      request_.stimulus = 0;
    }
    // Tags exclude the other choices, so with tags set the remembered data, time and stimulus
    // values are not ticked. This keeps the same rule that OnCommand applies to clicks.
    if (request_.tags == 0) {
      if (request_.time != 0 && !Check(kABFTimeBox)) return LastError();
      if (request_.data != 0 && !Check(kABFDataBox)) return LastError();
      if (request_.stimulus != 0 && !Check(kABFStimulusBox)) return LastError();
    } else if (!Check(kABFTagsButton)) {
      return LastError();
    }
    ResetMarkers();
    return 0;
  }

  bool Check(int box) { return CheckDlgButton(Window(), box, BST_CHECKED) != FALSE; }
  bool Checked(int box) { return IsDlgButtonChecked(Window(), box) == BST_CHECKED; }
  void Uncheck(int box) { CheckDlgButton(Window(), box, BST_UNCHECKED); }

  SystemError Add(int list, const std::string& line) {
    return AddNarrowListLine(Window(), list, line);
  }

  // Getter results other than the comment's are not tested; each variable has a value before its
  // call, so a getter that fails without writing leaves something defined to show.
  SystemError FillABFInfoList() {
    ABFHandle* h = request_.reader;
    char text[256];
    if (ABFGetFileComment(h, text, sizeof text) == kAbfOk && text[0] != 0) {
      if (const SystemError failed = Add(kABFInfoList, text)) return failed;
    }
    std::uint64_t fileTime = 0;
    ABFGetFileTime(h, &fileTime);
    if (const SystemError failed = AddCreatedLine(Window(), kABFInfoList, fileTime)) {
      return failed;
    }
    // The creator field is 16 characters wide and need not end in a NUL, hence one more for the
    // terminator.
    char creator[17] = "";
    ABFGetCreatorInfo(h, creator, sizeof creator);
    if (const SystemError failed = Add(kABFInfoList, Format("Creator: %s", creator))) {
      return failed;
    }
    int mode = 0;
    ABFGetOperationMode(h, &mode);
    if (const SystemError failed = Add(kABFInfoList, ModeText(mode))) return failed;
    // The interval is in seconds and shown in whole microseconds: 0.0001 s becomes 100.5 and is
    // cut to 100. The micro sign is added after widening, so it does not pass through the narrow
    // text conversion.
    if (const SystemError failed = AddListLine(
            Window(), kABFInfoList,
            Widen(Format("Sampling interval: %d", Microseconds(request_.section.sampleInterval))) +
                L"\u00B5s")) {
      return failed;
    }
    double second = 0.0;
    int secondStart = 0;
    ABFGetSecondInterval(h, &second, &secondStart);
    // A second interval of zero means that the file has none, and both of its lines are left out.
    if (second != 0.0) {
      if (const SystemError failed = AddListLine(
              Window(), kABFInfoList,
              Widen(Format("Second interval: %d", Microseconds(second))) + L"\u00B5s")) {
        return failed;
      }
      if (const SystemError failed = Add(kABFInfoList, Format("Second start: %d", secondStart))) {
        return failed;
      }
    }
    int averaged = 0;
    ABFGetAverageCount(h, &averaged);
    if (averaged > 1) {
      if (const SystemError failed = Add(kABFInfoList, Format("Averaged runs: %d", averaged))) {
        return failed;
      }
    }
    // DAC numbers count from 0 but are shown from 1, so DAC 0 appears as "Stimulus 1". Only the
    // two DACs that have a stimulus box are listed.
    for (int dac = 0; dac < 2; ++dac) {
      int source = kAbfNoWaveform;
      ABFGetWaveformSource(h, dac, &source);
      if (source != kAbfEpochWaveform && source != kAbfDacFileWaveform) continue;
      const char* kind = source == kAbfEpochWaveform ? "Epochs" : "DAC file";
      if (const SystemError failed = Add(kABFInfoList, Format("Stimulus %d: %s", dac + 1, kind))) {
        return failed;
      }
    }
    SetListExtentToWidest(Window(), kABFInfoList);
    return 0;
  }

  SystemError FillABFChannelList() {
    ABFHandle* h = request_.reader;
    int count = 0;
    ABFGetChannelCount(h, &count);
    for (int channel = 0; channel < count; ++channel) {
      // Ten characters of name and eight of units, each with room for a terminator.
      char name[11] = "";
      char units[9] = "";
      ABFGetChannelName(h, channel, name, sizeof name);
      ABFGetChannelUnits(h, channel, units, sizeof units);
      if (const SystemError failed =
              Add(kABFChannelList, Format("%d   %s   %s", channel, name, units))) {
        return failed;
      }
    }
    return count > 0 ? SelectListItem(Window(), kABFChannelList, 0) : 0;
  }

  // Length and start time belong to the reader's selected sweep, so each sweep is selected before
  // it is queried. Afterwards the last sweep stays selected; later readers must select their own.
  SystemError FillABFSweepList() {
    ABFHandle* h = request_.reader;
    int count = 0;
    ABFGetSweepCount(h, &count);
    for (int sweep = 1; sweep <= count; ++sweep) {
      double start = 0.0;
      int length = 0;
      ABFSelectSweep(h, sweep);
      ABFGetSweepStartTime(h, &start);
      ABFGetSweepLength(h, &length);
      if (const SystemError failed =
              Add(kABFSweepList, Format("%d   %8.6fs   %d", sweep, start, length))) {
        return failed;
      }
    }
    // The first sweep starts out selected; an empty list has no item to select and is no error.
    return count > 0 ? SelectListItem(Window(), kABFSweepList, 0) : 0;
  }

  SystemError FillABFTagList() {
    ABFHandle* h = request_.reader;
    int count = 0;
    ABFGetTagCount(h, &count);
    for (int tag = 0; tag < count; ++tag) {
      double time = 0.0;
      int type = 0;
      char comment[57] = "";
      ABFGetTagTime(h, tag, &time);
      ABFGetTagType(h, tag, &type);
      ABFGetTagComment(h, tag, comment, sizeof comment);
      if (const SystemError failed = Add(kABFTagList, Format("%d   %8.6fs   %s   %s", tag, time,
                                                             TagTypeName(type), comment))) {
        return failed;
      }
    }
    return 0;
  }

  // Copies the boxes and both list selections into the request. IsImportReady and the preview use
  // the stored lists, so a list change has to pass through here before either is asked.
  void ReadSelections() override {
    request_.data = Checked(kABFDataBox) ? 1 : 0;
    request_.time = Checked(kABFTimeBox) ? 1 : 0;
    request_.stimulus = Checked(kABFStimulusBox) ? 1 : 0;
    request_.stimulus2 = Checked(kABFStimulus2Box) ? 1 : 0;
    request_.tags = Checked(kABFTagsButton) ? 1 : 0;
    request_.channels = ReadList(kABFChannelList);
    request_.sweeps = ReadList(kABFSweepList);
  }

  // Reads the boxes directly but the lists from the last ReadSelections. Data needs a sweep and a
  // channel, a stimulus needs only a sweep, and anything except tags alone also needs a section
  // that holds samples.
  bool IsImportReady() override {
    const bool data = Checked(kABFDataBox);
    const bool stimulus = Checked(kABFStimulusBox) || Checked(kABFStimulus2Box);
    const bool time = Checked(kABFTimeBox);
    const bool tags = Checked(kABFTagsButton);
    if (!data && !stimulus && !time && !tags) return false;
    // Tags need neither a sweep nor a section.
    if (tags && !data && !stimulus && !time) return true;
    if ((data || stimulus) && request_.sweeps.count == 0) return false;
    if (data && request_.channels.count == 0) return false;
    return request_.section.sampleCount != 0;
  }

  void SaveChoices() override { SaveSettings(Settings(), Signature()); }

  INT_PTR OnCommand(int control, int notification) override {
    switch (control) {
      case kABFChannelList:
        // A notification that leaves the stored selection as it was is ignored, which spares
        // redrawing the traces.
        if (notification != LBN_SELCHANGE ||
            !SelectionChanged(Window(), kABFChannelList, request_.channels)) {
          return FALSE;
        }
        ReadSelections();
        UpdateImportButton();
        DrawPreview();
        return TRUE;
      case kABFSweepList:
        if (notification != LBN_SELCHANGE ||
            !SelectionChanged(Window(), kABFSweepList, request_.sweeps)) {
          return FALSE;
        }
        // The selection is stored first because the preview calls below index request_.sweeps.
        ReadSelections();
        UpdateLongestSweep();
        DrawPreview();
        UpdateSectionButton();
        UpdateImportButton();
        return TRUE;
      case kABFDataBox:
      case kABFTimeBox:
      case kABFStimulusBox:
      case kABFStimulus2Box:
        if (notification != BN_CLICKED) return FALSE;
        // Data, time and stimulus can be combined, but not with tags. Unticking through
        // CheckDlgButton sends no click notification, so the two cases do not trigger each other.
        Uncheck(kABFTagsButton);
        UpdateImportButton();
        return TRUE;
      case kABFTagsButton:
        if (notification != BN_CLICKED) return FALSE;
        Uncheck(kABFTimeBox);
        Uncheck(kABFDataBox);
        Uncheck(kABFStimulusBox);
        Uncheck(kABFStimulus2Box);
        UpdateImportButton();
        return TRUE;
      default: return FALSE;
    }
  }

  // The preview reads the selected sweeps of the selected channels.
  int PreviewSweepCount() override { return int(request_.sweeps.items.size()); }
  int PreviewChannelCount() override { return int(request_.channels.items.size()); }
  // The sweep argument is an index into the selection, not a sweep number: with list positions 2
  // and 5 selected, index 1 stands for sweep 6. An unreadable sweep counts as empty.
  std::int64_t PreviewTraceLength(int sweep, int /*channel*/) override {
    int length = 0;
    if (ABFSelectSweep(request_.reader, request_.sweeps.items[std::size_t(sweep)] + 1) != kAbfOk ||
        ABFGetSweepLength(request_.reader, &length) != kAbfOk) {
      return 0;
    }
    return length;
  }
  bool PreviewRead(int sweep, int channel, std::int64_t first, int count,
                   double* samples) override {
    ABFHandle* h = request_.reader;
    // The sweep is selected anew for each read, since ABFReadData takes no sweep number and other
    // calls move the selection.
    return ABFSelectSweep(h, request_.sweeps.items[std::size_t(sweep)] + 1) == kAbfOk &&
           ABFReadData(h, request_.channels.items[std::size_t(channel)], int(first), count,
                       samples) == kAbfOk;
  }
  // Built from the list position and channel number rather than the preview's indexes, so a trace
  // keeps its key when others are added to or removed from the selection.
  TraceKey PreviewKey(int sweep, int channel) override {
    return {{request_.sweeps.items[std::size_t(sweep)],
             request_.channels.items[std::size_t(channel)], 0, 0}};
  }

  ABFImportRequest& request_;
};

}  // namespace

SystemError ABFImportDialog(ABFImportRequest& request) {
  double interval = 0.0;
  ABFGetSampleInterval(request.reader, &interval);
  request.section = ImportSection{};
  // An interval of zero, also when the query above wrote nothing, is replaced by one second, so
  // that the section never works with a zero interval.
  request.section.sampleInterval = interval == 0.0 ? 1.0 : interval;
  request.cancelled = 0;
  request.channels = {};
  request.sweeps = {};
  request.data = 1;
  request.stimulus = 0;
  request.stimulus2 = 0;
  request.tags = 0;
  ABFDialog dialog(request);
  // Loading must follow the defaults, which would otherwise overwrite the remembered values, and
  // precede Run, where InitControls reads them.
  LoadSettings(dialog.Settings(), dialog.Signature());
  const INT_PTR result = dialog.Run(request.module, request.parent);
  request.cancelled = dialog.Cancelled() ? 1 : 0;
  return static_cast<SystemError>(result);
}
