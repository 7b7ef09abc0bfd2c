// XLKorvaneFileLoad: imports one Korvane data file into the calling worksheet, either the chosen
// channels of the chosen segments of one sweep with their time column, or the sweep's markers.
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "Common/ImportRoad.h"
#include "Common/Module.h"
#include "Common/WorksheetWriter.h"
#include "Korvane/KorvaneAccess.h"
#include "Korvane/KorvaneImportDialog.h"

namespace {

constexpr int kTextSize = 256;
constexpr int kPathSize = 260;

std::wstring KorvaneText(KorvaneHandle* handle, int status) {
  wchar_t text[kTextSize] = L"";
  KorvaneGetStatusText(handle, status, text, kTextSize);
  return text;
}

// The data: [time], then for each chosen segment each chosen channel, over the section. A
// segment that ends before the section's first sample gets no columns.
int WriteKorvaneData(KorvaneImportRequest& request) {
  KorvaneHandle* h = request.handle;
  const std::int64_t first = request.section.firstSample;
  const std::int64_t samples = request.section.longest;
  if (first >= samples) return 0;
  const std::int64_t count = std::min(request.section.sampleCount, samples - first);
  // The time column runs at the interval that the dialog showed.
  const double dt = KorvaneSampleInterval(h);

  SheetColumns sheet(request.worksheet, [h](int status) { return KorvaneText(h, status); });
  if (request.time != 0) {
    const int status = sheet.AppendColumn(count, [&](std::int64_t row, std::span<double> block) {
      for (std::size_t i = 0; i < block.size(); ++i) {
        block[i] = static_cast<double>(first + row + static_cast<std::int64_t>(i)) * dt;
      }
      return 0;
    });
    if (status != 0) return status;
  }
  for (const int segment : request.segments.items) {
    // A segment that cannot be selected or measured would leave another one's samples to read.
    int status = KorvaneSelectSegment(h, segment);
    std::int64_t length = 0;
    if (status == 0) status = KorvaneGetSegmentLength(h, &length);
    if (status != 0) return sheet.ReaderError(status);
    if (first > length) continue;
    const std::int64_t n = std::min(count, length - first);
    for (const int channel : request.channels.items) {
      status = sheet.AppendColumn(n, [&](std::int64_t row, std::span<double> block) {
        const std::int64_t at = first + row;
        // Sample numbers are passed as 32-bit numbers; later ones cannot be asked for.
        if (at >
            std::numeric_limits<std::int32_t>::max() - static_cast<std::int64_t>(block.size())) {
          return static_cast<int>(kKorvaneBadRange);
        }
        return KorvaneReadData(h, channel, static_cast<std::int32_t>(at),
                               static_cast<std::int32_t>(block.size()), block.data());
      });
      if (status != 0) return status;
    }
  }
  return 0;
}

// The markers of the sweep, one row each: time (s), value, the name of its type, its text.
int WriteKorvaneMarkers(KorvaneImportRequest& request) {
  KorvaneHandle* h = request.handle;
  SheetColumns sheet(request.worksheet, [h](int status) { return KorvaneText(h, status); });
  std::int32_t n = 0;
  int status = KorvaneGetMarkerCount(h, &n);
  if (status != 0) return sheet.ReaderError(status);
  std::vector<double> numbers(static_cast<std::size_t>(n));
  status = KorvaneGetMarkerTimes(h, 0, n, numbers.data());
  if (status != 0) return sheet.ReaderError(status);
  if ((status = sheet.AppendValues(numbers)) != 0) return status;
  status = KorvaneGetMarkerValues(h, 0, n, numbers.data());
  if (status != 0) return sheet.ReaderError(status);
  if ((status = sheet.AppendValues(numbers)) != 0) return status;

  std::int32_t definitions = 0;
  KorvaneGetMarkerDefinitionCount(h, &definitions);
  std::vector<std::wstring> names(static_cast<std::size_t>(std::max(definitions, 0)));
  for (std::size_t i = 0; i < names.size(); ++i) {
    wchar_t name[kTextSize] = L"";
    status = KorvaneGetMarkerDefinition(h, static_cast<int>(i), name, kTextSize, nullptr, 0,
                                        nullptr, 0, nullptr, nullptr, 0);
    if (status != 0) return sheet.ReaderError(status);
    names[i] = name;
  }
  std::vector<std::int32_t> types(static_cast<std::size_t>(n));
  status = KorvaneGetMarkerTypes(h, 0, n, types.data());
  if (status != 0) return sheet.ReaderError(status);
  status = sheet.AppendTexts(n, [&](std::int64_t row, std::wstring& text) {
    const std::int32_t type = types[static_cast<std::size_t>(row)];
    // The reader refuses markers of no definition; a name is only looked up when it exists.
    text = type >= 0 && static_cast<std::size_t>(type) < names.size()
               ? names[static_cast<std::size_t>(type)]
               : std::wstring();
    return 0;
  });
  if (status != 0) return status;
  return sheet.AppendTexts(n, [&](std::int64_t row, std::wstring& text) {
    wchar_t buffer[kTextSize] = L"";
    const int read = KorvaneGetMarkerText(h, static_cast<int>(row), buffer, kTextSize);
    text = buffer;
    return read;
  });
}

class KorvaneRoad final : public ImportRoad {
 public:
  explicit KorvaneRoad(IDispatch* sheet)
      : ImportRoad({L"Korvane Files (*korvane;*.dat)\0*.korvane;*.dat\0All Files (*.*)\0*.*\0",
                    /*returnsReaderStatus=*/false}) {
    request_.worksheet = sheet;
  }

 private:
  int Create() override {
    const int status = KorvaneCreate(&request_.handle);
    request_.module = ModuleInstance;
    request_.parent = nullptr;
    request_.filePath = path_;
    request_.helpPrefix = L"program=Excel,";
    return status;
  }
  std::span<wchar_t> PathBuffer() override { return path_; }
  int Open(const wchar_t* path) override { return KorvaneOpen(request_.handle, path); }
  std::wstring StatusText(int status) override { return KorvaneText(request_.handle, status); }
  SystemError RunDialog() override {
    return static_cast<SystemError>(KorvaneImportDialog(request_));
  }
  bool Cancelled() const override { return request_.cancelled; }
  bool SelectionsAllocated() const override {
    return request_.channels.Stored() && request_.segments.Stored();
  }
  int Write() override {
    return request_.markers != 0 ? WriteKorvaneMarkers(request_) : WriteKorvaneData(request_);
  }
  void FreeSelections() override {
    request_.segments = {};
    request_.channels = {};
  }
  // Destroying the handle also closes the file.
  void Destroy() override {
    KorvaneDestroy(request_.handle);
    request_.handle = nullptr;
  }

  KorvaneImportRequest request_;
  wchar_t path_[kPathSize] = L"";
};

}  // namespace

extern "C" int __stdcall XLKorvaneFileLoad(IDispatch** sheet) {
  KorvaneRoad road(SheetFrom(sheet));
  return road.Run();
}
