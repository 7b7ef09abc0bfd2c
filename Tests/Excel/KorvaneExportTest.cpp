// The Korvane import as a macro runs it: TarnivelleXL.dll loaded from the tests' folder, its
// export called with a worksheet stand-in, the real file-open and import dialogs worked by the
// dialog driver.
#include <doctest.h>

#include <cmath>
#include <string>
#include <vector>

#include "Builders/KorvaneBuilder.h"
#include "Builders/TempFile.h"
#include "Common/SystemText.h"
#include "Common/Text.h"
#include "Common/Windows.h"
#include "Host/DialogDriver.h"
#include "Host/HostWorksheet.h"
#include "Korvane/KorvaneImportDialog.h"
#include "LibraryExport.h"

namespace {

// The status is 0 after an import, after Cancel and after a file that cannot be opened. It is 2
// when an import that had begun stops at damaged data.
int Import(HostWorksheet& sheet) {
  const int status = CallLibraryExport("XLKorvaneFileLoad", sheet);
  REQUIRE_MESSAGE(status != -999, "TarnivelleXL.dll or its export XLKorvaneFileLoad is missing");
  return status;
}

// Each test's recording has a file identifier of its own, so no choices remembered for another
// test's file apply to it.
KorvaneRecording FreshRecording() {
  // The counter is set once, from the system's tick count, and goes up with every call.
  // Identifiers therefore differ within a run, and a later run most likely starts elsewhere, clear
  // of the choices this one leaves in the settings.
  static std::uint32_t next = GetTickCount();
  KorvaneRecording recording = KorvaneExampleRecording();
  recording.fileId = ++next;
  return recording;
}

// The result refers into the recording, which has to outlive it. Only series 0 is reached.
const KorvaneBuildSegment& Segment(const KorvaneRecording& r, int sweep, int segment) {
  return r.series[0]
      .sweeps[static_cast<std::size_t>(sweep)]
      .segments[static_cast<std::size_t>(segment)];
}

}  // namespace

// The layouts share one recording and so one file identifier. A later pass may open on the choices
// of an earlier one, which is why segments, channels and section are all set explicitly.
TEST_CASE("one recording imports with the same cells from every layout") {
  const KorvaneRecording recording = FreshRecording();
  // Samples 55 to 123: across the block bounds at 60 and 100, in both segments.
  const int first = 55;
  // At 0.1 ms per sample, 0.0055 s is sample 55 and 0.0123 s is sample 123. Both ends are
  // included: 123 - 55 + 1 = 69.
  const int count = 69;
  for (const int layout : {1, 2, 4, 5}) {
    CAPTURE(layout);
    TempFile file(".korvane", BuildKorvaneFile(recording, layout));
    HostWorksheet sheet;
    DialogDriver driver;
    // The section dialog opens over the import dialog, and its controls 3 and 4 take the start and
    // the end. The driver has to wait for each caption in turn, or the next step would go to the
    // wrong dialog; the import dialog's caption is the file's path.
    driver.OpenFile(file.Path())
        .SelectItems(kKorvaneSegmentList, {0, 1})
        .SelectItems(kKorvaneChannelList, {0, 1})
        .Click(kKorvaneSectionButton)
        .WaitForCaption(L"Section")
        .Type(3, "0.0055")
        .Type(4, "0.0123")
        .Click(IDOK)
        .WaitForCaption(file.Path())
        .Click(kKorvaneImport);
    CHECK(Import(sheet) == 0);
    REQUIRE_MESSAGE(driver.Succeeded(), driver.FailureText());
    // The one reference left is the sheet's own: the export has released the sheet and every range
    // it took.
    CHECK(sheet.LiveRanges() == 0);
    CHECK(sheet.References() == 1);

    // Time, then segment 0's two channels, then segment 1's.
    REQUIRE(sheet.UsedColumns() == 5);
    CHECK(sheet.UsedRows() == count);
    for (int row = 0; row < count; ++row) {
      // Time counts from the segment's start and not from the section's, so the first row shows
      // 0.0055 and not 0.
      CHECK(sheet.Number(row, 0) == doctest::Approx((first + row) * 1e-4).epsilon(1e-12));
      const auto sample = static_cast<std::size_t>(first) + static_cast<std::size_t>(row);
      for (int g = 0; g < 2; ++g) {
        for (int c = 0; c < 2; ++c) {
          const double expected =
              KorvanePhysical(recording.channels[static_cast<std::size_t>(c)],
                              Segment(recording, 0, g).raw[static_cast<std::size_t>(c)][sample]);
          // Segment 1's channel 0 is in column 1 + 2 * 1 + 0 = 3. REQUIRE stops at the first wrong
          // cell, as one shift would otherwise report hundreds.
          REQUIRE(sheet.Number(row, 1 + 2 * g + c) == doctest::Approx(expected).epsilon(1e-12));
        }
      }
    }
  }
}

TEST_CASE("markers arrive as four columns in time order") {
  // The marker times are sample numbers; the time column and the list show them in seconds.
  const double samples[] = {10, 10, 20, 30, 40};
  // The changes are plain function pointers, which works because the lambdas capture nothing. Each
  // one alters a fresh recording before it is built.
  struct Case {
    const char* what;
    void (*change)(KorvaneRecording&);
    double secondsPerSample;
  };
  // The last marker, at sample 40, is expected at 0.004 s with the usual rate and at 40 s where
  // the rate is unusable. Each of these changes must still give all five markers.
  const Case cases[] = {
      {"as recorded", [](KorvaneRecording&) {}, 1e-4},
      {"after an empty marker block",
       [](KorvaneRecording& r) { r.series[0].sweeps[0].emptyMarkerBlock = true; }, 1e-4},
      {"with a marker buffer larger than the file",
       [](KorvaneRecording& r) { r.declaredMarkerBuffer = std::int64_t{1} << 50; }, 1e-4},
      // A length that only a read of the marker's data block would use, and that then reads
      // nothing.
      {"with a marker whose data in the file has a negative length",
       [](KorvaneRecording& r) { r.series[0].sweeps[0].markers[4].statedFileData = -5; }, 1e-4},
      // Without a usable sample rate a sample counts as a second, as in the list.
      {"at a rate of 0", [](KorvaneRecording& r) { r.clock = 0; }, 1.0},
      {"at a negative rate", [](KorvaneRecording& r) { r.clock = -20000; }, 1.0},
      {"at an infinite rate", [](KorvaneRecording& r) { r.divisor = 0; }, 1.0},
  };
  for (const Case& c : cases) {
    CAPTURE(c.what);
    KorvaneRecording recording = FreshRecording();
    c.change(recording);
    // Layout 2 has no marker definitions and offers no marker import, so it cannot be part of this
    // loop.
    for (const int layout : {4, 5}) {
      CAPTURE(layout);
      TempFile file(".korvane", BuildKorvaneFile(recording, layout));
      HostWorksheet sheet;
      ControlState timeBox;
      ControlState sectionButton;
      std::vector<std::wstring> list;
      DialogDriver driver;
      // Markers are imported with no channel selected. Their four columns are fixed, so the time
      // box and the section button are expected to be there but disabled.
      driver.OpenFile(file.Path())
          .Click(kKorvaneMarkersChoice)
          .SelectItems(kKorvaneChannelList, {})
          .Inspect([&](HWND dialog) {
            timeBox = ReadControl(dialog, kKorvaneTimeBox);
            sectionButton = ReadControl(dialog, kKorvaneSectionButton);
            list = ListLines(dialog, kKorvaneMarkerList);
          })
          .Click(kKorvaneImport);
      CHECK(Import(sheet) == 0);
      REQUIRE_MESSAGE(driver.Succeeded(), driver.FailureText());
      CHECK(timeBox.exists);
      CHECK_FALSE(timeBox.enabled);
      CHECK(sectionButton.exists);
      CHECK_FALSE(sectionButton.enabled);
      REQUIRE(sheet.UsedColumns() == 4);
      REQUIRE(sheet.UsedRows() == 5);
      REQUIRE(list.size() == 5);
      const double values[] = {1.0, 0.75, 0.5, 0.25, -2.5e-12};
      const wchar_t* names[] = {L"Event", L"Stim", L"Stim", L"Stim", L"Trace"};
      const wchar_t* texts[] = {L"", L"ten", L"twenty", L"thirty", L""};
      // The first two markers share sample 10, so the order expected of them is that of the
      // recording: Event, then Stim.
      for (int row = 0; row < 5; ++row) {
        const double seconds = samples[row] * c.secondsPerSample;
        CHECK(sheet.Number(row, 0) == doctest::Approx(seconds));
        // The list rounds to three decimals, so sample 10 reads 0.001s. The three spaces on both
        // sides make the search match a whole field and not the tail of a longer number.
        CHECK(list[static_cast<std::size_t>(row)].find(Widen(Format("   %.3fs   ", seconds))) !=
              std::wstring::npos);
        // The sheet gets the value in its base unit, unscaled and unrounded, while the list shows
        // the same marker as -2.5000 pA.
        CHECK(sheet.Number(row, 1) == values[row]);
        CHECK(sheet.Text(row, 2) == names[row]);
        CHECK(sheet.Text(row, 3) == texts[row]);
      }
    }
  }
}

TEST_CASE("a block buffer declared larger than the file imports as usual") {
  // A short recording may declare a buffer sized for the largest block it could have held;
  // one of 2^50 bytes cannot be allocated, so the import shows that none is.
  KorvaneRecording recording = FreshRecording();
  for (const int layout : {1, 2, 4, 5}) {
    CAPTURE(layout);
    // Layout 1 is given the largest unsigned 32-bit value instead. The conditional converts it to
    // a 64-bit integer, so it stays positive and does not become -1.
    recording.declaredBlockBuffer = layout == 1 ? 0xFFFFFFFF : std::int64_t{1} << 50;
    TempFile file(".korvane", BuildKorvaneFile(recording, layout));
    HostWorksheet sheet;
    DialogDriver driver;
    driver.OpenFile(file.Path()).Click(kKorvaneImport);
    CHECK(Import(sheet) == 0);
    REQUIRE_MESSAGE(driver.Succeeded(), driver.FailureText());
    CHECK(driver.MessageBoxes().empty());
    // Time and channel 0 of segment 0, whole.
    REQUIRE(sheet.UsedColumns() == 2);
    REQUIRE(sheet.UsedRows() == 250);
    for (int row = 0; row < 250; ++row) {
      const double expected = KorvanePhysical(
          recording.channels[0], Segment(recording, 0, 0).raw[0][static_cast<std::size_t>(row)]);
      REQUIRE(sheet.Number(row, 1) == doctest::Approx(expected).epsilon(1e-12));
    }
  }
}

TEST_CASE("a calibration that gives no number is a damaged file, not a column of such values") {
  // An amplifier gain of 0, or a converter whose maximum is its minimum, divides by zero.
  wchar_t corrupt[256];
  // The message is the system's own text, in the system's language, so the expected text is
  // fetched the same way and not written out here.
  SystemErrorText(kErrorFileCorrupt, corrupt, 256);
  for (const int layout : {1, 2, 4, 5}) {
    for (const bool noGain : {true, false}) {
      CAPTURE(layout);
      CAPTURE(noGain);
      KorvaneRecording recording = FreshRecording();
      // Channel 0 is the one imported by default, so the damage is met without any selection. It
      // is a reference into the recording, and both changes have to come before the file is built.
      KorvaneBuildChannel& channel = recording.channels[0];
      if (noGain) {
        channel.gain = 0;
      } else {
        channel.adcMaximum = channel.adcMinimum;
      }
      TempFile file(".korvane", BuildKorvaneFile(recording, layout));
      HostWorksheet sheet;
      DialogDriver driver;
      driver.OpenFile(file.Path()).Click(kKorvaneImport).AnswerMessageBox();
      // The status is 2 because the import had begun; a file that cannot even be opened gives 0.
      CHECK(Import(sheet) == 2);
      REQUIRE_MESSAGE(driver.Succeeded(), driver.FailureText());
      REQUIRE(driver.MessageBoxes().size() == 1);
      CHECK(driver.MessageBoxes()[0].text == corrupt);
      // The time column stays; no value of the channel is written.
      CHECK(sheet.UsedColumns() == 1);
    }
  }
}

TEST_CASE("a segment that names another one's blocks is a damaged file, not a copy of them") {
  wchar_t corrupt[256];
  SystemErrorText(kErrorFileCorrupt, corrupt, 256);
  for (const int layout : {1, 2, 4, 5}) {
    CAPTURE(layout);
    KorvaneRecording recording = FreshRecording();
    std::vector<KorvaneBuildSegment>& segments = recording.series[0].sweeps[0].segments;
    // Both segments are copies of the first, so they agree in length and samples and only the
    // reference to the blocks is wrong. The list is built before the assignment replaces the
    // vector, so reading segments[0] here is sound.
    segments = {segments[0], segments[0]};
    segments[1].previousBlocks = true;
    TempFile file(".korvane", BuildKorvaneFile(recording, layout));
    HostWorksheet sheet;
    DialogDriver driver;
    // With both segments selected, the first is read whole before the second is found to be
    // damaged. That is why one data column remains beside Time.
    driver.OpenFile(file.Path())
        .SelectItems(kKorvaneSegmentList, {0, 1})
        .SelectItems(kKorvaneChannelList, {0})
        .Click(kKorvaneImport)
        .AnswerMessageBox();
    CHECK(Import(sheet) == 2);
    REQUIRE_MESSAGE(driver.Succeeded(), driver.FailureText());
    REQUIRE(driver.MessageBoxes().size() == 1);
    CHECK(driver.MessageBoxes()[0].text == corrupt);
    // Time and the first segment; the second one's column is not written.
    CHECK(sheet.UsedColumns() == 2);
  }
}

TEST_CASE("changing series and sweep refills the lists") {
  TempFile file(".korvane", BuildKorvaneFile(FreshRecording(), 5));
  struct Seen {
    std::vector<std::wstring> sweeps, segments, markers;
  };
  Seen start, otherSeries, secondSweep, back;
  // The step it returns keeps a reference to the given Seen and fills it when the driver gets
  // there, during the import. The four objects therefore have to live until Import returns.
  auto look = [](Seen& seen) {
    return [&seen](HWND dialog) {
      seen = {ListLines(dialog, kKorvaneSweepList), ListLines(dialog, kKorvaneSegmentList),
              ListLines(dialog, kKorvaneMarkerList)};
    };
  };
  HostWorksheet sheet;
  DialogDriver driver;
  // Each selection is followed by a look at the lists. Series 0 has to be chosen again before its
  // second sweep can be, as series 1 has only one sweep.
  driver.OpenFile(file.Path())
      .Inspect(look(start))
      .SelectItems(kKorvaneSeriesList, {1})
      .Inspect(look(otherSeries))
      .SelectItems(kKorvaneSeriesList, {0})
      .SelectItems(kKorvaneSweepList, {1})
      .Inspect(look(secondSweep))
      .SelectItems(kKorvaneSweepList, {0})
      .Inspect(look(back))
      .Click(kKorvaneCancel);
  CHECK(Import(sheet) == 0);
  REQUIRE_MESSAGE(driver.Succeeded(), driver.FailureText());
  CHECK(sheet.CellCount() == 0);

  // Sweep times count from the series' start, or from the file's creation in a series
  // without a time of its own.
  CHECK(start.sweeps ==
        std::vector<std::wstring>{L"0   1.000000s   0.042000s   first sweep   sweep text",
                                  L"1   4.000000s   0.003000s   second sweep   "});
  // The times fit the sample counts: segment 1 starts after 250 samples of 0.1 ms, at 0.025 s, and
  // its 170 samples end at 0.042 s, the duration shown for the sweep.
  CHECK(start.segments ==
        std::vector<std::wstring>{L"0   0.000000s   250", L"1   0.025000s   170"});
  REQUIRE(start.markers.size() == 5);
  CHECK(start.markers[0] == L"Event   0.001s   1.0000 s");
  // The list scales the unit to the value, so 0.75 V reads 750.0000 mV. A marker's text, where it
  // has one, stands between name and time.
  CHECK(start.markers[1] == L"Stim   ten   0.001s   750.0000 mV");
  CHECK(start.markers[4] == L"Trace   0.004s   -2.5000 pA");
  CHECK(otherSeries.sweeps ==
        std::vector<std::wstring>{L"0   9.000000s   0.004000s   other series sweep   "});
  CHECK(otherSeries.segments == std::vector<std::wstring>{L"0   0.000000s   40"});
  CHECK(otherSeries.markers.empty());
  // Choosing another sweep refills the segments and markers but leaves both sweeps of the series
  // listed.
  CHECK(secondSweep.sweeps.size() == 2);
  CHECK(secondSweep.segments == std::vector<std::wstring>{L"0   0.000000s   30"});
  CHECK(secondSweep.markers.empty());
  // Going back must give the same lists as at the start, with nothing left over from the other
  // sweep or series.
  CHECK(back.segments == start.segments);
  CHECK(back.markers == start.markers);
}

// doctest runs the test case once for each subcase, so every one of them starts with a file, sheet
// and driver of its own.
TEST_CASE("the import's own ways out") {
  SUBCASE("a layout without marker definitions offers the data only") {
    TempFile file(".korvane", BuildKorvaneFile(FreshRecording(), 2));
    ControlState dataChoice;
    ControlState markersChoice;
    std::vector<std::wstring> info;
    HostWorksheet sheet;
    DialogDriver driver;
    driver.OpenFile(file.Path())
        .Inspect([&](HWND dialog) {
          dataChoice = ReadControl(dialog, kKorvaneDataChoice);
          markersChoice = ReadControl(dialog, kKorvaneMarkersChoice);
          info = ListLines(dialog, kKorvaneInfoList);
        })
        .Click(kKorvaneImport);
    CHECK(Import(sheet) == 0);
    REQUIRE_MESSAGE(driver.Succeeded(), driver.FailureText());
    // The data choice is checked but disabled, since there is nothing to switch to.
    CHECK(dataChoice.checked);
    CHECK_FALSE(dataChoice.enabled);
    CHECK(markersChoice.exists);
    CHECK_FALSE(markersChoice.enabled);
    REQUIRE(info.size() == 3);
    CHECK(info[0] == L"Korvane example");
    CHECK(info[2] == L"Sampling interval: 100\u00B5s");
    // By default: time and channel 0 of segment 0, whole.
    CHECK(sheet.UsedColumns() == 2);
    CHECK(sheet.UsedRows() == 250);
  }
  SUBCASE("a file that cannot be opened is shown and the export returns 0") {
    // Sixty-four bytes of x are not a recording in any layout, so the message comes before the
    // import dialog would open and the driver has no step for that dialog.
    TempFile file(".korvane", std::vector<std::uint8_t>(64, 'x'));
    HostWorksheet sheet;
    DialogDriver driver;
    driver.OpenFile(file.Path()).AnswerMessageBox();
    CHECK(Import(sheet) == 0);
    REQUIRE_MESSAGE(driver.Succeeded(), driver.FailureText());
    REQUIRE(driver.MessageBoxes().size() == 1);
    CHECK(driver.MessageBoxes()[0].caption == L"Tarnivelle Error");
    CHECK(driver.MessageBoxes()[0].text == L"Korvane: The file is not a Velmora data file.");
  }
  SUBCASE("a segment that cannot be selected stops the import with its status") {
    KorvaneRecording recording = FreshRecording();
    // Only the second segment is misplaced, so the import writes the first and then stops.
    recording.series[0].sweeps[0].segments[1].misplaced = true;
    TempFile file(".korvane", BuildKorvaneFile(recording, 4));
    HostWorksheet sheet;
    DialogDriver driver;
    driver.OpenFile(file.Path())
        .SelectItems(kKorvaneSegmentList, {0, 1})
        .Click(kKorvaneImport)
        .AnswerMessageBox();
    CHECK(Import(sheet) == 2);
    REQUIRE_MESSAGE(driver.Succeeded(), driver.FailureText());
    wchar_t corrupt[256];
    SystemErrorText(kErrorFileCorrupt, corrupt, 256);
    REQUIRE(driver.MessageBoxes().size() == 1);
    CHECK(driver.MessageBoxes()[0].text == corrupt);
    // The columns before it stay: time and segment 0's channel, none of another segment.
    CHECK(sheet.UsedColumns() == 2);
  }
  SUBCASE("a segment that ends before the section gets no columns") {
    KorvaneRecording recording = FreshRecording();
    KorvaneBuildSegment& shorter = recording.series[0].sweeps[0].segments[0];
    // Every channel is cut to the same 50 samples, and the block list has to add up to that length
    // too.
    for (auto& raw : shorter.raw) raw.resize(50);
    shorter.blocks = {50};
    const KorvaneBuildSegment& longer = recording.series[0].sweeps[0].segments[1];
    recording.series[0].sweeps[0].segments[1].blocks = {};
    TempFile file(".korvane", BuildKorvaneFile(recording, 4));
    HostWorksheet sheet;
    DialogDriver driver;
    // Samples 100 to 169 of the longer segment; the shorter one has 50.
    driver.OpenFile(file.Path())
        .SelectItems(kKorvaneSegmentList, {0, 1})
        .Click(kKorvaneSectionButton)
        .WaitForCaption(L"Section")
        .Type(3, "0.00995")
        .Type(4, "0.01695")
        .Click(IDOK)
        .WaitForCaption(file.Path())
        .Click(kKorvaneImport);
    CHECK(Import(sheet) == 0);
    REQUIRE_MESSAGE(driver.Succeeded(), driver.FailureText());
    CHECK(sheet.UsedColumns() == 2);
    // The typed times lie half a sample off, at 99.5 and 169.5. The start goes up to sample 100
    // and the end down to 169, the last of the segment's 170, which makes 70 rows.
    CHECK(sheet.UsedRows() == 70);
    CHECK(sheet.Number(0, 0) == doctest::Approx(0.01));
    CHECK(sheet.Number(0, 1) ==
          doctest::Approx(KorvanePhysical(recording.channels[0], longer.raw[0][100])));
    CHECK(sheet.Number(69, 1) ==
          doctest::Approx(KorvanePhysical(recording.channels[0], longer.raw[0][169])));
  }
  SUBCASE("without a usable sample rate the time column counts seconds") {
    KorvaneRecording recording = FreshRecording();
    recording.divisor = 0;
    TempFile file(".korvane", BuildKorvaneFile(recording, 5));
    HostWorksheet sheet;
    DialogDriver driver;
    driver.OpenFile(file.Path()).Click(kKorvaneImport);
    CHECK(Import(sheet) == 0);
    REQUIRE_MESSAGE(driver.Succeeded(), driver.FailureText());
    // A divisor of 0 makes the rate infinite, so each sample counts as one second: row 5 reads 5
    // and the last of the 250 rows reads 249.
    CHECK(sheet.Number(5, 0) == 5.0);
    CHECK(sheet.Number(249, 0) == 249.0);
  }
  SUBCASE("a cancelled dialog writes nothing") {
    TempFile file(".korvane", BuildKorvaneFile(FreshRecording(), 1));
    HostWorksheet sheet;
    DialogDriver driver;
    // With no segment selected there is nothing to import, and Cancel still has to close the
    // dialog with status 0.
    driver.OpenFile(file.Path()).SelectItems(kKorvaneSegmentList, {}).Click(kKorvaneCancel);
    CHECK(Import(sheet) == 0);
    REQUIRE_MESSAGE(driver.Succeeded(), driver.FailureText());
    CHECK(sheet.CellCount() == 0);
  }
}

TEST_CASE("the choices are remembered for the same file only") {
  const KorvaneRecording recording = FreshRecording();
  TempFile file(".korvane", BuildKorvaneFile(recording, 5));
  {
    HostWorksheet sheet;
    DialogDriver driver;
    // The click on the time box clears it, as it is checked by default. The dialog is then
    // cancelled, so the second half of the test also shows that Cancel keeps the choices.
    driver.OpenFile(file.Path())
        .SelectItems(kKorvaneSeriesList, {1})
        .Click(kKorvaneTimeBox)
        .Click(kKorvaneCancel);
    CHECK(Import(sheet) == 0);
    REQUIRE_MESSAGE(driver.Succeeded(), driver.FailureText());
  }
  // The same file opens on series 1 without Time; another file on the defaults.
  KorvaneRecording other = recording;
  // Only the identifier differs between the two files. The step of 1000 takes it past those that
  // FreshRecording has handed out so far.
  other.fileId += 1000;
  TempFile otherFile(".korvane", BuildKorvaneFile(other, 5));
  // The changed file is opened first and the other after it, so the other would show series 1 if
  // choices were kept without regard to the file.
  for (const TempFile* f : {&file, &otherFile}) {
    const bool same = f == &file;
    CAPTURE(same);
    // The start value of -1 is no valid series, so a look that did not take place cannot pass for
    // either expected answer.
    int series = -1;
    bool time = false;
    HostWorksheet sheet;
    DialogDriver driver;
    driver.OpenFile(f->Path())
        .Inspect([&](HWND dialog) {
          // at throws if no series is selected, where an index of 0 would read past the end of an
          // empty list.
          series = ListSelectedItems(dialog, kKorvaneSeriesList).at(0);
          time = IsControlChecked(dialog, kKorvaneTimeBox);
        })
        .Click(kKorvaneCancel);
    CHECK(Import(sheet) == 0);
    REQUIRE_MESSAGE(driver.Succeeded(), driver.FailureText());
    CHECK(series == (same ? 1 : 0));
    CHECK(time == !same);
  }
}
