// The import dialog of the recordings that are trees of groups, series, sweeps and traces: one
// group, one series of it, any sweeps and channels of the series, the kinds of columns to
// include and a time section. The format gives its lists' lines, its preview reads and whether
// a series has leak traces; the dialog does the rest the same way for every such format.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "Dialogs/DialogLists.h"
#include "Dialogs/Help.h"
#include "Dialogs/ImportDialog.h"

// Control ids of the dialog's templates.
enum SeriesDialogControl : int {
  kSeriesInfoList = 3,
  kSeriesGroupList = 4,
  kSeriesSeriesList = 5,
  kSeriesSweepList = 6,
  kSeriesChannelList = 7,
  kSeriesStimulusList = 8,
  kSeriesTimeBox = 9,
  kSeriesDataBox = 10,
  kSeriesStimulusBox = 11,
  kSeriesLeakBox = 12,
  kSeriesPreview = 13,
  kSeriesHelpButton = 14,
  kSeriesSectionText = 15,
  kSeriesSectionButton = 16,
  kSeriesSamplesText = 17,
  kSeriesRawDataBox = 1018,
};

// What every series dialog has alike; the format gives its template and its Help text.
constexpr ImportDialogParticulars SeriesDialogParticulars(int templateId,
                                                          const wchar_t* formatText) {
  return {
      .templateId = templateId,
      .previewId = kSeriesPreview,
      .sectionTextId = kSeriesSectionText,
      .samplesTextId = kSeriesSamplesText,
      .sectionButtonId = kSeriesSectionButton,
      .helpButtonId = kSeriesHelpButton,
      .help = &kImportHelp,
      .formatText = formatText,
      .focusId = kSeriesSweepList,
      .sectionButtonFollowsSweeps = false,
  };
}

// What the user chose, as the writers read it.
struct SeriesImportChoices {
  int group = 1;                   // 1-based
  int series = 1;                  // 1-based
  ListSelection sweeps;            // positions in the sweep list: sweep number - 1
  ListSelection channels;          // AD channel indices
  ListSelection stimulusChannels;  // stimulus channel indices, where the format has a list
  int data = 1;
  int rawData = 0;
  int stimulus = 0;
  int leak = 0;
  int time = 1;
  ImportSection section;
  bool cancelled = false;
};

// The names of a format's remembered values, in the order they are saved.
struct SeriesSettingNames {
  const wchar_t* signature;
  const wchar_t* sectionStart;
  const wchar_t* sectionEnd;
  const wchar_t* sectionEnabled;
  const wchar_t* series;
  const wchar_t* group;
  const wchar_t* data;
  const wchar_t* rawData;
  const wchar_t* time;
  const wchar_t* leak;
  const wchar_t* stimulus;
};

// The text that a reader query writes into a narrow buffer of the given size, up to its
// terminator; empty when the query fails.
std::string QueryText(const std::function<int(char*, int)>& query, int size);

// The remembered values over the choices. A group that the file lacks keeps the default, and
// so does a series that the (remembered or default) group lacks.
RememberedSettings SeriesSettings(const SeriesSettingNames& names, SeriesImportChoices& choices,
                                  int groupCount);

class SeriesImportDialog : public ImportDialog {
 protected:
  SeriesImportDialog(const ImportDialogParticulars& particulars, SeriesImportChoices& choices,
                     const wchar_t* path, const wchar_t* helpPrefix, RememberedSettings settings,
                     std::optional<FileSignature> signature);

  // The format's lists. Group and series lines are for 1-based numbers; the others fill their
  // lists whole. Each returns 0 or the system's error code of a failed add.
  virtual SystemError FillInfoList() = 0;
  virtual int GroupCount() = 0;
  virtual std::string GroupLine(int group) = 0;
  // Selects the group in the reader; the series count of the group.
  virtual int SeriesCount(int group) = 0;
  virtual std::wstring SeriesLine(int group, int series) = 0;
  // Fills the sweep list of the chosen series and stores its sample interval.
  virtual SystemError FillSweepLines() = 0;
  virtual SystemError FillChannelLines() = 0;
  virtual SystemError FillStimulusLines() { return 0; }
  // True when a sweep of the chosen series holds a leak trace.
  virtual bool SeriesHasLeak() = 0;
  // True when Stimulus needs a stimulus channel chosen.
  virtual bool HasStimulusList() const { return false; }

  SeriesImportChoices& choices_;

 private:
  SystemError InitControls() override;
  void ReadSelections() override;
  bool IsImportReady() override;
  void SaveChoices() override;
  INT_PTR OnCommand(int controlId, int notification) override;

  SystemError FillGroupList();
  SystemError FillSeriesList();
  SystemError FillSweepList();
  SystemError FillList(int listId, const std::function<SystemError()>& fill);
  void UpdateLeakBoxes();
  // After a group or series change: the selections, the markers, the section and the preview.
  void SeriesChanged();

  const wchar_t* path_;
  RememberedSettings settings_;
  std::optional<FileSignature> signature_;
};
