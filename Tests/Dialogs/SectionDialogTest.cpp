#include <doctest.h>

#include <string>
#include <vector>

#include "Dialogs/SectionDialog.h"
#include "Host/DialogDriver.h"

namespace {

// What the number row and the buttons show at one moment.
struct SectionView {
  std::wstring first;
  std::wstring last;
  std::wstring largest;
  std::wstring duration;
  bool enableTicked = false;
  bool okEnabled = false;
  double start = 0.0;
  double end = 0.0;
  bool operator==(const SectionView&) const = default;
};

SectionRequest RequestFor(std::int64_t count, double interval) {
  SectionRequest request;
  request.module = GetModuleHandleW(nullptr);
  request.sampleCount = count;
  request.sampleInterval = interval;
  request.sampleCountKnown = 1;
  request.formatText = L"format=ABF,";
  request.programText = L"program=Excel,";
  return request;
}

// A driver step that records the dialog as it stands.
std::function<void(HWND)> Record(std::vector<SectionView>& views, const SectionRequest& request) {
  return [&views, &request](HWND dialog) {
    views.push_back(
        {ControlText(dialog, kSectionFirstNumber), ControlText(dialog, kSectionLastNumber),
         ControlText(dialog, kSectionLargestNumber), ControlText(dialog, kSectionDuration),
         IsControlChecked(dialog, kSectionEnable), IsControlEnabled(dialog, kSectionOk),
         request.start, request.end});
  };
}

}  // namespace

TEST_CASE("the Section dialog follows the typed times with sample numbers") {
  SectionRequest request = RequestFor(1000, 0.001);
  std::vector<SectionView> views;
  DialogDriver driver;
  driver.Inspect(Record(views, request))
      .Type(kSectionStartEdit, "0.0105")
      .Inspect(Record(views, request))
      .Type(kSectionEndEdit, "0.5")
      .Inspect(Record(views, request))
      .Type(kSectionEndEdit, "99")
      .Inspect(Record(views, request))
      .Type(kSectionStartEdit, "-1")
      .Inspect(Record(views, request))
      .Type(kSectionStartEdit, "0.6")
      .Type(kSectionEndEdit, "0.2")
      .Inspect(Record(views, request))
      .Type(kSectionEndEdit, "0.8x")
      .Inspect(Record(views, request))
      .Type(kSectionEndEdit, "0.7")
      .Click(kSectionOk);
  CHECK(SectionDialog(&request) == 1);
  CHECK_MESSAGE(driver.Succeeded(), driver.FailureText());
  REQUIRE(views.size() == 7);
  // Opening shows the numbers of the section as it came, and does not tick Enable.
  CHECK(views[0] == SectionView{L"0", L"0", L"999", L"1.000", false, true, 0.0, 0.0});
  // The first keystroke ticks it.
  CHECK(views[1] == SectionView{L"11", L"0", L"999", L"1.000", true, false, 0.0105, 0.0});
  CHECK(views[2] == SectionView{L"11", L"500", L"999", L"1.000", true, true, 0.0105, 0.5});
  // An end past the duration is stored as the duration.
  CHECK(views[3] == SectionView{L"11", L"999", L"999", L"1.000", true, true, 0.0105, 1.0});
  // A negative start is stored as 0 while the text keeps OK disabled.
  CHECK(views[4] == SectionView{L"0", L"999", L"999", L"1.000", true, false, 0.0, 1.0});
  // An end below the start disables OK; the last number is not pulled up to the first.
  CHECK(views[5] == SectionView{L"600", L"200", L"999", L"1.000", true, false, 0.6, 0.2});
  // Text after a number: the numbers stay at the last one typed and OK is disabled.
  CHECK(views[6] == SectionView{L"600", L"800", L"999", L"1.000", true, false, 0.6, 0.8});
  CHECK(request.enabled == 1);
  CHECK(request.start == 0.6);
  CHECK(request.end == 0.7);
}

TEST_CASE("a time typed longer than 255 characters is read whole") {
  SectionRequest request = RequestFor(1000, 0.001);
  std::vector<SectionView> views;
  DialogDriver driver;
  // 1e-300 s written out, which its first 255 characters would read as 0.
  driver.Type(kSectionStartEdit, "0." + std::string(299, '0') + "1")
      .Type(kSectionEndEdit, "0.5")
      .Inspect(Record(views, request))
      .Click(kSectionOk);
  CHECK(SectionDialog(&request) == 1);
  CHECK_MESSAGE(driver.Succeeded(), driver.FailureText());
  REQUIRE(views.size() == 1);
  CHECK(views[0].first == L"1");
  CHECK(request.start == 1e-300);
}

TEST_CASE("the Section dialog without a known sample count, and its Cancel") {
  SectionRequest request = RequestFor(500, 0.01);
  request.sampleCountKnown = 0;
  request.enabled = 1;
  request.end = 2.0;
  std::vector<SectionView> views;
  DialogDriver driver;
  driver.Inspect(Record(views, request))
      .Type(kSectionEndEdit, "3")
      .Inspect(Record(views, request))
      .Click(kSectionCancel);
  CHECK(SectionDialog(&request) == 0);
  CHECK_MESSAGE(driver.Succeeded(), driver.FailureText());
  REQUIRE(views.size() == 2);
  CHECK(views[0] == SectionView{L"n/a", L"n/a", L"n/a", L"5.00", true, true, 0.0, 2.0});
  CHECK(views[1] == SectionView{L"n/a", L"n/a", L"n/a", L"5.00", true, true, 0.0, 3.0});
  CHECK(request.enabled == 1);  // Cancel takes nothing back from the box
}

TEST_CASE("the Section dialog numbers events found by time") {
  // Events at 1, 2 and 3 seconds of a channel that lasts 5.
  const std::vector<double> events = {1.0, 2.0, 3.0};
  SectionVariant variant;
  variant.duration = 5.0;
  variant.numberLabel = "Event:";
  variant.firstEventAtOrAfter = [&](double t) -> std::int64_t {
    for (std::size_t i = 0; i < events.size(); ++i) {
      if (events[i] >= t) return static_cast<std::int64_t>(i);
    }
    return -1;
  };
  variant.lastEventAtOrBefore = [&](double t) -> std::int64_t {
    for (std::size_t i = events.size(); i-- > 0;) {
      if (events[i] <= t) return static_cast<std::int64_t>(i);
    }
    return -1;
  };
  SectionRequest request = RequestFor(3, 0.001);
  request.sampleCountKnown = 0;
  request.variant = &variant;

  struct Case {
    const char* start;
    const char* end;
    const wchar_t* first;
    const wchar_t* last;
    bool okEnabled;
  };
  const std::vector<Case> cases = {{"1.5", "2.5", L"1", L"1", true},
                                   {"1.5", "1.7", L"1", L"0", false},
                                   {"3.5", "4.0", L"2", L"2", true},
                                   {"0.0", "0.5", L"0", L"0", true}};
  std::vector<SectionView> views;
  std::wstring label;
  DialogDriver driver;
  driver.Inspect([&](HWND dialog) { label = ControlText(dialog, kSectionNumberLabel); });
  for (const Case& c : cases) {
    // The end first, so that the start is never above it while the row is checked.
    driver.Type(kSectionEndEdit, "4.9")
        .Type(kSectionStartEdit, c.start)
        .Type(kSectionEndEdit, c.end);
    driver.Inspect(Record(views, request));
  }
  driver.Click(kSectionCancel);
  CHECK(SectionDialog(&request) == 0);
  CHECK_MESSAGE(driver.Succeeded(), driver.FailureText());
  CHECK(label == L"Event:");
  REQUIRE(views.size() == cases.size());
  for (std::size_t i = 0; i < cases.size(); ++i) {
    CAPTURE(i);
    CHECK(views[i].first == cases[i].first);
    CHECK(views[i].last == cases[i].last);
    CHECK(views[i].largest == L"2");
    CHECK(views[i].duration == L"5.000");
    CHECK(views[i].okEnabled == cases[i].okEnabled);
  }
}
