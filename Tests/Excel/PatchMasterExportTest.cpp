#include <doctest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "../PatchMaster/PatchMasterFiles.h"
#include "Builders/ByteWriter.h"
#include "Dialogs/SectionDialog.h"
#include "Dialogs/SeriesImportDialog.h"
#include "Host/DialogDriver.h"
#include "LibraryExport.h"
#include "PatchMaster/PatchMasterTrees.h"
#include "StoredSettings.h"

using namespace pmbuild;

namespace {

// Opens the file in the file-open dialog, lets the script work the import dialog, and imports.
int Import(const std::wstring& path, HostWorksheet& sheet,
           const std::function<void(DialogDriver&)>& script = {}) {
  ForgetRememberedChoices(L"PatchMasterSignature");
  DialogDriver driver;
  driver.OpenFile(path);
  if (script) script(driver);
  const int status = CallLibraryExport("XLPatchMasterFileLoad", sheet);
  INFO(driver.FailureText());
  CHECK(driver.Succeeded());
  return status;
}

std::vector<double> Column(const HostWorksheet& sheet, int column, std::int64_t rows) {
  std::vector<double> values;
  for (std::int64_t row = 0; row < rows; ++row) values.push_back(sheet.Number(row, column));
  return values;
}

void CheckColumn(const HostWorksheet& sheet, int column, const std::vector<double>& expected) {
  CAPTURE(column);
  const std::vector<double> values =
      Column(sheet, column, static_cast<std::int64_t>(expected.size()));
  for (std::size_t i = 0; i < expected.size(); ++i) {
    CAPTURE(i);
    CHECK(values[i] == doctest::Approx(expected[i]).epsilon(1e-9));
  }
  CHECK(sheet.Cell(static_cast<std::int64_t>(expected.size()), column).kind ==
        HostCellKind::kEmpty);
}

// A section in seconds, typed into the Section dialog.
void ChooseSection(DialogDriver& driver, const char* start, const char* end) {
  driver.Click(kSeriesSectionButton)
      .WaitForCaption(L"Section")
      .Check(kSectionEnable, true)
      .Type(kSectionStartEdit, start)
      .Type(kSectionEndEdit, end)
      .Click(kSectionOk);
}

}  // namespace

TEST_CASE("the default import is the time and data of the first sweep's first channel") {
  const PatchMasterFiles files(ExampleSet(), true);
  HostWorksheet sheet;
  CHECK(Import(files.Path(), sheet, [](DialogDriver& d) { d.Click(IDOK); }) == 0);
  CHECK(sheet.UsedColumns() == 2);
  CHECK(sheet.UsedRows() == 1000);
  CHECK(sheet.Number(999, 0) == doctest::Approx(0.0999));
  // Sample 250 of sweep 1 lies in the step: 1000 + 250 % 17, in pA.
  CHECK(sheet.Number(250, 1) == doctest::Approx((1000 + 250 % 17) * 1e-12));
}

TEST_CASE("separate big-endian files: sweeps, channels, leak, raw data and stimulus") {
  const PatchMasterFiles files(ExampleSet(ByteOrder::kBig), false);
  HostWorksheet sheet;
  ControlState leakBox;
  std::vector<std::wstring> channels;
  const int status = Import(files.Path(), sheet, [&](DialogDriver& d) {
    d.Inspect([&](HWND dialog) {
       leakBox = ReadControl(dialog, kSeriesLeakBox);
       channels = ListLines(dialog, kSeriesChannelList);
     })
        .SelectItems(kSeriesSweepList, {0, 2})
        .SelectItems(kSeriesChannelList, {0, 1})
        .Check(kSeriesLeakBox, true)
        .Check(kSeriesRawDataBox, true)
        .Check(kSeriesStimulusBox, true)
        .Click(IDOK);
  });
  CHECK(status == 0);
  CHECK(leakBox.enabled);
  CHECK(channels == std::vector<std::wstring>{L"Imon (A)", L"Vmon (V)"});
  // Time, then per sweep: Imon data, leak, raw; Vmon data, raw; stimulus.
  CHECK(sheet.UsedColumns() == 1 + 2 * 6);
  std::vector<double> imon, leak, raw, vmon, stimulus;
  for (int i = 0; i < 1000; ++i) {
    const bool step = i >= 200 && i < 700;
    imon.push_back((3000.0 * step + i % 17) * 1e-12);
    leak.push_back(-(i % 5) * 1e-12);
    raw.push_back(imon.back() + leak.back());
    vmon.push_back(static_cast<float>(-0.07 + (step ? 0.03 : 0.0)));
    // Sweep 3: -0.07 for 200 samples, -0.04 for 500, then a ramp back to -0.07 over 300.
    stimulus.push_back(i < 200 ? -0.07 : i < 700 ? -0.04 : -0.04 + (i - 699) * (-0.03 / 300));
  }
  CheckColumn(sheet, 7, imon);
  CheckColumn(sheet, 8, leak);
  CheckColumn(sheet, 9, raw);
  CheckColumn(sheet, 10, vmon);
  CheckColumn(sheet, 11, vmon);
  CheckColumn(sheet, 12, stimulus);
}

TEST_CASE("compressed channels: time columns beside the samples they stand for") {
  // Two channels stored at half rate with skip 1, and one at full rate, 40 raw samples.
  FileSet set;
  Stimulation stimulation{
      .interval = 1e-3,
      .channels = {
          {.compression = 2, .compressionSkip = 1}, {.compression = 2, .compressionSkip = 1}, {}}};
  set.stimulations.push_back(stimulation);
  Sweep sweep;
  for (int channel = 0; channel < 3; ++channel) {
    const int points = channel < 2 ? 20 : 40;
    std::vector<double> stored;
    stored.reserve(static_cast<std::size_t>(points));
    for (int i = 0; i < points; ++i) stored.push_back(100 * channel + i);
    Trace trace{.number = channel + 1, .points = points};
    trace.position = set.AddSamples(stored, 0);
    sweep.traces.push_back(trace);
  }
  set.groups.push_back({.series = {{.sweeps = {sweep}}}});
  const PatchMasterFiles files(set, true);

  SUBCASE("equal factors share one time column, also from a first sample that is odd") {
    HostWorksheet sheet;
    Import(files.Path(), sheet, [](DialogDriver& d) {
      d.SelectItems(kSeriesChannelList, {0, 1});
      ChooseSection(d, "0.0025", "0.0095");  // raw samples 3 to 9
      d.Click(IDOK);
    });
    // Row r stands beside compressed sample 1 + r, taken at raw sample (1 + r) x 2 + 1.
    CheckColumn(sheet, 0, {0.003, 0.005, 0.007});
    CheckColumn(sheet, 1, {1, 2, 3});
    CheckColumn(sheet, 2, {101, 102, 103});
  }
  SUBCASE("other factors give each trace its own time column") {
    HostWorksheet sheet;
    Import(files.Path(), sheet, [](DialogDriver& d) {
      d.SelectItems(kSeriesChannelList, {0, 2});
      ChooseSection(d, "0.0025", "0.0095");
      d.Click(IDOK);
    });
    CheckColumn(sheet, 0, {0.003, 0.005, 0.007});
    CheckColumn(sheet, 1, {1, 2, 3});
    CheckColumn(sheet, 2, {0.003, 0.004, 0.005, 0.006, 0.007, 0.008, 0.009});
    CheckColumn(sheet, 3, {203, 204, 205, 206, 207, 208, 209});
  }
}

TEST_CASE("a deleted trace, a long sweep and four sample formats") {
  // Channel 1 is deleted from sweep 1; the sweep is one sample longer than a column block.
  FileSet set;
  set.stimulations.push_back({.interval = 1e-5, .channels = {{}, {}, {}, {}}});
  constexpr int kPoints = 65537;
  std::vector<std::vector<Trace>> sweeps(2);
  for (int s = 0; s < 2; ++s) {
    for (std::int8_t format = 0; format < 4; ++format) {
      if (s == 0 && format == 1) continue;
      std::vector<double> stored(kPoints);
      for (int i = 0; i < kPoints; ++i) stored[static_cast<std::size_t>(i)] = (i % 1000) - 500;
      Trace trace{.number = format + 1, .points = kPoints, .format = format, .factor = 0.5};
      trace.position = set.AddSamples(stored, format);
      sweeps[static_cast<std::size_t>(s)].push_back(trace);
    }
  }
  set.groups.push_back({.series = {{.sweeps = {{.traces = sweeps[0]}, {.traces = sweeps[1]}}}}});
  const PatchMasterFiles files(set, true);
  HostWorksheet sheet;
  std::vector<std::wstring> sweepLines;
  Import(files.Path(), sheet, [&](DialogDriver& d) {
    d.Inspect([&](HWND dialog) { sweepLines = ListLines(dialog, kSeriesSweepList); })
        .SelectItems(kSeriesSweepList, {0, 1})
        .SelectItems(kSeriesChannelList, {0, 1, 2, 3})
        .Check(kSeriesTimeBox, false)
        .Click(IDOK);
  });
  REQUIRE(sweepLines.size() == 2);
  CHECK(sweepLines[0].ends_with(L" (edited)"));
  CHECK(!sweepLines[1].ends_with(L" (edited)"));
  // Sweep 1: formats 0, 2, 3 (format 1 deleted); sweep 2: all four.
  CHECK(sheet.UsedColumns() == 7);
  CHECK(sheet.UsedRows() == kPoints);
  for (int column = 0; column < 7; ++column) {
    CAPTURE(column);
    CHECK(sheet.Number(65535, column) == (65535 % 1000 - 500) * 0.5);
    CHECK(sheet.Number(65536, column) == (65536 % 1000 - 500) * 0.5);
  }
}

TEST_CASE("an interleaved trace is imported and drawn block by block") {
  // Blocks of 100 int32 samples, 400 samples apart; the trace fills three blocks exactly.
  FileSet set;
  set.stimulations.push_back({.interval = 1e-3, .channels = {{}}});
  std::vector<double> stored(1000, -1.0);
  std::vector<double> expected;
  expected.reserve(300);
  for (std::size_t k = 0; k < 300; ++k) {
    stored[(k / 100) * 400 + k % 100] = static_cast<double>(k);
    expected.push_back(static_cast<double>(k));
  }
  Trace trace{
      .number = 1, .points = 300, .format = 1, .interleaveSize = 400, .interleaveSkip = 1600};
  trace.position = set.AddSamples(stored, 1);
  set.groups.push_back({.series = {{.sweeps = {{.traces = {trace}}}}}});
  const PatchMasterFiles files(set, true);
  HostWorksheet sheet;
  Import(files.Path(), sheet, [](DialogDriver& d) { d.Click(IDOK); });
  CheckColumn(sheet, 1, expected);
}

TEST_CASE("stimuli with a data start, ramps, waves and increments through the export") {
  FileSet set;
  Stimulation stimulation{
      .dataStartSegment = 2, .dataStartTime = 0.002, .interval = 1e-3, .sweepCount = 4};
  Channel channel{
      .ad = true, .da = true, .holding = -70.0, .sineCycle = 0.004, .sineAmplitude = 1.0};
  channel.segments = {
      {.voltage = -70.0, .duration = 0.005},
      {.voltage = -60.0, .voltageIncrement = 10.0, .voltageMode = 1, .duration = 0.004},
      {.segmentClass = 1, .voltage = 0.0, .duration = 0.004},
      {.segmentClass = 4, .voltage = 5.0, .duration = 0.004},
      {.segmentClass = 3, .voltage = -5.0, .duration = 0.004}};
  stimulation.channels = {channel};
  set.stimulations.push_back(stimulation);
  Trace trace{.number = 1, .points = 16};
  trace.position = set.AddSamples(std::vector<double>(16, 0.0), 0);
  set.groups.push_back({.series = {{.sweeps = {{.stimulusSweep = 2, .traces = {trace}}}}}});
  const PatchMasterFiles files(set, true);
  HostWorksheet sheet;
  Import(files.Path(), sheet, [](DialogDriver& d) {
    d.Check(kSeriesDataBox, false).Check(kSeriesStimulusBox, true).Click(IDOK);
  });
  // Sweep 2 of 4, decreasing: the level is -60 + 2 x 10 = -40. The data begin 2 samples into
  // segment 2; the ramp runs from -40 to 0, the square wave is high for 2 of 4 samples.
  std::vector<double> expected = {-40, -40, -30, -20, -10, 0, 6, 6, 4, 4};
  for (int k = 0; k < 4; ++k) expected.push_back(-5.0 + std::sin(k * 6.2831853072 / 4));
  expected.push_back(expected.back());
  expected.push_back(expected.back());
  CheckColumn(sheet, 0,
              {0.0, 0.001, 0.002, 0.003, 0.004, 0.005, 0.006, 0.007, 0.008, 0.009, 0.010, 0.011,
               0.012, 0.013, 0.014, 0.015});
  CheckColumn(sheet, 1, expected);
}

TEST_CASE("a stimulus column holds one value a sample across its blocks of 65,536 rows") {
  // The data start 15 samples into a segment of 10, so 5 samples into the next one. The
  // stimulus ends with a square wave at -10 +/- 5, 2 samples high and 2 low, whose last sample
  // is low; the sweep goes on into a third block of rows.
  FileSet set;
  Stimulation stimulation{.dataStartSegment = 1, .dataStartTime = 0.015, .interval = 1e-3};
  Channel channel{.ad = true, .da = true, .sineCycle = 0.004, .sineAmplitude = 5.0};
  channel.segments = {{.voltage = -70.0, .duration = 0.010},
                      {.voltage = -20.0, .duration = 65.530},
                      {.segmentClass = 4, .voltage = -10.0, .duration = 0.020}};
  stimulation.channels = {channel};
  set.stimulations.push_back(stimulation);
  constexpr std::int64_t kRows = 131100;
  Trace trace{.number = 1, .points = kRows};
  trace.position = set.AddSamples(std::vector<double>(kRows, 0.0), 0);
  set.groups.push_back({.series = {{.sweeps = {{.traces = {trace}}}}}});
  const PatchMasterFiles files(set, true);
  HostWorksheet sheet;
  CHECK(Import(files.Path(), sheet, [](DialogDriver& d) {
          d.Check(kSeriesDataBox, false).Check(kSeriesStimulusBox, true).Click(IDOK);
        }) == 0);
  CHECK(sheet.UsedRows() == kRows);
  // Rows 0 to 65,524 lie in the second segment, the wave fills the 20 rows after them, and
  // every row after the wave holds its last sample.
  const auto expected = [](std::int64_t row) {
    if (row < 65525) return -20.0;
    if (row < 65545) return (row - 65525) % 4 < 2 ? -5.0 : -15.0;
    return -15.0;
  };
  std::int64_t wrong = 0;
  std::int64_t firstWrong = -1;
  for (std::int64_t row = 0; row < kRows; ++row) {
    if (sheet.Number(row, 1) == expected(row)) continue;
    if (wrong++ == 0) firstWrong = row;
  }
  CAPTURE(firstWrong);
  CHECK(wrong == 0);
}

TEST_CASE("a stimulus section beyond the largest int of raw samples reads where it lies") {
  // A channel of 2,000,000,000 points kept at half rate spans 4,000,000,000 raw samples; the
  // stimulus holds -70 for the first half of them and ramps to 10 over the second. Only the
  // stimulus is imported, so only the first points are stored.
  FileSet set;
  Stimulation stimulation{.interval = 1e-4};
  Channel channel{.da = true, .compression = 2, .holding = -70.0};
  channel.segments = {{.voltage = -70.0, .duration = 200000.0},
                      {.segmentClass = 1, .voltage = 10.0, .duration = 200000.0}};
  stimulation.channels = {channel};
  set.stimulations.push_back(stimulation);
  Trace trace{.number = 1, .points = 2000000000};
  trace.position = set.AddSamples(std::vector<double>(16, 0.0), 0);
  set.groups.push_back({.series = {{.sweeps = {{.traces = {trace}}}}}});
  const PatchMasterFiles files(set, true);
  HostWorksheet sheet;
  CHECK(Import(files.Path(), sheet, [](DialogDriver& d) {
          d.Check(kSeriesDataBox, false).Check(kSeriesStimulusBox, true);
          ChooseSection(d, "300000", "300000.0009");
          d.Click(IDOK);
        }) == 0);
  REQUIRE(sheet.UsedColumns() == 2);
  // About ten rows, as the seconds of the section fall on the samples.
  CHECK(sheet.UsedRows() >= 9);
  const double first = std::round(sheet.Number(0, 0) / 1e-4);
  CHECK(first == doctest::Approx(3e9).epsilon(1e-9));
  for (std::int64_t row = 0; row < sheet.UsedRows(); ++row) {
    CAPTURE(row);
    const double into = first + static_cast<double>(row) - 2e9;
    CHECK(sheet.Number(row, 1) == doctest::Approx(-70.0 + (into + 1) * 80.0 / 2e9).epsilon(1e-12));
  }
}

TEST_CASE("an interval or a data factor that is no number is damage, not a column of it") {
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
  for (const Damage& damage : {Damage{nan, 0.5, false, 0}, Damage{-1e-4, 0.5, false, 0},
                               Damage{1e-4, infinity, false, 10}, Damage{nan, 0.5, true, 0}}) {
    CAPTURE(damage.interval);
    CAPTURE(damage.factor);
    CAPTURE(damage.stimulusAlone);
    FileSet set = SimpleSet(1, 10);
    set.stimulations[0].interval = damage.interval;
    set.groups[0].series[0].sweeps[0].traces[0].factor = damage.factor;
    const PatchMasterFiles files(set, true);
    HostWorksheet sheet;
    ForgetRememberedChoices(L"PatchMasterSignature");
    DialogDriver driver;
    driver.OpenFile(files.Path());
    if (damage.stimulusAlone) {
      driver.Check(kSeriesDataBox, false)
          .Check(kSeriesTimeBox, false)
          .Check(kSeriesStimulusBox, true);
    }
    driver.Click(IDOK).AnswerMessageBox();
    CHECK(CallLibraryExport("XLPatchMasterFileLoad", sheet) == kPatchMasterCorrupt);
    INFO(driver.FailureText());
    CHECK(driver.Succeeded());
    REQUIRE(driver.MessageBoxes().size() == 1);
    CHECK(driver.MessageBoxes()[0].text == L"PatchMaster: The file is corrupted.");
    CHECK(sheet.CellCount() == damage.cellsBefore);
  }
}

TEST_CASE("a trace with a negative point count imports empty beside the others") {
  FileSet set = SimpleSet(2, 10);
  set.groups[0].series[0].sweeps[0].traces[0].points = -1;
  const PatchMasterFiles files(set, false);
  HostWorksheet sheet;
  CHECK(Import(files.Path(), sheet, [](DialogDriver& d) {
          d.SelectItems(kSeriesSweepList, {0, 1}).Click(IDOK);
        }) == 0);
  // Time, sweep 1's empty data column, sweep 2's samples: (200 + index) x 0.5.
  CHECK(sheet.UsedColumns() == 3);
  CHECK(sheet.Cell(0, 1).kind == HostCellKind::kEmpty);
  std::vector<double> second;
  for (int i = 0; i < 10; ++i) second.push_back((200 + i) * 0.5);
  CheckColumn(sheet, 2, second);
}

TEST_CASE("a recording tree asking for more series than an array can hold is refused, not thrown") {
  // One group whose series count passes what a 32-bit process can hold (there: out of memory);
  // a 64-bit one could hold it, but the tree's bytes cannot describe that many records (damage).
  const bool narrow = sizeof(void*) == 4;
  const std::size_t count =
      narrow ? std::vector<PatchMasterSeriesRecord>().max_size() + 1 : std::size_t{1} << 20;
  // Levels: a root of 4 bytes (its version), then records of no bytes; every series is only
  // its sweep count of 0.
  ByteWriter header(ByteOrder::kLittle);
  header.PutBytes(0, "eerT", 4).PutInt32(4, 5).PutInt32(8, 4);
  header.PutInt32(28, 9).PutInt32(32, 1).PutInt32(36, static_cast<std::int32_t>(count));
  std::vector<std::uint8_t> pul(40 + 4 * count, 0);
  std::copy(header.Bytes().begin(), header.Bytes().end(), pul.begin());
  const PatchMasterFiles files(SimpleSet(1, 10), false);
  WriteFileBytes(files.With(".pul"), pul);
  pul = {};
  ForgetRememberedChoices(L"PatchMasterSignature");
  DialogDriver driver;
  driver.OpenFile(files.Path()).AnswerMessageBox();
  HostWorksheet sheet;
  CHECK(CallLibraryExport("XLPatchMasterFileLoad", sheet) == 0);
  INFO(driver.FailureText());
  CHECK(driver.Succeeded());
  REQUIRE(driver.MessageBoxes().size() == 1);
  CHECK(driver.MessageBoxes()[0].caption == L"Tarnivelle Error");
  CHECK(driver.MessageBoxes()[0].text ==
        (narrow ? L"PatchMaster: Out of memory." : L"PatchMaster: The file is corrupted."));
  CHECK(sheet.CellCount() == 0);
}

TEST_CASE("a cancelled dialog and a file that is no recording write nothing and return 0") {
  const PatchMasterFiles files(ExampleSet(), true);
  HostWorksheet sheet;
  CHECK(Import(files.Path(), sheet,
               [](DialogDriver& d) { d.SelectItems(kSeriesSweepList, {}).Click(IDCANCEL); }) == 0);
  CHECK(sheet.CellCount() == 0);

  TempFile notTree(".dat", std::vector<std::uint8_t>(300, 7));
  WriteFileBytes(notTree.WithExtension(".pul"), {'n', 'o'});
  WriteFileBytes(notTree.WithExtension(".pgf"), {'n', 'o'});
  DialogDriver driver;
  driver.OpenFile(notTree.Path()).AnswerMessageBox();
  CHECK(CallLibraryExport("XLPatchMasterFileLoad", sheet) == 0);
  CHECK(driver.Succeeded());
  REQUIRE(driver.MessageBoxes().size() == 1);
  CHECK(driver.MessageBoxes()[0].caption == L"Tarnivelle Error");
  CHECK(driver.MessageBoxes()[0].text == L"PatchMaster: The file is not an PatchMaster data file.");
  RemoveFile(notTree.WithExtension(".pul"));
  RemoveFile(notTree.WithExtension(".pgf"));
}
