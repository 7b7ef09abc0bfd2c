// XLSONFileLoad through the built library, as the host calls it: the real file-open dialog, the
// real import dialog worked by the dialog driver, and the worksheet stand-in.
#include <doctest.h>

#include <cmath>
#include <string>
#include <vector>

#include "Builders/SonBuilder.h"
#include "Builders/TempFile.h"
#include "Common/Settings.h"
#include "Common/Text.h"
#include "Common/Windows.h"
#include "Host/DialogDriver.h"
#include "Host/HostWorksheet.h"
#include "LibraryExport.h"
#include "Son/Filing/SonFormat.h"
#include "StoredSettings.h"

namespace {

// Dialog 3005's controls.
enum : int {
  kChannels = 4,
  kSegments = 5,
  kTime = 6,
  kWaveform = 7,
  kPreview = 8,
  kSectionLine = 10,
  kSectionButton = 11,
  kMarker = 12,
};

// Reader indices of the file below: the event-like channels in file order, then the waveforms.
enum : int {
  // These are positions in the dialog's channel list, not channel numbers: channels 1 to 7 of the
  // file have indices 0 to 6, and the waveform channels 0 and 8 follow as 7 and 8.
  kFallIndex,
  kRiseIndex,
  kBothIndex,
  kMarkerIndex,
  kWaveMarkIndex,
  kRealMarkIndex,
  kTextIndex,
  kAdcIndex,
  kRealWaveIndex,
};

// Takes ints so that characters, hex codes and computed values can stand in one braced list; each
// is cut to its low byte.
std::vector<std::uint8_t> Bytes(std::initializer_list<int> values) {
  std::vector<std::uint8_t> bytes;
  for (const int v : values) bytes.push_back(static_cast<std::uint8_t>(v));
  return bytes;
}

// Lays a 32-bit pattern out low byte first, as the file stores it: 0x7FC00000 becomes 00 00 C0 7F.
std::vector<std::uint8_t> LittleEndian(std::uint32_t bits) {
  return Bytes({static_cast<int>(bits & 0xFF), static_cast<int>(bits >> 8 & 0xFF),
                static_cast<int>(bits >> 16 & 0xFF), static_cast<int>(bits >> 24)});
}

// One channel of every kind; times in microsecond ticks.
std::vector<std::uint8_t> EveryKindFile() {
  SonFileBuilder builder;
  SonBuilderChannel& adc = builder.Channel(0, kSonAdc);
  adc.title = "Nerve";
  adc.units = "mV";
  // 100 ticks of a microsecond put the samples 100 us apart.
  adc.divide = 100;
  adc.scale = 6553.6f;  // one unit a sample
  // Raw sample n therefore reads as n + 0.5, which shows that both scale and offset were applied.
  adc.offset = 0.5f;
  adc.blockSize = 30;  // five samples a block
  builder.AddSamples(0, 0, {0, 1, 2, 3, 4});
  // The samples before end at 400 us, so a start at 10,000 us instead of 500 leaves a gap and
  // begins a second segment; the next call begins a third in the same way.
  builder.AddSamples(0, 10000, {10, 11, 12});
  builder.AddSamples(0, 20000, {20, 21, 22, 23});

  // 2,500 four-byte times take 10,000 bytes, so the channel spans several blocks and reading it
  // has to follow them.
  builder.Channel(1, kSonEventFall).blockSize = 4096;
  std::vector<std::int32_t> many;
  many.reserve(2500);
  // Event i lies at i milliseconds, the last at 2.499 s, so a row number gives its expected time
  // directly.
  for (int i = 0; i < 2500; ++i) many.push_back(1000 * i);
  builder.AddEvents(1, many);
  builder.Channel(2, kSonEventRise);
  builder.AddEvents(2, {1000000, 2000000, 3000000});
  builder.Channel(3, kSonEventBoth);
  builder.AddEvents(3, {10, 20, 30, 40});
  builder.Channel(4, kSonMarker);
  // The four codes of a marker are imported as one signed little-endian number: 1, 2, 0, 0 gives
  // 0x0201, and a last code of 0x80 makes the number negative.
  builder.AddMarkers(4, {{50, {1, 2, 0, 0}, {}}, {60, {0xFF, 0, 0, 0x80}, {}}});

  SonBuilderChannel& marks = builder.Channel(5, kSonAdcMark);
  marks.divide = 10;
  marks.traceCount = 2;
  // Three points of two traces at two bytes a sample, 12 bytes in all; the loops below must write
  // exactly that many for each item.
  marks.extraBytes = 3 * 2 * 2;
  marks.scale = 6553.6f;
  std::vector<SonBuilderMarker> items;
  for (int item = 0; item < 3; ++item) {
    SonBuilderMarker marker{1000 * (item + 1), {static_cast<std::uint8_t>(item + 1), 0, 0, 0}, {}};
    // Samples are interleaved: both traces of point 0, then both of point 1, and so on. Trace must
    // stay the inner loop for the file to match the values expected later.
    for (int point = 0; point < 3; ++point) {
      for (int trace = 0; trace < 2; ++trace) {
        // The value tells its own origin: item 2, trace 1, point 2 gives 212, so a swapped item,
        // trace or point shows up in the checks.
        const int value = 100 * item + 10 * trace + point;
        marker.data.push_back(static_cast<std::uint8_t>(value));
        marker.data.push_back(static_cast<std::uint8_t>(value >> 8));
      }
    }
    items.push_back(marker);
  }
  builder.AddMarkers(5, items);

  builder.Channel(6, kSonRealMark).extraBytes = 4;
  builder.AddMarkers(6, {{70, {3, 0, 0, 0}, LittleEndian(std::bit_cast<std::uint32_t>(1.5f))},
                         {80, {4, 0, 0, 0}, LittleEndian(std::bit_cast<std::uint32_t>(-2.25f))}});
  builder.Channel(7, kSonTextMark).extraBytes = 12;
  // The second text looks like a formula; it must reach the sheet as the text =1+1 and not as a
  // computed 2.
  builder.AddMarkers(7, {{90, {5, 0, 0, 0}, Bytes({'f', 'i', 'r', 's', 't', 0})},
                         {95, {6, 0, 0, 0}, Bytes({'=', '1', '+', '1', 0})}});
  SonBuilderChannel& real = builder.Channel(8, kSonRealWave);
  real.divide = 50;
  builder.AddRealSamples(8, 0, {0.25f, -1.5f, 3.0f});
  return builder.Build();
}

// The remembered choices are applied to a file of the same signature; each test starts afresh.
void ForgetChoices() { DeleteStoredSettings({L"SONSignature"}); }

// One import with its own sheet and dialog driver. A test queues the dialog steps on driver, calls
// Run, and then reads status, sheet and the boxes that driver saw.
struct Import {
  HostWorksheet sheet;
  DialogDriver driver;
  int status = -1;

  // The queued steps are played while the export runs, so they must all be in place before this
  // call. With fresh false the stored choices stay, which a test needs to see them come back.
  void Run(bool fresh = true) {
    if (fresh) ForgetChoices();
    status = CallLibraryExport("XLSONFileLoad", sheet);
    // Stops the test at once when the export could not be called, since the checks after it would
    // say nothing about the import.
    REQUIRE_MESSAGE(status != -999, "TarnivelleXL.dll or its export XLSONFileLoad is missing");
    INFO(driver.FailureText());
    CHECK(driver.Succeeded());
  }
  double At(std::int64_t row, int column) const { return sheet.Number(row, column); }
};

}  // namespace

TEST_CASE("a waveform with gaps imports the chosen segments beside one time column") {
  TempFile file(".smr", EveryKindFile());
  Import import;
  import.driver.OpenFile(file.Path())
      .SelectItems(kChannels, {kAdcIndex})
      .SelectItems(kSegments, {0, 2});
  import.driver.Click(IDOK);
  import.Run();
  CHECK(import.status == 0);
  // One time column and one column for each of the two chosen segments; segment 1, left out, takes
  // no column.
  CHECK(import.sheet.UsedColumns() == 3);
  // The longest chosen segment, with five samples, sets the number of rows.
  CHECK(import.sheet.UsedRows() == 5);
  for (int r = 0; r < 5; ++r) {
    CAPTURE(r);
    // Time counts from the start of each segment, so the third segment, recorded from 20 ms on,
    // shares the rows that start at 0.
    CHECK(import.At(r, 0) == doctest::Approx(r * 100e-6));
    CHECK(import.At(r, 1) == doctest::Approx(r + 0.5));
  }
  for (int r = 0; r < 4; ++r) CHECK(import.At(r, 2) == doctest::Approx(20 + r + 0.5));
  // The third segment has only four samples; its fifth row must stay empty rather than hold a
  // zero.
  CHECK(import.sheet.Cell(4, 2).kind == HostCellKind::kEmpty);
}

TEST_CASE("a segment that ends right before the section's first sample gets no column") {
  // Segments of 5, 3 and 4 samples 100 us apart; the section's first sample is sample 3.
  TempFile file(".smr", EveryKindFile());
  Import import;
  import.driver.OpenFile(file.Path())
      .SelectItems(kChannels, {kAdcIndex})
      .SelectItems(kSegments, {0, 1, 2})
      .Click(kSectionButton);
  import.driver.Type(3, "0.00025").Type(4, "0.0004").Click(IDOK).Click(IDOK);
  import.Run();
  CHECK(import.status == 0);
  // Time, the first segment and the third. The second has samples 0 to 2 only, and a column for it
  // would be empty.
  CHECK(import.sheet.UsedColumns() == 3);
  // The start, 2.5 intervals in, moves up to sample 3. The end falls on sample 4, which a waveform
  // section leaves out, so sample 3 is the only row.
  CHECK(import.sheet.UsedRows() == 1);
  CHECK(import.At(0, 0) == doctest::Approx(300e-6));
  CHECK(import.At(0, 1) == doctest::Approx(3.5));
  CHECK(import.At(0, 2) == doctest::Approx(23.5));
}

TEST_CASE("markers dragged to both ends of a wave-marker preview give the channel's duration") {
  // Waveforms of three points 10 us apart, the last one 3,005 us in: no whole number of
  // sample intervals.
  SonFileBuilder builder;
  SonBuilderChannel& marks = builder.Channel(0, kSonAdcMark);
  marks.divide = 10;
  // One trace of three two-byte points.
  marks.extraBytes = 6;
  builder.AddMarkers(0, {{1000, {}, {}}, {2000, {}, {}}, {3005, {}, {}}});
  TempFile file(".smr", builder.Build());
  Import import;
  // The left marker out and back: the right one stays at the last column.
  import.driver.OpenFile(file.Path()).Drag(kPreview, 2, 50, 10).Drag(kPreview, 50, -20, 10);
  import.driver.Click(IDCANCEL);
  import.Run();
  // With both markers back at the ends the selection is the whole channel, so no section is in
  // force.
  CHECK(StoredSetting(L"SONSectionEnabled") == L"0");
  // 3,005 us is 300.5 intervals of 10 us; an end rounded to whole intervals would be stored as
  // 0.003 or 0.00301 instead. The value is stored although the dialog was cancelled.
  CHECK(StoredSetting(L"SONSectionEnd") == L"0.003005");
}

TEST_CASE("a version 2 recording of eight waveforms imports at each channel's own interval") {
  // One divider of 10,000 conversions shared by eight channels that sampled in turn.
  SonFileBuilder builder(2);
  for (int channel = 0; channel < 8; ++channel) {
    // 80,000 ticks are 8 times the shared 10,000, so each channel has a sample every 0.08 s.
    // Dividing by the number of channels once more would give 0.01 s.
    builder.Channel(channel, kSonAdc).divide = 80000;
    builder.AddSamples(channel, 0, {1, 2, 3});
  }
  TempFile file(".smr", builder.Build());
  Import import;
  import.driver.OpenFile(file.Path()).SelectItems(kChannels, {7}).Click(IDOK);
  import.Run();
  CHECK(import.status == 0);
  CHECK(import.sheet.UsedRows() == 3);
  CHECK(import.At(1, 0) == doctest::Approx(0.08));
  CHECK(import.At(2, 0) == doctest::Approx(0.16));
}

// Runs one import for each kind and compares every listed cell. Event channels give times alone,
// markers add a column of codes, and real and text markers add a third with their value or text.
TEST_CASE("each event and marker kind imports its own columns") {
  struct Case {
    const char* what;
    int channel;
    int columns;
    // Holds the numeric columns only; for text markers it stops one column short, and texts covers
    // the last.
    std::vector<std::vector<double>> values;  // by column, then row
    std::vector<std::wstring> texts;          // of the last column, when it holds texts
  };
  const Case cases[] = {
      {"EventRise", kRiseIndex, 1, {{1.0, 2.0, 3.0}}, {}},
      {"EventBoth", kBothIndex, 1, {{10e-6, 20e-6, 30e-6, 40e-6}}, {}},
      {"Marker",
       kMarkerIndex,
       2,
       {{50e-6, 60e-6}, {0x0201, static_cast<std::int32_t>(0x800000FF)}},
       {}},
      {"AdcMark as markers", kWaveMarkIndex, 2, {{1000e-6, 2000e-6, 3000e-6}, {1, 2, 3}}, {}},
      {"RealMark", kRealMarkIndex, 3, {{70e-6, 80e-6}, {3, 4}, {1.5, -2.25}}, {}},
      {"TextMark", kTextIndex, 3, {{90e-6, 95e-6}, {5, 6}}, {L"first", L"=1+1"}},
  };
  for (const Case& c : cases) {
    CAPTURE(c.what);
    TempFile file(".smr", EveryKindFile());
    Import import;
    import.driver.OpenFile(file.Path()).SelectItems(kChannels, {c.channel}).Click(IDOK);
    import.Run();
    CHECK(import.status == 0);
    CHECK(import.sheet.UsedColumns() == c.columns);
    for (std::size_t column = 0; column < c.values.size(); ++column) {
      const std::vector<double>& rows = c.values[column];
      // The columns of a case are equally long, so each must match the number of rows in use.
      CHECK(import.sheet.UsedRows() == static_cast<std::int64_t>(rows.size()));
      for (std::size_t row = 0; row < rows.size(); ++row) {
        CHECK(import.At(static_cast<std::int64_t>(row), static_cast<int>(column)) ==
              doctest::Approx(rows[row]));
      }
    }
    // Does nothing for the kinds without texts, whose list is empty.
    for (std::size_t row = 0; row < c.texts.size(); ++row) {
      CHECK(import.sheet.Text(static_cast<std::int64_t>(row), c.columns - 1) == c.texts[row]);
    }
  }
}

TEST_CASE("an event channel of more than 1,024 items is written whole") {
  TempFile file(".smr", EveryKindFile());
  Import import;
  import.driver.OpenFile(file.Path()).SelectItems(kChannels, {kFallIndex}).Click(IDOK);
  import.Run();
  CHECK(import.status == 0);
  CHECK(import.sheet.UsedRows() == 2500);
  // The rows on both sides of each multiple of 1,024, and the last one. An item lost or repeated
  // where one portion of 1,024 ends would shift the times from there on: row 1024 must read 1.024
  // s.
  for (const int row : {0, 1023, 1024, 2047, 2048, 2499}) {
    CAPTURE(row);
    CHECK(import.At(row, 0) == doctest::Approx(row * 1000e-6));
  }
}

TEST_CASE("wave markers import as waveforms, one column a trace of each item") {
  TempFile file(".smr", EveryKindFile());
  Import import;
  // Filled by the look below, before the waveform box is clicked, so it shows the time box while
  // the channel is still set to import as markers.
  ControlState timeBox;
  import.driver.OpenFile(file.Path()).SelectItems(kChannels, {kWaveMarkIndex});
  import.driver.Inspect([&](HWND dialog) { timeBox = ReadControl(dialog, kTime);
});
import.driver.Click(kWaveform).Click(IDOK);
import.Run();
CHECK(timeBox.exists);
// Markers bring their own times, so the choice of a time column is closed until they are imported
// as waveforms.
CHECK_FALSE(timeBox.enabled);
CHECK(import.status == 0);
// One time column and 3 items of 2 traces each.
REQUIRE(import.sheet.UsedColumns() == 7);
CHECK(import.sheet.UsedRows() == 3);
for (int point = 0; point < 3; ++point)
  CHECK(import.At(point, 0) == doctest::Approx(point * 10e-6));
for (int item = 0; item < 3; ++item) {
  for (int trace = 0; trace < 2; ++trace) {
    for (int point = 0; point < 3; ++point) {
      // Columns run through the traces of one item before the next item: item 2, trace 1 is column
      // 6, and its point 2 must read 212.
      CHECK(import.At(point, 1 + 2 * item + trace) ==
            doctest::Approx(100 * item + 10 * trace + point));
    }
  }
}
}

TEST_CASE("a RealWave channel imports its values in user units") {
  TempFile file(".smr", EveryKindFile());
  Import import;
  import.driver.OpenFile(file.Path()).SelectItems(kChannels, {kRealWaveIndex}).Click(IDOK);
  import.Run();
  CHECK(import.status == 0);
  CHECK(import.sheet.UsedColumns() == 2);
  CHECK(import.At(2, 0) == doctest::Approx(100e-6));
  // Compared exactly, since these values have exact binary forms and this kind of channel needs no
  // scaling that could round them.
  CHECK(import.At(0, 1) == 0.25);
  CHECK(import.At(1, 1) == -1.5);
  CHECK(import.At(2, 1) == 3.0);
}

TEST_CASE("a section of an event channel imports the events within it") {
  TempFile file(".smr", EveryKindFile());
  Import import;
  std::wstring line;
  std::wstring numbers;
  import.driver.OpenFile(file.Path()).SelectItems(kChannels, {kRiseIndex}).Click(kSectionButton);
  import.driver.Type(3, "1.5").Type(4, "3.5");
  import.driver.Inspect([&](HWND dialog) {
    // Read from the section dialog while it is still open: the label, the first and last event
    // numbers, and the count.
    numbers = ControlText(dialog, 1003) + L" " + ControlText(dialog, 5) + L" " +
              ControlText(dialog, 6) + L" " + ControlText(dialog, 1002);
});
import.driver.Click(IDOK);
  import.driver.Inspect([&](HWND dialog) { line = ControlText(dialog, kSectionLine);
  });
  import.driver.Click(IDOK);
  import.Run();
  // The end is held to the channel's duration, the time of its last event.
  CHECK(Narrow(numbers) == "Event: 1 2 2");
  // Read after the section dialog has closed, from the import dialog's own line: the typed end of
  // 3.5 s has become 3 s.
  CHECK(Narrow(line) == "Start (s): 1.500000    End (s): 3.000000    Events: 2");
  CHECK(import.status == 0);
  // The event at exactly 3 s counts. An event section includes its end, unlike a waveform section,
  // which stops before the sample at its end.
  CHECK(import.sheet.UsedRows() == 2);
  CHECK(import.At(0, 0) == doctest::Approx(2.0));
  CHECK(import.At(1, 0) == doctest::Approx(3.0));
  }

  // Each case overwrites a few bytes in one channel's header of an otherwise good file. The script
  // only answers a message box, so the refusal must come before any import dialog opens.
  TEST_CASE("a damaged file is refused with the library's text and status") {
    // A channel kind past the last, and a waveform's or wave marker's calibration that holds no
    // number, of which every value would be none either.
    struct Case {
      std::string what;
      int channel;
      // Offset of the damaged field from the start of the channel's header.
      std::size_t at;
      std::vector<std::uint8_t> bytes;
    };
    const Case cases[] = {
        {"kind 12", 3, 122, {12}},
        {"a scale that is no number", 0, 124, LittleEndian(0x7FC00000)},
        {"an infinite offset", 5, 128, LittleEndian(0x7F800000)},
    };
    for (const Case& c : cases) {
      CAPTURE(c.what);
      // Built anew for each case, so that the damage of one does not carry into the next.
      std::vector<std::uint8_t> bytes = EveryKindFile();
      // The temporary builder only supplies the header's position, so it must be made like the one
      // in EveryKindFile, with the default version.
      std::copy(c.bytes.begin(), c.bytes.end(),
                bytes.begin() + SonFileBuilder().ChannelHeader(c.channel) +
                    static_cast<std::ptrdiff_t>(c.at));
      TempFile file(".smr", bytes);
      Import import;
      import.driver.OpenFile(file.Path()).AnswerMessageBox();
      import.Run();
      CHECK(import.status == 1);
      REQUIRE(import.driver.MessageBoxes().size() == 1);
      CHECK(import.driver.MessageBoxes()[0].caption == L"Tarnivelle Error");
      CHECK(import.driver.MessageBoxes()[0].text == L"SON: Library: Corrupt file.");
      CHECK(import.sheet.CellCount() == 0);
    }
  }

  TEST_CASE("a path that the code page holds only with a look-alike opens no other file") {
    // Beside the folder q with its recording r.smr lies a file whose name has a fullwidth
    // backslash where q\r.smr has the backslash. Both are made by their wide names.
    const TempFile place(".dir");
    const std::wstring folder = place.Path();
    const std::wstring recording = folder + L"\\q\\r.smr";
    // The hex escape ends at the r because that is no hex digit; a name starting with a to f here
    // would be taken into the character.
    const std::wstring lookAlike = folder + L"\\q\xFF3Cr.smr";
    // Returns false when the file cannot be created or is written only in part. The handle is
    // closed before returning because it shares nothing, and an open one would keep the library
    // from the file.
    auto make = [](const std::wstring& path, const std::vector<std::uint8_t>& bytes) {
      HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
      DWORD written = 0;
      const bool made =
          file != INVALID_HANDLE_VALUE &&
          WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
          written == bytes.size();
      if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
      return made;
    };
    // Kept so that the test can leave the folder at the end: a process's current directory cannot
    // be removed.
    wchar_t current[MAX_PATH] = {};
    GetCurrentDirectoryW(MAX_PATH, current);
    CreateDirectoryW(folder.c_str(), nullptr);
    CreateDirectoryW((folder + L"\\q").c_str(), nullptr);
    // A good recording on purpose: if the name were turned into the code page's look-alike, this
    // file would open and the import dialog would appear instead of the box.
    REQUIRE(make(recording, EveryKindFile()));
    REQUIRE(make(lookAlike, {1, 2, 3}));
    Import import;
    import.driver.OpenFile(lookAlike).AnswerMessageBox();
    import.Run();
    // The path has to be refused outright, with neither the recording nor the three-byte file
    // imported in its place.
    CHECK(import.status == 1);
    REQUIRE(import.driver.MessageBoxes().size() == 1);
    CHECK(import.driver.MessageBoxes()[0].text == L"SON: Library: Read only.");
    CHECK(import.sheet.CellCount() == 0);
    // The file dialog leaves the process in the folder it chose.
    SetCurrentDirectoryW(current);
    // The files go before their folders, inner before outer, since only an empty directory can be
    // removed.
    DeleteFileW(recording.c_str());
    DeleteFileW(lookAlike.c_str());
    RemoveDirectoryW((folder + L"\\q").c_str());
    RemoveDirectoryW(folder.c_str());
  }

  TEST_CASE("a cancelled import writes nothing") {
    TempFile file(".smr", EveryKindFile());
    Import import;
    import.driver.OpenFile(file.Path()).Click(IDCANCEL);
    import.Run();
    // Cancelling returns 0 just as a finished import does, so only the empty sheet tells the two
    // apart.
    CHECK(import.status == 0);
    CHECK(import.sheet.CellCount() == 0);
  }

  TEST_CASE("the choices made for a file come back when it is opened again") {
    TempFile file(".smr", EveryKindFile());
    {
      Import first;
      first.driver.OpenFile(file.Path()).SelectItems(kChannels, {kRiseIndex}).Click(kSectionButton);
      // The first OK accepts the section and the cancel then closes the import dialog; the choices
      // have to be stored even so.
      first.driver.Type(3, "1.5").Type(4, "2.5").Click(IDOK).Click(IDCANCEL);
      first.Run();
    }
    struct Seen {
      std::vector<int> channel;
      std::string line;
    };
    // Opens the file again without clearing the settings, notes what the dialog shows at once, and
    // cancels.
    auto reopen = [&file](Seen& seen) {
      Import again;
      again.driver.OpenFile(file.Path()).Inspect([&seen](HWND dialog) {
        seen.channel = ListSelectedItems(dialog, kChannels);
        seen.line = Narrow(ControlText(dialog, kSectionLine));
      });
      again.driver.Click(IDCANCEL);
      again.Run(false);
    };
    Seen remembered;
    reopen(remembered);
    CHECK(remembered.channel == std::vector<int>{kRiseIndex});
    // Only the event at 2 s lies between 1.5 and 2.5 s.
    CHECK(remembered.line == "Start (s): 1.500000    End (s): 2.500000    Events: 1");
    // A channel that the file does not have, and a negative start, keep their defaults.
    CHECK(WriteUserSetting(L"SONChannel", L"99") == 1);
    CHECK(WriteUserSetting(L"SONSectionStart", L"-1.0") == 1);
    Seen refused;
    reopen(refused);
    // The unknown channel falls back to the first in the list, the one with 2,500 events.
    CHECK(refused.channel == std::vector<int>{0});
    // Each setting is judged by itself: the start goes back to 0 while the stored end of 2.5 s
    // still applies. All 2,500 events lie before it, the last at 2.499 s.
    CHECK(refused.line == "Start (s): 0.000000    End (s): 2.500000    Events: 2500");
  }

  TEST_CASE("the choices follow the kind of the chosen channel") {
    TempFile file(".smr", EveryKindFile());
    // Each box as enabled (+ or -) and checked (x or o), then the segments listed and the line.
    std::vector<std::string> seen;
    // Adds one line at each look, so the order of seen is the order of the steps queued below.
    auto look = [&seen](HWND dialog) {
      std::string state;
      for (const int box : {kTime, kWaveform, kMarker}) {
        state += IsControlEnabled(dialog, box) ? '+' : '-';
        state += IsControlChecked(dialog, box) ? 'x' : 'o';
        state += ' ';
      }
      state += std::to_string(ListLines(dialog, kSegments).size()) + " " +
               Narrow(ControlText(dialog, kSectionLine));
      seen.push_back(state);
    };
    Import import;
    import.driver.OpenFile(file.Path()).SelectItems(kChannels, {kTextIndex}).Inspect(look);
    import.driver.SelectItems(kChannels, {kWaveMarkIndex}).Inspect(look);
    import.driver.Click(kWaveform).Inspect(look);
    import.driver.SelectItems(kChannels, {kAdcIndex}).Inspect(look).Click(IDCANCEL);
    import.Run();
    REQUIRE(seen.size() == 4);
    // A text channel can be imported only as markers, so that box is checked but closed to change,
    // and its last marker at 95 us is the duration.
    CHECK(seen[0] == "-o -o -x 0 Duration (s): 0.000095    Events: 2");
    // Wave markers may go either way and start as markers, so both boxes are open while the time
    // box is not.
    CHECK(seen[1] == "-o +o +x 0 Duration (s): 0.00300    Events: 3");
    // Choosing waveforms opens the time box and checks it.
    CHECK(seen[2] == "+x +x +o 0 Duration (s): 0.00300    Events: 3");
    // A plain waveform can be nothing else, so that box is checked and closed. Its three segments
    // are listed, and the line speaks of the first: 5 samples span 4 intervals of 100 us.
    CHECK(seen[3] == "+x -x -o 3 Duration (s): 0.0004    Samples: 5");
  }

  TEST_CASE("a waveform with no segment chosen states no duration and offers no import") {
    // Segments of 5, 3 and 4 samples 100 us apart; then none of them.
    TempFile file(".smr", EveryKindFile());
    std::vector<std::string> lines;
    // Starts as true and is overwritten by each look, so after the run it holds the state with no
    // segment chosen.
    bool importable = true;
    auto look = [&lines, &importable](HWND dialog) {
      lines.push_back(Narrow(ControlText(dialog, kSectionLine)));
      importable = IsControlEnabled(dialog, IDOK);
    };
    Import import;
    import.driver.OpenFile(file.Path()).SelectItems(kChannels, {kAdcIndex}).Inspect(look);
    import.driver.SelectItems(kSegments, {}).Inspect(look).Click(IDCANCEL);
    import.Run();
    REQUIRE(lines.size() == 2);
    CHECK(lines[0] == "Duration (s): 0.0004    Samples: 5");
    CHECK(lines[1] == "");
    CHECK_FALSE(importable);
  }

  TEST_CASE("a marker channel whose times turn back is refused, not read under others' numbers") {
    // Texts 0 to 19 ten ticks apart, but for text 9 stored at 1,000: found by their times, the
    // texts after it came each one item late.
    SonFileBuilder builder;
    builder.Channel(0, kSonTextMark).extraBytes = 4;
    std::vector<SonBuilderMarker> items;
    for (int i = 0; i < 20; ++i) {
      const std::string text = std::to_string(i);
      // Item 9 stands at 1,000 ticks and item 10 at 100, the one place where time runs backwards.
      // Each text is its item's number, so a text read under another's number would be
      // recognisable.
      items.push_back({i == 9 ? 1000 : 10 * i, {}, {text.begin(), text.end()}});
    }
    builder.AddMarkers(0, items);
    TempFile file(".smr", builder.Build());
    Import import;
    import.driver.OpenFile(file.Path()).AnswerMessageBox();
    import.Run();
    CHECK(import.status == 1);
    // The single box comes right after the file is chosen; no import dialog is expected.
    REQUIRE(import.driver.MessageBoxes().size() == 1);
    CHECK(import.driver.MessageBoxes()[0].text == L"SON: Library: Corrupt file.");
    CHECK(import.sheet.CellCount() == 0);
  }

  TEST_CASE("wave markers of no point are a damaged file, not an import of nothing") {
    // Two traces in two bytes of samples, where each trace needs two: no point to place, and a
    // count of traces from the file for the columns of each item.
    SonFileBuilder builder;
    SonBuilderChannel& marks = builder.Channel(0, kSonAdcMark);
    marks.traceCount = 2;
    // One point of two traces takes 4 bytes, so 2 bytes hold 2 / 4 = 0 whole points.
    marks.extraBytes = 2;
    builder.AddMarkers(0, {{1000, {}, {}}, {2000, {}, {}}});
    TempFile file(".smr", builder.Build());
    Import import;
    import.driver.OpenFile(file.Path()).AnswerMessageBox();
    import.Run();
    CHECK(import.status == 1);
    REQUIRE(import.driver.MessageBoxes().size() == 1);
    CHECK(import.driver.MessageBoxes()[0].text == L"SON: Library: Corrupt file.");
    CHECK(import.sheet.CellCount() == 0);
  }

  // Both ends are typed exactly on a sample or an event, where a small rounding error would move
  // the section by one item.
  TEST_CASE("a section typed at a sample's or an event's time starts with it") {
    // 0.0003 s over the 100 us interval comes out a little above 3, and the tick of the event at
    // 7 ms a little below 0.007 s.
    struct Case {
      std::string what;
      int channel;
      const char* start;
      const char* end;
      // The first and last numbers the section dialog shows. For a waveform the last is the sample
      // after the section, so 1 3 means samples 1 and 2; for events it is included, so 7 9 means
      // three events.
      std::string numbers;
      // The time column keeps the section's place in the recording and starts at 100 us or 7 ms,
      // not at 0.
      std::vector<std::vector<double>> columns;  // by column, then row
    };
    const Case cases[] = {
        {"a waveform", kAdcIndex, "0.0001", "0.0003", "1 3", {{100e-6, 200e-6}, {1.5, 2.5}}},
        {"an event channel", kFallIndex, "0.007", "0.009", "7 9", {{0.007, 0.008, 0.009}}},
    };
    for (const Case& c : cases) {
      CAPTURE(c.what);
      TempFile file(".smr", EveryKindFile());
      Import import;
      std::wstring numbers;
      import.driver.OpenFile(file.Path()).SelectItems(kChannels, {c.channel}).Click(kSectionButton);
    import.driver.Type(3, c.start).Type(4, c.end).Inspect([&numbers](HWND dialog) {
      numbers = ControlText(dialog, 5) + L" " + ControlText(dialog, 6);
    });
    import.driver.Click(IDOK).Click(IDOK);
    import.Run();
    CHECK(Narrow(numbers) == c.numbers);
    CHECK(import.status == 0);
    // Required, not just checked, because the loop below reads each of these columns.
    REQUIRE(import.sheet.UsedColumns() == static_cast<int>(c.columns.size()));
    for (std::size_t column = 0; column < c.columns.size(); ++column) {
      const std::vector<double>& rows = c.columns[column];
      CHECK(import.sheet.UsedRows() == static_cast<std::int64_t>(rows.size()));
      for (std::size_t row = 0; row < rows.size(); ++row) {
        CHECK(import.At(static_cast<std::int64_t>(row), static_cast<int>(column)) ==
              doctest::Approx(rows[row]));
      }
    }
  }
  }

  TEST_CASE("a waveform section that starts after the chosen segments' last sample holds none") {
    // Segments of 5, 3 and 4 samples 100 us apart: samples 3 and 4 of the first, then the second
    // alone, whose last sample is sample 2.
    TempFile file(".smr", EveryKindFile());
    std::vector<std::string> lines;
    bool importable = true;
    auto look = [&lines, &importable](HWND dialog) {
      lines.push_back(Narrow(ControlText(dialog, kSectionLine)));
      importable = IsControlEnabled(dialog, IDOK);
    };
    Import import;
    import.driver.OpenFile(file.Path()).SelectItems(kChannels, {kAdcIndex}).Click(kSectionButton);
    import.driver.Type(3, "0.0003").Type(4, "0.0005").Click(IDOK).Inspect(look);
    import.driver.SelectItems(kSegments, {1}).Inspect(look).Click(IDCANCEL);
    import.Run();
    REQUIRE(lines.size() == 2);
    // The typed end of 0.0005 s is cut to the segment's 0.0004 s. Sample 4 at that end is not
    // counted, which leaves sample 3.
    CHECK(lines[0] == "Start (s): 0.0003    End (s): 0.0004    Samples: 1");
    // The section stays as it was when the segment changes. The second segment's last sample lies
    // at 0.0002 s, before the start, so the count is 0 and there is nothing to import.
    CHECK(lines[1] == "Start (s): 0.0003    End (s): 0.0004    Samples: 0");
    CHECK_FALSE(importable);
  }
