// The ABF import as a macro runs it: through the library's export, the real file-open and import
// dialogs (worked by the dialog driver) and the worksheet stand-in.
#include <doctest.h>

#include <string>
#include <vector>

#include "Abf/AbfImportDialog.h"
#include "Builders/AbfBuilder.h"
#include "Builders/TempFile.h"
#include "Common/Settings.h"
#include "Common/Windows.h"
#include "Dialogs/SectionDialog.h"
#include "Excel/LibraryExport.h"
#include "Excel/StoredSettings.h"
#include "Host/DialogDriver.h"
#include "Host/HostWorksheet.h"

namespace {

// Runs the import to its end, so the dialog driver must hold its steps before this is called. A
// status of -999 ends the test case, since no later check would mean anything; other statuses go
// back to the caller: 0 for an import or a cancel, 1 for a refusing sheet, 4 for a damaged file.
int Import(HostWorksheet& sheet) {
  const int status = CallLibraryExport("XLABFFileLoad", sheet);
  REQUIRE_MESSAGE(status != -999, "TarnivelleXL.dll or its export XLABFFileLoad is missing");
  return status;
}

// The import stores its choices when it ends, and a later file with the same signature gets them
// back. Without this call a test case would depend on the ones run before it, because small
// recordings from the same builder can share a signature.
void ClearABFSettings() {
  DeleteStoredSettings({L"ABFSignature", L"ABFSectionStart", L"ABFSectionEnd", L"ABFSectionEnabled",
                        L"ABFData", L"ABFTime", L"ABFStimulus0", L"ABFStimulus1", L"ABFTags"});
}

// Ends the test case when the write does not report 1; otherwise a check on a remembered value
// would be reading the dialog's defaults.
void StoreSetting(const wchar_t* name, const wchar_t* value) {
  REQUIRE(WriteUserSetting(name, value) == 1);
}

// Stores the signature of a file of these bytes made with the builder's start date and time,
// so that the remembered choices apply to it: its size, then its start date and time.
void StoreSignatureOf(const std::vector<std::uint8_t>& bytes) {
  // Four 32-bit parts of 8 hex digits each, 32 characters and the terminator, fit the 40. Each
  // part is written low byte first: 3723 is 0x0E8B and comes out as 8B0E0000. The second part is
  // zero and is passed as four literal zeros.
  wchar_t signature[40];
  const std::uint32_t parts[] = {std::uint32_t(bytes.size()), 0, 20240131, 3723};
  swprintf(signature, 40, L"%02X%02X%02X%02X%02X%02X%02X%02X%02X%02X%02X%02X%02X%02X%02X%02X",
           parts[0] & 255, (parts[0] >> 8) & 255, (parts[0] >> 16) & 255, parts[0] >> 24, 0, 0, 0,
           0, parts[2] & 255, (parts[2] >> 8) & 255, (parts[2] >> 16) & 255, parts[2] >> 24,
           parts[3] & 255, (parts[3] >> 8) & 255, (parts[3] >> 16) & 255, parts[3] >> 24);
  StoreSetting(L"ABFSignature", signature);
}

// One stored count in the channel's own units: 10 units spread over 32768 counts, about 0.000305.
constexpr double kStep = 10.0 / 32768.0;

// The value of the simple recording's channel c, sweep s, sample i.
double SimpleValue(int sweep, int channel, int i) {
  // Sweeps count from 1, samples and channels from 0. The last factor brings channel 0 to A and
  // channel 1 to V, the units the channel list shows. Sweep 3, channel 1, sample 1 is 3011 counts,
  // 0.919 before the factor and 0.000919 V after it.
  return (1000 * sweep + 10 * i + channel) * kStep * (channel == 0 ? 1e-12 : 1e-3);
}

// A file of the simple recording whose DAC 0 steps to 5 mV from sample 1 for 10 samples, and
// whose DAC 1 puts out nothing unless asked.
AbfRecording StimulusRecording(bool secondDac) {
  AbfRecording recording = SimpleAbfRecording(2.0, 2, 64);
  AbfDacSetup dac;
  dac.units = "mV";
  dac.waveformEnable = 1;
  dac.waveformSource = kAbfEpochWaveform;
  recording.dacs = {dac, dac};
  // DAC 1 keeps its epoch record either way, so this switch alone decides whether it puts out a
  // waveform.
  recording.dacs[1].waveformEnable = secondDac ? 1 : 0;
  AbfEpochSetup step;
  step.initLevel = 5.0f;
  step.initDuration = 10;
  // A copy of the first step, with the same 10 samples, so that only the DAC and the level tell
  // the two stimuli apart: 5 mV against -7 mV.
  AbfEpochSetup other = step;
  other.dac = 1;
  other.initLevel = -7.0f;
  recording.epochs = {step, other};
  return recording;
}

}  // namespace

// List items count from 0, so items 0 and 2 are sweeps 1 and 3. The columns run through the
// channels of one sweep before the next sweep begins: time, then sweep 1 with channels 0 and 1,
// then sweep 3 with both, 5 columns in all.
TEST_CASE("sweeps and channels come in list order after the time column") {
  ClearABFSettings();
  TempFile file(".abf", BuildAbf(SimpleAbfRecording(2.0, 3, 50)));
  HostWorksheet sheet;
  // Filled while the dialog is open, in the Inspect step, because its lists are gone once the
  // import returns.
  std::vector<std::wstring> sweepLines, channelLines;
  {
    DialogDriver driver;
    driver.OpenFile(file.Path())
        .SelectItems(kABFSweepList, {0, 2})
        .SelectItems(kABFChannelList, {0, 1})
        .Inspect([&](HWND dialog) {
          sweepLines = ListLines(dialog, kABFSweepList);
          channelLines = ListLines(dialog, kABFChannelList);
        })
        .Click(IDOK);
    CHECK(Import(sheet) == 0);
    CHECK_MESSAGE(driver.Succeeded(), driver.FailureText());
  }
  REQUIRE(sweepLines.size() == 3);
  // Two sweeps of 50 samples at 100 us come first, so the third starts at 2 * 0.005 = 0.010 s.
  CHECK(sweepLines[2] == L"3   0.010000s   50");
  CHECK(channelLines == std::vector<std::wstring>{L"0   Im   A", L"1   Vm   V"});
  CHECK(sheet.UsedColumns() == 5);
  CHECK(sheet.UsedRows() == 50);
  // The first, second and last rows: an offset shows in the first, a wrong step in the second and
  // a cut or shifted end in the last.
  for (const int i : {0, 1, 49}) {
    CAPTURE(i);
    CHECK(sheet.Number(i, 0) == doctest::Approx(i * 100e-6));
    CHECK(sheet.Number(i, 1) == doctest::Approx(SimpleValue(1, 0, i)));
    CHECK(sheet.Number(i, 2) == doctest::Approx(SimpleValue(1, 1, i)));
    CHECK(sheet.Number(i, 3) == doctest::Approx(SimpleValue(3, 0, i)));
    CHECK(sheet.Number(i, 4) == doctest::Approx(SimpleValue(3, 1, i)));
  }
}

// Opens the dialog for two recordings, reads its list and title, and cancels. The optional lines
// appear only where they have something to say: the first recording has a comment but no average
// or stimulus lines, the second has these and no comment.
TEST_CASE("the information list and the title") {
  ClearABFSettings();
  struct Case {
    const char* what;
    AbfRecording recording;
    std::vector<std::wstring> lines;  // after the creation line, which the locale words
  };
  AbfRecording unknownMode = SimpleAbfRecording(1.83, 1, 10);
  unknownMode.operationMode = 7;
  unknownMode.comment = "cell 4";
  unknownMode.creator = "Acquirer 9";
  // Together with the 20.4 of the other recording this pins the rounding to the nearest
  // microsecond: 19.6 must go up and 20.4 down, and both read 20.
  unknownMode.sampleIntervalUs = 19.6f;
  AbfRecording stimulated = StimulusRecording(true);
  // Gives the two DACs different sources, so that each stimulus line has to name its own.
  stimulated.dacs[1].waveformSource = kAbfDacFileWaveform;
  stimulated.averageCount = 4;
  stimulated.sampleIntervalUs = 20.4f;
  const Case cases[] = {
      {"an unknown mode",
       unknownMode,
       {L"Creator: Acquirer 9", L"Mode: Unknown", L"Sampling interval: 20\u00B5s"}},
      {"averaged, with two stimuli",
       stimulated,
       {L"Creator: ", L"Mode: Clampex", L"Sampling interval: 20\u00B5s", L"Averaged runs: 4",
        L"Stimulus 1: Epochs", L"Stimulus 2: DAC file"}},
  };
  for (const Case& c : cases) {
    CAPTURE(c.what);
    TempFile file(".abf", BuildAbf(c.recording));
    HostWorksheet sheet;
    std::vector<std::wstring> lines;
    std::wstring title;
    DialogDriver driver;
    driver.OpenFile(file.Path())
        .Inspect([&](HWND dialog) {
          lines = ListLines(dialog, kABFInfoList);
          title = WindowText(dialog);
        })
        .Click(IDCANCEL);
    CHECK(Import(sheet) == 0);
    CHECK_MESSAGE(driver.Succeeded(), driver.FailureText());
    CHECK(title == file.Path());
    // Index of the creation line: 1 when a comment stands ahead of it, otherwise 0.
    std::size_t first = 0;
    if (!c.recording.comment.empty()) {
      REQUIRE(!lines.empty());
      CHECK(lines[0] == L"cell 4");
      first = 1;
    }
    // The comment if there is one, the creation line and the expected rest: 1 + 1 + 3 = 5 lines
    // for the first recording, 0 + 1 + 6 = 7 for the second. It has to hold before the lines are
    // indexed and the tail is cut out below.
    REQUIRE(lines.size() == first + 1 + c.lines.size());
    CHECK(lines[first].rfind(L"Created: ", 0) == 0);
    CHECK(std::vector<std::wstring>(lines.begin() + std::ptrdiff_t(first) + 1, lines.end()) ==
          c.lines);
  }
}

// Three imports in a row that share the stored settings: the first makes the choices, the second
// opens the same file and must find them, the third opens another file and must not. Clearing the
// settings between the blocks would defeat the test.
TEST_CASE("a section typed in the Section dialog cuts every column, and is remembered") {
  ClearABFSettings();
  TempFile file(".abf", BuildAbf(SimpleAbfRecording(1.83, 2, 50)));
  {
    HostWorksheet sheet;
    DialogDriver driver;
    driver.OpenFile(file.Path())
        .Click(kABFSectionButton)
        .Type(kSectionStartEdit, "0.001")
        .Type(kSectionEndEdit, "0.002")
        .Click(kSectionOk)
        .Click(kABFTimeBox)  // off
        .Click(IDOK);
    CHECK(Import(sheet) == 0);
    CHECK_MESSAGE(driver.Succeeded(), driver.FailureText());
    // The time column is off and nothing was selected in the lists, so one data column is left:
    // channel 0 of the first sweep.
    CHECK(sheet.UsedColumns() == 1);
    // Both ends of the section belong to it: 0.001 s and 0.002 s at 100 us are samples 10 and 20,
    // which makes 11 rows, not 10.
    CHECK(sheet.UsedRows() == 11);  // samples 10 to 20
    CHECK(sheet.Number(0, 0) == doctest::Approx(SimpleValue(1, 0, 10)));
    CHECK(sheet.Number(10, 0) == doctest::Approx(SimpleValue(1, 0, 20)));
  }
  // Settings are kept as text: a box as 0 or 1, a time with six decimals. The comparisons are
  // therefore exact, and a change of the number format fails here.
  CHECK(StoredSetting(L"ABFSectionEnabled") == L"1");
  CHECK(StoredSetting(L"ABFSectionStart") == L"0.001000");
  CHECK(StoredSetting(L"ABFTime") == L"0");
  {
    // The same file again: the section and the boxes come back.
    HostWorksheet sheet;
    std::wstring sectionText;
    DialogDriver driver;
    driver.OpenFile(file.Path())
        .Inspect([&](HWND dialog) { sectionText = ControlText(dialog, kABFSectionText); })
        .Click(IDOK);
    CHECK(Import(sheet) == 0);
    CHECK_MESSAGE(driver.Succeeded(), driver.FailureText());
    CHECK(sectionText == L"Start (s): 0.0010    End (s): 0.0020    Samples: 11");
    CHECK(sheet.UsedColumns() == 1);
    CHECK(sheet.UsedRows() == 11);
  }
  {
    // Another file keeps the defaults: time and data, whole sweeps.
    TempFile other(".abf", BuildAbf(SimpleAbfRecording(1.83, 2, 40)));
    // With 40 samples a sweep instead of 50 this recording does not match the stored signature, so
    // neither the section nor the time box that was switched off is applied to it.
    HostWorksheet sheet;
    DialogDriver driver;
    driver.OpenFile(other.Path()).Click(IDOK);
    CHECK(Import(sheet) == 0);
    CHECK_MESSAGE(driver.Succeeded(), driver.FailureText());
    CHECK(sheet.UsedColumns() == 2);
    CHECK(sheet.UsedRows() == 40);
  }
}

// Each remembered setting is judged by itself: a bad one falls back to its default while its
// neighbours still apply. Here the start and the data box are bad, and the end, the time box and
// the stimulus box are good.
TEST_CASE("remembered choices that cannot apply keep their defaults") {
  ClearABFSettings();
  const std::vector<std::uint8_t> bytes = BuildAbf(StimulusRecording(false));
  TempFile file(".abf", bytes);
  // Without a matching signature none of the settings below would be looked at, and the checks on
  // the time and stimulus boxes would fail.
  StoreSignatureOf(bytes);
  StoreSetting(L"ABFSectionStart", L"-1.0");  // a negative time cannot apply
  StoreSetting(L"ABFSectionEnd", L"0.002");
  StoreSetting(L"ABFSectionEnabled", L"1");
  StoreSetting(L"ABFData", L"1x");  // does not parse
  StoreSetting(L"ABFTime", L"0");
  StoreSetting(L"ABFStimulus0", L"1");
  StoreSetting(L"ABFTags", L"0");
  HostWorksheet sheet;
  // Each flag starts as the opposite of what is expected, so an Inspect step that never ran cannot
  // pass for a right answer.
  bool dataChecked = false, timeChecked = true, stimulusChecked = false;
  std::wstring sectionText;
  {
    DialogDriver driver;
    driver.OpenFile(file.Path())
        .Inspect([&](HWND dialog) {
          dataChecked = IsControlChecked(dialog, kABFDataBox);
          timeChecked = IsControlChecked(dialog, kABFTimeBox);
          stimulusChecked = IsControlChecked(dialog, kABFStimulusBox);
          sectionText = ControlText(dialog, kABFSectionText);
        })
        .Click(IDCANCEL);
    CHECK(Import(sheet) == 0);
    CHECK_MESSAGE(driver.Succeeded(), driver.FailureText());
    CHECK(dataChecked);
    CHECK_FALSE(timeChecked);
    CHECK(stimulusChecked);
    // The start fell back to 0 while the end was kept, so the section runs from sample 0 to sample
    // 20 with both ends counted: 21 samples.
    CHECK(sectionText == L"Start (s): 0.0000    End (s): 0.0020    Samples: 21");
    CHECK(sheet.CellCount() == 0);
    CHECK(StoredSetting(L"ABFData") == L"1");  // Cancel stores the choices too
  }

  // Tags exclude the data boxes: remembered with Data, only Tags is checked.
  StoreSetting(L"ABFTags", L"1");
  // The signature and the Data setting of 1 that the first round left behind are still in force,
  // so this round opens with both Data and Tags remembered as on.
  bool tagsChecked = false;
  DialogDriver again;
  again.OpenFile(file.Path())
      .Inspect([&](HWND dialog) {
        dataChecked = IsControlChecked(dialog, kABFDataBox);
        tagsChecked = IsControlChecked(dialog, kABFTagsButton);
      })
      .Click(IDCANCEL);
  CHECK(Import(sheet) == 0);
  CHECK_MESSAGE(again.Succeeded(), again.FailureText());
  CHECK(tagsChecked);
  CHECK_FALSE(dataChecked);
  // The box that Tags switched off is stored as off, so the contradiction does not survive into
  // the next import.
  CHECK(StoredSetting(L"ABFData") == L"0");
}

// Runs a table of DAC and channel choices for one sweep. The expected values are in base units, so
// the steps of 5 mV and -7 mV read 0.005 and -0.007 V.
TEST_CASE("stimulus columns follow each sweep's data") {
  ClearABFSettings();
  struct Case {
    const char* what;
    bool secondDac;
    std::vector<int> channels;
    bool data;
    std::vector<double> firstRows;  // row 1 of each column after the time column
  };
  // Sample 1 of sweep 1, 1010 and 1011 counts. It is also the first sample of the step, so the
  // same row shows data and stimulus away from the holding level.
  const double c0 = SimpleValue(1, 0, 1), c1 = SimpleValue(1, 1, 1);
  const Case cases[] = {
      {"both DACs put out a waveform", true, {0, 1}, true, {c0, c1, 0.005, -0.007}},
      {"only the first DAC does", false, {0, 1}, true, {c0, c1, 0.005}},
      {"no channel selected: the first DAC alone", true, {}, false, {0.005}},
  };
  for (const Case& c : cases) {
    CAPTURE(c.what);
    ClearABFSettings();  // the files of the table share one signature
    TempFile file(".abf", BuildAbf(StimulusRecording(c.secondDac)));
    HostWorksheet sheet;
    DialogDriver driver;
    // With the settings cleared the stimulus box starts unchecked, so one click turns it on. An
    // empty channel list takes away the default selection as well.
    driver.OpenFile(file.Path()).Click(kABFStimulusBox).SelectItems(kABFChannelList, c.channels);
    // Data starts checked, so this click turns it off.
    if (!c.data) driver.Click(kABFDataBox);
    driver.Click(IDOK);
    CHECK(Import(sheet) == 0);
    CHECK_MESSAGE(driver.Succeeded(), driver.FailureText());
    // The extra column is the time column, which stays on in each row of the table.
    REQUIRE(sheet.UsedColumns() == int(c.firstRows.size()) + 1);
    CHECK(sheet.UsedRows() == 64);
    for (std::size_t i = 0; i < c.firstRows.size(); ++i) {
      CAPTURE(i);
      CHECK(sheet.Number(1, int(i) + 1) == doctest::Approx(c.firstRows[i]));
    }
    // The stimulus columns come last and are back at the holding level at the sweep's end.
    for (std::size_t i = c.channels.size(); i < c.firstRows.size(); ++i) {
      // The step covers samples 1 to 10, so row 63 lies well behind it. Counting starts at the
      // number of channels because that many data columns come first; with no channel selected it
      // starts at 0.
      CHECK(sheet.Number(63, int(i) + 1) == 0.0);
    }
  }
  SUBCASE("a DAC without a waveform leaves the box disabled, also when the tags were chosen") {
    AbfRecording recording = StimulusRecording(false);
    // DAC 1 is off already, so now neither DAC has a waveform and the remembered stimulus choice
    // has nothing to apply to.
    recording.dacs[0].waveformEnable = 0;
    const std::vector<std::uint8_t> bytes = BuildAbf(recording);
    TempFile file(".abf", bytes);
    for (const wchar_t* tags : {L"0", L"1"}) {
      CAPTURE(tags);
      // Cancelling rewrites the settings, among them ABFStimulus0 as 0, so each round has to store
      // them afresh.
      StoreSignatureOf(bytes);
      StoreSetting(L"ABFStimulus0", L"1");
      StoreSetting(L"ABFTags", tags);
      HostWorksheet sheet;
      bool enabled = true;
      DialogDriver driver;
      driver.OpenFile(file.Path())
          .Inspect([&](HWND dialog) { enabled = IsControlEnabled(dialog, kABFStimulusBox); })
          .Click(IDCANCEL);
      CHECK(Import(sheet) == 0);
      CHECK_MESSAGE(driver.Succeeded(), driver.FailureText());
      CHECK_FALSE(enabled);
      CHECK(StoredSetting(L"ABFStimulus0") == L"0");
    }
  }
}

// The recording has 70000 samples, more than the 65536 of one block, so its columns take more than
// one write.
TEST_CASE("the time column alone, and a column longer than one block") {
  ClearABFSettings();
  AbfRecording recording;
  recording.channels[0].units = "mV";
  // The modulus keeps the counts inside 16 bits. It also does not divide 65536, so row 65536 holds
  // 5536 rather than 0, and a column that began again at the block's edge would show.
  for (int i = 0; i < 70000; ++i) recording.samples.push_back(std::int16_t(i % 20000));
  TempFile file(".abf", BuildAbf(recording));
  {
    HostWorksheet sheet;
    DialogDriver driver;
    driver.OpenFile(file.Path()).Click(IDOK);
    CHECK(Import(sheet) == 0);
    CHECK_MESSAGE(driver.Succeeded(), driver.FailureText());
    CHECK(sheet.UsedRows() == 70000);
    // The last row of the first block, the first row of the second and the last row of the column.
    for (const int row : {65535, 65536, 69999}) {
      CAPTURE(row);
      CHECK(sheet.Number(row, 0) == doctest::Approx(row * 100e-6));
      CHECK(sheet.Number(row, 1) == doctest::Approx((row % 20000) * kStep * 1e-3));
    }
  }
  {
    HostWorksheet sheet;
    DialogDriver driver;
    // Data starts checked; this click leaves the time column as the only one, still at its full
    // length.
    driver.OpenFile(file.Path()).Click(kABFDataBox).Click(IDOK);
    CHECK(Import(sheet) == 0);
    CHECK_MESSAGE(driver.Succeeded(), driver.FailureText());
    CHECK(sheet.UsedColumns() == 1);
    CHECK(sheet.Number(69999, 0) == doctest::Approx(69999 * 100e-6));
  }
}

TEST_CASE("tags: their times and comments") {
  ClearABFSettings();
  AbfRecording recording = SimpleAbfRecording(2.0, 1, 10);
  // Tag times are counted in units of 10 us: 100 units are 0.001 s, and the last tag's 300 are
  // 0.003 s.
  recording.synchTimeUnit = 10.0f;
  recording.tags = {{100, "drug on", kAbfCommentTag, 0},
                    {200, "=wash", kAbfCommentTag, 0},
                    {300, "", kAbfTimeTag, 0}};
  TempFile file(".abf", BuildAbf(recording));
  HostWorksheet sheet;
  std::vector<std::wstring> tagLines;
  {
    DialogDriver driver;
    driver.OpenFile(file.Path())
        .Inspect([&](HWND dialog) { tagLines = ListLines(dialog, kABFTagList); })
        .Click(kABFTagsButton)
        .Click(IDOK);
    CHECK(Import(sheet) == 0);
    CHECK_MESSAGE(driver.Succeeded(), driver.FailureText());
  }
  REQUIRE(tagLines.size() == 3);
  CHECK(tagLines[0] == L"0   0.001000s   Comment   drug on");
  // Tags take the place of the data columns: one row for each tag, with its time and then its
  // comment.
  CHECK(sheet.UsedColumns() == 2);
  CHECK(sheet.UsedRows() == 3);
  CHECK(sheet.Number(2, 0) == doctest::Approx(0.003));
  CHECK(sheet.Text(0, 1) == L"drug on");
  CHECK(sheet.Text(1, 1) == L"=wash");  // a text, not a formula
  // A tag without a comment leaves its cell unwritten, which differs from a cell holding a text of
  // no characters.
  CHECK(sheet.Cell(2, 1).kind == HostCellKind::kEmpty);

  SUBCASE("a file without tags writes nothing") {
    // Importing tags where there are none still succeeds, and it must not touch a cell, not even
    // to clear one.
    TempFile untagged(".abf", BuildAbf(SimpleAbfRecording(2.0, 1, 10)));
    HostWorksheet empty;
    DialogDriver driver;
    driver.OpenFile(untagged.Path()).Click(kABFTagsButton).Click(IDOK);
    CHECK(Import(empty) == 0);
    CHECK_MESSAGE(driver.Succeeded(), driver.FailureText());
    CHECK(empty.CellCount() == 0);
  }
}

// A cancel counts as success, status 0, and shows no message. A failure shows one message box and
// returns a status other than 0: 4 when the file cannot be read, 1 when Excel refuses.
TEST_CASE("ways out: cancel, a damaged file, a sheet that refuses") {
  ClearABFSettings();
  TempFile file(".abf", BuildAbf(SimpleAbfRecording(2.0, 1, 10)));
  SUBCASE("cancelling the file dialog") {
    HostWorksheet sheet;
    DialogDriver driver;
    driver.CancelFile();
    CHECK(Import(sheet) == 0);
    CHECK_MESSAGE(driver.Succeeded(), driver.FailureText());
    CHECK(sheet.CellCount() == 0);
  }
  SUBCASE("cancelling the import dialog") {
    HostWorksheet sheet;
    DialogDriver driver;
    driver.OpenFile(file.Path()).Click(IDCANCEL);
    CHECK(Import(sheet) == 0);
    CHECK_MESSAGE(driver.Succeeded(), driver.FailureText());
    CHECK(sheet.CellCount() == 0);
    // Only the sheet's first reference is left, so the import has released whatever it took,
    // although it wrote nothing.
    CHECK(sheet.References() == 1);
  }
  SUBCASE("a damaged file") {
    std::vector<std::uint8_t> bytes = BuildAbf(SimpleAbfRecording(2.0, 1, 10));
    // The cut falls inside the file's header, so the error comes up before there is an import
    // dialog; the driver has no step for one.
    bytes.resize(100);
    TempFile damaged(".abf", bytes);
    HostWorksheet sheet;
    DialogDriver driver;
    // The message box holds up the import until it is answered, so the answer has to be set up
    // beforehand.
    driver.OpenFile(damaged.Path()).AnswerMessageBox();
    CHECK(Import(sheet) == 4);
    CHECK_MESSAGE(driver.Succeeded(), driver.FailureText());
    REQUIRE(driver.MessageBoxes().size() == 1);
    CHECK(driver.MessageBoxes()[0].caption == L"Tarnivelle Error");
    CHECK(driver.MessageBoxes()[0].text == L"ABF: The file is corrupted.");
  }
  SUBCASE("a sheet that refuses the second column") {
    HostWorksheet sheet;
    // Each column asks for the names Range and Value and calls each: the 6th call gets the second
    // column's range.
    sheet.FailCall(6, HostFault{DISP_E_EXCEPTION, L"The sheet is protected.", 0});
    DialogDriver driver;
    driver.OpenFile(file.Path()).Click(IDOK).AnswerMessageBox();
    // The sheet's own error text is shown under an Excel caption, apart from the ABF errors, which
    // have another caption and status.
    CHECK(Import(sheet) == 1);
    CHECK_MESSAGE(driver.Succeeded(), driver.FailureText());
    REQUIRE(driver.MessageBoxes().size() == 1);
    CHECK(driver.MessageBoxes()[0].caption == L"Excel Error");
    CHECK(driver.MessageBoxes()[0].text == L"The sheet is protected.");
    CHECK(sheet.UsedColumns() == 1);  // the time column stays
    // The range objects must be released on the failing path too.
    CHECK(sheet.LiveRanges() == 0);
  }
}

TEST_CASE("the stimulus columns of a protocol whose epochs grow from no samples") {
  ClearABFSettings();
  // DAC 0 steps to 5 V for 3 samples, to 20 V for 0 samples (4 more a sweep), then ramps over 4
  // samples to a level of a user list whose values are parted by a tab. A record of an epoch
  // numbered 10 stands for no epoch.
  AbfRecording recording = SimpleAbfRecording(2.0, 2, 64);
  AbfDacSetup dac;
  // Levels in V need no scaling, so the expected numbers below are the epochs' levels as they
  // stand.
  dac.units = "V";
  dac.waveformEnable = 1;
  dac.waveformSource = kAbfEpochWaveform;
  recording.dacs = {dac, dac};
  recording.dacs[1].waveformEnable = 0;
  // Leaves the DAC number, the increments and the rest at their defaults; the one increment the
  // test needs is set afterwards.
  const auto epoch = [](int number, std::int16_t type, float level, std::int32_t duration) {
    AbfEpochSetup e;
    e.epoch = number;
    e.type = type;
    e.initLevel = level;
    e.initDuration = duration;
    return e;
  };
  recording.epochs = {epoch(0, kAbfEpochStep, 5, 3), epoch(1, kAbfEpochStep, 20, 0),
                      epoch(2, kAbfEpochRamp, 0, 4), epoch(10, kAbfEpochStep, 99, 2)};
  // The second step lasts 0 samples in sweep 1 and 0 + 4 = 4 in sweep 2.
  recording.epochs[1].durationInc = 4;
  // The list overrides the end level of epoch 2: its first value, 0, serves sweep 1 and its
  // second, -8, serves sweep 2.
  recording.userLists = {{0, kAbfListEpochLevel + 2, 0, "0\t-8"}};
  TempFile file(".abf", BuildAbf(recording));
  HostWorksheet sheet;
  DialogDriver driver;
  driver.OpenFile(file.Path())
      .SelectItems(kABFSweepList, {0, 1})
      .SelectItems(kABFChannelList, {})
      .Click(kABFDataBox)  // off
      .Click(kABFStimulusBox)
      .Click(IDOK);
  CHECK(Import(sheet) == 0);
  CHECK_MESSAGE(driver.Succeeded(), driver.FailureText());
  // Time and one stimulus column for each of the two sweeps. DAC 1 is off, and data is switched
  // off.
  REQUIRE(sheet.UsedColumns() == 3);
  // One holding sample, three at 5, then the ramp. It sets out from 20, the level of the step
  // before it, although that step has no samples in this sweep, and falls by (0 - 20) / 4 = -5 a
  // sample. The end level itself is not reached within the ramp; the holding level follows.
  const std::vector<double> sweep1 = {0, 5, 5, 5, 20, 15, 10, 5, 0, 0};
  // Now the step has its 4 samples at 20, and the ramp falls by (-8 - 20) / 4 = -7 a sample: 20,
  // 13, 6, -1.
  const std::vector<double> sweep2 = {0, 5, 5, 5, 20, 20, 20, 20, 20, 13, 6, -1, 0, 0};
  for (std::size_t row = 0; row < sweep2.size(); ++row) {
    CAPTURE(row);
    if (row < sweep1.size()) CHECK(sheet.Number(int(row), 1) == doctest::Approx(sweep1[row]));
    CHECK(sheet.Number(int(row), 2) == doctest::Approx(sweep2[row]));
  }
}

TEST_CASE("the sweep list's start times from a list of start-to-start intervals") {
  struct Case {
    std::int16_t repeat;
    std::vector<std::wstring> lines;
  };
  // Five sweeps need four intervals, but the list has two. Without repeat the last value goes on:
  // 0.5, 1.5, 1.5, 1.5 give starts up to 5.0 s. With repeat the list begins again: 0.5, 1.5, 0.5,
  // 1.5 end at 4.0 s.
  const Case cases[] = {
      {0,
       {L"1   0.000000s   10", L"2   0.500000s   10", L"3   2.000000s   10", L"4   3.500000s   10",
        L"5   5.000000s   10"}},
      {1,
       {L"1   0.000000s   10", L"2   0.500000s   10", L"3   2.000000s   10", L"4   2.500000s   10",
        L"5   4.000000s   10"}},
  };
  for (const Case& c : cases) {
    CAPTURE(c.repeat);
    ClearABFSettings();
    AbfRecording recording = SimpleAbfRecording(2.0, 5, 10);
    recording.userLists = {{0, kAbfListEpisodeStartToStart, c.repeat, "0.5\t1.5"}};
    TempFile file(".abf", BuildAbf(recording));
    HostWorksheet sheet;
    std::vector<std::wstring> lines;
    DialogDriver driver;
    driver.OpenFile(file.Path())
        .Inspect([&](HWND dialog) { lines = ListLines(dialog, kABFSweepList); })
        .Click(IDCANCEL);
    CHECK(Import(sheet) == 0);
    CHECK_MESSAGE(driver.Succeeded(), driver.FailureText());
    CHECK(lines == c.lines);
  }
}

// The header claims more than the file holds, as when a recording breaks off. The data present
// decides the length: 600 rows, not the 1000 claimed.
TEST_CASE("a gap-free recording cut short imports the samples it holds") {
  ClearABFSettings();
  AbfRecording recording = SimpleAbfRecording(2.0, 1, 600);
  recording.operationMode = kAbfGapFree;
  // A gap-free recording counts no episodes here, yet it still has to be offered as one sweep that
  // can be imported.
  recording.episodes = 0;
  recording.actualAcqLength = 2000;  // 1,000 samples of each channel claimed
  TempFile file(".abf", BuildAbf(recording));
  HostWorksheet sheet;
  DialogDriver driver;
  driver.OpenFile(file.Path()).Click(IDOK);
  CHECK(Import(sheet) == 0);
  CHECK_MESSAGE(driver.Succeeded(), driver.FailureText());
  CHECK(sheet.UsedColumns() == 2);
  CHECK(sheet.UsedRows() == 600);
  CHECK(sheet.Number(599, 0) == doctest::Approx(599 * 100e-6));
  CHECK(sheet.Number(599, 1) == doctest::Approx(SimpleValue(1, 0, 599)));
}

// The markers belong to a shown sweep. A press where one would stand must do nothing while no
// sweep is selected; otherwise selecting a sweep again would reveal a section nobody set.
TEST_CASE("with no sweep selected a press in the preview grabs no marker") {
  ClearABFSettings();
  TempFile file(".abf", BuildAbf(SimpleAbfRecording(2.0, 1, 50)));
  HostWorksheet sheet;
  std::wstring sectionText;
  DialogDriver driver;
  driver.OpenFile(file.Path())
      .SelectItems(kABFSweepList, {})
      .Drag(kABFPreview, 2, 60, 10)  // where the left marker would be
      .SelectItems(kABFSweepList, {0})
      .Inspect([&](HWND dialog) { sectionText = ControlText(dialog, kABFSectionText); })
      .Click(IDOK);
  CHECK(Import(sheet) == 0);
  CHECK_MESSAGE(driver.Succeeded(), driver.FailureText());
  // The wording without a section. The duration is the time of the last sample, 49 * 100 us =
  // 0.0049 s, and not 50 intervals.
  CHECK(sectionText == L"Duration (s): 0.0049    Samples: 50");
  CHECK(sheet.UsedRows() == 50);
  CHECK(StoredSetting(L"ABFSectionEnabled") == L"0");
}

TEST_CASE("a section that starts after the chosen sweep's last sample holds no samples") {
  ClearABFSettings();
  // Two events of 100 and 10 samples, 100 us apart.
  AbfRecording recording;
  recording.operationMode = 1;
  recording.episodes = 2;
  // Two sweeps of unequal length, the start of each followed by its number of samples; 100 + 10
  // account for the 110 samples stored below.
  recording.synch = {{0, 100}, {200, 10}};
  for (int i = 0; i < 110; ++i) recording.samples.push_back(std::int16_t(i));
  TempFile file(".abf", BuildAbf(recording));
  HostWorksheet sheet;
  std::wstring sectionText;
  // Starts as true, so the final check shows that the button was really looked at.
  bool importEnabled = true;
  DialogDriver driver;
  driver.OpenFile(file.Path())
      .Click(kABFSectionButton)
      .Type(kSectionStartEdit, "0.005")
      .Type(kSectionEndEdit, "0.008")
      .Click(kSectionOk)
      .SelectItems(kABFSweepList, {1})
      .Inspect([&](HWND dialog) {
        sectionText = ControlText(dialog, kABFSectionText);
        importEnabled = IsControlEnabled(dialog, IDOK);
      })
      .Click(IDCANCEL);
  CHECK(Import(sheet) == 0);
  CHECK_MESSAGE(driver.Succeeded(), driver.FailureText());
  // The section, samples 50 to 80, was set while the long sweep was selected and is kept on the
  // change of sweep. The short sweep ends at sample 9, 0.0009 s, so nothing of it falls inside,
  // and the import button is disabled.
  CHECK(sectionText == L"Start (s): 0.0050    End (s): 0.0080    Samples: 0");
  CHECK_FALSE(importEnabled);
}
