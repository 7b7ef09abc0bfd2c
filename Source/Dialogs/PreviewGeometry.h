// The arithmetic of the import dialogs' preview and section, with no window in it: where each
// band lies, where a value is drawn, which pixel columns a block of samples covers, which
// marker a press grabs and where a drag leaves it, how the markers and the section follow each
// other, and how the section is stated.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Samples read at a time for the preview.
inline constexpr int kPreviewBlockSamples = 65536;
// A press this many pixels from a marker, or nearer, grabs it.
inline constexpr int kMarkerGrabDistance = 5;

// Decimals that show a number of seconds at the resolution of the sample interval: 6 for an
// interval that is not positive, else ceil(-log10(interval)) within 0..6.
int SecondsDecimals(double interval);

// Reads of a trace: ceil(samples / block) blocks, the last one holding the rest (a full block
// when the samples are a multiple of the block).
std::int64_t BlockCount(std::int64_t samples, int block);
int BlockLength(std::int64_t samples, int block, std::int64_t index);

// One channel's band in the preview: bands of equal height with two pixels between them.
struct PreviewBand {
  int top;
  int bottom;
  int height;
};
PreviewBand BandOf(int clientTop, int clientHeight, int bandCount, int band);

// Where values are drawn in a band whose range is minimum to maximum: the minimum at the band's
// bottom, the maximum at its top. A band whose range is one value is a line across its middle.
struct BandScale {
  bool flat;
  int flatY;
  double k;
  double c;
};
BandScale ScaleOf(const PreviewBand& band, double minimum, double maximum);
int YOf(const BandScale& scale, double value);

// Pixels per sample when the longest trace spans the drawing width.
double PixelsPerSample(int drawWidth, std::int64_t longest);

struct PlotPoint {
  int x;
  int y;
  bool operator==(const PlotPoint&) const = default;
};
// A vertical stroke from (x, top) down to (x, bottom), the bottom pixel not drawn.
struct PlotStroke {
  int x;
  int top;
  int bottom;
  bool operator==(const PlotStroke&) const = default;
};

// Widens low and high to the smallest and the largest of count samples. A sample that is no
// number (NaN) leaves them as they are.
void WidenRange(const double* samples, int count, double& low, double& high);

// A column's stroke before it is placed in a band: the running range of its samples.
struct ColumnRange {
  int x;
  double high;
  double low;
  bool operator==(const ColumnRange&) const = default;
};
// When a pixel column holds more than one sample (at most half a pixel a sample), each column
// of a block is one stroke over the samples' range; the running range carries into the next
// column with its ends exchanged, so neighbouring strokes meet. Returns how many of the block's
// samples the columns took in (those from the right edge on are not).
int AppendColumnRanges(const double* samples, int count, std::int64_t blockStart,
                       double pixelsPerSample, int left, int right,
                       std::vector<ColumnRange>& columns);
PlotStroke StrokeOf(const ColumnRange& column, const BandScale& scale);

// A polyline's corner before it is placed in a band.
struct SamplePoint {
  int x;
  double value;
  bool operator==(const SamplePoint&) const = default;
};
// Otherwise the samples are joined by lines; the first block starts at the left edge.
void AppendSamplePoints(const double* samples, int count, std::int64_t blockStart,
                        double pixelsPerSample, int left, std::vector<SamplePoint>& points);
PlotPoint PointOf(const SamplePoint& point, const BandScale& scale);

// The section markers' x positions in the preview, and the last x of its client area.
struct MarkerPositions {
  int left;
  int right;
  bool operator==(const MarkerPositions&) const = default;
};

enum class MarkerGrab { kNone, kLeft, kRight };
// The marker that a press at x grabs: the nearer within the grab distance, the left one when
// both are as near.
MarkerGrab GrabAt(const MarkerPositions& markers, int x);
// A press counts when it lies within the client area, its right and bottom edges included.
bool InsidePreview(int x, int y, int width, int height);
// Where a drag to x leaves a marker: the left one stays left of the right one, the right one
// right of the left one and within the last x.
int DragLeft(const MarkerPositions& markers, int x);
int DragRight(const MarkerPositions& markers, int x, int lastX);

// The seconds from the preview's left edge to its right when its longest trace spans it.
double SpanOfTrace(std::int64_t longest, double interval);
// Seconds that one pixel spans of a preview whose width spans the given seconds.
double SecondsPerPixel(double span, int lastX);
// The markers of a section over a preview of the given span: the full width without a section
// or without a span (no samples, or one). The left marker stays within leftLimit, the right one
// within the last x.
MarkerPositions MarkersOfSection(bool enabled, double start, double end, double span, int lastX,
                                 int leftLimit);

struct Section {
  bool enabled;
  double start;
  double end;
};
// The section that the markers stand for over a preview of the given span; markers at both
// ends mean no section, which ends with the span.
Section SectionOfMarkers(const MarkerPositions& markers, int lastX, double span);

// The samples that a section covers in traces of the longest length: all of them without one,
// none when it starts after the last.
struct SectionSamples {
  std::int64_t first;
  std::int64_t count;
};
SectionSamples SamplesOfSection(bool enabled, double start, double end, std::int64_t longest,
                                double interval);

// How the section is stated: its times (or the duration without a section), and its samples.
// Both are empty when there are no samples.
struct SectionTexts {
  std::string times;
  std::string samples;
};
SectionTexts TextsOfSection(bool enabled, double start, double end, std::int64_t longest,
                            double interval);
// The two on one line.
std::string SectionLine(const SectionTexts& texts);
