#include "Dialogs/Preview.h"

#include <algorithm>
#include <new>

#include "Common/WorksheetWriter.h"

namespace {

// GDI objects that the drawing selects and gives back.
class SelectedPen {
 public:
  SelectedPen(HDC context, COLORREF colour)
      : context_(context), pen_(CreatePen(PS_SOLID, 0, colour)) {
    old_ = pen_ != nullptr ? SelectObject(context_, pen_) : nullptr;
  }
  SelectedPen(const SelectedPen&) = delete;
  SelectedPen& operator=(const SelectedPen&) = delete;
  ~SelectedPen() {
    if (old_ != nullptr) SelectObject(context_, old_);
    if (pen_ != nullptr) DeleteObject(pen_);
  }

 private:
  HDC context_;
  HPEN pen_;
  HGDIOBJ old_ = nullptr;
};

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
  bitmap_ =
      CreateCompatibleBitmap(context, client_.right - client_.left, client_.bottom - client_.top);
  ReleaseDC(control_, context);
  if (bitmap_ == nullptr) {
    DeleteDC(memory_);
    memory_ = nullptr;
    ShowDialogOutOfMemory(dialog);
    return false;
  }
  oldBitmap_ = SelectObject(memory_, bitmap_);
  Clear();
  return true;
}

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
}

void Preview::Clear() {
  HBRUSH white = CreateSolidBrush(kPreviewBackground);
  FillRect(memory_, &client_, white);
  DeleteObject(white);
}

std::optional<TraceRange> Preview::RangeOf(PreviewSource& source, int sweep, int channel) {
  const TraceKey key = source.PreviewKey(sweep, channel);
  if (const auto found = ranges_.find(key); found != ranges_.end()) return found->second;
  const std::int64_t length = source.PreviewTraceLength(sweep, channel);
  const int block = source.PreviewBlockSamples(sweep, channel);
  if (length <= 0 || block <= 0 || !EnsureBuffer(block)) return std::nullopt;
  TraceRange range{};
  const std::int64_t blocks = BlockCount(length, block);
  for (std::int64_t b = 0; b < blocks; ++b) {
    const int count = BlockLength(length, block, b);
    // A trace that cannot be read is left out rather than drawn from an old buffer.
    if (!source.PreviewRead(sweep, channel, b * block, count, buffer_.data())) return std::nullopt;
    const auto [low, high] = std::minmax_element(buffer_.begin(), buffer_.begin() + count);
    if (b == 0) range = {*low, *high};
    range.minimum = std::min(range.minimum, *low);
    range.maximum = std::max(range.maximum, *high);
  }
  ranges_[key] = range;
  return range;
}

void Preview::DrawTrace(PreviewSource& source, int sweep, int channel, const BandScale& scale,
                        double pixelsPerSample, int left, int right) {
  const std::int64_t length = source.PreviewTraceLength(sweep, channel);
  const int block = source.PreviewBlockSamples(sweep, channel);
  if (length <= 0 || block <= 0 || !EnsureBuffer(block)) return;
  // The whole trace is read before any of it is drawn, so one that fails part way stays out.
  std::vector<PlotStroke> strokes;
  std::vector<PlotPoint> points;
  const bool columns = pixelsPerSample <= 0.5;
  const std::int64_t blocks = BlockCount(length, block);
  for (std::int64_t b = 0; b < blocks; ++b) {
    const int count = BlockLength(length, block, b);
    if (!source.PreviewRead(sweep, channel, b * block, count, buffer_.data())) return;
    if (columns) {
      AppendColumnStrokes(buffer_.data(), count, b * block, pixelsPerSample, left, right, scale,
                          strokes);
    } else {
      AppendPolylinePoints(buffer_.data(), count, b * block, pixelsPerSample, left, scale, points);
    }
  }
  for (const PlotStroke& stroke : strokes) {
    MoveToEx(memory_, stroke.x, stroke.top, nullptr);
    LineTo(memory_, stroke.x, stroke.bottom);
  }
  if (!points.empty()) {
    MoveToEx(memory_, points[0].x, points[0].y, nullptr);
    for (std::size_t i = 1; i < points.size(); ++i) LineTo(memory_, points[i].x, points[i].y);
  }
}

void Preview::Draw(PreviewSource& source, std::int64_t longest) {
  if (memory_ == nullptr) return;
  Clear();
  const int sweeps = source.PreviewSweepCount();
  const int channels = source.PreviewChannelCount();
  if (sweeps > 0 && channels > 0 && longest >= 2) {
    const int left = client_.left + 1;
    const int right = client_.right - 1;
    const int width = right - left;
    SelectedPen pen(memory_, kPreviewTrace);
    for (int channel = 0; channel < channels; ++channel) {
      // The band's range covers every selected sweep of its channel that could be read.
      std::optional<TraceRange> band;
      for (int sweep = 0; sweep < sweeps; ++sweep) {
        const std::optional<TraceRange> range = RangeOf(source, sweep, channel);
        if (!range) continue;
        if (!band) band = range;
        band->minimum = std::min(band->minimum, range->minimum);
        band->maximum = std::max(band->maximum, range->maximum);
      }
      if (!band) continue;
      const PreviewBand place =
          BandOf(client_.top, client_.bottom - client_.top, channels, channel);
      const BandScale scale = ScaleOf(place, band->minimum, band->maximum);
      if (scale.flat) {
        MoveToEx(memory_, left, scale.flatY, nullptr);
        LineTo(memory_, left + width, scale.flatY);
        continue;
      }
      const double pixelsPerSample =
          PixelsPerSample(width, longest) * source.PreviewSampleSpan(channel);
      for (int sweep = 0; sweep < sweeps; ++sweep) {
        if (ranges_.count(source.PreviewKey(sweep, channel)) == 0) continue;
        DrawTrace(source, sweep, channel, scale, pixelsPerSample, left, right);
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
  if (showMarkers) {
    SelectedPen pen(context, kPreviewMarker);
    for (int x : {markers.left, markers.right}) {
      MoveToEx(context, x, client_.top, nullptr);
      LineTo(context, x, client_.bottom);
    }
  }
  ReleaseDC(control_, context);
}
