/*
 * Runs a test import dialog under a scripted driver and checks its preview, markers, section text
 * and trace reads. The driver's steps are queued before Run, which plays them while the window
 * exists. Inspect steps copy what they see into locals, and the checks follow once Run has
 * returned. Drawing is judged by counting pixels of the trace colour in the off-screen bitmap, at
 * rows worked out with the same band and scale functions that PreviewGeometryTest checks by
 * numbers. The dialog's read and save counters show what was fetched again and what was stored.
 */
#include <doctest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "Dialogs/SectionDialog.h"
#include "Host/DialogDriver.h"
#include "Tests/Dialogs/TestImportDialog.h"

namespace {

using Traces = std::vector<std::vector<std::vector<double>>>;

// A point outside the bitmap makes GetPixel return CLR_INVALID, which is no colour, so it counts
// as not drawn.
bool IsTrace(HDC surface, int x, int y) { return GetPixel(surface, x, y) == kPreviewTrace; }

// Trace pixels in a rectangle of the off-screen bitmap.
int TracePixels(HDC surface, int left, int top, int right, int bottom) {
  int count = 0;
  // The right and bottom edges are exclusive: one row is passed as y to y + 1, and a whole band as
  // top to bottom + 1, because a band's bottom row belongs to it. An empty rectangle gives 0.
  for (int y = top; y < bottom; ++y) {
    for (int x = left; x < right; ++x) count += IsTrace(surface, x, y) ? 1 : 0;
  }
  return count;
}

std::vector<double> Flat(int count, double value) { return std::vector<double>(count, value); }

std::vector<double> Alternating(int count) {
  std::vector<double> samples(count);
  // The samples run 0, 1, 0, 1, so two neighbours already cover the whole range from 0 to 1.
  for (int i = 0; i < count; ++i) samples[i] = i % 2;
  return samples;
}

}  // namespace

TEST_CASE("the preview draws each selected channel in its own band") {
  ImportSection section;
  section.sampleInterval = 0.001;
  // A flat channel, one that swings at every sample, and one whose reads fail.
  TestImportDialog dialog(Traces{{Flat(1000, 5.0), Alternating(1000), Alternating(1000)}}, section);
  // These fields are set before Run because they shape the first drawing: three channels are
  // selected and the reads of the last one fail.
  dialog.firstChannels = {0, 1, 2};
  dialog.failingChannels = {2};
  // The starting values make the checks fail if the Inspect step never runs: -1 is not the
  // expected 0, and a width of 0 is not above 100.
  int flatRow = 0, flatAbove = -1, swingColumn = -1, swingHeight = 0, failedBand = -1, width = 0;
  std::size_t ranges = 0;
  DialogDriver driver;
  driver
      .Inspect([&](HWND) {
        const Preview& preview = dialog.PreviewOf();
        HDC surface = preview.Surface();
        const RECT& client = preview.Client();
        const int height = client.bottom - client.top;
        // One pixel column is left out at each side, so the trace covers x from 1 to width.
        width = client.right - client.left - 2;
        const PreviewBand band0 = BandOf(client.top, height, 3, 0);
        const PreviewBand band1 = BandOf(client.top, height, 3, 1);
        const PreviewBand band2 = BandOf(client.top, height, 3, 2);
        // Equal low and high values give a flat scale, whose flatY is the one row on which the
        // line must lie.
        const int y = ScaleOf(band0, 5.0, 5.0).flatY;
        flatRow = TracePixels(surface, 1, y, 1 + width, y + 1);
        // This covers the full client width and stops short of row y, so a stray pixel above the
        // line is found even in the side columns.
        flatAbove = TracePixels(surface, 0, band0.top, client.right, y);
        // At about a quarter pixel a sample every column spans the band from top to bottom.
        swingColumn = TracePixels(surface, 40, band1.top, 41, band1.bottom + 1);
        swingHeight = band1.height;
        failedBand = TracePixels(surface, 0, band2.top, client.right, band2.bottom + 1);
        ranges = preview.Ranges().size();
      })
      .Click(IDOK);
  // Run returns an error code, not the user's choice: it is 0 after Cancel as well, so Cancelled
  // is checked separately.
  CHECK(dialog.Run() == 0);
  CHECK_MESSAGE(driver.Succeeded(), driver.FailureText());
  CHECK_FALSE(dialog.Cancelled());
  CHECK(width > 100);
  // Equality means that the flat line has no gap from the first drawn column to the last.
  CHECK(flatRow == width);
  CHECK(flatAbove == 0);
  CHECK(swingHeight > 10);
  CHECK(swingColumn >= swingHeight);
  CHECK(failedBand == 0);  // a trace that cannot be read is not drawn at all
  // Three channels were selected, but the one that could not be read leaves no range behind.
  CHECK(ranges == 2);
  CHECK(dialog.saves == 1);
}

TEST_CASE("the preview serves more channels than sixteen") {
  ImportSection section;
  std::vector<std::vector<double>> channels;
  channels.reserve(20);
  // Channel c holds the value c throughout, so its expected row can be worked out from its index
  // alone.
  for (int c = 0; c < 20; ++c) channels.push_back(Flat(10, c));
  TestImportDialog dialog(Traces{channels}, section);
  dialog.firstChannels.clear();
  for (int c = 0; c < 20; ++c) dialog.firstChannels.push_back(c);
  std::vector<int> drawn;
  DialogDriver driver;
  driver
      .Inspect([&](HWND) {
        const Preview& preview = dialog.PreviewOf();
        const RECT& client = preview.Client();
        for (int c = 0; c < 20; ++c) {
          const PreviewBand band = BandOf(client.top, client.bottom - client.top, 20, c);
          // Each channel has a range of its own, here from c to c, so the line sits at the flat
          // row of its own band whatever its value.
          const int y = ScaleOf(band, c, c).flatY;
          drawn.push_back(TracePixels(preview.Surface(), 1, y, client.right - 1, y + 1));
        }
      })
      .Click(IDCANCEL);
  CHECK(dialog.Run() == 0);
  CHECK(dialog.Cancelled());
  CHECK(dialog.saves == 1);  // Cancel stores the choices too
  // This has to stop the test on failure, since the loop below indexes drawn up to 19.
  REQUIRE(drawn.size() == 20);
  for (int c = 0; c < 20; ++c) {
    CAPTURE(c);
    CHECK(drawn[c] > 100);
  }
}

TEST_CASE("a short trace is drawn as lines from sample to sample") {
  ImportSection section;
  TestImportDialog dialog(Traces{{{0.0, 1.0, 0.0}}}, section);
  // Each flag starts at the value that fails its check, so a script that stops early cannot pass.
  bool atStart = false, atPeak = false, atEnd = false, belowPeak = true;
  DialogDriver driver;
  driver
      .Inspect([&](HWND) {
        const Preview& preview = dialog.PreviewOf();
        const RECT& client = preview.Client();
        const int left = 1;
        // Three samples are spread over the whole width: the first falls at the left edge, the
        // second at half the width and the third at the last column.
        const int width = client.right - 2;
        const PreviewBand band = BandOf(client.top, client.bottom - client.top, 1, 0);
        const BandScale scale = ScaleOf(band, 0.0, 1.0);
        HDC surface = preview.Surface();
        atStart = IsTrace(surface, left, YOf(scale, 0.0));
        atPeak = IsTrace(surface, left + width / 2, YOf(scale, 1.0));
        // The line comes down to the last sample at a slant, so its final pixel may be on the
        // bottom row or one above it.
        atEnd = IsTrace(surface, left + width - 1, YOf(scale, 0.0) - 1) ||
                IsTrace(surface, left + width - 1, YOf(scale, 0.0));
        // The bottom row under the peak must be clear. A column stroke from the minimum to the
        // maximum would fill it, so this tells lines from strokes.
        belowPeak = IsTrace(surface, left + width / 2, YOf(scale, 0.0));
      })
      .Click(IDCANCEL);
  dialog.Run();
  CHECK_MESSAGE(driver.Succeeded(), driver.FailureText());
  CHECK(atStart);
  CHECK(atPeak);
  CHECK(atEnd);
  CHECK_FALSE(belowPeak);
}

TEST_CASE("dragging the markers and the Section dialog set the section") {
  ImportSection section;
  section.sampleInterval = 0.001;
  TestImportDialog dialog(Traces{{Flat(1001, 1.0)}}, section);
  // A snapshot of what the dialog shows and of the section it has set, taken between drags,
  // because the controls are gone when the checks run.
  struct View {
    MarkerPositions markers;
    std::wstring text;
    bool enabled;
    double start;
    double end;
  };
  std::vector<View> views;
  int lastX = 0;
  // The section is captured by reference, so a snapshot holds the values that the dialog had
  // written into it by that step.
  auto record = [&](HWND window) {
    lastX = dialog.PreviewOf().LastX();
    views.push_back({dialog.Markers(), ControlText(window, IDC_TEST_SECTION_TEXT),
                     section.enabled != 0, section.start, section.end});
  };
  // The script needs the preview's width: a first run of the dialog measures it.
  {
    // The measuring run has a section of its own, so nothing it stores reaches the section under
    // test. The braces also end its driver before the next one is made.
    ImportSection probe;
    TestImportDialog first(Traces{{Flat(10, 1.0)}}, probe);
    DialogDriver measure;
    measure.Inspect([&](HWND) { lastX = first.PreviewOf().LastX(); }).Click(IDCANCEL);
    first.Run();
  }
  // The drags below use x positions up to 120 and expect the right end to lie well clear of them.
  REQUIRE(lastX > 150);
  DialogDriver script;
  // Drag takes the control, the x of the press, the x of the release and y. Positions such as
  // lastX - 3 are computed while this chain is built, before the dialog opens, which is why the
  // width had to be measured first.
  script.Inspect(record)
      .Drag(IDC_TEST_PREVIEW_PLOT, 2, 50, 10)  // grabs the left marker at 0
      .Inspect(record)
      .Drag(IDC_TEST_PREVIEW_PLOT, lastX - 3, 100, 10)
      .Inspect(record)
      .Drag(IDC_TEST_PREVIEW_PLOT, 50, 120, 10)  // the left marker stops left of the right one
      .Inspect(record)
      .Drag(IDC_TEST_PREVIEW_PLOT, 100, 99, 10)  // as near to both: the left one, at right - 1
      .Inspect(record)
      .Drag(IDC_TEST_PREVIEW_PLOT, 99, -20, 10)
      .Drag(IDC_TEST_PREVIEW_PLOT, 100, lastX + 30, 10)  // both at the ends: no section
      .Inspect(record)
      .Drag(IDC_TEST_PREVIEW_PLOT, 6, 40, 10)  // six pixels from a marker grabs nothing
      .Inspect(record)
      .Click(IDC_TEST_SECTION_BUTTON)
      .Type(kSectionStartEdit, "0.25")
      .Type(kSectionEndEdit, "0.5")
      .Click(kSectionOk)
      .Inspect(record)
      .Click(IDOK);
  CHECK(dialog.Run() == 0);
  CHECK_MESSAGE(script.Succeeded(), script.FailureText());
  REQUIRE(views.size() == 8);
  // The 1.000 s span covers lastX - 1 pixels, because the right marker stands one pixel after the
  // time it marks.
  const double perPixel = 1.0 / (lastX - 1);
  CHECK(views[0].markers == MarkerPositions{0, lastX});
  CHECK(views[0].text == L"Duration (s): 1.000    Samples: 1001");
  CHECK(views[1].markers == MarkerPositions{50, lastX});
  CHECK(views[1].enabled);
  CHECK(views[1].start == doctest::Approx(50 * perPixel));
  CHECK(views[1].text.rfind(L"Start (s): ", 0) == 0);
  CHECK(views[2].markers == MarkerPositions{50, 100});
  // The right marker at 100 stands for pixel 99, so the end is 99 pixels' worth of time.
  CHECK(views[2].end == doctest::Approx(99 * perPixel));
  // The left marker was pulled to 120 but stops at 99, one pixel before the right one, so a
  // section cannot turn inside out.
  CHECK(views[3].markers == MarkerPositions{99, 100});
  CHECK(views[4].markers == MarkerPositions{99, 100});
  CHECK(views[5].markers == MarkerPositions{0, lastX});
  // With both markers at the ends the section is switched off, yet its end is still set to the
  // full span.
  CHECK_FALSE(views[5].enabled);
  CHECK(views[5].end == doctest::Approx(1.0));
  CHECK(views[5].text == L"Duration (s): 1.000    Samples: 1001");
  CHECK(views[6].markers == MarkerPositions{0, lastX});
  CHECK(views[7].enabled);
  // Times typed in the Section dialog are kept as entered and not rounded to a pixel, so they
  // compare exactly, unlike those set by dragging.
  CHECK(views[7].start == 0.25);
  CHECK(views[7].end == 0.5);
  CHECK(views[7].markers ==
        MarkersOfSection(true, 0.25, 0.5, SpanOfTrace(1001, 0.001), lastX, lastX - 1));
  CHECK(views[7].text == L"Start (s): 0.250    End (s): 0.500    Samples: 251");
  // 0.25 s at 0.001 s a sample is sample 250, and 0.5 s is sample 500. Both ends count, which
  // gives 251 samples.
  CHECK(section.firstSample == 250);
  CHECK(section.sampleCount == 251);
}

TEST_CASE("a selection change redraws only when the selection differs, from cached ranges") {
  ImportSection section;
  TestImportDialog dialog(Traces{{Alternating(100)}, {Alternating(100)}}, section);
  int readsAtStart = 0, readsSame = 0, readsNone = 0, readsBack = 0;
  // These start at the opposite of what is expected, so they pass only if the Inspect steps set
  // them.
  bool importWithout = true, sectionWithout = true, importBack = false;
  std::wstring textWithout;
  DialogDriver driver;
  driver.Inspect([&](HWND) { readsAtStart = dialog.reads; })
      .SelectItems(IDC_TEST_SWEEPS, {0})
      .Inspect([&](HWND) { readsSame = dialog.reads; })
      .SelectItems(IDC_TEST_SWEEPS, {})
      .Inspect([&](HWND window) {
        // With no sweep selected there is nothing to read, so the counter must stay where it was.
        readsNone = dialog.reads;
        importWithout = IsControlEnabled(window, IDOK);
        sectionWithout = IsControlEnabled(window, IDC_TEST_SECTION_BUTTON);
        textWithout = ControlText(window, IDC_TEST_SECTION_TEXT);
      })
      .SelectItems(IDC_TEST_SWEEPS, {0})
      .Inspect([&](HWND window) {
        readsBack = dialog.reads;
        importBack = IsControlEnabled(window, IDOK);
      })
      .Click(IDOK);
  CHECK(dialog.Run() == 0);
  CHECK_MESSAGE(driver.Succeeded(), driver.FailureText());
  CHECK(readsAtStart == 1);  // one read gives the range and the drawing
  // Selecting the sweep that is already selected must not read it again.
  CHECK(readsSame == readsAtStart);
  CHECK(readsNone == readsAtStart);
  CHECK(readsBack == readsAtStart + 1);  // drawing only: the range is kept
  // Without a sweep there is nothing to import or to cut a section from, so both buttons are
  // disabled and the section text is empty.
  CHECK_FALSE(importWithout);
  CHECK_FALSE(sectionWithout);
  CHECK(textWithout.empty());
  CHECK(importBack);
}

namespace {

// Every pixel of the off-screen bitmap, row by row.
std::vector<COLORREF> Pixels(const Preview& preview) {
  // The fixed order lets two pictures be compared with ==, provided that both previews have the
  // same size.
  std::vector<COLORREF> pixels;
  const RECT& client = preview.Client();
  for (int y = client.top; y < client.bottom; ++y) {
    for (int x = client.left; x < client.right; ++x)
      pixels.push_back(GetPixel(preview.Surface(), x, y));
  }
  return pixels;
}

// A trace that wanders, so that neighbouring columns and blocks differ.
std::vector<double> Wander(int count, int seed) {
  // Seed 1 starts 802, 649, and the last term adds a slow drift of up to 153 at 150000 samples.
  // The sum is computed in int and peaks near 1.19 thousand million there; a trace beyond about
  // 271000 samples would overflow.
  std::vector<double> samples(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i)
    samples[std::size_t(i)] = (i * 7919 + seed * 104729) % 1009 + i / 977;
  return samples;
}

}  // namespace

TEST_CASE("the preview draws from the read that gave the range what a second read draws") {
  struct Case {
    const char* name;
    int longest;
  };
  // Traces of several blocks drawn in column strokes, and short ones drawn as polylines.
  for (const Case& c : {Case{"strokes", 150000}, Case{"polylines", 200}}) {
    CAPTURE(c.name);
    // For 150000 the lengths are 150000 and 50000 in the first sweep, 75001 and 150000 in the
    // second. At 65536 samples a block that makes 3 + 1 + 2 + 3 = 9 blocks; for 200 it is one
    // block a trace, 4 in all.
    const Traces traces{{Wander(c.longest, 1), Wander(c.longest / 3, 2)},
                        {Wander(c.longest / 2 + 1, 3), Wander(c.longest, 4)}};
    const int blocks = 2 * BlockCount(c.longest, kPreviewBlockSamples) +
                       BlockCount(c.longest / 3, kPreviewBlockSamples) +
                       BlockCount(c.longest / 2 + 1, kPreviewBlockSamples);
    // kept: the drawings kept as the traces are read; none kept: each trace read twice.
    std::vector<COLORREF> kept, noneKept, redrawn;
    int keptReads = 0, noneKeptReads = 0, redrawReads = 0;
    // The normal limit runs first. A limit of 0 leaves no room to keep a drawing, so its picture
    // comes from a second read.
    for (const std::size_t keptBytes : {Preview::kKeptBytes, std::size_t{0}}) {
      ImportSection section;
      TestImportDialog dialog(traces, section);
      dialog.keptBytes = keptBytes;
      dialog.firstSweeps = {0, 1};
      dialog.firstChannels = {0, 1};
      DialogDriver driver;
      driver.Inspect([&](HWND) {
        (keptBytes != 0 ? kept : noneKept) = Pixels(dialog.PreviewOf());
        (keptBytes != 0 ? keptReads : noneKeptReads) = dialog.reads;
      });
      if (keptBytes != 0) {
        // Back to both sweeps, whose ranges are known: each trace is read for its drawing.
        driver.SelectItems(IDC_TEST_SWEEPS, {1})
            .SelectItems(IDC_TEST_SWEEPS, {0, 1})
            .Inspect([&](HWND) {
              redrawn = Pixels(dialog.PreviewOf());
              // The step before has already set keptReads, which is captured by reference, so this
              // counts only the reads made since the first picture.
              redrawReads = dialog.reads - keptReads;
            });
      }
      // Cancel is queued last so that it closes the dialog after the optional steps too.
      driver.Click(IDCANCEL);
      dialog.Run();
      REQUIRE_MESSAGE(driver.Succeeded(), driver.FailureText());
    }
    CHECK(keptReads == blocks);
    CHECK(noneKeptReads == 2 * blocks);
    // Selecting the second sweep alone draws its two traces, and going back to both draws all
    // four. For 150000 that is 2 + 3 + 9 = 14 block reads.
    CHECK(redrawReads == blocks + BlockCount(c.longest / 2 + 1, kPreviewBlockSamples) +
                             BlockCount(c.longest, kPreviewBlockSamples));
    REQUIRE(!kept.empty());
    // Two blank pictures would also be equal, so the comparison counts only once a trace is seen
    // to be drawn.
    CHECK(std::count(kept.begin(), kept.end(), kPreviewTrace) > 100);
    CHECK(kept == noneKept);
    CHECK(kept == redrawn);
  }
}

TEST_CASE("a failed control initialisation ends the dialog with its code") {
  ImportSection section;
  TestImportDialog dialog(Traces{{Flat(10, 1.0)}}, section);
  dialog.initFailure = ERROR_NOT_ENOUGH_MEMORY;
  // No steps are queued because the dialog ends by itself. The driver is here to report any
  // message box.
  DialogDriver driver;
  CHECK(dialog.Run() == ERROR_NOT_ENOUGH_MEMORY);
  // Cancel stores the choices, but a dialog that failed to start must not.
  CHECK(dialog.saves == 0);
  CHECK(driver.MessageBoxes().empty());
}

TEST_CASE("markers over traces without samples cannot be grabbed") {
  // A selected sweep whose trace is empty: the markers are drawn, but give no times.
  ImportSection section;
  // The interval is a valid one, so the missing samples alone leave the markers without a time
  // span.
  section.sampleInterval = 0.001;
  TestImportDialog dialog(Traces{{{}}}, section);
  MarkerPositions markers{};
  int lastX = 0;
  DialogDriver driver;
  driver.Inspect([&](HWND) { lastX = dialog.PreviewOf().LastX(); })
      .Drag(IDC_TEST_PREVIEW_PLOT, 2, 50, 10)
      .Inspect([&](HWND) { markers = dialog.Markers(); })
      .Click(IDCANCEL);
  CHECK(dialog.Run() == 0);
  CHECK_MESSAGE(driver.Succeeded(), driver.FailureText());
  // With samples, the same drag from 2 to 50 moves the left marker to 50. Here it stays at 0 and
  // the section is left untouched.
  CHECK(markers == MarkerPositions{0, lastX});
  CHECK(section.enabled == 0);
  CHECK(section.start == 0.0);
}
