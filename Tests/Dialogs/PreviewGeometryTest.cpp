/*
 * Checks the arithmetic behind the preview with plain numbers and no window. The cases follow the
 * data: a trace is split into blocks, its range is widened sample by sample, the range and a band
 * give a scale, and the scale turns columns or samples into strokes or polyline points. The later
 * cases cover the markers, from the press that grabs one to the section they stand for, and the
 * times and sample counts shown for that section. Expected values are small enough to work out by
 * hand.
 */
#include <doctest.h>

#include <cmath>
#include <string>
#include <vector>

#include "Common/Text.h"
#include "Dialogs/PreviewGeometry.h"

TEST_CASE("seconds are shown with the decimals of the sample interval") {
  struct Case {
    double interval;
    int decimals;
  };
  // The decimals are those needed to tell neighbouring samples apart: 0.00002 needs five and 2.0
  // none. They stop at 6, as for 1e-9, and an interval of zero or less also gets 6.
  for (const Case& c : {Case{0.0001, 4}, Case{2.0, 0}, Case{1e-9, 6}, Case{0.0, 6}, Case{-1.0, 6},
                        Case{0.001, 3}, Case{0.00002, 5}}) {
    CAPTURE(c.interval);
    CHECK(SecondsDecimals(c.interval) == c.decimals);
  }
}

TEST_CASE("a trace is read in full blocks and the rest") {
  // A block holds 65536 samples. One sample more makes a second block of length 1, and an empty
  // trace has no blocks, so a loop over its blocks does nothing.
  CHECK(BlockCount(65536, kPreviewBlockSamples) == 1);
  CHECK(BlockLength(65536, kPreviewBlockSamples, 0) == 65536);
  CHECK(BlockCount(65537, kPreviewBlockSamples) == 2);
  CHECK(BlockLength(65537, kPreviewBlockSamples, 1) == 1);
  CHECK(BlockCount(0, kPreviewBlockSamples) == 0);
}

TEST_CASE("bands divide the preview and values map into them") {
  // A client 100 pixels high with two channels: bands of 48 pixels with 2 between them.
  const PreviewBand first = BandOf(0, 100, 2, 0);
  const PreviewBand second = BandOf(0, 100, 2, 1);
  // The 100 rows divide into a margin of 1, a band of 48, a gap of 2, a band of 48 and a margin of
  // 1.
  CHECK(first.top == 1);
  CHECK(first.bottom == 49);
  CHECK(second.top == 51);
  CHECK(second.bottom == 99);

  const BandScale scale = ScaleOf(second, -1.0, 1.0);
  CHECK_FALSE(scale.flat);
  CHECK(YOf(scale, 1.0) == 51);   // the maximum at the top
  CHECK(YOf(scale, -1.0) == 99);  // the minimum at the bottom
  // The range of 2 is laid over 48 pixels, 24 a unit, and y grows downwards: 99 - 24 = 75.
  CHECK(YOf(scale, 0.0) == 75);

  // Equal low and high values leave no range to divide by, so the scale is marked flat and the
  // value goes to the middle: (1 + 49) / 2 = 25.
  const BandScale flat = ScaleOf(first, 3.0, 3.0);
  CHECK(flat.flat);
  CHECK(YOf(flat, 3.0) == 25);  // the middle of the band
}

namespace {

// The strokes of a block's columns in a band.
std::vector<PlotStroke> Strokes(const std::vector<double>& samples, std::int64_t blockStart,
                                double pixelsPerSample, int left, int right,
                                const BandScale& scale) {
  // The column ranges are in sample values. The band comes in only at StrokeOf, so the same ranges
  // could be drawn at another scale.
  std::vector<ColumnRange> columns;
  AppendColumnRanges(samples.data(), static_cast<int>(samples.size()), blockStart, pixelsPerSample,
                     left, right, columns);
  std::vector<PlotStroke> strokes;
  for (const ColumnRange& column : columns) strokes.push_back(StrokeOf(column, scale));
  return strokes;
}

// The corners of a block's polyline in a band, after those already there.
void AddPoints(const std::vector<double>& samples, std::int64_t blockStart, double pixelsPerSample,
               int left, const BandScale& scale, std::vector<PlotPoint>& points) {
  // The corners are collected afresh for this block, while points keeps what earlier blocks added,
  // so calls must follow the order of the blocks.
  std::vector<SamplePoint> corners;
  AppendSamplePoints(samples.data(), static_cast<int>(samples.size()), blockStart, pixelsPerSample,
                     left, corners);
  for (const SamplePoint& corner : corners) points.push_back(PointOf(corner, scale));
}

}  // namespace

TEST_CASE("a range takes in every sample wherever it lies, and passes over NaN") {
  // Trying every length up to 19 with the extremes at every position shows up a sample missed at
  // either end or among the last few.
  for (int count = 1; count <= 19; ++count) {
    for (int at = 0; at < count; ++at) {
      CAPTURE(count);
      CAPTURE(at);
      std::vector<double> samples(static_cast<std::size_t>(count), 1.0);
      samples[static_cast<std::size_t>(at)] = -2.0;
      // The maximum mirrors the minimum. In the middle of an odd count both fall on one place and
      // 3.0 replaces -2.0, as at index 2 of 5, so the expected low below stays 1.0.
      samples[static_cast<std::size_t>(count - 1 - at)] = 3.0;
      // A NaN in a place of its own, where there is one.
      for (int other = 0; other < count; ++other) {
        // The NaN must not overwrite an extreme. With one or two samples there is no free place
        // and the case runs without it.
        if (other == at || other == count - 1 - at) continue;
        samples[static_cast<std::size_t>(other)] = std::nan("");
        break;
      }
      // WidenRange only widens what it is given, so the caller has to start it from a value of the
      // trace.
      double low = 1.0;
      double high = 1.0;
      WidenRange(samples.data(), count, low, high);
      CHECK(low == (count - 1 - at == at ? 1.0 : -2.0));
      CHECK(high == 3.0);
      // A range that starts as NaN stays so, as a trace whose first sample is NaN.
      low = std::nan("");
      high = std::nan("");
      WidenRange(samples.data(), count, low, high);
      // The inner parentheses are needed because doctest cannot take apart an expression joined
      // with &&.
      CHECK((std::isnan(low) && std::isnan(high)));
    }
  }
}

TEST_CASE("a block is drawn as column strokes or as a polyline") {
  const BandScale scale = ScaleOf(BandOf(0, 12, 1, 0), 0.0, 10.0);  // y = 11 - v
  SUBCASE("four samples a column: a stroke a column over its samples' range") {
    const std::vector<double> samples = {0, 10, 2, 3, 5, 5, 5, 5, 5};
    // A stroke's lower end is one past its last row. Column 2 holds only the value 5, at y = 6, so
    // its stroke runs from 6 to 7 and is still one pixel high.
    const std::vector<PlotStroke> strokes = Strokes(samples, 0, 0.25, 1, 100, scale);
    // Column 1 takes samples 0 to 4, column 2 samples 5 to 8.
    CHECK(strokes == std::vector<PlotStroke>{{1, YOf(scale, 10), YOf(scale, 0) + 1},
                                             {2, YOf(scale, 5), YOf(scale, 5) + 1}});
  }
  SUBCASE("a column that jumps reaches back to its neighbour's range") {
    const std::vector<double> samples = {0, 1, 1, 1, 1, 9, 9, 9, 9};
    const std::vector<PlotStroke> strokes = Strokes(samples, 0, 0.25, 1, 100, scale);
    REQUIRE(strokes.size() == 2);
    // Column 2 holds only 9, at y = 2, and column 1 reaches up to 1, at y = 10. The stroke runs
    // from 2 to 11, which closes the gap that would otherwise show between the columns.
    CHECK(strokes[1] == PlotStroke{2, YOf(scale, 9), YOf(scale, 1) + 1});
  }
  SUBCASE("strokes stop at the right edge") {
    const std::vector<PlotStroke> strokes =
        Strokes(std::vector<double>(100, 1.0), 0, 0.25, 1, 5, scale);
    // A hundred samples would fill 25 columns, but the right edge of 5 is exclusive, which leaves
    // columns 1 to 4.
    CHECK(strokes.size() == 4);
    CHECK(strokes.back().x == 4);
  }
  SUBCASE("a later block starts at its own column") {
    const std::vector<PlotStroke> strokes =
        Strokes(std::vector<double>(8, 1.0), 40, 0.25, 1, 100, scale);
    // Sample 40 at a quarter pixel each lies 10 columns after the left edge at 1.
    CHECK(strokes.front().x == 11);
  }
  SUBCASE("two pixels a sample: one point a sample after the start") {
    const std::vector<double> samples = {1, 2, 3};
    std::vector<PlotPoint> points;
    AddPoints(samples, 0, 2.0, 1, scale, points);
    // The first point appears twice: once as the start of the line and once for sample 0. After
    // that x grows by 2 a sample, and y is 11 less the value.
    CHECK(points == std::vector<PlotPoint>{{1, 10}, {1, 10}, {3, 9}, {5, 8}});
    AddPoints({1}, 3, 2.0, 1, scale, points);
    // Sample 3 lies at 1 + 3 * 2 = 7, so the second block carries on the line of the first.
    CHECK(points.back() == PlotPoint{7, 10});
  }
}

TEST_CASE("a press grabs the nearer marker within five pixels") {
  const MarkerPositions markers{20, 100};
  // The reach of five pixels is inclusive: 25 is five from the marker at 20, while 14 and 26 are
  // six away.
  CHECK(GrabAt(markers, 25) == MarkerGrab::kLeft);
  CHECK(GrabAt(markers, 14) == MarkerGrab::kNone);
  CHECK(GrabAt(markers, 26) == MarkerGrab::kNone);
  CHECK(GrabAt(markers, 95) == MarkerGrab::kRight);
  CHECK(GrabAt({20, 24}, 22) == MarkerGrab::kLeft);  // as near to both
  CHECK(GrabAt({20, 23}, 22) == MarkerGrab::kRight);
  // The last two arguments are the largest x and y still inside, so 10 counts as inside and 11
  // does not.
  CHECK(InsidePreview(10, 10, 10, 10));
  CHECK_FALSE(InsidePreview(-1, 0, 10, 10));
  CHECK_FALSE(InsidePreview(0, 11, 10, 10));
}

TEST_CASE("a dragged marker keeps its side and the preview's edges") {
  const MarkerPositions markers{20, 100};
  CHECK(DragLeft(markers, 50) == 50);
  CHECK(DragLeft(markers, -7) == 0);
  CHECK(DragLeft(markers, 100) == 99);  // stops left of the right marker
  // The third argument is the last x of the preview, the furthest the right marker can go.
  CHECK(DragRight(markers, 60, 180) == 60);
  CHECK(DragRight(markers, 500, 180) == 180);
  CHECK(DragRight(markers, 22, 180) == 21);  // at left + 2 it goes to left + 1
}

TEST_CASE("markers and section follow each other") {
  // 101 samples of 1 s over a preview whose last x is 101: one second a pixel.
  const int lastX = 101;
  // The span runs from the first sample to the last, so 101 samples make 100 intervals.
  const double span = SpanOfTrace(101, 1.0);
  CHECK(span == 100.0);
  CHECK(SecondsPerPixel(span, lastX) == 1.0);
  // The right marker stands one pixel after its time, so 50 s gives 51 while 20 s gives 20.
  // SecondsPerPixel accordingly divides by lastX - 1.
  CHECK(MarkersOfSection(true, 20.0, 50.0, span, lastX, lastX) == MarkerPositions{20, 51});
  CHECK(MarkersOfSection(false, 20.0, 50.0, span, lastX, lastX) == MarkerPositions{0, lastX});
  // Without samples, or with one, there is no span to place the markers on.
  CHECK(MarkersOfSection(true, 20.0, 50.0, SpanOfTrace(0, 1.0), lastX, lastX) ==
        MarkerPositions{0, lastX});
  CHECK(MarkersOfSection(true, 0.0, 0.0, SpanOfTrace(1, 1.0), lastX, lastX) ==
        MarkerPositions{0, lastX});
  // Each marker stays within the limit it is given.
  CHECK(MarkersOfSection(true, 101.0, 101.0, span, lastX, lastX - 1) ==
        MarkerPositions{100, lastX});

  // The way back takes that extra pixel off again: (51 - 1) * 1 s is 50 s.
  const Section section = SectionOfMarkers({20, 51}, lastX, span);
  CHECK(section.enabled);
  CHECK(section.start == 20.0);
  CHECK(section.end == 50.0);
  // At both ends the section is off and ends with the span, which need not be whole samples.
  const Section whole = SectionOfMarkers({0, lastX}, lastX, 100.5);
  CHECK_FALSE(whole.enabled);
  CHECK(whole.end == 100.5);
}

TEST_CASE("the section is stated in times and samples") {
  SUBCASE("a section") {
    const SectionSamples samples = SamplesOfSection(true, 0.0105, 0.5, 1000, 0.001);
    // The start rounds up to the first sample inside the section: 10.5 becomes 11. The end is
    // sample 500 and is included, so the count is 500 - 11 + 1 = 490.
    CHECK(samples.first == 11);
    CHECK(samples.count == 490);
    const SectionTexts texts = TextsOfSection(true, 0.25, 0.5, 1000, 0.001);
    CHECK(texts.times == "Start (s): 0.250    End (s): 0.500");
    CHECK(SectionLine(texts) == "Start (s): 0.250    End (s): 0.500    Samples: 251");
  }
  SUBCASE("an end past the last sample and below the start") {
    // An end beyond the trace is cut back to the last sample, 999.
    CHECK(SamplesOfSection(true, 0.0, 99.0, 1000, 0.001).count == 1000);
    const SectionSamples inverted = SamplesOfSection(true, 0.5, 0.1, 1000, 0.001);
    CHECK(inverted.first == 500);
    // An end before the start does not give a negative count: the section keeps its first sample
    // alone.
    CHECK(inverted.count == 1);
  }
  SUBCASE("a start past the last sample, or traces of no samples: none") {
    // A thousand samples end at 0.999 s, so a start of 1.0 s would be sample 1000, which does not
    // exist.
    CHECK(SamplesOfSection(true, 1.0, 2.0, 1000, 0.001).count == 0);
    CHECK(SamplesOfSection(true, 0.999, 2.0, 1000, 0.001).count == 1);
    CHECK(SamplesOfSection(true, 0.0, 0.0, 0, 0.001).count == 0);
    CHECK(SectionLine(TextsOfSection(true, 1.0, 2.0, 1000, 0.001)) ==
          "Start (s): 1.000    End (s): 2.000    Samples: 0");
  }
  SUBCASE("ends at samples' times, whatever the rounding of their quotients") {
    // An interval of 100 ticks of 1e-6 s: 0.0001 s over it comes out 1.0000000000000002, and
    // 0.0008 s 8.000000000000002.
    const double interval = 100 * 1e-6;
    for (int k = 0; k < 12; ++k) {
      CAPTURE(k);
      // The time goes through four-decimal text, as a typed one would, so it need not be the same
      // double as k * interval.
      const double at = std::stod(Format("%.4f", k * interval));
      const SectionSamples from = SamplesOfSection(true, at, 0.0011, 12, interval);
      // Simply rounding 1.0000000000000002 up would give sample 2 and lose sample 1, so a quotient
      // this close to a whole number has to count as that number.
      CHECK(from.first == k);
      CHECK(from.count == 12 - k);
      CHECK(SamplesOfSection(true, 0.0, at, 12, interval).count == k + 1);
    }
  }
  SUBCASE("no section") {
    const SectionTexts texts = TextsOfSection(false, 0.2, 0.3, 1000, 0.001);
    // With the section off, the given start and end are ignored and the duration is the span, 999
    // * 0.001 s.
    CHECK(SectionLine(texts) == "Duration (s): 0.999    Samples: 1000");
    CHECK(SamplesOfSection(false, 0.2, 0.3, 1000, 0.001).first == 0);
  }
  SUBCASE("no samples") {
    CHECK(SectionLine(TextsOfSection(false, 0.0, 0.0, 0, 0.001)).empty());
    // Traces without samples give no sample text even with the section on, unlike a start past the
    // end of a real trace, which is shown as 0 samples.
    CHECK(TextsOfSection(true, 0.0, 1.0, 0, 0.001).samples.empty());
  }
}
