/*
 * Fills the series import dialog from an open Pulse reader and leaves the user's choices in the
 * request. PulseImportDialog resets the choices, loads the remembered settings, corrects the
 * series number and then runs a PulseDialog, whose overrides supply list lines, lengths and
 * preview samples. These share one reader, whose selected group, series and sweep decide what a
 * query answers, so overrides that read below the root select first. Groups, series and sweeps are
 * numbered from 1 in the reader, but the chosen sweeps are held as positions from 0 and AD
 * channels also count from 0.
 */
#include "Pulse/PulseImportDialog.h"

#include <algorithm>

#include "Common/Text.h"
#include "Common/Truncate.h"
#include "Resources/ResourceIds.h"

namespace {

// The names are matched by position, so their order must follow the members of SeriesSettingNames.
const SeriesSettingNames kSettingNames = {
    L"PulseSignature", L"PulseSectionStart", L"PulseSectionEnd", L"PulseSectionEnabled",
    L"PulseSeries",    L"PulseGroup",        L"PulseData",       L"PulseRawData",
    L"PulseTime",      L"PulseLeak",         L"PulseStimulus",
};

const ImportDialogParticulars kParticulars =
    SeriesDialogParticulars(IDD_PULSE_IMPORT, L"format=Pulse,");

// Gives no signature, rather than a zeroed one, when the reader reports a failure.
std::optional<FileSignature> SignatureOf(PulseHandle* reader) {
  FileSignature signature{};
  if (PulseGetFileSignature(reader, signature.data()) != 0) return std::nullopt;
  return signature;
}

class PulseDialog final : public SeriesImportDialog {
 public:
  PulseDialog(PulseImportRequest& request, RememberedSettings settings)
      : SeriesImportDialog(kParticulars, request.choices, request.path, request.helpPrefix,
                           std::move(settings), SignatureOf(request.reader)),
        reader_(request.reader) {}

 private:
  SystemError FillInfoList() override {
    // Room for the 400 characters of the root text and a NUL; the label and text sizes further
    // down follow the same rule, 14 + 1 and 80 + 1.
    const std::string text = QueryText(
        [&](char* buffer, int size) { return PulseGetRootText(reader_, buffer, size); }, 401);
    if (!text.empty()) {
      if (const SystemError error = AddNarrowListLine(Window(), kSeriesInfoList, text))
        return error;
    }
    std::uint64_t created = 0;
    PulseGetRootTime(reader_, &created);
    return AddCreatedLine(Window(), kSeriesInfoList, created);
  }

  int GroupCount() override {
    int count = 0;
    PulseGetGroupCount(reader_, &count);
    return count;
  }

  std::string GroupLine(int group) override {
    PulseSelectGroup(reader_, group);
    const std::string label = QueryText(
        [&](char* buffer, int size) { return PulseGetGroupLabel(reader_, buffer, size); }, 15);
    const std::string text = QueryText(
        [&](char* buffer, int size) { return PulseGetGroupText(reader_, buffer, size); }, 81);
    return Format("%d   %s   %s", group, label.c_str(), text.c_str());
  }

  int SeriesCount(int group) override {
    int count = 0;
    // A group that cannot be selected counts as one without series.
    if (PulseSelectGroup(reader_, group) == 0) PulseGetSeriesCount(reader_, &count);
    return count;
  }

  std::wstring SeriesLine(int group, int series) override {
    PulseSelectGroupSeries(reader_, group, series);
    const std::string name = QueryText(
        [&](char* buffer, int size) { return PulseGetStimulusName(reader_, buffer, size); }, 15);
    const std::string text = QueryText(
        [&](char* buffer, int size) { return PulseGetSeriesText(reader_, buffer, size); }, 81);
    double interval = 0;
    PulseGetSampleInterval(reader_, &interval);
    int internal = 0, external = 0;
    PulseGetSolutions(reader_, &internal, &external);
    // Seconds become whole microseconds; adding 0.5 before the cut rounds to nearest, so 0.0000126
    // s gives 13.1 and shows as 13.
    return std::to_wstring(series) + L"   " + Widen(name) + L"   " +
           std::to_wstring(TruncateToInt32(interval * 1000000.0 + 0.5)) + L"\u00b5s   Internal: " +
           std::to_wstring(internal) + L"   External: " + std::to_wstring(external) + L"   " +
           Widen(text);
  }

  SystemError FillSweepLines() override {
    HWND dialog = Window();
    PulseSelectGroupSeries(reader_, choices_.group, choices_.series);
    double interval = 0;
    PulseGetSampleInterval(reader_, &interval);
    // Filling the sweep list also hands the series' sample interval to the section choices; it is
    // 0 when the query sets none.
    choices_.section.sampleInterval = interval;
    int sweeps = 0;
    PulseGetSweepCount(reader_, &sweeps);
    for (int sweep = 1; sweep <= sweeps; ++sweep) {
      PulseSelectSweep(reader_, sweep);
      double sweepTime = 0, dataTime = 0;
      PulseGetSweepTime(reader_, &sweepTime, &dataTime);
      int traces = 0, length = 0;
      PulseGetChannelCount(reader_, &traces);
      PulseGetSweepLength(reader_, &length);
      const std::string line = Format("%d   %8.3f   %d   %d", sweep, dataTime, traces, length);
      if (const SystemError error = AddNarrowListLine(dialog, kSeriesSweepList, line)) return error;
    }
    if (sweeps > 0) SelectListItem(dialog, kSeriesSweepList, 0);
    return 0;
  }

  // Only the channels whose traces a sweep can hold are offered.
  SystemError FillChannelLines() override {
    HWND dialog = Window();
    PulseSelectGroupSeries(reader_, choices_.group, choices_.series);
    int channels = 0;
    PulseGetADChannelCount(reader_, &channels);
    // A stimulus with five AD channels offers AD0 and AD1 only, and a negative count from a
    // damaged file offers none.
    channels = std::clamp(channels, 0, kPulseReadableChannels);
    for (int channel = 0; channel < channels; ++channel) {
      const std::string unit = QueryText(
          [&](char* b, int n) { return PulseGetChannelUnits(reader_, channel, b, n); }, 3);
      if (const SystemError error = AddNarrowListLine(dialog, kSeriesChannelList,
                                                      Format("AD%d (%s)", channel, unit.c_str())))
        return error;
    }
    if (channels > 0) SelectListItem(dialog, kSeriesChannelList, 0);
    return 0;
  }

  // Stops at the first sweep with a leak and passes over sweeps that cannot be selected or
  // queried. The reader is left on the last sweep tried.
  bool SeriesHasLeak() override {
    if (PulseSelectGroupSeries(reader_, choices_.group, choices_.series) != 0) return false;
    int sweeps = 0;
    PulseGetSweepCount(reader_, &sweeps);
    for (int sweep = 1; sweep <= sweeps; ++sweep) {
      int leak = 0;
      if (PulseSelectSweep(reader_, sweep) == 0 && PulseHasLeak(reader_, &leak) == 0 && leak != 0)
        return true;
    }
    return false;
  }

  std::int64_t MeasureLongest() override {
    std::int64_t longest = 0;
    for (const int position : choices_.sweeps.items) {
      // Declared inside the loop so that a sweep that cannot be selected counts as 0 instead of
      // repeating the previous length.
      int length = 0;
      if (PulseSelectGroupSeriesSweep(reader_, choices_.group, choices_.series, position + 1) == 0)
        PulseGetSweepLength(reader_, &length);
      longest = std::max<std::int64_t>(longest, length);
    }
    return longest;
  }

  int PreviewSweepCount() override { return static_cast<int>(choices_.sweeps.items.size()); }
  int PreviewChannelCount() override { return static_cast<int>(choices_.channels.items.size()); }

  // Turns a preview index into a reader sweep: with positions 0 and 4 chosen, index 1 gives
  // position 4 and selects sweep 5. The index must be below PreviewSweepCount.
  bool SelectTrace(int sweep) {
    return PulseSelectGroupSeriesSweep(
               reader_, choices_.group, choices_.series,
               choices_.sweeps.items[static_cast<std::size_t>(sweep)] + 1) == 0;
  }
  int Channel(int channel) const {
    return choices_.channels.items[static_cast<std::size_t>(channel)];
  }

  // A channel other than 0 has a trace only in sweeps that hold two.
  std::int64_t PreviewTraceLength(int sweep, int channel) override {
    if (!SelectTrace(sweep)) return 0;
    int traces = 0, length = 0;
    PulseGetChannelCount(reader_, &traces);
    // With one trace in the sweep, channel 1 meets 1 >= 1 and has length 0, while channel 0 goes
    // on to the sweep's length. A failed count leaves traces at 0, which gives every channel
    // length 0.
    if (Channel(channel) >= std::min(traces, kPulseReadableChannels)) return 0;
    PulseGetSweepLength(reader_, &length);
    return length;
  }

  bool PreviewRead(int sweep, int channel, std::int64_t first, int count,
                   double* samples) override {
    // The read works on the selected sweep, so it is skipped when the selection fails. The first
    // sample must fit an int.
    return SelectTrace(sweep) &&
           PulseReadData(reader_, Channel(channel), static_cast<int>(first), count, samples) == 0;
  }

  // Built from the chosen sweep position and channel, not the preview indices, so a trace keeps
  // its key when other sweeps are added to or removed from the choice.
  TraceKey PreviewKey(int sweep, int channel) override {
    return {{choices_.group, choices_.series,
             choices_.sweeps.items[static_cast<std::size_t>(sweep)], Channel(channel)}};
  }

  // Borrowed from the request; the dialog neither closes nor destroys it.
  PulseHandle* reader_;
};

}  // namespace

INT_PTR PulseImportDialog(PulseImportRequest& request) {
  request.choices = SeriesImportChoices{};
  PulseHandle* reader = request.reader;
  int groups = 0;
  PulseGetGroupCount(reader, &groups);
  const RememberedSettings settings = SeriesSettings(kSettingNames, request.choices, groups);
  LoadSettings(settings, SignatureOf(reader));
  int series = 0;
  // Runs after the settings are loaded and before the dialog is built, since a remembered series
  // may not exist in this file: series 7 in a group of three becomes 1, as does any series whose
  // group cannot be selected.
  if (PulseSelectGroup(reader, request.choices.group) != 0 ||
      PulseGetSeriesCount(reader, &series) != 0 || request.choices.series > series)
    request.choices.series = 1;
  PulseDialog dialog(request, settings);
  const INT_PTR result = dialog.Run(request.module, request.parent);
  // The result is 0 for both OK and Cancel, so the caller needs this flag to tell them apart.
  request.choices.cancelled = dialog.Cancelled();
  return result;
}
