/*
 * Reads the selected traces through a PreviewSource, draws them into a memory bitmap and copies
 * that bitmap to the control. Create must succeed first: without its device context Draw and Paint
 * return at once. Draw goes through each channel twice, first for the range that fixes the
 * vertical scale, then to draw with that scale; a trace newly read for its range keeps its drawing
 * for the second pass while there is room. Both passes share one read buffer, and the cache of
 * ranges lasts from one Draw to the next until Release.
 */
#include "Dialogs/Preview.h"

#include <algorithm>
#include <new>

#include "Common/WorksheetWriter.h"

namespace {

// GDI objects that the drawing selects and gives back.
class SelectedPen {
 public:
  // Width 0 gives a pen one pixel wide. If no pen can be made, old_ stays null and the lines come
  // out in the pen that the context already has.
  SelectedPen(HDC context, COLORREF colour)
      : context_(context), pen_(CreatePen(PS_SOLID, 0, colour)) {
    old_ = pen_ != nullptr ? SelectObject(context_, pen_) : nullptr;
  }
  SelectedPen(const SelectedPen&) = delete;
  SelectedPen& operator=(const SelectedPen&) = delete;
  ~SelectedPen() {
    // The old pen goes back first, because GDI does not delete a pen that a context still has
    // selected.
    if (old_ != nullptr) SelectObject(context_, old_);
    if (pen_ != nullptr) DeleteObject(pen_);
  }

 private:
  HDC context_;
  HPEN pen_;
  HGDIOBJ old_ = nullptr;
};

// Samples in one read of a trace: the source's block, held to one block of the preview's reads
// and to the trace itself, so that the buffer never grows with what a damaged file claims.
int ReadSamples(PreviewSource& source, int sweep, int channel, std::int64_t length) {
  // A zero or negative length comes through as the smallest, and the callers refuse it before
  // reading.
  return static_cast<int>(std::min<std::int64_t>(
      {source.PreviewBlockSamples(sweep, channel), kPreviewBlockSamples, length}));
}

}  // namespace

bool Preview::Create(HWND dialog, int controlId) {
  dialog_ = dialog;
  control_ = GetDlgItem(dialog, controlId);
  HDC context = GetDC(control_);
  GetClientRect(control_, &client_);
  memory_ = context != nullptr ? CreateCompatibleDC(context) : nullptr;
  if (memory_ == nullptr) {
    if (context != nullptr) ReleaseDC(control_, context);
    ShowDialogOutOfMemory(dialog);
    return false;
  }
  // Made from the control's context: a new memory context holds a monochrome bitmap, and one
  // compatible with that would have no colours.
  bitmap_ =
      CreateCompatibleBitmap(context, client_.right - client_.left, client_.bottom - client_.top);
  ReleaseDC(control_, context);
  if (bitmap_ == nullptr) {
    DeleteDC(memory_);
    memory_ = nullptr;
    ShowDialogOutOfMemory(dialog);
    return false;
  }
  // The bitmap that came with the context is kept, since Release must select it again before it
  // deletes bitmap_.
  oldBitmap_ = SelectObject(memory_, bitmap_);
  Clear();
  return true;
}

// Call it after Create, which sets the owner of the message. ReadSamples holds reads to this same
// size, so after a success the later EnsureBuffer calls allocate nothing.
bool Preview::AllocateBuffer() {
  if (EnsureBuffer(kPreviewBlockSamples)) return true;
  ShowDialogOutOfMemory(dialog_);
  return false;
}

bool Preview::EnsureBuffer(int samples) {
  if (samples <= static_cast<int>(buffer_.size())) return true;
  try {
    buffer_.resize(static_cast<std::size_t>(samples));
    return true;
  } catch (const std::bad_alloc&) {
    return false;
  }
}

// Can run more than once, as the destructor calls it too: the handles are set to null, so a second
// run finds nothing to free.
void Preview::Release() {
  buffer_.clear();
  buffer_.shrink_to_fit();
  if (memory_ != nullptr) {
    if (oldBitmap_ != nullptr) SelectObject(memory_, oldBitmap_);
    if (bitmap_ != nullptr) DeleteObject(bitmap_);
    DeleteDC(memory_);
  }
  memory_ = nullptr;
  bitmap_ = nullptr;
  oldBitmap_ = nullptr;
  ranges_.clear();
  columnScratch_.clear();
  columnScratch_.shrink_to_fit();
}

void Preview::Clear() {
  HBRUSH white = CreateSolidBrush(kPreviewBackground);
  FillRect(memory_, &client_, white);
  DeleteObject(white);
}

namespace {

// Widens a range to a value, as WidenRange does.
void TakeIn(double value, TraceRange& range) {
  WidenRange(&value, 1, range.minimum, range.maximum);
}

// Takes one block of a trace into what drawing it needs.
void TakeBlock(const double* samples, int count, std::int64_t first, double pixelsPerSample,
               int left, int right, std::vector<ColumnRange>& columns,
               std::vector<SamplePoint>& points) {
  // Up to half a pixel a sample, so with two samples or more to a column, the trace becomes
  // vertical strokes; above that it becomes a polyline. TakeRangeBlock splits at the same 0.5, so
  // that a kept drawing matches one read again.
  if (pixelsPerSample <= 0.5) {
    AppendColumnRanges(samples, count, first, pixelsPerSample, left, right, columns);
  } else {
    AppendSamplePoints(samples, count, first, pixelsPerSample, left, points);
  }
}

}  // namespace

// Needs a count of at least 1, as the first sample starts the range. That start also covers a
// block beginning past the right edge, where AppendColumnRanges adds no column yet counts sample 0
// as taken.
TraceRange Preview::TakeRangeBlock(std::int64_t first, int count, const TracePlace& place,
                                   std::optional<TraceDrawing>& kept) {
  const double* samples = buffer_.data();
  TraceRange range{samples[0], samples[0]};
  if (place.pixelsPerSample > 0.5) {
    WidenRange(samples, count, range.minimum, range.maximum);
    if (kept)
      AppendSamplePoints(samples, count, first, place.pixelsPerSample, place.left, kept->points);
    return range;
  }
  // Every sample that the columns take in lies within one of their ranges, and each end of a
  // range is a sample: the block's range is theirs, widened by the samples past the right edge.
  std::vector<ColumnRange>& columns = kept ? kept->columns : columnScratch_;
  if (!kept) columnScratch_.clear();
  // A kept drawing already holds the columns of earlier blocks, so the loop below starts at those
  // that this block adds.
  const std::size_t from = columns.size();
  const int taken = AppendColumnRanges(samples, count, first, place.pixelsPerSample, place.left,
                                       place.right, columns);
  for (std::size_t c = from; c < columns.size(); ++c) {
    TakeIn(columns[c].high, range);
    TakeIn(columns[c].low, range);
  }
  WidenRange(samples + taken, count - taken, range.minimum, range.maximum);
  return range;
}

// A cached range comes back with no drawing in kept, so Draw has to read that trace again. A
// failed read, an empty trace or a buffer that cannot grow gives an empty result and caches
// nothing, so the next Draw tries again.
std::optional<TraceRange> Preview::RangeOf(PreviewSource& source, int sweep, int channel,
                                           const TracePlace& place,
                                           std::optional<TraceDrawing>& kept) {
  kept.reset();
  const TraceKey key = source.PreviewKey(sweep, channel);
  if (const auto found = ranges_.find(key); found != ranges_.end()) return found->second;
  const std::int64_t length = source.PreviewTraceLength(sweep, channel);
  const int block = ReadSamples(source, sweep, channel, length);
  if (length <= 0 || block <= 0 || !EnsureBuffer(block)) return std::nullopt;
  TraceRange range{};
  // The drawing is kept while it stays within what is left of the bytes.
  kept.emplace();
  // The inner minimum stops the unsigned subtraction from wrapping. With a limit of 4194304 bytes
  // and 4000000 already kept, this trace may keep 194304.
  const std::size_t room = keptLimit_ - std::min(keptLimit_, keptBytes_);
  const std::int64_t blocks = BlockCount(length, block);
  for (std::int64_t b = 0; b < blocks; ++b) {
    const int count = BlockLength(length, block, b);
    // A trace that cannot be read is left out rather than drawn from an old buffer.
    if (!source.PreviewRead(sweep, channel, b * block, count, buffer_.data())) {
      kept.reset();
      return std::nullopt;
    }
    const TraceRange blockRange = TakeRangeBlock(b * block, count, place, kept);
    // The first block replaces the zeros in range; otherwise samples from 5 to 9 would give 0 to
    // 9.
    if (b == 0) range = blockRange;
    TakeIn(blockRange.minimum, range);
    TakeIn(blockRange.maximum, range);
    // Past its room the drawing is dropped but the reading goes on, since the range still needs
    // the remaining blocks.
    if (kept && kept->Bytes() > room) kept.reset();
  }
  if (kept) keptBytes_ += kept->Bytes();
  // Entered after the last block, so that a key in the cache stands for a trace that was read
  // whole; the second pass of Draw relies on this.
  ranges_[key] = range;
  return range;
}

std::optional<Preview::TraceDrawing> Preview::ReadDrawing(PreviewSource& source, int sweep,
                                                          int channel, const TracePlace& place) {
  const std::int64_t length = source.PreviewTraceLength(sweep, channel);
  // The same block size as in RangeOf: columns start afresh with each block, so another split
  // could give other strokes.
  const int block = ReadSamples(source, sweep, channel, length);
  if (length <= 0 || block <= 0 || !EnsureBuffer(block)) return std::nullopt;
  // The whole trace is read before any of it is drawn, so one that fails part way stays out.
  TraceDrawing drawing;
  const std::int64_t blocks = BlockCount(length, block);
  for (std::int64_t b = 0; b < blocks; ++b) {
    const int count = BlockLength(length, block, b);
    if (!source.PreviewRead(sweep, channel, b * block, count, buffer_.data())) return std::nullopt;
    TakeBlock(buffer_.data(), count, b * block, place.pixelsPerSample, place.left, place.right,
              drawing.columns, drawing.points);
  }
  return drawing;
}

void Preview::DrawTrace(const TraceDrawing& drawing, const BandScale& scale) {
  for (const ColumnRange& column : drawing.columns) {
    const PlotStroke stroke = StrokeOf(column, scale);
    MoveToEx(memory_, stroke.x, stroke.top, nullptr);
    LineTo(memory_, stroke.x, stroke.bottom);
  }
  if (!drawing.points.empty()) {
    const PlotPoint first = PointOf(drawing.points[0], scale);
    MoveToEx(memory_, first.x, first.y, nullptr);
    for (std::size_t i = 1; i < drawing.points.size(); ++i) {
      const PlotPoint point = PointOf(drawing.points[i], scale);
      LineTo(memory_, point.x, point.y);
    }
  }
}

// Changes the bitmap alone; the control shows it at the next Paint. A longest trace of one sample
// would make PixelsPerSample divide by zero, hence the minimum of two.
void Preview::Draw(PreviewSource& source, std::int64_t longest) {
  if (memory_ == nullptr) return;
  Clear();
  const int sweeps = source.PreviewSweepCount();
  const int channels = source.PreviewChannelCount();
  if (sweeps > 0 && channels > 0 && longest >= 2) {
    // One pixel stays free at each side, which makes the width LastX() - 1, the divisor in
    // SecondsPerPixel. A client 402 pixels wide gives 400 here and a LastX() of 401.
    const int left = client_.left + 1;
    const int right = client_.right - 1;
    const int width = right - left;
    SelectedPen pen(memory_, kPreviewTrace);
    for (int channel = 0; channel < channels; ++channel) {
      // A channel stored at a quarter of the rate spans 4, so its samples lie four times as far
      // apart and it keeps to the same time axis.
      const TracePlace place{PixelsPerSample(width, longest) * source.PreviewSampleSpan(channel),
                             left, right};
      // The band's range covers every selected sweep of its channel that could be read. The
      // sweeps read for it keep their drawings, and only the others are read again below.
      std::optional<TraceRange> band;
      std::vector<std::optional<TraceDrawing>> drawings(static_cast<std::size_t>(sweeps));
      keptBytes_ = 0;
      for (int sweep = 0; sweep < sweeps; ++sweep) {
        const std::optional<TraceRange> range =
            RangeOf(source, sweep, channel, place, drawings[static_cast<std::size_t>(sweep)]);
        if (!range) continue;
        if (!band) band = range;
        band->minimum = std::min(band->minimum, range->minimum);
        band->maximum = std::max(band->maximum, range->maximum);
      }
      // With no readable sweep the band stays blank, and the other channels keep their places.
      if (!band) continue;
      const PreviewBand bandPlace =
          BandOf(client_.top, client_.bottom - client_.top, channels, channel);
      const BandScale scale = ScaleOf(bandPlace, band->minimum, band->maximum);
      if (scale.flat) {
        MoveToEx(memory_, left, scale.flatY, nullptr);
        LineTo(memory_, left + width, scale.flatY);
        continue;
      }
      for (int sweep = 0; sweep < sweeps; ++sweep) {
        if (ranges_.count(source.PreviewKey(sweep, channel)) == 0) continue;
        std::optional<TraceDrawing>& drawing = drawings[static_cast<std::size_t>(sweep)];
        if (!drawing) drawing = ReadDrawing(source, sweep, channel, place);
        if (drawing) DrawTrace(*drawing, scale);
        // Freed as soon as it is drawn, so that drawings read again do not pile up.
        drawing.reset();
      }
    }
  }
}

void Preview::Paint(bool showMarkers, const MarkerPositions& markers) {
  if (memory_ == nullptr || control_ == nullptr) return;
  HDC context = GetDC(control_);
  if (context == nullptr) return;
  BitBlt(context, 0, 0, client_.right - client_.left, client_.bottom - client_.top, memory_, 0, 0,
         SRCCOPY);
  // The markers go on the control and not into the bitmap, so moving one needs a Paint but no
  // Draw. The block ends before ReleaseDC, so the pen is given back while the context is still
  // held.
  if (showMarkers) {
    SelectedPen pen(context, kPreviewMarker);
    for (int x : {markers.left, markers.right}) {
      MoveToEx(context, x, client_.top, nullptr);
      LineTo(context, x, client_.bottom);
    }
  }
  ReleaseDC(control_, context);
}
