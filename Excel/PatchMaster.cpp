// XLPatchMasterFileLoad: imports a PatchMaster file set into the worksheet. The columns run:
// [shared time], then per sweep, per AD channel [time] data, [time] leak, [time] raw data, then
// per stimulus channel [time] stimulus.
#include <algorithm>
#include <span>

#include "Common/ImportRoad.h"
#include "Common/Module.h"
#include "Common/WorksheetWriter.h"
#include "PatchMaster/PatchMasterImportDialog.h"

namespace {

constexpr int kPathSize = 256;

// Binds the reader into the callback shape that ReaderStatusText takes, so this one function
// serves both the column writer and the road's StatusText.
std::wstring ReaderText(const PatchMasterReader& reader, int status) {
  return ReaderStatusText(
      [&](wchar_t* buffer, int size) { reader.GetStatusText(status, buffer, size); });
}

}  // namespace

// True when one time column serves every trace: the chosen AD channels share their compression
// factor and skip, and with the stimulus (which is never compressed) the factor is 1.
bool CanShareTimeColumn(PatchMasterImportRequest& request, int* factor, int* skip) {
  PatchMasterReader& reader = *request.reader;
  const SeriesImportChoices& choices = request.choices;
  *factor = -1;
  *skip = -1;
  // The factors are read from sweep 1, whichever sweeps were chosen. This moves the reader's
  // selection, so the caller must select its series and sweeps after this call, as
  // WritePatchMasterData does.
  reader.SelectGroupSeriesSweep(choices.group, choices.series, 1);
  for (const int channel : choices.channels.items) {
    int f = 1, s = 0, mode2 = 0, mode4 = 0;
    reader.GetChannelCompression(channel, &f, &s, &mode2, &mode4);
    // -1 marks that no channel has been read yet. The first channel sets the pair that the later
    // ones are compared with.
    if (*factor == -1) {
      *factor = f;
      *skip = s;
    } else if (f != *factor || s != *skip) {
      // The outputs now hold the first channel's pair, which does not fit the others. The caller
      // then has to ask for each channel's own values.
      return false;
    }
  }
  // With no AD channel chosen, the plain values 1 and 0 let a stimulus-only import share its time
  // column.
  if (*factor == -1) {
    *factor = 1;
    *skip = 0;
  }
  // A stimulus row is one raw sample, while a row at factor 4 spans four, so the two cannot stand
  // beside the same times.
  return choices.stimulus == 0 || *factor < 2;
}

// Returns 0 when the columns are written or there is nothing to write, and otherwise stops at the
// first status that is not 0.
int WritePatchMasterData(PatchMasterImportRequest& request) {
  PatchMasterReader& reader = *request.reader;
  const SeriesImportChoices& choices = request.choices;
  const std::int64_t perSweep = choices.section.longest;
  const std::int64_t first = choices.section.firstSample;
  if (first >= perSweep) return 0;
  int sharedFactor = 1, sharedSkip = 0;
  const bool shared = CanShareTimeColumn(request, &sharedFactor, &sharedSkip);
  // The section is counted in raw samples and cut at the longest sweep: with longest 1000,
  // firstSample 900 and sampleCount 200, count is 100.
  const std::int64_t count = std::min(choices.section.sampleCount, perSweep - first);
  reader.SelectGroupSeries(choices.group, choices.series);
  double dt = 0;
  // The status is kept rather than acted on here, because a series without an interval can still
  // be imported when no times are asked for.
  const int interval = reader.GetSampleInterval(&dt);

  SheetColumns sheet(request.sheet, [&](int status) { return ReaderText(reader, status); });
  // Times need an interval that the series can give.
  if (choices.time != 0 && interval != 0) return sheet.ReaderError(interval);
  // Row r of a compressed trace stands beside sample first / f + r of it, which was taken at raw
  // sample (first / f + r) x f + skip.
  const auto timeColumn = [&](std::int64_t rows, std::int64_t factor, std::int64_t skip) {
    // With first 100, factor 4 and skip 2, start is 25 and row 0 gets the time of raw sample 25 x
    // 4 + 2 = 102.
    const std::int64_t start = first / factor;
    return sheet.AppendColumn(rows, [&](std::int64_t row, std::span<double> block) {
      for (std::size_t i = 0; i < block.size(); ++i)
        block[i] =
            static_cast<double>((start + row + static_cast<std::int64_t>(i)) * factor + skip) * dt;
      return 0;
    });
  };
  if (choices.time != 0 && shared) {
    // The row count shrinks with the factor: 1000 raw samples at factor 4 need 250 times.
    if (const int status = timeColumn(count / sharedFactor, sharedFactor, sharedSkip))
      return status;
  }
  using Read = int (PatchMasterReader::*)(int, int, int, double*);
  for (const int position : choices.sweeps.items) {
    // The chosen positions count from 0, the reader's sweeps from 1.
    if (const int status = reader.SelectSweep(position + 1)) return sheet.ReaderError(status);
    for (const int channel : choices.channels.items) {
      bool present = false;
      reader.IsChannelPresent(channel, &present);
      // A channel missing from this sweep gets no columns at all, so sweeps can differ in how many
      // columns they add.
      if (!present) continue;
      int points = 0, factor = sharedFactor, skip = sharedSkip, mode2 = 0, mode4 = 0;
      reader.GetPointCount(channel, &points);
      if (!shared) reader.GetChannelCompression(channel, &factor, &skip, &mode2, &mode4);
      // The point count is in compressed samples. It is scaled up so that it can be compared with
      // first and count, which are raw.
      const std::int64_t raw = static_cast<std::int64_t>(points) * factor;
      if (first > raw) continue;
      // Example: 250 points at factor 4 make 1000 raw samples. With first 200 and count 500,
      // min(500, 800) / 4 gives 125 rows, starting at compressed sample 50.
      const std::int64_t rows = std::min(count, raw - first) / factor;
      const std::int64_t firstRow = first / factor;
      // Data, leak and raw data differ just in the reader method, so that is passed in. Without a
      // shared time column, each trace is preceded by its own.
      const auto column = [&](Read read) -> int {
        if (choices.time != 0 && !shared) {
          if (const int status = timeColumn(rows, factor, skip)) return status;
        }
        return sheet.AppendColumn(rows, [&](std::int64_t row, std::span<double> block) {
          return (reader.*read)(channel, static_cast<int>(firstRow + row),
                                static_cast<int>(block.size()), block.data());
        });
      };
      if (choices.data != 0) {
        if (const int status = column(&PatchMasterReader::ReadData)) return status;
      }
      bool leak = false;
      // Asked anew for each channel and sweep, since a leak trace may be there for one and not for
      // another.
      reader.HasLeak(channel, &leak);
      if (choices.leak != 0 && leak) {
        if (const int status = column(&PatchMasterReader::ReadLeak)) return status;
      }
      if (choices.rawData != 0) {
        if (const int status = column(&PatchMasterReader::ReadRawData)) return status;
      }
    }
    if (choices.stimulus == 0) continue;
    for (const int channel : choices.stimulusChannels.items) {
      if (choices.time != 0 && !shared) {
        // Factor 1 and skip 0 give the stimulus one time per raw sample.
        if (const int status = timeColumn(count, 1, 0)) return status;
      }
      const int status = sheet.AppendColumn(count, [&](std::int64_t row, std::span<double> block) {
        return reader.ReadStimulus(channel, first + row, static_cast<int>(block.size()),
                                   block.data());
      });
      if (status != 0) return status;
    }
  }
  return 0;
}

namespace {

// Supplies ImportRoad with the PatchMaster reader, dialog and writer. The request points into this
// same object, at reader_ and path_, so a copied or moved road would carry pointers to the old
// one.
class PatchMasterRoad final : public ImportRoad {
 public:
  explicit PatchMasterRoad(IDispatch* sheet)
      : ImportRoad({L"PatchMaster Files (*.dat)\0*.dat\0All Files (*.*)\0*.*\0", false}) {
    request_.reader = &reader_;
    request_.module = ModuleInstance;
    request_.path = path_;
    request_.sheet = sheet;
  }

 private:
  std::span<wchar_t> PathBuffer() override { return path_; }
  int Open(const wchar_t* path) override { return reader_.Open(path); }
  std::wstring StatusText(int status) override { return ReaderText(reader_, status); }
  SystemError RunDialog() override {
    return static_cast<SystemError>(PatchMasterImportDialog(request_));
  }
  bool Cancelled() const override { return request_.choices.cancelled; }
  bool SelectionsAllocated() const override {
    const SeriesImportChoices& choices = request_.choices;
    return choices.sweeps.Stored() && choices.channels.Stored() &&
           choices.stimulusChannels.Stored();
  }
  int Write() override { return WritePatchMasterData(request_); }
  // Assigning empty lists drops the selections while the request itself stays usable.
  void FreeSelections() override {
    request_.choices.sweeps = {};
    request_.choices.channels = {};
    request_.choices.stimulusChannels = {};
  }
  void Close() override { reader_.Close(); }

  PatchMasterReader reader_;
  wchar_t path_[kPathSize] = {};
  PatchMasterImportRequest request_;
};

}  // namespace

// The road lives on the stack, so the reader and the request last for just this one call.
extern "C" int __stdcall XLPatchMasterFileLoad(IDispatch** sheet) {
  PatchMasterRoad road(SheetFrom(sheet));
  return road.Run();
}
