// XLSONFileLoad: one channel of a SON file into the calling worksheet, and its three writers:
// a waveform segment by segment, an event or marker channel as columns of times, codes, values
// or texts, and the waveforms of a wave-marker channel, item by item and trace by trace.
#include <algorithm>
#include <cmath>
#include <new>
#include <vector>

#include "Common/ImportRoad.h"
#include "Common/Module.h"
#include "Common/SystemText.h"
#include "Common/Truncate.h"
#include "Common/WorksheetWriter.h"
#include "Son/Filing/SonFormat.h"
#include "Son/SONImportRequest.h"
#include "Son/SONReader.h"

namespace {

constexpr int kPathSize = 260;
constexpr wchar_t kSonFilter[] = L"SON Files (*.smr)\0*.smr\0All Files (*.*)\0*.*\0";

// With a null title the system puts its own default error title on the box.
void ShowOutOfMemoryBox(HWND owner) { MessageBoxA(owner, "Out of memory.", nullptr, MB_ICONHAND); }

// The start of the section, or of the channel when no section is on.
double SectionStart(const SONImportRequest& request) {
  return request.section.enabled != 0 ? request.section.start : 0.0;
}

// The callback holds a copy of the reader pointer, not a reference to the local variable, so it
// still works after this function returns. The reader itself must outlive the returned columns.
SheetColumns ColumnsOf(const SONImportRequest& request) {
  const SONReader* reader = request.reader;
  return SheetColumns(request.sheet, [reader](int status) {
    wchar_t text[256];
    reader->GetStatusText(status, text, 256);
    return std::wstring(text);
  });
}

// Here request.count is a number of samples per segment. Returns 0, or the first status that is
// not 0.
int WriteSONWaveform(SONImportRequest& request) {
  SONReader& reader = *request.reader;
  const double interval = request.section.sampleInterval;
  // A start between two samples moves up to the later one: start 5 at interval 2 gives 2.5, so
  // first is 3.
  const std::int64_t first = CeilToInt64(WholeIfRounded(SectionStart(request) / interval));
  const int count = request.count;
  SheetColumns columns = ColumnsOf(request);
  if (request.time != 0) {
    // Each segment's first sample is at time 0 of the section.
    const int written = columns.AppendColumn(count, [&](std::int64_t row, std::span<double> block) {
      for (std::size_t i = 0; i < block.size(); ++i) {
        // With first 3 and interval 2 the column runs 6, 8, 10 and so on. It is written once,
        // count rows long, and stands for segments of any length.
        block[i] = static_cast<double>(first + row + static_cast<std::int64_t>(i)) * interval;
      }
      return 0;
    });
    if (written != 0) return written;
  }
  for (const int segment : request.segments.items) {
    double start = 0.0;
    int samples = 0;
    // The sample count is what matters here. The segment's own start time is received but plays no
    // part, since first counts from the beginning of each segment.
    const int info = reader.GetSegmentInfo(request.channel, segment, &start, &samples);
    if (info != 0) return columns.ReaderError(info);
    // A segment that has no sample from the section's first on gets no column.
    if (first >= samples) continue;
    // A segment of 1000 samples with first 900 and count 500 fills 100 rows.
    const std::int64_t rows = std::min<std::int64_t>(count, samples - first);
    const int written =
        columns.AppendFloatColumn(rows, [&](std::int64_t row, std::span<float> block) {
          return reader.GetSegmentSamples(request.channel, segment, static_cast<int>(first + row),
                                          static_cast<int>(block.size()), block.data());
        });
    if (written != 0) return written;
  }
  return 0;
}

// Here request.count is a number of items, and each trace of an item becomes a column of its own.
int WriteSONWaveMarks(SONImportRequest& request) {
  SONReader& reader = *request.reader;
  int traces = 0;
  int first = -1;
  int points = 0;
  reader.GetTraceCount(request.channel, &traces);
  reader.FindFirstEventAtOrAfter(request.channel, SectionStart(request), &first);
  // first keeps its -1 when no item lies at or after the start. That is a success with nothing
  // written, not an error.
  if (first < 0) return 0;
  reader.GetPointsPerTrace(request.channel, &points);
  SheetColumns columns = ColumnsOf(request);
  if (request.time != 0) {
    std::vector<double> times;
    try {
      times.resize(static_cast<std::size_t>(points));
    } catch (const std::bad_alloc&) {
      ShowSystemError(kErrorNotEnoughMemory);
      return kWriterOutOfMemory;
    }
    // These times count from the start of a trace, not of the recording, so one column fits the
    // traces of every item.
    for (int r = 0; r < points; ++r)
      times[static_cast<std::size_t>(r)] = r * request.section.sampleInterval;
    if (const int written = columns.AppendValues(times)) return written;
  }
  std::vector<float> values;
  try {
    // One buffer, long enough for a whole trace, is reused for all of them. The reader is given no
    // length with it, so its size must match GetPointsPerTrace.
    values.resize(static_cast<std::size_t>(points));
  } catch (const std::bad_alloc&) {
    ShowOutOfMemoryBox(request.parent);
    return kWriterOutOfMemory;
  }
  // The columns run item by item: 3 items of 4 traces make 12 columns, the first four from the
  // first item.
  for (int item = first; item < first + request.count; ++item) {
    for (int trace = 0; trace < traces; ++trace) {
      const int read = reader.GetWaveMarkTrace(request.channel, item, trace, values.data());
      if (read != 0) return columns.ReaderError(read);
      if (const int written = columns.AppendFloatValues(values)) return written;
    }
  }
  return 0;
}

// Writes up to two columns side by side for a channel: the times, then whatever the kind adds. Row
// r belongs to event first + r in each of them, so the rows line up.
int WriteSONEvents(SONImportRequest& request) {
  // A wave-marker channel comes here too, and is passed on if its waveforms were asked for.
  // Otherwise its times and codes are written like those of other markers.
  if (request.kind == kSonAdcMark && request.waveform != 0) return WriteSONWaveMarks(request);
  SONReader& reader = *request.reader;
  const int channel = request.channel;
  int first = -1;
  reader.FindFirstEventAtOrAfter(channel, SectionStart(request), &first);
  if (first < 0) return 0;
  const int count = request.count;
  SheetColumns columns = ColumnsOf(request);
  // Turns a row of a column into the channel's event number: with first 7, row 0 is event 7.
  auto at = [first](std::int64_t row) { return first + static_cast<int>(row); };

  int written = columns.AppendColumn(
      count,
      [&](std::int64_t row, std::span<double> block) {
        return reader.GetEventTimes(channel, at(row), block.data(), static_cast<int>(block.size()));
      },
      kEventBlockRows);
  if (written != 0) return written;

  if (IsSonMarkerKind(request.kind)) {
    // Four bytes for each row of the largest block. The same kEventBlockRows must be passed to
    // AppendIntColumn below, because a larger block would run past this buffer.
    std::vector<std::uint8_t> codes(std::size_t{4} * kEventBlockRows);
    written = columns.AppendIntColumn(
        count,
        [&](std::int64_t row, std::span<std::int32_t> block) {
          const int n = static_cast<int>(block.size());
          const int read = reader.GetMarkerCodes(channel, at(row), codes.data(), n);
          if (read != 0) return read;
          // The four code bytes as one integer, code byte 0 lowest.
          for (int i = 0; i < n; ++i) {
            const std::uint8_t* code = &codes[4 * static_cast<std::size_t>(i)];
            // Codes 1, 2, 0, 0 give 1 + 2 x 256 = 513. The top byte is made unsigned before its
            // shift, so a code of 128 or more does not overflow a signed int; the result then
            // comes out negative.
            block[static_cast<std::size_t>(i)] = static_cast<std::int32_t>(
                code[0] | code[1] << 8 | code[2] << 16 | static_cast<std::uint32_t>(code[3]) << 24);
          }
          return 0;
        },
        kEventBlockRows);
    if (written != 0) return written;
  }

  int values = 0;
  // A value column is written just for items that hold a single value. With more values, or when
  // the count cannot be read, the times and codes stand alone.
  if (request.kind == kSonRealMark && reader.GetRealMarkValueCount(channel, &values) == 0 &&
      values == 1) {
    written = columns.AppendFloatColumn(
        count,
        [&](std::int64_t row, std::span<float> block) {
          return reader.GetRealMarkFirstValues(channel, at(row), block.data(),
                                               static_cast<int>(block.size()));
        },
        kEventBlockRows);
    if (written != 0) return written;
  }

  if (request.kind == kSonTextMark) {
    int size = 0;
    reader.GetTextMarkSize(channel, &size);
    std::vector<char> narrow;
    std::vector<wchar_t> wide;
    try {
      // One more than the text size leaves room for the terminator. Both buffers are made before
      // the column starts and are reused for each row.
      narrow.resize(static_cast<std::size_t>(size) + 1);
      wide.resize(static_cast<std::size_t>(size) + 1);
    } catch (const std::bad_alloc&) {
      ShowSystemError(kErrorNotEnoughMemory);
      return kWriterOutOfMemory;
    }
    written = columns.AppendTexts(count, [&](std::int64_t row, std::wstring& text) {
      const int read = reader.GetTextMarkText(channel, at(row), narrow.data(), size + 1);
      if (read != 0) return read;
      AnsiToWide(narrow.data(), wide.data(), size + 1);
      // Assigning from the pointer stops at the terminator, so the tail of a longer text from an
      // earlier row is not picked up.
      text = wide.data();
      return 0;
    });
    if (written != 0) return written;
  }
  return 0;
}

// Supplies ImportRoad with the SON reader, dialog and writers. The request points at reader_ and
// path_ inside this object, so the object must stay where it was built.
class SONRoad : public ImportRoad {
 public:
  explicit SONRoad(IDispatch* sheet) : ImportRoad({kSonFilter, true}) {
    request_.reader = &reader_;
    request_.module = ModuleInstance;
    request_.parent = nullptr;
    request_.filePath = path_;
    request_.helpPrefix = L"program=Excel,";
    request_.sheet = sheet;
  }

 private:
  std::span<wchar_t> PathBuffer() override { return path_; }
  int Open(const wchar_t* path) override {
    // The filing library takes 8-bit paths. One that the code page holds only with look-alikes
    // (a fullwidth backslash for a backslash), or that it cuts, names another file or none.
    char narrow[kPathSize];
    // A refused path still yields a status, so it is reported through StatusText like any other
    // failure to open.
    if (!WideToAnsiExact(path, narrow, kPathSize)) return reader_.RefusePath();
    return reader_.Open(narrow);
  }
  std::wstring StatusText(int status) override {
    wchar_t text[256];
    reader_.GetStatusText(status, text, 256);
    return text;
  }
  SystemError RunDialog() override { return static_cast<SystemError>(SONImportDialog(request_)); }
  bool Cancelled() const override { return request_.cancelled != 0; }
  bool SelectionsAllocated() const override {
    // The segment list is used by the waveform writer alone. Event and marker channels are chosen
    // by start and count, so for them there is nothing to check.
    return !IsSonWaveformKind(request_.kind) || request_.segments.Stored();
  }
  void ShowOutOfMemory() override { ShowOutOfMemoryBox(nullptr); }
  int Write() override {
    // The same test of the kind decides here and in SelectionsAllocated. The two must agree, or a
    // waveform could be written from a segment list that was not checked.
    return IsSonWaveformKind(request_.kind) ? WriteSONWaveform(request_) : WriteSONEvents(request_);
  }
  void FreeSelections() override { request_.segments = {}; }
  void Close() override { reader_.Close(); }

  SONReader reader_;
  wchar_t path_[kPathSize] = {};
  SONImportRequest request_;
};

}  // namespace

// Reader, path and request live in the road on the stack, for the length of this one call.
extern "C" int __stdcall XLSONFileLoad(IDispatch** sheet) {
  SONRoad road(SheetFrom(sheet));
  return road.Run();
}
