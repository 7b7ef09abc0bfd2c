// XLPulseFileLoad: imports a Pulse file set into the worksheet. The columns run: [time], then
// per sweep the data of each chosen channel, [leak], [raw data], [stimulus].
#include <algorithm>
#include <span>

#include "Common/ImportRoad.h"
#include "Common/Module.h"
#include "Common/WorksheetWriter.h"
#include "Pulse/PulseImportDialog.h"

namespace {

constexpr int kPathSize = 256;

// Takes the bare handle, so it must be called with one that PulseCreate has filled in.
// PulseRoad::StatusText checks this first.
std::wstring ReaderText(PulseHandle* reader, int status) {
  return ReaderStatusText(
      [&](wchar_t* buffer, int size) { PulseGetStatusText(reader, status, buffer, size); });
}

}  // namespace

// Returns 0 on success or when the section starts past the longest sweep, and otherwise the first
// status that is not 0.
int WritePulseData(PulseImportRequest& request) {
  PulseHandle* reader = request.reader;
  const SeriesImportChoices& choices = request.choices;
  const std::int64_t perSweep = choices.section.longest;
  const std::int64_t first = choices.section.firstSample;
  if (first >= perSweep) return 0;
  // With longest 1000, firstSample 900 and sampleCount 200, the section is cut to 100 samples.
  const std::int64_t count = std::min(choices.section.sampleCount, perSweep - first);
  PulseSelectGroupSeries(reader, choices.group, choices.series);
  double dt = 0;
  // The status is looked at further down, and there only if times were asked for, so a missing
  // interval does not stop an import of data alone.
  const int interval = PulseGetSampleInterval(reader, &dt);

  SheetColumns sheet(request.sheet, [&](int status) { return ReaderText(reader, status); });
  if (choices.time != 0) {
    // Without its stimulus record a series has no sampling interval to give the times.
    if (interval != 0) return sheet.ReaderError(interval);
    // Times count from the start of the sweep, not of the section: with first 100 and dt 0.001,
    // row 0 gets 0.1. This one column serves the traces of all the sweeps.
    const int status = sheet.AppendColumn(count, [&](std::int64_t row, std::span<double> block) {
      for (std::size_t i = 0; i < block.size(); ++i)
        block[i] = static_cast<double>(first + row + static_cast<std::int64_t>(i)) * dt;
      return 0;
    });
    if (status != 0) return status;
  }
  for (const int position : choices.sweeps.items) {
    // Chosen positions start at 0 while the library numbers sweeps from 1. The reads below carry
    // no sweep number, so they depend on this selection.
    if (const int status = PulseSelectSweep(reader, position + 1)) return sheet.ReaderError(status);
    int length = 0;
    PulseGetSweepLength(reader, &length);
    if (first > length) continue;
    // A sweep may be shorter than the longest one: with length 800, first 600 and count 500, its
    // columns get 200 rows.
    const std::int64_t rows = std::min<std::int64_t>(count, length - first);
    // Turns a read of (start sample, sample count, output) into a column. The row within the
    // column is shifted by first to give the sample within the sweep.
    const auto column = [&](auto read) {
      return sheet.AppendColumn(rows, [&](std::int64_t row, std::span<double> block) {
        return read(static_cast<int>(first + row), static_cast<int>(block.size()), block.data());
      });
    };
    if (choices.data != 0) {
      int traces = 0;
      PulseGetChannelCount(reader, &traces);
      for (const int channel : choices.channels.items) {
        // A sweep holds channel 0, and channel 1 only when it holds two traces.
        if (channel >= std::min(traces, kPulseReadableChannels)) continue;
        const int status = column(
            [&](int at, int n, double* out) { return PulseReadData(reader, channel, at, n, out); });
        if (status != 0) return status;
      }
    }
    int leak = 0;
    // The leak is asked for and written once per sweep, not once per channel as the data is.
    PulseHasLeak(reader, &leak);
    if (choices.leak != 0 && leak != 0) {
      const int status =
          column([&](int at, int n, double* out) { return PulseReadLeak(reader, at, n, out); });
      if (status != 0) return status;
    }
    if (choices.rawData != 0) {
      const int status =
          column([&](int at, int n, double* out) { return PulseReadRawData(reader, at, n, out); });
      if (status != 0) return status;
    }
    if (choices.stimulus != 0) {
      const int status =
          column([&](int at, int n, double* out) { return PulseReadStimulus(reader, at, n, out); });
      if (status != 0) return status;
    }
  }
  return 0;
}

namespace {

// Supplies ImportRoad with the Pulse library's handle, dialog and writer. The handle lives in
// request_.reader, from Create to Destroy, and request_.path points at this object's own path_, so
// the road must not be copied.
class PulseRoad final : public ImportRoad {
 public:
  explicit PulseRoad(IDispatch* sheet)
      : ImportRoad({L"Pulse Files (*.dat)\0*.dat\0All Files (*.*)\0*.*\0", false}) {
    request_.module = ModuleInstance;
    request_.path = path_;
    request_.sheet = sheet;
  }

 private:
  // PulseCreate writes the handle straight into the request, where the dialog and the writer find
  // it.
  int Create() override { return PulseCreate(&request_.reader); }
  std::span<wchar_t> PathBuffer() override { return path_; }
  int Open(const wchar_t* path) override { return PulseOpen(request_.reader, path); }
  std::wstring StatusText(int status) override {
    // Without a handle only its own failure can be told.
    if (request_.reader == nullptr) return L"Pulse: Out of memory.";
    return ReaderText(request_.reader, status);
  }
  SystemError RunDialog() override { return static_cast<SystemError>(PulseImportDialog(request_)); }
  bool Cancelled() const override { return request_.choices.cancelled; }
  // Stimulus channels are not checked, because the writer takes one stimulus per sweep and reads
  // no list of them.
  bool SelectionsAllocated() const override {
    return request_.choices.sweeps.Stored() && request_.choices.channels.Stored();
  }
  int Write() override { return WritePulseData(request_); }
  void FreeSelections() override {
    request_.choices.sweeps = {};
    request_.choices.channels = {};
  }
  // Closing keeps the handle, so status texts can still be asked for until Destroy.
  void Close() override { PulseClose(request_.reader); }
  void Destroy() override {
    PulseDestroy(request_.reader);
    // With the pointer cleared, a later StatusText falls back to its fixed text instead of using a
    // destroyed handle.
    request_.reader = nullptr;
  }

  wchar_t path_[kPathSize] = {};
  PulseImportRequest request_;
};

}  // namespace

// The road and its path buffer last for this one call, and the result of Run goes back to the
// caller unchanged.
extern "C" int __stdcall XLPulseFileLoad(IDispatch** sheet) {
  PulseRoad road(SheetFrom(sheet));
  return road.Run();
}
