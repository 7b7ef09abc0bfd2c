// The ABF export: the chosen sweeps and channels of one ABF file into the worksheet, with their
// time column and stimulus, or the file's tags.
#include <algorithm>
#include <span>
#include <string>
#include <vector>

#include "Abf/AbfImportDialog.h"
#include "Abf/AbfReader.h"
#include "Common/ImportRoad.h"
#include "Common/Module.h"
#include "Common/SystemText.h"
#include "Common/WorksheetWriter.h"

namespace {

constexpr wchar_t kABFFilter[] = L"ABF Files (*.dat;*.abf)\0*.dat;*.abf\0All Files (*.*)\0*.*\0";

std::wstring ABFStatusText(const ABFHandle* reader, int status) {
  wchar_t text[256];
  ABFGetStatusText(reader, status, text, 256);
  return text;
}

// Writes the time column (when Time is chosen) and, sweep by sweep, the data column of each
// selected channel and the stimulus columns, all within the chosen section.
int WriteABFData(const ABFImportRequest& request, SheetColumns& sheet) {
  ABFHandle* reader = request.reader;
  const ImportSection& section = request.section;
  const std::int64_t first = section.firstSample;
  if (first >= section.longest) return kWriterOk;
  const std::int64_t count = std::min(section.sampleCount, section.longest - first);

  double interval = 0.0, secondInterval = 0.0;
  int secondStart = 0;
  ABFGetSampleInterval(reader, &interval);
  ABFGetSecondInterval(reader, &secondInterval, &secondStart);
  // A second interval applies from its start sample on; without one nothing switches.
  const std::int64_t switchAt = secondInterval == 0.0 ? first + count + 1 : secondStart;
  const auto timeOf = [&](std::int64_t i) {
    return i < switchAt ? i * interval : switchAt * interval + (i - switchAt) * secondInterval;
  };
  if (request.time != 0) {
    const int status = sheet.AppendColumn(count, [&](std::int64_t row, std::span<double> block) {
      for (std::size_t i = 0; i < block.size(); ++i) {
        block[i] = timeOf(first + row + std::int64_t(i));
      }
      return 0;
    });
    if (status != kWriterOk) return status;
  }

  std::vector<double> stimulus;
  if (request.stimulus != 0) stimulus.resize(std::size_t(section.longest));
  for (const int sweep : request.sweeps.items) {
    int length = 0;
    int status = ABFSelectSweep(reader, sweep + 1);
    if (status == kAbfOk) status = ABFGetSweepLength(reader, &length);
    if (status != kAbfOk) return sheet.ReaderError(status);
    if (first > length) continue;
    const std::int64_t rows = std::min<std::int64_t>(count, length - first);
    if (request.data != 0) {
      for (const int channel : request.channels.items) {
        status = sheet.AppendColumn(rows, [&](std::int64_t row, std::span<double> block) {
          return ABFReadData(reader, channel, int(first + row), int(block.size()), block.data());
        });
        if (status != kWriterOk) return status;
      }
    }
    if (request.stimulus != 0) {
      // The first DAC's column always; a further DAC's, up to one a selected channel, where it
      // put out a waveform.
      const int dacs = std::max<int>(1, int(request.channels.items.size()));
      for (int dac = 0; dac < dacs; ++dac) {
        int source = kAbfNoWaveform;
        if (dac > 0 &&
            (ABFGetWaveformSource(reader, dac, &source) != kAbfOk || source == kAbfNoWaveform)) {
          continue;
        }
        if (std::int64_t(stimulus.size()) < length) stimulus.resize(std::size_t(length));
        status = ABFReadStimulus(reader, dac, stimulus.data());
        if (status != kAbfOk) return sheet.ReaderError(status);
        status = sheet.AppendValues(
            std::span<const double>(stimulus).subspan(std::size_t(first), std::size_t(rows)));
        if (status != kWriterOk) return status;
      }
    }
  }
  return kWriterOk;
}

// Writes a column of the tags' times and a column of their comments.
int WriteABFTags(const ABFImportRequest& request, SheetColumns& sheet) {
  ABFHandle* reader = request.reader;
  int count = 0;
  ABFGetTagCount(reader, &count);
  std::vector<double> times(std::size_t(std::max(count, 0)));
  for (int tag = 0; tag < count; ++tag) {
    if (const int status = ABFGetTagTime(reader, tag, &times[std::size_t(tag)])) {
      return sheet.ReaderError(status);
    }
  }
  if (const int status = sheet.AppendValues(times)) return status;
  return sheet.AppendTexts(count, [&](std::int64_t row, std::wstring& text) {
    char comment[256];
    if (const int status = ABFGetTagComment(reader, int(row), comment, sizeof comment)) {
      return status;
    }
    wchar_t wide[256];
    AnsiToWide(comment, wide, 256);
    text = wide;
    return 0;
  });
}

class ABFRoad final : public ImportRoad {
 public:
  explicit ABFRoad(IDispatch* sheet) : ImportRoad({kABFFilter, true}) {
    request_.module = ModuleInstance;
    request_.worksheet = sheet;
  }

 private:
  int Create() override { return ABFCreate(&request_.reader); }
  std::span<wchar_t> PathBuffer() override { return request_.filePath; }
  int Open(const wchar_t* path) override { return ABFOpen(request_.reader, path); }
  std::wstring StatusText(int status) override { return ABFStatusText(request_.reader, status); }
  SystemError RunDialog() override { return ABFImportDialog(request_); }
  bool Cancelled() const override { return request_.cancelled != 0; }
  // Without its sweeps and channels the writers would import less than was chosen, and say
  // nothing of it.
  bool SelectionsAllocated() const override {
    return request_.channels.Stored() && request_.sweeps.Stored();
  }
  int Write() override {
    SheetColumns sheet(request_.worksheet,
                       [this](int status) { return ABFStatusText(request_.reader, status); });
    int status = kWriterOk;
    if (request_.data != 0 || request_.stimulus != 0 || request_.time != 0) {
      status = WriteABFData(request_, sheet);
    }
    if (status == kWriterOk && request_.tags != 0) status = WriteABFTags(request_, sheet);
    return status;
  }
  void FreeSelections() override {
    request_.channels = {};
    request_.sweeps = {};
  }
  void Close() override { ABFClose(request_.reader); }
  void Destroy() override {
    ABFDestroy(request_.reader);
    request_.reader = nullptr;
  }

  ABFImportRequest request_;
};

}  // namespace

extern "C" int __stdcall XLABFFileLoad(IDispatch** sheet) {
  ABFRoad road(SheetFrom(sheet));
  return road.Run();
}
