/*
 * Feeds the shared series import dialog from a PatchMasterReader: the base class calls the
 * overrides for list lines, counts and preview samples, and they answer by moving the reader's
 * selection and then querying it. That selection is one shared state, so a method that needs a
 * certain group, series or sweep has to select it before its queries, and what it leaves selected
 * is what a later query sees. The reader counts groups, series and sweeps from 1 and channels from
 * 0, while the chosen sweeps are kept as list positions from 0. PatchMasterImportDialog prepares
 * the choices from the remembered settings, runs the dialog and hands back its result.
 */
#include "PatchMaster/PatchMasterImportDialog.h"

#include <algorithm>

#include "Common/Text.h"
#include "Common/Truncate.h"
#include "Resources/ResourceIds.h"

namespace {

// The names are matched to the fields of SeriesSettingNames by position, so their order must
// follow that type.
const SeriesSettingNames kSettingNames = {
    L"PatchMasterSignature",      L"PatchMasterSectionStart", L"PatchMasterSectionEnd",
    L"PatchMasterSectionEnabled", L"PatchMasterSeries",       L"PatchMasterGroup",
    L"PatchMasterData",           L"PatchMasterRawData",      L"PatchMasterTime",
    L"PatchMasterLeak",           L"PatchMasterStimulus",
};

const ImportDialogParticulars kParticulars =
    SeriesDialogParticulars(IDD_PATCHMASTER_IMPORT, L"format=PatchMaster,");

std::optional<FileSignature> SignatureOf(PatchMasterReader& reader) {
  FileSignature signature{};
  // The reader refuses when it is not open or a file size cannot be read. The result is then
  // empty, so a half-filled signature is not passed on. GetFileSignature writes 16 bytes, which
  // FileSignature has to hold.
  if (reader.GetFileSignature(signature.data()) != 0) return std::nullopt;
  return signature;
}

class PatchMasterDialog final : public SeriesImportDialog {
 public:
  PatchMasterDialog(PatchMasterImportRequest& request, RememberedSettings settings)
      : SeriesImportDialog(kParticulars, request.choices, request.path, request.helpPrefix,
                           std::move(settings), SignatureOf(*request.reader)),
        reader_(*request.reader) {}

 private:
  SystemError FillInfoList() override {
    const std::string comment =
        QueryText([&](char* buffer, int size) { return reader_.GetComment(buffer, size); }, 401);
    if (!comment.empty()) {
      if (const SystemError error = AddNarrowListLine(Window(), kSeriesInfoList, comment))
        return error;
    }
    std::uint64_t created = 0;
    reader_.GetCreationTime(&created);
    return AddCreatedLine(Window(), kSeriesInfoList, created);
  }

  int GroupCount() override {
    int count = 0;
    reader_.GetGroupCount(&count);
    return count;
  }

  std::string GroupLine(int group) override {
    // For a group without series SelectGroup drops the selection again, and both queries below
    // then answer kPatchMasterNoGroup.
    reader_.SelectGroup(group);
    const std::string label =
        QueryText([&](char* buffer, int size) { return reader_.GetGroupLabel(buffer, size); }, 33);
    const std::string text =
        QueryText([&](char* buffer, int size) { return reader_.GetGroupText(buffer, size); }, 81);
    return Format("%d   %s   %s", group, label.c_str(), text.c_str());
  }

  int SeriesCount(int group) override {
    int count = 0;
    // The count is asked for only after a successful selection, so an empty group or a number out
    // of range gives 0 series.
    if (reader_.SelectGroup(group) == 0) reader_.GetSeriesCount(&count);
    return count;
  }

  std::wstring SeriesLine(int group, int series) override {
    reader_.SelectGroupSeries(group, series);
    const std::string name = QueryText(
        [&](char* buffer, int size) { return reader_.GetStimulationName(buffer, size); }, 33);
    const std::string text =
        QueryText([&](char* buffer, int size) { return reader_.GetSeriesText(buffer, size); }, 81);
    double interval = 0;
    reader_.GetSampleInterval(&interval);
    int planned = 0, sweeps = 0;
    reader_.GetPlannedSweepCount(&planned);
    reader_.GetSweepCount(&sweeps);
    // The interval is shown in whole microseconds; adding 0.5 before the truncation rounds it.
    // 0.0000204 s becomes 20.9 and shows 20, 0.0000206 s becomes 21.1 and shows 21. If the reader
    // refuses the interval it stays 0 and shows 0.
    std::wstring line = std::to_wstring(series) + L"   " + Widen(name) + L"   " +
                        std::to_wstring(TruncateToInt32(interval * 1000000.0 + 0.5)) +
                        L"\u00b5s   " + Widen(text);
    // A series that holds other sweeps than its stimulation planned was cut short or edited.
    if (planned != sweeps) line += L" (edited)";
    return line;
  }

  SystemError FillSweepLines() override {
    HWND dialog = Window();
    // One selection of the series is enough for the loop, because SelectSweep moves the sweep and
    // leaves group and series alone.
    reader_.SelectGroupSeries(choices_.group, choices_.series);
    double interval = 0;
    reader_.GetSampleInterval(&interval);
    // The section's interval is renewed here together with the sweep list, so it belongs to the
    // series whose sweeps are shown. It becomes 0 when the reader finds the interval unusable.
    choices_.section.sampleInterval = interval;
    int sweeps = 0;
    reader_.GetSweepCount(&sweeps);
    for (int sweep = 1; sweep <= sweeps; ++sweep) {
      // The status is not needed: an empty sweep leaves no sweep selected, the queries below fail
      // and their zeros are printed. Its line still has to be added, since list position p stands
      // for sweep p + 1 when the choices are used.
      reader_.SelectSweep(sweep);
      double start = 0, dataStart = 0;
      reader_.GetSweepTime(&start, &dataStart);
      int points = 0, internal = 0, external = 0;
      reader_.GetPointCount(0, &points);
      reader_.GetSweepSolutions(&internal, &external);
      std::string line = Format("%d   %8.3f   %d   Internal: %d   External: %d", sweep, dataStart,
                                points, internal, external);
      bool deleted = false;
      reader_.HasDeletedChannel(&deleted);
      if (deleted) line += " (edited)";
      if (const SystemError error = AddNarrowListLine(dialog, kSeriesSweepList, line)) return error;
    }
    if (sweeps > 0) SelectListItem(dialog, kSeriesSweepList, 0);
    return 0;
  }

  SystemError FillChannelLines() override {
    HWND dialog = Window();
    // Presence and labels belong to a sweep, so the first one is selected. If it holds no traces
    // the series stays selected, which is enough for GetChannelCount and GetChannelNumber, and the
    // channels are still listed under their AD numbers with an empty unit.
    reader_.SelectGroupSeriesSweep(choices_.group, choices_.series, 1);
    int channels = 0;
    reader_.GetChannelCount(&channels);
    for (int channel = 0; channel < channels; ++channel) {
      bool present = false;
      reader_.IsChannelPresent(channel, &present);
      std::string label, unit;
      if (present) {
        label =
            QueryText([&](char* b, int n) { return reader_.GetChannelLabel(channel, b, n); }, 33);
        unit = QueryText([&](char* b, int n) { return reader_.GetChannelUnit(channel, b, n); }, 9);
      }
      // Covers two cases: a channel missing from the sweep, whose label was not asked for, and a
      // present trace stored with an empty label, which the reader copies as it is.
      if (label.empty()) {
        int number = 0;
        reader_.GetChannelNumber(channel, &number);
        label = Format("AD-%d", number);
      }
      int factor = 1, skip = 0, mode2 = 0, mode4 = 0;
      reader_.GetChannelCompression(channel, &factor, &skip, &mode2, &mode4);
      const std::string line =
          factor >= 2 ? Format("%s (%s) compression: %d", label.c_str(), unit.c_str(), factor)
                      : Format("%s (%s)", label.c_str(), unit.c_str());
      if (const SystemError error = AddNarrowListLine(dialog, kSeriesChannelList, line))
        return error;
    }
    if (channels > 0) SelectListItem(dialog, kSeriesChannelList, 0);
    return 0;
  }

  SystemError FillStimulusLines() override {
    HWND dialog = Window();
    // No selection is made here. The stimulus queries need just a selected series, so the list
    // describes the series that is current in the reader; with none selected the count stays 0 and
    // the list stays empty.
    int channels = 0;
    reader_.GetStimulusChannelCount(&channels);
    for (int channel = 0; channel < channels; ++channel) {
      const std::string unit = QueryText(
          [&](char* b, int n) { return reader_.GetStimulusChannelUnit(channel, b, n); }, 9);
      bool fromTemplate = false;
      reader_.IsStimulusFromTemplate(channel, &fromTemplate);
      const std::string line = fromTemplate
                                   ? Format("DA-%d (%s) from template file", channel, unit.c_str())
                                   : Format("DA-%d (%s)", channel, unit.c_str());
      if (const SystemError error = AddNarrowListLine(dialog, kSeriesStimulusList, line))
        return error;
    }
    if (channels > 0) SelectListItem(dialog, kSeriesStimulusList, 0);
    return 0;
  }

  bool HasStimulusList() const override { return true; }

  bool SeriesHasLeak() override {
    if (reader_.SelectGroupSeries(choices_.group, choices_.series) != 0) return false;
    int sweeps = 0;
    reader_.GetSweepCount(&sweeps);
    // The search ends at the first sweep with a leak trace and leaves that sweep selected. A sweep
    // that cannot be selected, such as an empty one, is passed over and does not end the search.
    for (int sweep = 1; sweep <= sweeps; ++sweep) {
      bool leak = false;
      if (reader_.SelectSweep(sweep) == 0 && reader_.HasAnyLeak(&leak) == 0 && leak) return true;
    }
    return false;
  }

  // Raw samples: the longest trace of every AD channel over the chosen sweeps, a compressed
  // channel's points counting its factor each.
  std::int64_t MeasureLongest() override {
    std::int64_t longest = 0;
    // The chosen items are positions from 0 and the reader's sweeps count from 1, so position 0
    // selects sweep 1. A sweep that fails adds nothing, and without chosen sweeps the result is 0.
    for (const int position : choices_.sweeps.items) {
      std::int64_t samples = 0;
      if (reader_.SelectGroupSeriesSweep(choices_.group, choices_.series, position + 1) == 0 &&
          reader_.GetLongestTrace(&samples) == 0)
        longest = std::max(longest, samples);
    }
    return longest;
  }

  // The preview: the chosen data traces.
  int PreviewSweepCount() override { return static_cast<int>(choices_.sweeps.items.size()); }
  int PreviewChannelCount() override { return static_cast<int>(choices_.channels.items.size()); }

  // Maps a preview index to a stored sweep: with positions {2, 5} chosen, index 1 finds 5 and
  // selects sweep 6. The index is not checked, so it must lie below PreviewSweepCount().
  bool SelectTrace(int sweep) {
    return reader_.SelectGroupSeriesSweep(
               choices_.group, choices_.series,
               choices_.sweeps.items[static_cast<std::size_t>(sweep)] + 1) == 0;
  }
  // The same mapping for channels, without the + 1, because the reader counts channels from 0. The
  // index must lie below PreviewChannelCount().
  int Channel(int channel) const {
    return choices_.channels.items[static_cast<std::size_t>(channel)];
  }

  std::int64_t PreviewTraceLength(int sweep, int channel) override {
    // Stays 0 when the sweep cannot be selected or the channel is missing from it, so such a trace
    // has no length to preview.
    int points = 0;
    if (SelectTrace(sweep)) reader_.GetPointCount(Channel(channel), &points);
    return points;
  }

  bool PreviewRead(int sweep, int channel, std::int64_t first, int count,
                   double* samples) override {
    // The selection runs first, and a failure of it keeps ReadData from reading another sweep's
    // trace. Point counts are ints, so an offset inside a trace survives the cast.
    return SelectTrace(sweep) &&
           reader_.ReadData(Channel(channel), static_cast<int>(first), count, samples) == 0;
  }

  TraceKey PreviewKey(int sweep, int channel) override {
    // Built from the stored positions and not from the preview indices, so a trace keeps its key
    // when other sweeps or channels are added to or taken from the choice.
    return {{choices_.group, choices_.series,
             choices_.sweeps.items[static_cast<std::size_t>(sweep)], Channel(channel)}};
  }

  // An interleaved trace is read block by block as it is stored.
  int PreviewBlockSamples(int sweep, int channel) override {
    int points = 0, block = 0, skip = 0;
    if (SelectTrace(sweep)) reader_.GetInterleave(Channel(channel), &points, &block, &skip);
    // The block is 0 when the channel is missing or the trace has no interleave, and the common
    // block size is used then.
    return block >= 1 ? block : kPreviewBlockSamples;
  }

  double PreviewSampleSpan(int channel) override {
    // Compression belongs to the series' stimulation, so no sweep is selected here. A factor of 4
    // means that one stored sample spans 4 sample intervals; if the query fails the span is 1.
    int factor = 1, skip = 0, mode2 = 0, mode4 = 0;
    reader_.GetChannelCompression(Channel(channel), &factor, &skip, &mode2, &mode4);
    return factor;
  }

  PatchMasterReader& reader_;
};

}  // namespace

INT_PTR PatchMasterImportDialog(PatchMasterImportRequest& request) {
  // The choices of an earlier run are dropped before the settings are connected and loaded, or old
  // picks would mix with the remembered ones.
  request.choices = SeriesImportChoices{};
  PatchMasterReader& reader = *request.reader;
  int groups = 0;
  reader.GetGroupCount(&groups);
  const RememberedSettings settings = SeriesSettings(kSettingNames, request.choices, groups);
  LoadSettings(settings, SignatureOf(reader));
  int series = 0;
  // A remembered series need not exist in this file. With 7 remembered and 3 series in the group,
  // 1 is chosen; the same happens when the group cannot be selected or is empty.
  if (reader.SelectGroup(request.choices.group) != 0 || reader.GetSeriesCount(&series) != 0 ||
      request.choices.series > series)
    request.choices.series = 1;
  PatchMasterDialog dialog(request, settings);
  const INT_PTR result = dialog.Run(request.module, request.parent);
  request.choices.cancelled = dialog.Cancelled();
  return result;
}
