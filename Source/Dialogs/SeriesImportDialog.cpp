/*
 * Runs an import dialog for recordings arranged in groups, series, sweeps and channels. Filling
 * cascades downwards: the group list leads to the series list, and that to the sweeps, the
 * channels and, where the dialog has one, the stimulus list. A selection change refills what
 * depends on it, and ReadSelections then copies the controls into choices_, from which
 * IsImportReady takes the list selections. SeriesSettings builds the table by which the choices
 * are remembered between calls.
 */
#include "Dialogs/SeriesImportDialog.h"

#include <cmath>
#include <cstring>

// The query fills the buffer and returns 0 on success; another result gives an empty string.
std::string QueryText(const std::function<int(char*, int)>& query, int size) {
  std::string text(static_cast<std::size_t>(size), '\0');
  if (query(text.data(), size) != 0) return {};
  // Cuts the text at its first null. The string keeps a null of its own after the last character,
  // so strlen ends within it even when the query fills the whole buffer.
  text.resize(std::strlen(text.c_str()));
  return text;
}

// The table points into choices, which must therefore outlive it. The group is checked against
// groupCount, while the series has a lower limit but no upper one here.
RememberedSettings SeriesSettings(const SeriesSettingNames& names, SeriesImportChoices& choices,
                                  int groupCount) {
  // Series and groups are numbered from 1, so a stored 0 is refused and the field keeps its value.
  const auto whole = [](double value) { return value >= 1 && value == std::floor(value); };
  // The load order holds positions in the table: 5 is the data box, 3 the series, 0 the section's
  // start. Adding or moving a value shifts them, so the two lists must be changed together.
  RememberedSettings settings{
      names.signature,
      {TimeValue(names.sectionStart, choices.section.start),
       TimeValue(names.sectionEnd, choices.section.end),
       FlagValue(names.sectionEnabled, choices.section.enabled),
       IntegerValue(names.series, choices.series, whole),
       IntegerValue(names.group, choices.group,
                    [=](double value) { return whole(value) && value <= groupCount; }),
       FlagValue(names.data, choices.data), FlagValue(names.rawData, choices.rawData),
       FlagValue(names.time, choices.time), FlagValue(names.leak, choices.leak),
       FlagValue(names.stimulus, choices.stimulus)},
      // Include boxes first, then series and group, then the section.
      {5, 6, 7, 8, 9, 3, 4, 0, 1, 2}};
  return settings;
}

SeriesImportDialog::SeriesImportDialog(const ImportDialogParticulars& particulars,
                                       SeriesImportChoices& choices, const wchar_t* path,
                                       const wchar_t* helpPrefix, RememberedSettings settings,
                                       std::optional<FileSignature> signature)
    : ImportDialog(particulars, choices.section, helpPrefix),
      choices_(choices),
      path_(path),
      settings_(std::move(settings)),
      signature_(signature) {}

// The first list that cannot be filled ends the set-up with its error; 0 means success.
SystemError SeriesImportDialog::InitControls() {
  HWND dialog = Window();
  SetWindowTitle(dialog, path_);
  CheckDlgButton(dialog, kSeriesDataBox, choices_.data != 0 ? BST_CHECKED : BST_UNCHECKED);
  // This state is provisional: UpdateLeakBoxes clears and disables the box when the series has no
  // leak.
  CheckDlgButton(dialog, kSeriesRawDataBox, choices_.rawData != 0 ? BST_CHECKED : BST_UNCHECKED);
  CheckDlgButton(dialog, kSeriesStimulusBox, choices_.stimulus != 0 ? BST_CHECKED : BST_UNCHECKED);
  if (const SystemError failed = FillList(kSeriesInfoList, [&] { return FillInfoList(); }))
    return failed;
  SetListExtentToWidest(dialog, kSeriesInfoList);
  // This one call fills the series, sweep, channel and stimulus lists as well.
  if (const SystemError failed = FillGroupList()) return failed;
  CheckDlgButton(dialog, kSeriesTimeBox, choices_.time != 0 ? BST_CHECKED : BST_UNCHECKED);
  UpdateLeakBoxes();
  ResetMarkers();
  return 0;
}

// Emptying the list first makes a refill replace the old lines instead of adding to them.
SystemError SeriesImportDialog::FillList(int listId, const std::function<SystemError()>& fill) {
  SendDlgItemMessageW(Window(), listId, LB_RESETCONTENT, 0, 0);
  return fill();
}

SystemError SeriesImportDialog::FillGroupList() {
  HWND dialog = Window();
  const SystemError failed = FillList(kSeriesGroupList, [&]() -> SystemError {
    const int groups = GroupCount();
    // Groups count from 1 and list items from 0, so group 3 becomes item 2 in the selection below.
    for (int group = 1; group <= groups; ++group) {
      if (const SystemError error = AddNarrowListLine(dialog, kSeriesGroupList, GroupLine(group)))
        return error;
    }
    return SelectListItem(dialog, kSeriesGroupList, choices_.group - 1);
  });
  if (failed != 0) return failed;
  if (const SystemError error = FillSeriesList()) return error;
  SetListExtentToWidest(dialog, kSeriesGroupList);
  return 0;
}

// Works from choices_.group and choices_.series, not from what the lists show, so a caller must
// set both before calling.
SystemError SeriesImportDialog::FillSeriesList() {
  HWND dialog = Window();
  const SystemError failed = FillList(kSeriesSeriesList, [&]() -> SystemError {
    const int count = SeriesCount(choices_.group);
    for (int series = 1; series <= count; ++series) {
      if (const SystemError error =
              AddListLine(dialog, kSeriesSeriesList, SeriesLine(choices_.group, series)))
        return error;
    }
    return SelectListItem(dialog, kSeriesSeriesList, choices_.series - 1);
  });
  if (failed != 0) return failed;
  // Sweeps, channels and stimulus lines belong to the selected series, so they are refilled along
  // with it. An error stops the cascade and leaves the later lists as they were.
  if (const SystemError error = FillSweepList()) return error;
  if (const SystemError error = FillList(kSeriesChannelList, [&] { return FillChannelLines(); }))
    return error;
  if (HasStimulusList()) {
    if (const SystemError error =
            FillList(kSeriesStimulusList, [&] { return FillStimulusLines(); }))
      return error;
  }
  SetListExtentToWidest(dialog, kSeriesSeriesList);
  return 0;
}

SystemError SeriesImportDialog::FillSweepList() {
  const SystemError failed = FillList(kSeriesSweepList, [&] { return FillSweepLines(); });
  if (failed != 0) return failed;
  // Whether there is leak to import can change with the series, and a change of group or series
  // comes through here.
  UpdateLeakBoxes();
  return 0;
}

// Without leak both boxes are disabled and shown clear, whatever the flags say. The flags
// themselves are not touched here, but the next ReadSelections stores the cleared boxes as 0.
void SeriesImportDialog::UpdateLeakBoxes() {
  HWND dialog = Window();
  const bool leak = SeriesHasLeak();
  for (const auto& [box, flag] :
       {std::pair{kSeriesLeakBox, choices_.leak}, std::pair{kSeriesRawDataBox, choices_.rawData}}) {
    EnableWindow(GetDlgItem(dialog, box), leak);
    CheckDlgButton(dialog, box, leak && flag != 0 ? BST_CHECKED : BST_UNCHECKED);
  }
}

void SeriesImportDialog::ReadSelections() {
  HWND dialog = Window();
  const auto checked = [&](int box) {
    return IsDlgButtonChecked(dialog, box) == BST_CHECKED ? 1 : 0;
  };
  choices_.data = checked(kSeriesDataBox);
  choices_.rawData = checked(kSeriesRawDataBox);
  choices_.time = checked(kSeriesTimeBox);
  choices_.stimulus = checked(kSeriesStimulusBox);
  choices_.leak = checked(kSeriesLeakBox);
  // Adding 1 undoes the shift made when the list was filled: item 0 is group 1.
  choices_.group = ListCurrentItem(dialog, kSeriesGroupList) + 1;
  choices_.series = ListCurrentItem(dialog, kSeriesSeriesList) + 1;
  choices_.sweeps = ReadList(kSeriesSweepList);
  choices_.channels = ReadList(kSeriesChannelList);
  // Without a stimulus list there is no control to read, and the earlier stimulus selection is
  // left alone.
  if (HasStimulusList()) choices_.stimulusChannels = ReadList(kSeriesStimulusList);
}

// Takes the boxes from the window but the list selections from choices_, so ReadSelections must
// have run since the last change in a list.
bool SeriesImportDialog::IsImportReady() {
  HWND dialog = Window();
  const auto checked = [&](int box) { return IsDlgButtonChecked(dialog, box) == BST_CHECKED; };
  const bool data = checked(kSeriesDataBox);
  const bool stimulus = checked(kSeriesStimulusBox);
  if (!data && !checked(kSeriesRawDataBox) && !checked(kSeriesTimeBox) && !stimulus &&
      !checked(kSeriesLeakBox))
    return false;
  if (choices_.sweeps.count == 0) return false;
  // Channels matter just for the data box: with Time alone ticked and a sweep selected, no channel
  // is needed. The stimulus box asks for stimulus channels in the same way, provided the dialog
  // has that list.
  if (data && choices_.channels.count == 0) return false;
  if (HasStimulusList() && stimulus && choices_.stimulusChannels.count == 0) return false;
  // A section whose traces hold no samples leaves nothing to import.
  return choices_.section.sampleCount != 0;
}

// The table points at fields, so what is saved is what those fields hold at this moment.
void SeriesImportDialog::SaveChoices() { SaveSettings(settings_, signature_); }

// ReadSelections comes first: the lists have just been refilled, while choices_ still holds the
// sweeps and channels of the previous series.
void SeriesImportDialog::SeriesChanged() {
  ReadSelections();
  ResetMarkers();
  UpdateLongestSweep();
  DrawPreview();
  UpdateImportButton();
}

INT_PTR SeriesImportDialog::OnCommand(int controlId, int notification) {
  HWND dialog = Window();
  if (notification == LBN_SELCHANGE) {
    switch (controlId) {
      case kSeriesGroupList:
        choices_.group = ListCurrentItem(dialog, kSeriesGroupList) + 1;
        // The old number may not exist in the new group: series 7 has no line in a group of three.
        // It is reset before FillSeriesList, which selects the line from it.
        choices_.series = 1;
        FillSeriesList();
        SeriesChanged();
        return TRUE;
      case kSeriesSeriesList:
        choices_.series = ListCurrentItem(dialog, kSeriesSeriesList) + 1;
        // The group stays the same, so the series list keeps its lines and just the lists that
        // depend on the series are refilled.
        FillSweepList();
        FillList(kSeriesChannelList, [&] { return FillChannelLines(); });
        if (HasStimulusList()) FillList(kSeriesStimulusList, [&] { return FillStimulusLines(); });
        SeriesChanged();
        return TRUE;
      case kSeriesSweepList:
        // The selection is compared with the one last read, and when it is the same the preview is
        // not drawn again.
        if (!SelectionChanged(dialog, kSeriesSweepList, choices_.sweeps)) return TRUE;
        ReadSelections();
        UpdateLongestSweep();
        DrawPreview();
        UpdateImportButton();
        return TRUE;
      case kSeriesChannelList:
        if (!SelectionChanged(dialog, kSeriesChannelList, choices_.channels)) return TRUE;
        ReadSelections();
        UpdateImportButton();
        UpdateLongestSweep();
        DrawPreview();
        return TRUE;
      case kSeriesStimulusList:
        // A change of stimulus channels can affect whether the import is ready, but the preview is
        // not redrawn for it.
        if (!SelectionChanged(dialog, kSeriesStimulusList, choices_.stimulusChannels)) return TRUE;
        ReadSelections();
        UpdateImportButton();
        return TRUE;
      default: return FALSE;
    }
  }
  if (notification == BN_CLICKED) {
    switch (controlId) {
      // IsImportReady reads these boxes from the window itself, so its answer does not depend on a
      // ReadSelections after the click.
      case kSeriesDataBox:
      case kSeriesRawDataBox:
      case kSeriesStimulusBox:
      case kSeriesLeakBox:
      case kSeriesTimeBox: UpdateImportButton(); return TRUE;
      default: return FALSE;
    }
  }
  return FALSE;
}
