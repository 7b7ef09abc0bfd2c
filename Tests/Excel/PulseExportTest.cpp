/*
 * Runs the Pulse import from end to end: each test builds a recording in memory, writes it out
 * through PulseFiles, lines up the dialog steps, calls the export and compares the cells that
 * reached the worksheet. The steps must be given before the call, because the dialogs open and
 * close inside it. Imports that should succeed go through Import; the tests that expect an error
 * message work the driver themselves, as they read its message boxes afterwards. Several tests use
 * 70,000 samples so that the columns run past one block of 65,536 rows.
 */
#include <doctest.h>

#include <limits>
#include <vector>

#include "../Pulse/PulseFiles.h"
#include "Dialogs/SectionDialog.h"
#include "Dialogs/SeriesImportDialog.h"
#include "Host/DialogDriver.h"
#include "LibraryExport.h"
#include "StoredSettings.h"

using namespace pulsebuild;

namespace {

// Returns the export's status unchecked, so a test that cares must compare it. The driver's own
// success is checked here, with its failure text attached to that check.
int Import(const std::wstring& path, HostWorksheet& sheet,
           const std::function<void(DialogDriver&)>& script) {
  ForgetRememberedChoices(L"PulseSignature");
  DialogDriver driver;
  driver.OpenFile(path);
  script(driver);
  const int status = CallLibraryExport("XLPulseFileLoad", sheet);
  INFO(driver.FailureText());
  CHECK(driver.Succeeded());
  return status;
}

// The cell just below the expected values must be empty, so a column that runs on too long fails
// as well. An empty list therefore checks only that row 0 is empty.
void CheckColumn(const HostWorksheet& sheet, int column, const std::vector<double>& expected) {
  CAPTURE(column);
  for (std::size_t i = 0; i < expected.size(); ++i) {
    CAPTURE(i);
    // Approx adds 1 to the magnitude before it applies epsilon, so for the small values here the
    // tolerance is about 1e-9 in absolute terms.
    CHECK(sheet.Number(static_cast<std::int64_t>(i), column) ==
          doctest::Approx(expected[i]).epsilon(1e-9));
  }
  CHECK(sheet.Cell(static_cast<std::int64_t>(expected.size()), column).kind ==
        HostCellKind::kEmpty);
}

std::vector<double> Repeat(double value, int count) {
  return std::vector<double>(static_cast<std::size_t>(count), value);
}

}  // namespace

TEST_CASE("two channels, leak, raw data and a triggered stimulus, in either byte order") {
  for (const ByteOrder order : {ByteOrder::kLittle, ByteOrder::kBig}) {
    CAPTURE(order == ByteOrder::kBig);
    // Sweep 1 holds channel 0, its leak trace and channel 1; sweep 2 holds channel 0 alone.
    FileSet set = SimpleSet(2, 30, true, true, order);
    Sweep& single = set.groups[0].series[0].sweeps[1];
    // Without leak and second channel, the one vector added below is all the data this sweep has.
    single.leak = 0;
    single.secondChannel = 0;
    set.AddSweepData(single, {Repeat(7.0, 30)});
    const PulseFiles files(set);
    HostWorksheet sheet;
    std::vector<std::wstring> channels;
    ControlState leakBox;
    const int status = Import(files.Path(), sheet, [&](DialogDriver& d) {
      d.Inspect([&](HWND dialog) {
         channels = ListLines(dialog, kSeriesChannelList);
         leakBox = ReadControl(dialog, kSeriesLeakBox);
       })
          .SelectItems(kSeriesSweepList, {0, 1})
          .SelectItems(kSeriesChannelList, {0, 1})
          .Check(kSeriesLeakBox, true)
          .Check(kSeriesRawDataBox, true)
          .Check(kSeriesStimulusBox, true)
          .Click(IDOK);
    });
    CHECK(status == 0);
    CHECK(channels == std::vector<std::wstring>{L"AD0 (A)", L"AD1 (V)"});
    // One selected sweep with a leak trace is enough to enable the box; sweep 2 has none.
    CHECK(leakBox.enabled);
    // Time; sweep 1: channel 0, channel 1, leak, raw, stimulus; sweep 2: channel 0, raw,
    // stimulus.
    CHECK(sheet.UsedColumns() == 9);
    std::vector<double> time, channel0, channel1, raw;
    for (int i = 0; i < 30; ++i) {
      time.push_back(i * 1e-4);
      channel0.push_back((100 + i) * 0.001);
      channel1.push_back(-i * 0.01);
      // Raw data are the channel plus its leak: sample 0 gives 0.100 + 0.001 = 0.101.
      raw.push_back((101 + i) * 0.001);
    }
    // The recording starts at trigger 1, the start of segment 2: 10 samples at -0.02, then the
    // holding level for the rest.
    std::vector<double> stimulus = Repeat(-0.02, 10);
    for (const double v : Repeat(-0.07, 20)) stimulus.push_back(v);
    CheckColumn(sheet, 0, time);
    CheckColumn(sheet, 1, channel0);
    CheckColumn(sheet, 2, channel1);
    CheckColumn(sheet, 3, Repeat(0.001, 30));
    CheckColumn(sheet, 4, raw);
    CheckColumn(sheet, 5, stimulus);
    CheckColumn(sheet, 6, Repeat(0.007, 30));
    // Sweep 2 has no leak to add, so its raw column repeats its data, 7 x 0.001, and no leak
    // column is written for it.
    CheckColumn(sheet, 7, Repeat(0.007, 30));
    CheckColumn(sheet, 8, stimulus);
  }
}

// Both limits lie halfway between samples, at 0.5 and 69,999.5 intervals of 1e-4 s, so rounding in
// the typed seconds cannot move the section by a sample. Row r holds sample r + 1.
TEST_CASE("a section of a sweep longer than one column block") {
  const FileSet set = SimpleSet(1, 70000, false, false);
  const PulseFiles files(set);
  HostWorksheet sheet;
  Import(files.Path(), sheet, [](DialogDriver& d) {
    d.Click(kSeriesSectionButton)
        .WaitForCaption(L"Section")
        .Check(kSectionEnable, true)
        .Type(kSectionStartEdit, "0.00005")
        .Type(kSectionEndEdit, "6.99995")
        .Click(kSectionOk)
        .Click(IDOK);
  });
  // Samples 1 to 69999.
  CHECK(sheet.UsedColumns() == 2);
  CHECK(sheet.UsedRows() == 69999);
  CHECK(sheet.Number(0, 0) == doctest::Approx(1e-4));
  // Row 65536 is the first of the second block; it holds sample 65,537, whose value is (100 + 537)
  // x 0.001 = 0.637.
  CHECK(sheet.Number(65536, 0) == doctest::Approx(65537 * 1e-4));
  CHECK(sheet.Number(65536, 1) == doctest::Approx((100 + 65537 % 1000) * 0.001));
  CHECK(sheet.Number(69998, 1) == doctest::Approx((100 + 69999 % 1000) * 0.001));
}

// The stimulus needs no selected channel, and with time and data off it moves up to column 0. The
// cancelled import gets a fresh sheet, since the first one already holds cells.
TEST_CASE("stimulus alone, and a cancelled dialog") {
  const PulseFiles files(SimpleSet(1, 30, false, false));
  HostWorksheet sheet;
  ControlState leakBox;
  ControlState rawDataBox;
  Import(files.Path(), sheet, [&](DialogDriver& d) {
    d.Inspect([&](HWND dialog) {
       leakBox = ReadControl(dialog, kSeriesLeakBox);
       rawDataBox = ReadControl(dialog, kSeriesRawDataBox);
     })
        .Check(kSeriesDataBox, false)
        .Check(kSeriesTimeBox, false)
        .SelectItems(kSeriesChannelList, {})
        .Check(kSeriesStimulusBox, true)
        .Click(IDOK);
  });
  // No leak trace in the series: both boxes there, off and disabled.
  for (const ControlState& box : {leakBox, rawDataBox}) {
    CHECK(box.exists);
    CHECK_FALSE(box.enabled);
    CHECK_FALSE(box.checked);
  }
  CHECK(sheet.UsedColumns() == 1);
  CHECK(sheet.Number(0, 0) == doctest::Approx(-0.02));

  HostWorksheet untouched;
  CHECK(Import(files.Path(), untouched, [](DialogDriver& d) { d.Click(IDCANCEL); }) == 0);
  CHECK(untouched.CellCount() == 0);
}

// The damaged sweep keeps its column, so sweep 2 stays in column 2, and the time column still has
// the 10 rows that sweep 2 needs.
TEST_CASE("a sweep whose sample count is damaged imports empty beside the others") {
  FileSet set = SimpleSet(2, 10, false, false);
  set.groups[0].series[0].sweeps[0].samples = -1;
  const PulseFiles files(set);
  HostWorksheet sheet;
  CHECK(Import(files.Path(), sheet, [](DialogDriver& d) {
          d.SelectItems(kSeriesSweepList, {0, 1}).Click(IDOK);
        }) == 0);
  // Time, sweep 1's empty column, sweep 2.
  std::vector<double> time, sweep2;
  for (int i = 0; i < 10; ++i) {
    time.push_back(i * 1e-4);
    sweep2.push_back((200 + i) * 0.001);
  }
  CheckColumn(sheet, 0, time);
  CheckColumn(sheet, 1, {});
  CheckColumn(sheet, 2, sweep2);
}

TEST_CASE("a trigger time past its segment's end places the stimulus alike in every row block") {
  FileSet set = SimpleSet(1, 70000, false, false);
  // 10 samples at the holding level, 50,000 at -0.02, then a ramp to 0.03 over 50,000; the
  // recording starts 20 samples into segment 1, that is 10 into segment 2.
  Stimulus& stimulus = set.stimuli[0];
  // The time counts from the start of segment 1, which lasts only 10 samples; row r therefore
  // shows stimulus sample r + 20.
  stimulus.triggers = {{.segment = 1, .time = 0.002}};
  stimulus.segments = {{.holding = 1, .duration = 0.001},
                       {.level = -0.02, .duration = 5.0},
                       {.segmentClass = 1, .level = 0.03, .duration = 5.0}};
  const PulseFiles files(set);
  HostWorksheet sheet;
  Import(files.Path(), sheet, [](DialogDriver& d) {
    d.Check(kSeriesDataBox, false)
        .Check(kSeriesTimeBox, false)
        .Check(kSeriesStimulusBox, true)
        .Click(IDOK);
  });
  REQUIRE(sheet.UsedRows() == 70000);
  // The ramp begins at stimulus sample 50,010, which is row 49,990. Its first sample is already
  // one step up, hence the + 1: -0.02 + 0.000001 = -0.019999.
  const auto ramp = [](int row) { return -0.02 + (row - 49990 + 1) * 0.05 / 50000; };
  CHECK(sheet.Number(49989, 0) == doctest::Approx(-0.02));
  // The ramp's first row, the rows on either side of the block boundary, and the last row.
  for (const int row : {49990, 65535, 65536, 69999}) {
    CAPTURE(row);
    // One step of the ramp is only 1e-6, so the default tolerance of about 1.2e-5 would hide a
    // shift of several samples.
    CHECK(sheet.Number(row, 0) == doctest::Approx(ramp(row)).epsilon(1e-12));
  }
}

TEST_CASE("a shortened segment places the stimulus after it alike in every row block") {
  FileSet set = SimpleSet(1, 70000, false, false);
  // 100 samples at 1; a segment of class 2 that lasts 1,000 samples and stands for 4 in the
  // recording; 65,500 at 3, then 4 to the end.
  Stimulus& stimulus = set.stimuli[0];
  // With no trigger the recording starts at the stimulus's first sample, so row 0 lies in the
  // first segment.
  stimulus.triggers.clear();
  stimulus.segments = {{.level = 1.0, .duration = 0.01},
                       {.segmentClass = 2, .level = 2.0, .duration = 0.1},
                       {.level = 3.0, .duration = 6.55},
                       {.level = 4.0, .duration = 1.0}};
  const PulseFiles files(set);
  HostWorksheet sheet;
  Import(files.Path(), sheet, [](DialogDriver& d) {
    d.Check(kSeriesDataBox, false)
        .Check(kSeriesTimeBox, false)
        .Check(kSeriesStimulusBox, true)
        .Click(IDOK);
  });
  REQUIRE(sheet.UsedRows() == 70000);
  // The last change comes at row 100 + 4 + 65,500 = 65,604, inside the second block. A block that
  // counted the short segment at its full 1,000 samples would place it at row 66,600.
  const auto expected = [](int row) { return row < 100 ? 1 : row < 104 ? 2 : row < 65604 ? 3 : 4; };
  int wrong = 0, firstWrong = -1;
  for (int row = 0; row < 70000; ++row) {
    // The levels are whole numbers and are held, not ramped, so they can be compared exactly.
    // Counting the mismatches gives one check and the first bad row instead of 70,000 checks.
    if (sheet.Number(row, 0) == expected(row)) continue;
    if (wrong++ == 0) firstWrong = row;
  }
  CAPTURE(firstWrong);
  CHECK(wrong == 0);
}

TEST_CASE("an interval or a scale factor that is no number is damage, not a column of it") {
  // What each damage still lets the import write before it stops: the time column beside an
  // infinite factor's data.
  struct Damage {
    double interval;
    double factor;
    bool stimulusAlone;
    std::size_t cellsBefore;
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double infinity = std::numeric_limits<double>::infinity();
  // NaN and a negative interval are separate cases because NaN compares false with every bound, so
  // a test for "not above zero" alone would let it through. The last case asks for the stimulus
  // only, which needs the interval too.
  for (const Damage& damage : {Damage{nan, 0.001, false, 0}, Damage{-1e-4, 0.001, false, 0},
                               Damage{1e-4, infinity, false, 10}, Damage{nan, 0.001, true, 0}}) {
    CAPTURE(damage.interval);
    CAPTURE(damage.factor);
    CAPTURE(damage.stimulusAlone);
    FileSet set = SimpleSet(1, 10, false, false);
    set.stimuli[0].interval = damage.interval;
    set.groups[0].series[0].sweeps[0].factor0 = damage.factor;
    const PulseFiles files(set);
    HostWorksheet sheet;
    ForgetRememberedChoices(L"PulseSignature");
    DialogDriver driver;
    driver.OpenFile(files.Path());
    if (damage.stimulusAlone) {
      driver.Check(kSeriesDataBox, false)
          .Check(kSeriesTimeBox, false)
          .Check(kSeriesStimulusBox, true);
    }
    driver.Click(IDOK).AnswerMessageBox();
    CHECK(CallLibraryExport("XLPulseFileLoad", sheet) == kPulseCorrupt);
    INFO(driver.FailureText());
    CHECK(driver.Succeeded());
    REQUIRE(driver.MessageBoxes().size() == 1);
    CHECK(driver.MessageBoxes()[0].text == L"Pulse: The file is corrupted.");
    // The 10 cells are the time column's 10 rows, written before the infinite factor is met.
    CHECK(sheet.CellCount() == damage.cellsBefore);
  }
}

TEST_CASE("a series whose stimulus record is missing gets no made-up times") {
  // Its channels are counted by the stimulus record, so none is listed; the time column alone
  // is what could be asked for.
  FileSet set = SimpleSet(1, 10, false, false);
  set.groups[0].series[0].sweeps[0].stimulus = 5;
  const PulseFiles files(set);
  HostWorksheet sheet;
  ForgetRememberedChoices(L"PulseSignature");
  DialogDriver driver;
  // The time box is left as it opens. The interval belongs to the stimulus record, so without that
  // record there is nothing to compute times from, and the import must stop before it writes a
  // cell.
  driver.OpenFile(files.Path()).Check(kSeriesDataBox, false).Click(IDOK).AnswerMessageBox();
  CHECK(CallLibraryExport("XLPulseFileLoad", sheet) == kPulseCorrupt);
  INFO(driver.FailureText());
  CHECK(driver.Succeeded());
  REQUIRE(driver.MessageBoxes().size() == 1);
  CHECK(driver.MessageBoxes()[0].text == L"Pulse: The file is corrupted.");
  CHECK(sheet.CellCount() == 0);
}
