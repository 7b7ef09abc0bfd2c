// Whole imports through the library's exports: 32 million samples chosen in the import dialog
// (worked by the dialog driver) and written to a worksheet stand-in that checks every call but
// keeps nothing. The floor reads the same number of sample bytes, scales them and hands them
// over in new safe arrays of 65,536 values, which is what any import has to do at the least.
#include <algorithm>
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
#include "Host/DialogDriver.h"
#include "Host/HostWorksheet.h"
#include "Korvane/KorvaneImportDialog.h"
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

int CallExport(const char* name, HostWorksheet& sheet) {
  static HMODULE library = [] {
    wchar_t path[MAX_PATH] = {};
    const DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring folder(path, length);
    folder.resize(folder.find_last_of(L"\\/") + 1);
    return LoadLibraryW((folder + L"TarnivelleXL.dll").c_str());
  }();
  if (library == nullptr) return -999;
  using FileLoad = int(__stdcall*)(IDispatch**);
  const auto load =
      reinterpret_cast<FileLoad>(reinterpret_cast<void*>(GetProcAddress(library, name)));
  if (load == nullptr) return -999;
  IDispatch* variable = &sheet;
  return load(&variable);
}

// One import: the driver opens the file and works the dialog as the script says. A failed
// import stops the run, since its time would mean nothing.
void Import(const char* exportName, const std::wstring& path,
            const std::function<void(DialogDriver&)>& script) {
  HostWorksheet sheet;
  sheet.KeepNothing();
  DialogDriver driver(600000);
  driver.OpenFile(path);
  script(driver);
  const int status = CallExport(exportName, sheet);
  if (status != 0 || !driver.Succeeded()) {
    std::fprintf(stderr, "%s: status %d\n%s\n", exportName, status, driver.FailureText().c_str());
    std::exit(1);
  }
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
    at += n * bytesPerSample;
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

const BenchRegistration kAbf{
    "ABF import, 32 sweeps of 1,000,000", 1.25, [](Bench& bench) {
      AbfRecording recording;
      recording.episodes = kColumns;
      recording.samplesPerEpisode = kRows;
      recording.samples.resize(std::size_t(kColumns) * kRows);
      for (std::size_t i = 0; i < recording.samples.size(); ++i) {
        recording.samples[i] = Sample(std::int64_t(i));
      }
      TempFile file(".abf", BuildAbf(recording));
      recording = {};
      bench.Compare(
          [&] {
            Import("XLABFFileLoad", file.Path(), [](DialogDriver& d) {
              d.SelectItems(kABFSweepList, Items(kColumns))
                  .SelectItems(kABFChannelList, {0})
                  .Check(kABFTimeBox, false)
                  .Click(IDOK);
            });
          },
          [&] { ReadScaleHandOver(file.Path(), std::int64_t(kColumns) * kRows, 2); });
    }};

// The time column and 31 trace columns of a million rows, written with a few decimals.
const BenchRegistration kAtf{"ATF import, 32 columns of 1,000,000", 1.25, [](Bench& bench) {
                               TempFile file(".atf");
                               file.Write(AtfRecordingText(kColumns, 4, kRows));
                               bench.Compare(
                                   [&] {
                                     Import("XLATFFileLoad", file.Path(),
                                            [](DialogDriver& d) { d.Click(kATFImportButton); });
                                   },
                                   [&] {
                                     const std::vector<std::uint8_t> text = file.Read();
                                     std::string copy(text.begin(), text.end());
                                     std::vector<double> values(kBlock);
                                     int n = 0;
                                     // Every field after the header lines, as a number.
                                     const char* at = copy.c_str();
                                     for (int line = 0; line < 4 + 3; ++line) {
                                       at = std::strchr(at, '\n') + 1;
                                     }
                                     const char* end = copy.c_str() + copy.size();
                                     while (at < end) {
                                       char* next = nullptr;
                                       values[std::size_t(n++)] = std::strtod(at, &next);
                                       if (n == kBlock) {
                                         HandOver(values.data(), n);
                                         n = 0;
                                       }
                                       at = next + 1;
                                     }
                                     HandOver(values.data(), n);
                                   });
                             }};

const BenchRegistration kKorvane{
    "Korvane import, 32 segments of 1,000,000", 1.5, [](Bench& bench) {
      KorvaneRecording recording;
      recording.fileId = GetTickCount();
      recording.blockSize = 32768;
      recording.channels.push_back({.name = "Vm"});
      KorvaneBuildSweep sweep{.name = "sweep"};
      for (int s = 0; s < kColumns; ++s) {
        KorvaneBuildSegment segment{.start = std::int64_t(s) * kRows};
        segment.raw.resize(1);
        segment.raw[0].resize(kRows);
        for (int i = 0; i < kRows; ++i) segment.raw[0][std::size_t(i)] = Sample(i);
        sweep.segments.push_back(std::move(segment));
      }
      recording.series.push_back({.name = "series", .sweeps = {sweep}});
      sweep = {};
      TempFile file(".korvane", BuildKorvaneFile(recording, 5));
      recording = {};
      bench.Compare(
          [&] {
            Import("XLKorvaneFileLoad", file.Path(), [](DialogDriver& d) {
              d.SelectItems(kKorvaneSegmentList, Items(kColumns))
                  .SelectItems(kKorvaneChannelList, {0})
                  .Check(kKorvaneTimeBox, false)
                  .Click(kKorvaneImport);
            });
          },
          [&] { ReadScaleHandOver(file.Path(), std::int64_t(kColumns) * kRows, 1); });
    }};

// The three files of a set share one base name; the ".dat" file is the one chosen.
struct SetFiles {
  TempFile dat{".dat"};
  std::wstring Base() const { return dat.WithExtension(""); }
  ~SetFiles() {
    for (const char* extension : {".pul", ".pgf", ".sol"}) RemoveFile(dat.WithExtension(extension));
  }
};

void SeriesScript(DialogDriver& d) {
  d.SelectItems(kSeriesSweepList, Items(kColumns))
      .SelectItems(kSeriesChannelList, {0})
      .Check(kSeriesTimeBox, false)
      .Click(IDOK);
}

const BenchRegistration kPatchMaster{
    "PatchMaster import, 32 sweeps of 1,000,000", 1.25, [](Bench& bench) {
      pmbuild::FileSet set = pmbuild::SimpleSet(0, kRows);
      set.stimulations[0].sweepCount = kColumns;
      std::vector<double> stored(kRows);
      for (int i = 0; i < kRows; ++i) stored[std::size_t(i)] = Sample(i);
      for (int s = 1; s <= kColumns; ++s) {
        pmbuild::Trace trace{.label = "Imon", .number = 1, .points = kRows, .factor = 0.5};
        trace.position = set.AddSamples(stored, 0);
        pmbuild::Sweep sweep{.label = "sweep", .stimulusSweep = s, .time = 1010.0 + s};
        sweep.traces.push_back(trace);
        set.groups[0].series[0].sweeps.push_back(sweep);
      }
      SetFiles files;
      pmbuild::WriteSeparate(set, files.Base());
      set = {};
      bench.Compare(
          [&] { Import("XLPatchMasterFileLoad", files.dat.Path(), SeriesScript); },
          [&] { ReadScaleHandOver(files.dat.Path(), std::int64_t(kColumns) * kRows, 2); });
    }};

const BenchRegistration kPulse{
    "Pulse import, 32 sweeps of 1,000,000", 1.25, [](Bench& bench) {
      pulsebuild::FileSet set = pulsebuild::SimpleSet(kColumns, kRows, false, false);
      SetFiles files;
      pulsebuild::WriteSet(set, files.Base());
      set = {};
      bench.Compare(
          [&] { Import("XLPulseFileLoad", files.dat.Path(), SeriesScript); },
          [&] { ReadScaleHandOver(files.dat.Path(), std::int64_t(kColumns) * kRows, 2); });
    }};

// SON import dialog controls.
enum : int { kSonChannelList = 4, kSonSegmentList = 5, kSonTimeBox = 6 };

const BenchRegistration kSon{
    "SON import, 32 segments of 1,000,000", 1.25, [](Bench& bench) {
      SonFileBuilder builder(6, 4);
      SonBuilderChannel& adc = builder.Channel(0, kSonAdc);
      adc.blockSize = 32768;
      std::vector<std::int16_t> samples(kRows);
      for (int i = 0; i < kRows; ++i) samples[std::size_t(i)] = Sample(i);
      // Segments apart by gaps, each its own column.
      for (int s = 0; s < kColumns; ++s) builder.AddSamples(0, s * (kRows + 1000), samples);
      TempFile file(".smr", builder.Build());
      bench.Compare(
          [&] {
            Import("XLSONFileLoad", file.Path(), [](DialogDriver& d) {
              d.SelectItems(kSonChannelList, {0})
                  .SelectItems(kSonSegmentList, Items(kColumns))
                  .Check(kSonTimeBox, false)
                  .Click(IDOK);
            });
          },
          [&] { ReadScaleHandOver(file.Path(), std::int64_t(kColumns) * kRows, 2); });
    }};

}  // namespace
