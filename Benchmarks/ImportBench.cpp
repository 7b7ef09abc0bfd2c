// Whole imports through the library's exports: 32 million samples chosen in the import dialog
// (worked by the dialog driver) and written to a worksheet stand-in that checks every call but
// keeps nothing. The floor reads the same number of sample bytes, scales them and hands them
// over in new safe arrays of 65,536 values, which is what any import has to do at the least.
#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Abf/AbfImportDialog.h"
#include "Atf/AtfImportDialog.h"
#include "Bench.h"
#include "Builders/AbfBuilder.h"
#include "Builders/AtfText.h"
#include "Builders/KorvaneBuilder.h"
#include "Builders/PatchMasterBuilder.h"
#include "Builders/PulseBuilder.h"
#include "Builders/SonBuilder.h"
#include "Builders/TempFile.h"
#include "Common/File.h"
#include "Common/Windows.h"
#include "Dialogs/SeriesImportDialog.h"
#include "Excel/LibraryExport.h"
#include "Floors.h"
#include "Host/DialogDriver.h"
#include "Host/HostWorksheet.h"
#include "Korvane/KorvaneImportDialog.h"
#include "MemoryWatch.h"
#include "Son/Filing/SonFiling.h"

#include <oleauto.h>

namespace {

constexpr int kColumns = 32;
constexpr int kRows = 1000000;  // a column of the sheet holds at most 1,048,576
constexpr int kBlock = 65536;

std::vector<int> Items(int count) {
  std::vector<int> items(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) items[static_cast<std::size_t>(i)] = i;
  return items;
}

// A sample pattern that changes by one at each step, so delta codes stay one byte long.
std::int16_t Sample(std::int64_t i) {
  const int phase = static_cast<int>(i % 2000);
  return static_cast<std::int16_t>(phase < 1000 ? phase : 2000 - phase);
}

// Stops the run when an import failed or the sheet did not receive every value it was to
// receive (cells, when not negative), since its time would mean nothing.
void RequireImported(const char* exportName, int status, const DialogDriver& driver,
                     const HostWorksheet& sheet, std::int64_t cells = -1) {
  if (status == 0 && driver.Succeeded() && (cells < 0 || sheet.CellsPut() == cells)) return;
  std::fprintf(stderr, "%s: status %d, %lld cells put of %lld\n%s\n", exportName, status,
               static_cast<long long>(sheet.CellsPut()), static_cast<long long>(cells),
               driver.FailureText().c_str());
  std::exit(1);
}

// One import, whose seconds from the press of the Import button to the export's return it
// returns. The script makes the choices; the choice of traces comes last, so that the preview
// draws every chosen trace once, as it does for a user who picks them and imports. The sheet
// must receive the given number of cells.
double Import(const char* exportName, const std::wstring& path,
              const std::function<void(DialogDriver&)>& script, std::int64_t cells) {
  HostWorksheet sheet;
  sheet.KeepNothing();
  DialogDriver driver(600000);
  driver.LookEveryMillisecond().OpenFile(path);
  script(driver);
  double pressed = 0;
  driver.Inspect([&](HWND) { pressed = Now(); }).Click(IDOK);
  const int status = CallLibraryExport(exportName, sheet);
  const double returned = Now();
  RequireImported(exportName, status, driver, sheet, cells);
  return returned - pressed;
}

// Seconds from the press of Open in the file dialog to the import dialog standing with its
// preview drawn (the driver looks every millisecond); the dialog is then cancelled.
double OpenDialog(const char* exportName, const std::wstring& path) {
  HostWorksheet sheet;
  DialogDriver driver(600000);
  driver.LookEveryMillisecond();
  double chosen = 0;
  double shown = 0;
  driver.OpenFile(path, [&] { chosen = Now(); }).Inspect([&](HWND) { shown = Now(); });
  driver.Click(IDCANCEL);
  const int status = CallLibraryExport(exportName, sheet);
  RequireImported(exportName, status, driver, sheet, 0);
  BenchRequire(shown > chosen && chosen > 0, "the import dialog stood after the file was chosen");
  return shown - chosen;
}

// The figure of a whole import, and below it the part from the Import button on.
void CompareImport(Bench& bench, const char* exportName, const std::wstring& path,
                   const std::function<void(DialogDriver&)>& script, std::int64_t cells,
                   const std::function<void()>& floor, const char* name, double reach) {
  std::vector<double> afterButton;
  bench.Compare([&] { afterButton.push_back(Import(exportName, path, script, cells)); }, floor);
  bench.Also(std::string(name) + ", from the Import button", reach, Median(afterButton),
             bench.Floor());
}

// Hands a block over as the writers do: a new two-dimensional safe array, filled and released.
void HandOver(const double* values, int count) {
  SAFEARRAYBOUND bounds[2] = {{static_cast<ULONG>(count), 0}, {1, 0}};
  SAFEARRAY* array = SafeArrayCreate(VT_R8, 2, bounds);
  void* data = nullptr;
  SafeArrayAccessData(array, &data);
  std::copy(values, values + count, static_cast<double*>(data));
  SafeArrayUnaccessData(array);
  VARIANT value;
  VariantInit(&value);
  V_VT(&value) = VT_ARRAY | VT_R8;
  V_ARRAY(&value) = array;
  VariantClear(&value);
}

// The floor of a binary import: the last samples x bytesPerSample bytes of the file, read in
// blocks, each sample scaled (16-bit, or one signed byte for delta codes) and handed over.
void ReadScaleHandOver(const std::wstring& path, std::int64_t samples, int bytesPerSample) {
  FileHandle handle = nullptr;
  FileOpen(&handle, path.c_str(), kFileReadOnly);
  std::int64_t size = 0;
  FileGetSize(handle, &size);
  std::int64_t at = size - samples * bytesPerSample;
  std::vector<char> raw(static_cast<std::size_t>(kBlock) * 2);
  std::vector<double> values(kBlock);
  for (std::int64_t done = 0; done < samples; done += kBlock) {
    const int n = static_cast<int>(std::min<std::int64_t>(kBlock, samples - done));
    FileReadAt(handle, at, raw.data(), static_cast<std::uint32_t>(n * bytesPerSample));
    at += std::int64_t{n} * bytesPerSample;
    if (bytesPerSample == 2) {
      const auto* words = reinterpret_cast<const std::int16_t*>(raw.data());
      for (int i = 0; i < n; ++i) values[std::size_t(i)] = words[i] * 0.001 + 0.5;
    } else {
      for (int i = 0; i < n; ++i) values[std::size_t(i)] = raw[std::size_t(i)] * 0.001 + 0.5;
    }
    HandOver(values.data(), n);
  }
  FileClose(handle);
}

// A made-up recording on disk: one file, or a set of files with one base name of which the
// ".dat" file is the one chosen.
class Recording {
 public:
  explicit Recording(std::string_view extension) : file_(extension) {}
  Recording(const Recording&) = delete;
  Recording& operator=(const Recording&) = delete;
  ~Recording() {
    for (const char* extension : {".pul", ".pgf", ".sol"}) {
      if (file_.Path().ends_with(L".dat")) RemoveFile(file_.WithExtension(extension));
    }
  }
  const TempFile& File() const { return file_; }
  const std::wstring& Path() const { return file_.Path(); }
  std::wstring Base() const { return file_.WithExtension(""); }

 private:
  TempFile file_;
};

// Each maker writes traces of samples each, all of one channel of 16-bit samples.
std::unique_ptr<Recording> MakeAbf(int traces, int samples) {
  AbfRecording recording;
  recording.episodes = traces;
  recording.samplesPerEpisode = samples;
  recording.samples.resize(std::size_t(traces) * std::size_t(samples));
  for (std::size_t i = 0; i < recording.samples.size(); ++i) {
    recording.samples[i] = Sample(std::int64_t(i));
  }
  auto made = std::make_unique<Recording>(".abf");
  made->File().Write(BuildAbf(recording));
  return made;
}

// Segments of one sweep, whose samples are stored as differences. The file is written as its
// samples are made, one block at a time, since a recording of 1 GiB of differences would need
// 4 GiB as raw values.
std::unique_ptr<Recording> MakeKorvane(int traces, int samples) {
  KorvaneRecording recording;
  recording.fileId = GetTickCount();
  recording.blockSize = 32768;
  recording.channels.push_back({.name = "Vm"});
  KorvaneBuildSweep sweep{.name = "sweep"};
  for (int s = 0; s < traces; ++s) {
    KorvaneBuildSegment segment{.start = std::int64_t(s) * samples};
    segment.samples = samples;
    segment.fill = [](std::size_t, std::int64_t first, std::vector<std::int32_t>& values) {
      for (std::size_t i = 0; i < values.size(); ++i) {
        values[i] = Sample(first + static_cast<std::int64_t>(i));
      }
    };
    sweep.segments.push_back(std::move(segment));
  }
  recording.series.push_back({.name = "series", .sweeps = {std::move(sweep)}});
  auto made = std::make_unique<Recording>(".korvane");
  BenchRequire(WriteKorvaneFile(recording, 5, made->Path()), "Korvane file");
  return made;
}

std::unique_ptr<Recording> MakePatchMaster(int traces, int samples) {
  pmbuild::FileSet set = pmbuild::SimpleSet(0, samples);
  set.stimulations[0].sweepCount = traces;
  std::vector<double> stored(static_cast<std::size_t>(samples));
  for (int i = 0; i < samples; ++i) stored[std::size_t(i)] = Sample(i);
  for (int s = 1; s <= traces; ++s) {
    pmbuild::Trace trace{.label = "Imon", .number = 1, .points = samples, .factor = 0.5};
    trace.position = set.AddSamples(stored, 0);
    pmbuild::Sweep sweep{.label = "sweep", .stimulusSweep = s, .time = 1010.0 + s};
    sweep.traces.push_back(trace);
    set.groups[0].series[0].sweeps.push_back(sweep);
  }
  auto made = std::make_unique<Recording>(".dat");
  pmbuild::WriteSeparate(set, made->Base());
  return made;
}

std::unique_ptr<Recording> MakePulse(int traces, int samples) {
  auto made = std::make_unique<Recording>(".dat");
  pulsebuild::WriteSet(pulsebuild::SimpleSet(traces, samples, false, false), made->Base());
  return made;
}

// Segments of one waveform channel, apart by gaps, in blocks of 8 KiB; where those would be more
// than the 65,535 that a channel's header counts (the file of 1 GiB), in blocks of 32 KiB.
std::unique_ptr<Recording> MakeSon(int traces, int samples) {
  SonFileBuilder builder(3);
  SonBuilderChannel& adc = builder.Channel(0, kSonAdc);
  adc.blockSize = 8192;
  const std::int64_t perBlock = (adc.blockSize - 20) / 2;
  if (std::int64_t(traces) * ((samples + perBlock - 1) / perBlock) > 0xFFFF) adc.blockSize = 32768;
  std::vector<std::int16_t> values(std::size_t(samples), 0);
  for (int i = 0; i < samples; ++i) values[std::size_t(i)] = Sample(i);
  for (int s = 0; s < traces; ++s) builder.AddSamples(0, s * (samples + 1000), values);
  auto made = std::make_unique<Recording>(".smr");
  made->File().Write(builder.Build());
  return made;
}

void AbfScript(DialogDriver& d, int traces) {
  d.Check(kABFTimeBox, false)
      .SelectItems(kABFChannelList, {0})
      .SelectItems(kABFSweepList, Items(traces));
}

void KorvaneScript(DialogDriver& d, int traces) {
  d.Check(kKorvaneTimeBox, false)
      .SelectItems(kKorvaneChannelList, {0})
      .SelectItems(kKorvaneSegmentList, Items(traces));
}

void SeriesScript(DialogDriver& d, int traces) {
  d.Check(kSeriesTimeBox, false)
      .SelectItems(kSeriesChannelList, {0})
      .SelectItems(kSeriesSweepList, Items(traces));
}

// SON import dialog controls.
enum : int { kSonChannelList = 4, kSonSegmentList = 5, kSonTimeBox = 6 };

void SonScript(DialogDriver& d, int traces) {
  d.SelectItems(kSonChannelList, {0})
      .Check(kSonTimeBox, false)
      .SelectItems(kSonSegmentList, Items(traces));
}

struct Format {
  const char* name;
  const char* exportName;
  std::unique_ptr<Recording> (*make)(int traces, int samples);
  void (*script)(DialogDriver&, int traces);
  int bytesPerSample;  // as the floor reads them
  double reach;
};

const Format kFormats[] = {
    {"ABF", "XLABFFileLoad", MakeAbf, AbfScript, 2, 1.25},
    {"Korvane", "XLKorvaneFileLoad", MakeKorvane, KorvaneScript, 1, 1.5},
    {"PatchMaster", "XLPatchMasterFileLoad", MakePatchMaster, SeriesScript, 2, 1.25},
    {"Pulse", "XLPulseFileLoad", MakePulse, SeriesScript, 2, 1.25},
    {"SON", "XLSONFileLoad", MakeSon, SonScript, 2, 1.25},
};

// 32 traces of a million samples, each its own column.
void WholeImport(Bench& bench, const Format& format, const std::string& name) {
  const std::unique_ptr<Recording> recording = format.make(kColumns, kRows);
  CompareImport(
      bench, format.exportName, recording->Path(),
      [&](DialogDriver& d) { format.script(d, kColumns); }, std::int64_t(kColumns) * kRows,
      [&] {
        ReadScaleHandOver(recording->Path(), std::int64_t(kColumns) * kRows, format.bytesPerSample);
      },
      name.c_str(), format.reach);
}

// The dialog of a recording of one trace of 16 million samples, which its preview shows.
constexpr int kPreviewSamples = 16 * 1024 * 1024;

// Below the figure, the same dialog for a recording of 1,000 samples against the same floor:
// what choosing a file and showing the dialog cost whatever the length of the trace.
void DialogPreview(Bench& bench, const Format& format, const std::string& name) {
  const std::unique_ptr<Recording> recording = format.make(1, kPreviewSamples);
  const std::unique_ptr<Recording> small = format.make(1, 1000);
  std::vector<double> shown;
  std::vector<double> smallShown;
  std::vector<double> floors;
  std::vector<double> values(kPreviewSamples);
  for (int i = 0; i < bench.Repeats(); ++i) {
    shown.push_back(OpenDialog(format.exportName, recording->Path()));
    smallShown.push_back(OpenDialog(format.exportName, small->Path()));
    const double start = Now();
    if (format.bytesPerSample == 2) {
      ReadScaledSamples(recording->Path(), kPreviewSamples, values.data());
    } else {
      ReadDeltaSamples(recording->Path(), kPreviewSamples, values.data());
    }
    floors.push_back(Now() - start);
  }
  bench.Record(Median(shown), Median(floors));
  bench.Also(name + ", 1,000 samples", 2.5, Median(smallShown), Median(floors));
}

const BenchRegistration kAbf{"ABF import, 32 sweeps of 1,000,000", 1.25,
                             [](Bench& bench) { WholeImport(bench, kFormats[0], "ABF import"); }};
const BenchRegistration kKorvane{"Korvane import, 32 segments of 1,000,000", 1.5, [](Bench& bench) {
                                   WholeImport(bench, kFormats[1], "Korvane import");
                                 }};
const BenchRegistration kPatchMaster{
    "PatchMaster import, 32 sweeps of 1,000,000", 1.25,
    [](Bench& bench) { WholeImport(bench, kFormats[2], "PatchMaster import"); }};
const BenchRegistration kPulse{"Pulse import, 32 sweeps of 1,000,000", 1.25, [](Bench& bench) {
                                 WholeImport(bench, kFormats[3], "Pulse import");
                               }};
const BenchRegistration kSon{"SON import, 32 segments of 1,000,000", 1.25,
                             [](Bench& bench) { WholeImport(bench, kFormats[4], "SON import"); }};

const BenchRegistration kAbfDialog{
    "ABF dialog with its preview, 16 Mi samples", 2.5,
    [](Bench& bench) { DialogPreview(bench, kFormats[0], "ABF dialog"); }};
const BenchRegistration kKorvaneDialog{
    "Korvane dialog with its preview, 16 Mi samples", 2.5,
    [](Bench& bench) { DialogPreview(bench, kFormats[1], "Korvane dialog"); }};
const BenchRegistration kPatchMasterDialog{
    "PatchMaster dialog with its preview, 16 Mi samples", 2.5,
    [](Bench& bench) { DialogPreview(bench, kFormats[2], "PatchMaster dialog"); }};
const BenchRegistration kPulseDialog{
    "Pulse dialog with its preview, 16 Mi samples", 2.5,
    [](Bench& bench) { DialogPreview(bench, kFormats[3], "Pulse dialog"); }};
const BenchRegistration kSonDialog{
    "SON dialog with its preview, 16 Mi samples", 2.5,
    [](Bench& bench) { DialogPreview(bench, kFormats[4], "SON dialog"); }};

// A PatchMaster series of as many sweeps, each of one trace, as its stimulation has AD channels:
// the dialog's lists, its leak test and its longest-sweep measure ask about sweeps and channels.
std::unique_ptr<Recording> MakeSweepsAndChannels(int count) {
  pmbuild::FileSet set = pmbuild::SimpleSet(0, 1);
  set.stimulations[0].channels.assign(std::size_t(count), pmbuild::Channel{});
  set.stimulations[0].sweepCount = count;
  const std::uint32_t position = set.AddSamples({7.0}, 0);
  std::vector<pmbuild::Sweep>& sweeps = set.groups[0].series[0].sweeps;
  for (int s = 1; s <= count; ++s) {
    pmbuild::Sweep sweep{.label = "sweep", .stimulusSweep = s, .time = 1010.0 + s};
    sweep.traces.push_back(
        {.label = "Imon", .number = 1, .position = position, .points = 1, .factor = 1.0});
    sweeps.push_back(std::move(sweep));
  }
  auto made = std::make_unique<Recording>(".dat");
  BenchRequire(pmbuild::WriteSeparate(set, made->Base()), "PatchMaster set");
  return made;
}

// Seconds to the dialog standing, as OpenDialog; its sweep and channel lists must hold a line
// for every sweep and channel.
double OpenSeriesDialog(const std::wstring& path, int lines) {
  HostWorksheet sheet;
  DialogDriver driver(600000);
  driver.LookEveryMillisecond();
  double chosen = 0;
  double shown = 0;
  LRESULT sweeps = -1;
  LRESULT channels = -1;
  driver.OpenFile(path, [&] { chosen = Now(); }).Inspect([&](HWND dialog) {
    shown = Now();
    sweeps = SendDlgItemMessageW(dialog, kSeriesSweepList, LB_GETCOUNT, 0, 0);
    channels = SendDlgItemMessageW(dialog, kSeriesChannelList, LB_GETCOUNT, 0, 0);
  });
  driver.Click(IDCANCEL);
  const int status = CallLibraryExport("XLPatchMasterFileLoad", sheet);
  RequireImported("XLPatchMasterFileLoad", status, driver, sheet, 0);
  BenchRequire(sweeps == lines && channels == lines, "PatchMaster dialog lists");
  BenchRequire(shown > chosen && chosen > 0, "the import dialog stood after the file was chosen");
  return shown - chosen;
}

const BenchRegistration kPatchMasterSweepsByChannels{
    "PatchMaster dialog, 30,000 sweeps and channels against 3,000", 12.0, [](Bench& bench) {
      const std::unique_ptr<Recording> small = MakeSweepsAndChannels(3000);
      const std::unique_ptr<Recording> large = MakeSweepsAndChannels(30000);
      std::vector<double> larger, smaller;
      for (int i = 0; i < bench.Repeats(); ++i) {
        larger.push_back(OpenSeriesDialog(large->Path(), 30000));
        smaller.push_back(OpenSeriesDialog(small->Path(), 3000));
      }
      bench.Record(Median(larger), Median(smaller));
    }};

// Traces of 1 Mi samples, as many as make a file of 1 GiB: 512 of 16-bit samples, 1,024 of
// one-byte differences.
constexpr int kGiBSamples = 1024 * 1024;
int GiBTraces(const Format& format) { return 1024 / format.bytesPerSample; }

// MiB that one import of traces of samples each adds at its peak.
double ImportRise(const Format& format, const Recording& recording, int traces, int samples) {
  HostWorksheet sheet;
  sheet.KeepNothing();
  DialogDriver driver(3600000);
  driver.OpenFile(recording.Path());
  format.script(driver, traces);
  driver.Click(IDOK);
  MemoryWatch watch;
  const int status = CallLibraryExport(format.exportName, sheet);
  watch.Stop();
  RequireImported(format.exportName, status, driver, sheet, std::int64_t(traces) * samples);
  return watch.RiseMiB();
}

// A small import first loads what the first import of a session loads (the library, the file
// dialog's modules); its own rise is given below the figure. The figure is in MiB: its floor is
// one MiB.
void ImportMemory(Bench& bench, const Format& format, const char* name) {
  const std::unique_ptr<Recording> small = format.make(1, 1000);
  const double first = ImportRise(format, *small, 1, 1000);
  const double again = ImportRise(format, *small, 1, 1000);
  const std::unique_ptr<Recording> large = format.make(GiBTraces(format), kGiBSamples);
  bench.Record(ImportRise(format, *large, GiBTraces(format), kGiBSamples), 1.0);
  bench.Also(std::string(name) + ": first small import", 16, first, 1.0);
  bench.Also(std::string(name) + ": second small import", 16, again, 1.0);
}

const BenchRegistration kAbfMemory{"ABF import of 1 GiB, MiB above the host", 16, [](Bench& bench) {
                                     ImportMemory(bench, kFormats[0], "ABF memory");
                                   }};
const BenchRegistration kKorvaneMemory{
    "Korvane import of 1 GiB, MiB above the host", 16,
    [](Bench& bench) { ImportMemory(bench, kFormats[1], "Korvane memory"); }};
const BenchRegistration kPatchMasterMemory{
    "PatchMaster import of 1 GiB, MiB above the host", 16,
    [](Bench& bench) { ImportMemory(bench, kFormats[2], "PatchMaster memory"); }};
const BenchRegistration kPulseMemory{
    "Pulse import of 1 GiB, MiB above the host", 16,
    [](Bench& bench) { ImportMemory(bench, kFormats[3], "Pulse memory"); }};
const BenchRegistration kSonMemory{"SON import of 1 GiB, MiB above the host", 16, [](Bench& bench) {
                                     ImportMemory(bench, kFormats[4], "SON memory");
                                   }};

// The time column and 31 trace columns of a million rows, written with a few decimals. The
// floor splits the same bytes at the field separators after the header lines and turns every
// field into a number with the fastest conversion the standard library has, handing the
// numbers over in blocks as the binary floors do.
void SplitConvertHandOver(const char* at, const char* end, int headerLines) {
  std::vector<double> values(kBlock);
  int n = 0;
  for (int line = 0; line < headerLines; ++line) at = std::find(at, end, '\n') + 1;
  while (at < end) {
    const char* field = at;
    while (at < end && *at != '\t' && *at != '\n' && *at != '\r') ++at;
    std::from_chars(field, at, values[std::size_t(n++)]);
    if (n == kBlock) {
      HandOver(values.data(), n);
      n = 0;
    }
    while (at < end && (*at == '\t' || *at == '\n' || *at == '\r')) ++at;
  }
  HandOver(values.data(), n);
}

const BenchRegistration kAtf{"ATF import, 32 columns of 1,000,000", 1.25, [](Bench& bench) {
                               TempFile file(".atf");
                               file.Write(AtfRecordingText(kColumns, 4, kRows));
                               CompareImport(
                                   bench, "XLATFFileLoad", file.Path(), [](DialogDriver&) {},
                                   std::int64_t(kColumns) * kRows,
                                   [&] {
                                     const std::vector<std::uint8_t> bytes = file.Read();
                                     const auto* text = reinterpret_cast<const char*>(bytes.data());
                                     SplitConvertHandOver(text, text + bytes.size(), 4 + 3);
                                   },
                                   "ATF import", 1.25);
                             }};

}  // namespace
