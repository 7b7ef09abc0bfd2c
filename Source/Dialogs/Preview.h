// The import dialogs' preview: the selected traces drawn into an off-screen bitmap, one band a
// channel with every selected sweep of it overlaid, and the two section markers over it. It
// draws whatever a PreviewSource gives it: how many sweeps and channels are selected, each
// trace's length and its samples block by block.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <vector>

#include "Common/Windows.h"
#include "Dialogs/PreviewGeometry.h"

// One trace's place in the file, as the format numbers it (sweep and channel, or group, series,
// sweep and channel ...): compared field by field in order.
struct TraceKey {
  std::array<int, 4> fields{};
  // The comparison that the compiler writes tests its result against a literal 0, which the
  // standard library's ordering types take as a pointer.
  // NOLINTNEXTLINE(modernize-use-nullptr)
  auto operator<=>(const TraceKey&) const = default;
};

// A trace's smallest and largest sample.
struct TraceRange {
  double minimum;
  double maximum;
};

class PreviewSource {
 public:
  virtual ~PreviewSource() = default;
  // Selected sweeps (or segments): the traces drawn over one another in each band.
  virtual int PreviewSweepCount() = 0;
  // Selected channels: one band each.
  virtual int PreviewChannelCount() = 0;
  // Readies the reader for one trace (the sweep-th selected sweep, the channel-th selected
  // channel) and gives its length in samples.
  virtual std::int64_t PreviewTraceLength(int sweep, int channel) = 0;
  // Reads count samples of that trace from the first on; false when the read failed.
  virtual bool PreviewRead(int sweep, int channel, std::int64_t first, int count,
                           double* samples) = 0;
  virtual TraceKey PreviewKey(int sweep, int channel) = 0;
  // Samples in one read of the trace.
  virtual int PreviewBlockSamples(int /*sweep*/, int /*channel*/) { return kPreviewBlockSamples; }
  // How many of the longest trace's samples one of the channel's samples spans (a channel
  // stored at a lower rate spans more).
  virtual double PreviewSampleSpan(int /*channel*/) { return 1.0; }
};

inline constexpr COLORREF kPreviewBackground = RGB(255, 255, 255);
inline constexpr COLORREF kPreviewTrace = RGB(0, 0, 255);
inline constexpr COLORREF kPreviewMarker = RGB(0, 255, 0);

class Preview {
 public:
  Preview() = default;
  Preview(const Preview&) = delete;
  Preview& operator=(const Preview&) = delete;
  ~Preview() { Release(); }

  // The off-screen bitmap of the control's client size, cleared to the background; false when
  // it cannot be made ("Out of memory." has then been shown, owned by the dialog).
  bool Create(HWND dialog, int controlId);
  // The read buffer of one block; false after "Out of memory.".
  bool AllocateBuffer();
  // Frees the bitmap, its device context, the buffer and the range cache.
  void Release();

  // Draws the selected traces; traces of fewer than two samples draw nothing.
  void Draw(PreviewSource& source, std::int64_t longest);
  // Copies the bitmap to the control and, when asked, draws the markers over it.
  void Paint(bool showMarkers, const MarkerPositions& markers);

  HWND Control() const { return control_; }
  HDC Surface() const { return memory_; }
  const RECT& Client() const { return client_; }
  int LastX() const { return client_.right - client_.left - 1; }
  // The ranges of the traces drawn so far.
  const std::map<TraceKey, TraceRange>& Ranges() const { return ranges_; }
  // Bytes that a drawing may keep of the traces it read for their ranges, so that it need not
  // read them again to draw them; a trace beyond them is read again. A trace keeps about 24
  // bytes a pixel column, so this holds a few hundred traces and keeps a whole import within
  // a few MiB of the host.
  static constexpr std::size_t kKeptBytes = std::size_t{4} << 20;
  void SetKeptBytes(std::size_t bytes) { keptLimit_ = bytes; }

 private:
  // What drawing one trace needs, taken as it is read: its columns' ranges, or the samples of
  // its polyline.
  struct TraceDrawing {
    std::vector<ColumnRange> columns;
    std::vector<SamplePoint> points;
    std::size_t Bytes() const {
      return columns.size() * sizeof(ColumnRange) + points.size() * sizeof(SamplePoint);
    }
  };
  // Where a trace is drawn: the pixels per sample and the drawing area's edges.
  struct TracePlace {
    double pixelsPerSample;
    int left;
    int right;
  };

  void Clear();
  // The trace's range from the cache or from reading it; empty when a read failed. A trace that
  // is read has its drawing kept too, while the kept drawings stay within their bytes.
  std::optional<TraceRange> RangeOf(PreviewSource& source, int sweep, int channel,
                                    const TracePlace& place, std::optional<TraceDrawing>& kept);
  // The range of the block of count samples from first in the read buffer, taking the block
  // into the kept drawing when there is one.
  TraceRange TakeRangeBlock(std::int64_t first, int count, const TracePlace& place,
                            std::optional<TraceDrawing>& kept);
  bool EnsureBuffer(int samples);
  // Reads the whole trace for its drawing; empty when a read failed.
  std::optional<TraceDrawing> ReadDrawing(PreviewSource& source, int sweep, int channel,
                                          const TracePlace& place);
  void DrawTrace(const TraceDrawing& drawing, const BandScale& scale);

  HWND dialog_ = nullptr;
  HWND control_ = nullptr;
  RECT client_{};
  HDC memory_ = nullptr;
  HBITMAP bitmap_ = nullptr;
  HGDIOBJ oldBitmap_ = nullptr;
  std::vector<double> buffer_;
  std::map<TraceKey, TraceRange> ranges_;
  // The columns of a block whose drawing is not kept, for its range.
  std::vector<ColumnRange> columnScratch_;
  std::size_t keptLimit_ = kKeptBytes;
  // What the drawings kept for the channel being drawn hold.
  std::size_t keptBytes_ = 0;
};
