// The group, series and sweep dialog that PatchMaster and Pulse share, worked through the
// library's export: a group without series opens, empties the lists below it and imports nothing
// until another group is chosen, whether it is the first group or one the dialog remembered.
#include <doctest.h>

#include <memory>
#include <vector>

#include "../PatchMaster/PatchMasterFiles.h"
#include "../Pulse/PulseFiles.h"
#include "Dialogs/SeriesImportDialog.h"
#include "Host/DialogDriver.h"
#include "LibraryExport.h"
#include "StoredSettings.h"

namespace {

// Lets a format's write function return either format's files through one pointer. The virtual
// destructor makes deleting through that pointer destroy the files member of the derived object
// too.
struct SetOnDisk {
  virtual ~SetOnDisk() = default;
  virtual std::wstring Path() const = 0;
};

template <typename Files>
struct FilesOnDisk final : SetOnDisk {
  template <typename... Args>
  explicit FilesOnDisk(Args&&... args) : files(std::forward<Args>(args)...) {}
  std::wstring Path() const override { return files.Path(); }
  Files files;
};

struct SeriesFormat {
  const char* name;
  const char* exportName;
  const wchar_t* signatureName;
  const wchar_t* groupName;
  // Whether the stimulus list has a line for the full group's channel; CheckFull expects one line
  // or none by it.
  bool stimulusList;
  // Two groups, one of them without series; the other holds one sweep of 10 samples.
  std::unique_ptr<SetOnDisk> (*write)(int emptyGroup);
  // Sample i of that sweep's first channel.
  double (*sample)(int i);
};

// Counts emptyGroup from 1, while the dialog's list counts from 0: with 1 the empty group is list
// item 0 and the full one item 1, with 2 it is the other way round. Only 1 and 2 are valid, since
// the set starts with a single group.
std::unique_ptr<SetOnDisk> PulseSet(int emptyGroup) {
  pulsebuild::FileSet set = pulsebuild::SimpleSet(1, 10, false, false);
  set.groups.insert(set.groups.begin() + (emptyGroup - 1), {.label = "empty"});
  return std::make_unique<FilesOnDisk<PulseFiles>>(set);
}

std::unique_ptr<SetOnDisk> PatchMasterSet(int emptyGroup) {
  pmbuild::FileSet set = pmbuild::SimpleSet(1, 10);
  set.groups.insert(set.groups.begin() + (emptyGroup - 1), {.label = "empty"});
  return std::make_unique<FilesOnDisk<PatchMasterFiles>>(set, true);
}

// The sample functions give the expected cell values: samples 0 and 9 are 0.1 and 0.109 for Pulse,
// 50 and 54.5 for PatchMaster.
const SeriesFormat kFormats[] = {
    {"Pulse", "XLPulseFileLoad", L"PulseSignature", L"PulseGroup", false, PulseSet,
     [](int i) { return (100 + i) * 0.001; }},
    {"PatchMaster", "XLPatchMasterFileLoad", L"PatchMasterSignature", L"PatchMasterGroup", true,
     PatchMasterSet, [](int i) { return (100 + i) * 0.5; }},
};

// What the dialog showed below the group list at one moment.
struct ListsSeen {
  // The starting values match neither CheckEmpty nor CheckFull, so a look that never took place
  // fails the checks instead of passing as an empty dialog.
  int group = -1;
  std::size_t series = 99, sweeps = 99, channels = 99, stimulusChannels = 99;
  bool importEnabled = true;
};

// Queues a look at this point of the script; seen is filled later, while the export runs, so it
// must outlive that call.
void Look(DialogDriver& driver, ListsSeen& seen) {
  driver.Inspect([&seen](HWND dialog) {
    const std::vector<int> group = ListSelectedItems(dialog, kSeriesGroupList);
    // No selection and several selected groups both give -1, which no check expects.
    seen.group = group.size() == 1 ? group[0] : -1;
    seen.series = ListLines(dialog, kSeriesSeriesList).size();
    seen.sweeps = ListLines(dialog, kSeriesSweepList).size();
    seen.channels = ListLines(dialog, kSeriesChannelList).size();
    seen.stimulusChannels = ListLines(dialog, kSeriesStimulusList).size();
    seen.importEnabled = IsControlEnabled(dialog, IDOK);
  });
}

void CheckEmpty(const ListsSeen& seen, int group) {
  CHECK(seen.group == group);
  CHECK(seen.series == 0);
  CHECK(seen.sweeps == 0);
  CHECK(seen.channels == 0);
  CHECK(seen.stimulusChannels == 0);
  CHECK(!seen.importEnabled);
}

void CheckFull(const SeriesFormat& format, const ListsSeen& seen, int group) {
  CHECK(seen.group == group);
  CHECK(seen.series == 1);
  CHECK(seen.sweeps == 1);
  CHECK(seen.channels == 1);
  CHECK(seen.stimulusChannels == (format.stimulusList ? 1 : 0));
  CHECK(seen.importEnabled);
}

// Queues the file choice and then the script's steps before it calls the export, because the
// dialog is worked during that call. The caller owns the sheet and can read its cells afterwards.
int Import(const SeriesFormat& format, const std::wstring& path, HostWorksheet& sheet,
           const std::function<void(DialogDriver&)>& script) {
  DialogDriver driver;
  driver.OpenFile(path);
  script(driver);
  const int status = CallLibraryExport(format.exportName, sheet);
  INFO(driver.FailureText());
  CHECK(driver.Succeeded());
  // A group without series is an ordinary state of the dialog, so no message box may appear for
  // it.
  CHECK(driver.MessageBoxes().empty());
  return status;
}

// The time and data columns of the full group's sweep.
void CheckImported(const SeriesFormat& format, const HostWorksheet& sheet) {
  CHECK(sheet.UsedColumns() == 2);
  CHECK(sheet.UsedRows() == 10);
  CHECK(sheet.Number(0, 1) == doctest::Approx(format.sample(0)));
  CHECK(sheet.Number(9, 1) == doctest::Approx(format.sample(9)));
}

}  // namespace

TEST_CASE("a first group without series: lists below it empty, then another group imports") {
  for (const SeriesFormat& format : kFormats) {
    CAPTURE(format.name);
    const std::unique_ptr<SetOnDisk> set = format.write(1);
    ForgetRememberedChoices(format.signatureName);
    ListsSeen opened, full, back;
    HostWorksheet sheet;
    const int status = Import(format, set->Path(), sheet, [&](DialogDriver& d) {
      Look(d, opened);
      d.SelectItems(kSeriesGroupList, {1});
      Look(d, full);
      // Going back from the full group shows whether the lists are cleared again, not merely empty
      // because nothing had filled them yet.
      d.SelectItems(kSeriesGroupList, {0});
      Look(d, back);
      d.SelectItems(kSeriesGroupList, {1}).Click(IDOK);
    });
    CHECK(status == 0);
    CheckEmpty(opened, 0);
    CheckFull(format, full, 1);
    // Nothing of the group before stays in the lists.
    CheckEmpty(back, 0);
    CheckImported(format, sheet);
  }
}

TEST_CASE("a remembered group without series opens, and another group imports") {
  for (const SeriesFormat& format : kFormats) {
    CAPTURE(format.name);
    const std::unique_ptr<SetOnDisk> set = format.write(2);
    ForgetRememberedChoices(format.signatureName);
    ListsSeen left, reopened;
    HostWorksheet untouched;
    // Cancelled on purpose: the chosen group must be stored even though nothing is imported.
    Import(format, set->Path(), untouched, [&](DialogDriver& d) {
      d.SelectItems(kSeriesGroupList, {1});
      Look(d, left);
      d.Click(IDCANCEL);
    });
    CheckEmpty(left, 1);
    CHECK(untouched.CellCount() == 0);
    // The setting counts groups from 1, so list item 1 is stored as 2.
    CHECK(StoredSetting(format.groupName) == L"2");

    // The stored choices are not forgotten before this second import, so the dialog must open on
    // the empty group by itself.
    HostWorksheet sheet;
    const int status = Import(format, set->Path(), sheet, [&](DialogDriver& d) {
      Look(d, reopened);
      d.SelectItems(kSeriesGroupList, {0}).Click(IDOK);
    });
    CHECK(status == 0);
    CheckEmpty(reopened, 1);
    CheckImported(format, sheet);
  }
}
