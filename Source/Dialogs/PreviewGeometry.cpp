/*
 * Does the arithmetic of the preview and its section, with no window and no state of its own. One
 * half turns blocks of samples into column ranges or polyline points, which keep sample values, so
 * they can be gathered before the band's range is known; ScaleOf, StrokeOf and PointOf then turn
 * values into pixels. The other half converts a section between marker pixels, seconds, sample
 * numbers and text, and its functions must agree on the same pixel width and on a span of one
 * interval fewer than the samples.
 */
#include "Dialogs/PreviewGeometry.h"

#include <cinttypes>
#include <cmath>
#include <cstdlib>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "Common/Text.h"
#include "Common/Truncate.h"

// Enough decimals to tell neighbouring samples apart, from 0 to 6: an interval of 0.00005 gives
// 4.3, so 5. The negated test sends NaN to 6 along with zero and negative intervals.
int SecondsDecimals(double interval) {
  if (!(interval > 0.0)) return 6;
  const double decimals = std::ceil(-std::log10(interval));
  if (decimals < 0.0) return 0;
  if (decimals > 6.0) return 6;
  return static_cast<int>(decimals);
}

std::int64_t BlockCount(std::int64_t samples, int block) {
  if (samples <= 0 || block <= 0) return 0;
  // Rounds up, so that a short last block counts: 10 samples in blocks of 4 make 3.
  return (samples + block - 1) / block;
}

// The index must be below BlockCount, or the result is zero or negative. Of 10 samples in blocks
// of 4, block 2 has 2.
int BlockLength(std::int64_t samples, int block, std::int64_t index) {
  const std::int64_t rest = samples - index * block;
  return static_cast<int>(rest < block ? rest : block);
}

// Each band has a free pixel above and below, and what the division leaves over stays at the
// bottom. A height of 200 with two bands gives 1 to 99 and 101 to 199. The count must not be zero.
PreviewBand BandOf(int clientTop, int clientHeight, int bandCount, int band) {
  const int height = clientHeight / bandCount - 2;
  const int top = clientTop + band * (height + 2) + 1;
  return {top, top + height, height};
}

BandScale ScaleOf(const PreviewBand& band, double minimum, double maximum) {
  if (maximum == minimum) return {true, band.height / 2 + band.top, 0.0, 0.0};
  // Negative because y grows downwards. For a band from 1 to 99 and values from -1 to 1, k is -49
  // and c is 50, so YOf puts 1 at y 1 and -1 at y 99.
  const double k = -band.height / (maximum - minimum);
  // The band's middle is a whole pixel.
  const int middle = (band.bottom + band.top) / 2;
  const double c = middle - (minimum + maximum) * k / 2;
  return {false, 0, k, c};
}

int YOf(const BandScale& scale, double value) {
  if (scale.flat) return scale.flatY;
  return TruncateToInt32(value * scale.k + scale.c + 0.5);
}

double PixelsPerSample(int drawWidth, std::int64_t longest) {
  // The samples have one gap fewer than their number, so longest must be at least 2: 801 samples
  // over 400 pixels give 0.5.
  return drawWidth / static_cast<double>(longest - 1);
}

// The values passed in start every lane, so a count of 0 leaves them as they were.
// AppendColumnRanges passes low above high on purpose, so do not assume that they are in order.
void WidenRange(const double* samples, int count, double& low, double& high) {
  // Eight running ranges side by side, so that no comparison waits for the one before; a
  // smallest or largest value is the same whichever order finds it. Each is taken as
  // "sample < low ? sample : low" and "high < sample ? sample : high", which is what the
  // processor's minimum and maximum of two doubles give, NaN and the signed zeros included.
  constexpr int kLanes = 8;
  double lows[kLanes];
  double highs[kLanes];
  int i = 0;
#if defined(__SSE2__)
  // The lanes held in registers two by two: the compiler keeps an array of running values in
  // memory, each step then waiting for the one before to be stored.
  __m128d low01 = _mm_set1_pd(low), low23 = low01, low45 = low01, low67 = low01;
  __m128d high01 = _mm_set1_pd(high), high23 = high01, high45 = high01, high67 = high01;
  for (; i + kLanes <= count; i += kLanes) {
    const __m128d s01 = _mm_loadu_pd(samples + i);
    const __m128d s23 = _mm_loadu_pd(samples + i + 2);
    const __m128d s45 = _mm_loadu_pd(samples + i + 4);
    const __m128d s67 = _mm_loadu_pd(samples + i + 6);
    // The order of the operands matters: these instructions return the second one when either is
    // NaN, so a NaN sample leaves the running value alone.
    low01 = _mm_min_pd(s01, low01);
    low23 = _mm_min_pd(s23, low23);
    low45 = _mm_min_pd(s45, low45);
    low67 = _mm_min_pd(s67, low67);
    high01 = _mm_max_pd(s01, high01);
    high23 = _mm_max_pd(s23, high23);
    high45 = _mm_max_pd(s45, high45);
    high67 = _mm_max_pd(s67, high67);
  }
  _mm_storeu_pd(lows, low01);
  _mm_storeu_pd(lows + 2, low23);
  _mm_storeu_pd(lows + 4, low45);
  _mm_storeu_pd(lows + 6, low67);
  _mm_storeu_pd(highs, high01);
  _mm_storeu_pd(highs + 2, high23);
  _mm_storeu_pd(highs + 4, high45);
  _mm_storeu_pd(highs + 6, high67);
#else
  for (int lane = 0; lane < kLanes; ++lane) {
    lows[lane] = low;
    highs[lane] = high;
  }
  for (; i + kLanes <= count; i += kLanes) {
    for (int lane = 0; lane < kLanes; ++lane) {
      const double sample = samples[i + lane];
      lows[lane] = sample < lows[lane] ? sample : lows[lane];
      highs[lane] = highs[lane] < sample ? sample : highs[lane];
    }
  }
#endif
  // The last samples, seven at most, go into lane 0, which the merge below starts from.
  for (; i < count; ++i) {
    lows[0] = samples[i] < lows[0] ? samples[i] : lows[0];
    highs[0] = highs[0] < samples[i] ? samples[i] : highs[0];
  }
  for (int lane = 1; lane < kLanes; ++lane) {
    lows[0] = lows[lane] < lows[0] ? lows[lane] : lows[0];
    highs[0] = highs[0] < highs[lane] ? highs[lane] : highs[0];
  }
  low = lows[0];
  high = highs[0];
}

int AppendColumnRanges(const double* samples, int count, std::int64_t blockStart,
                       double pixelsPerSample, int left, int right,
                       std::vector<ColumnRange>& columns) {
  if (count <= 0) return 0;
  double high = samples[0];
  double low = samples[0];
  int i = 1;
  for (int x = TruncateToInt32(static_cast<double>(blockStart) * pixelsPerSample) + left;
       x < right && i < count; ++x) {
    // The column takes in the samples up to this index.
    const std::int64_t last = TruncateToInt64((x + 1 - left) / pixelsPerSample);
    // Counted from the start of the block and held to its end. At 0.25 pixels a sample the first
    // column ends at sample 4, so end is 5, and the next takes in 5 to 8.
    const std::int64_t end = last < blockStart + count ? last - blockStart + 1 : count;
    if (end > i) {
      WidenRange(samples + i, static_cast<int>(end - i), low, high);
      i = static_cast<int>(end);
    }
    columns.push_back({x, high, low});
    // The next column starts with low at this one's high and high at its low, so its stroke always
    // meets this one. After a column from 1 to 5, samples 7 and 8 give 5 to 8, while 2 and 3 give
    // just 2 to 3.
    std::swap(high, low);
  }
  return i;
}

// LineTo leaves out its end pixel, hence the 1 added: a column with both ends at y 40 runs to 41
// and paints one pixel instead of none.
PlotStroke StrokeOf(const ColumnRange& column, const BandScale& scale) {
  return {column.x, YOf(scale, column.high), YOf(scale, column.low) + 1};
}

void AppendSamplePoints(const double* samples, int count, std::int64_t blockStart,
                        double pixelsPerSample, int left, std::vector<SamplePoint>& points) {
  if (count <= 0) return;
  // Starts the polyline at the left edge; the loop gives the same point once more. Later blocks
  // only add to the line, which joins them.
  if (blockStart == 0) points.push_back({left, samples[0]});
  for (int i = 0; i < count; ++i) {
    const double x = static_cast<double>(blockStart + i) * pixelsPerSample + left;
    points.push_back({TruncateToInt32(x), samples[i]});
  }
}

PlotPoint PointOf(const SamplePoint& point, const BandScale& scale) {
  return {point.x, YOf(scale, point.value)};
}

MarkerGrab GrabAt(const MarkerPositions& markers, int x) {
  const int toLeft = std::abs(markers.left - x);
  const int toRight = std::abs(markers.right - x);
  if (toLeft <= kMarkerGrabDistance) {
    // With both markers in reach the nearer one wins, and the left one on a tie.
    return toRight < toLeft ? MarkerGrab::kRight : MarkerGrab::kLeft;
  }
  if (toRight <= kMarkerGrabDistance) return MarkerGrab::kRight;
  return MarkerGrab::kNone;
}

bool InsidePreview(int x, int y, int width, int height) {
  return x >= 0 && y >= 0 && x <= width && y <= height;
}

// The left marker stays at 0 or more and at least one pixel before the right one, so the section
// cannot end before it starts.
int DragLeft(const MarkerPositions& markers, int x) {
  if (x < markers.right - 1) return x < 0 ? 0 : x;
  return markers.right - 1;
}

int DragRight(const MarkerPositions& markers, int x, int lastX) {
  if (x > markers.left + 2) return x > lastX ? lastX : x;
  return markers.left + 1;
}

double SpanOfTrace(std::int64_t longest, double interval) {
  // A trace of no samples gives a negative span, which MarkersOfSection treats as no section.
  return static_cast<double>(longest - 1) * interval;
}

double SecondsPerPixel(double span, int lastX) { return span / (lastX - 1); }

MarkerPositions MarkersOfSection(bool enabled, double start, double end, double span, int lastX,
                                 int leftLimit) {
  if (!enabled || !(span > 0.0)) return {0, lastX};
  const double perPixel = SecondsPerPixel(span, lastX);
  std::int64_t left = TruncateToInt64(start / perPixel);
  std::int64_t right = CeilToInt64(end / perPixel) + 1;
  // Limited while still 64 bits wide, before the casts to int below.
  if (left > leftLimit) left = leftLimit;
  if (right > lastX) right = lastX;
  return {static_cast<int>(left), static_cast<int>(right)};
}

Section SectionOfMarkers(const MarkerPositions& markers, int lastX, double span) {
  const double perPixel = SecondsPerPixel(span, lastX);
  // Markers at both ends mean that no section is set, so the whole span is returned as not
  // enabled.
  if (markers.left == 0 && markers.right == lastX) return {false, 0.0, span};
  return {true, markers.left * perPixel, (markers.right - 1) * perPixel};
}

SectionSamples SamplesOfSection(bool enabled, double start, double end, std::int64_t longest,
                                double interval) {
  if (!enabled) return {0, longest};
  // The start rounds up and the end down, so that the samples lie inside the section: 2.5 and 7.5
  // intervals give samples 3 to 7, a count of 5.
  const std::int64_t first = CeilToInt64(WholeIfRounded(start / interval));
  // A section that starts after the last sample, or over traces of no samples, holds none.
  if (first >= longest) return {first, 0};
  std::int64_t last = TruncateToInt64(WholeIfRounded(end / interval));
  if (last >= longest) last = longest - 1;
  // A section that falls between two samples still holds one: 2.2 to 2.8 intervals give first 3
  // and last 2, and last becomes 3.
  if (last < first) last = first;
  return {first, last - first + 1};
}

SectionTexts TextsOfSection(bool enabled, double start, double end, std::int64_t longest,
                            double interval) {
  if (longest == 0) return {};
  const int decimals = SecondsDecimals(interval);
  const SectionSamples samples = SamplesOfSection(enabled, start, end, longest, interval);
  if (enabled) {
    return {Format("Start (s): %.*f    End (s): %.*f", decimals, start, decimals, end),
            Format("Samples: %" PRId64, samples.count)};
  }
  // Five samples at 0.5 seconds read as a duration of 2.0, with 5 as the sample count.
  return {Format("Duration (s): %.*f", decimals, static_cast<double>(longest - 1) * interval),
          Format("Samples: %" PRId64, samples.count)};
}

std::string SectionLine(const SectionTexts& texts) {
  // Empty times come from a longest trace of no samples, and the line is then empty instead of
  // bare spaces.
  if (texts.times.empty()) return {};
  return texts.times + "    " + texts.samples;
}
