/*
 * Checks how LoadSettings and SaveSettings carry a dialog's values to the user settings and back.
 * A test builds a Choices, whose Table() ties setting names to its fields, puts texts in the
 * settings with Store or SaveSettings, and then looks at the fields or at the stored texts. The
 * settings are shared by the tests, while the fields start again from their defaults with each new
 * Choices.
 */
#include <doctest.h>

#include <string>
#include <vector>

#include "Common/Settings.h"
#include "Dialogs/RememberedSettings.h"

namespace {

// The last byte has two different hex letters, so the signature text shows both digit order and
// letter case.
const FileSignature kFile = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 0xAB};

// A dialog's fields with their defaults, and its table.
struct Choices {
  // The sweep check in Table() reads this field through this when it runs, so the Choices must
  // outlive its table.
  int series = 1;
  int sweep = 1;
  int flag = 0;
  double start = 0.5;
  double level = 0.0;
  // The file has 3 series of 4 sweeps, except series 3, which has 1.
  RememberedSettings Table() {
    return {
        L"TestSignature",
        {IntegerValue(
             L"TestSweep", sweep,
             [this](double value) { return value >= 1 && value <= (series == 3 ? 1 : 4); }),
         IntegerValue(L"TestSeries", series, [](double value) { return value >= 1 && value <= 3; }),
         FlagValue(L"TestFlag", flag), TimeValue(L"TestStart", start),
         RealValue(L"TestLevel", level)},
        {1, 0, 2, 3, 4}};  // the series first: it decides which sweeps exist
  }
};

// A write that fails stops the test here, before an older value could be loaded in its place.
void Store(const std::vector<std::pair<const wchar_t*, const wchar_t*>>& values) {
  for (const auto& [name, text] : values) REQUIRE(WriteUserSetting(name, text) == 1);
}

std::wstring Stored(const wchar_t* name) {
  wchar_t text[256] = {};
  return ReadUserSetting(name, text, 256) ? text : L"(missing)";
}

}  // namespace

TEST_CASE("remembered values apply only to the same file, each only when it parses and fits") {
  const std::wstring signature = SignatureText(kFile);
  CHECK(signature == L"000102030405060708090A0B0C0D0EAB");
  Choices choices;
  SUBCASE("another file's signature keeps every default") {
    std::wstring other = signature;
    // Only the last digit changes, from B to C: a difference in one half of one byte must be
    // enough.
    other[31] = L'C';
    Store({{L"TestSignature", other.c_str()}, {L"TestSeries", L"2"}, {L"TestStart", L"1.0"}});
    LoadSettings(choices.Table(), kFile);
    CHECK(choices.series == 1);
    CHECK(choices.start == 0.5);
  }
  SUBCASE("the same file: good values apply, the others keep their defaults") {
    struct Case {
      const wchar_t* series;
      const wchar_t* sweep;
      const wchar_t* flag;
      const wchar_t* start;
      const wchar_t* level;
      int wantSeries;
      int wantSweep;
      int wantFlag;
      double wantStart;
      double wantLevel;
    };
    // In the second row "1x" is refused, so series stays 1 and sweep 3 still fits. In the fourth,
    // series 3 applies first and then rules out sweep 2. In the last, the series is too large for
    // an int and is refused, while a leading plus sign or space is accepted.
    const std::vector<Case> cases = {
        {L"2", L"4", L"1", L"2.25", L"-3.5", 2, 4, 1, 2.25, -3.5},
        {L"1x", L"3", L"1 ", L"", L"7", 1, 3, 0, 0.5, 7.0},
        {L" -2", L"0", L"2", L"-1.0", L"inf", 1, 1, 0, 0.5, 0.0},
        {L"3", L"2", L"0", L"nan", L"1e999", 3, 1, 0, 0.5, 0.0},  // series 3 has no sweep 2
        {L"99999999999", L"+2", L"1", L" 4", L"2e-3", 1, 2, 1, 4.0, 0.002},
    };
    for (const Case& c : cases) {
      CAPTURE(std::string(c.series, c.series + std::wcslen(c.series)));
      // New defaults for each row, or a value applied by the row before could pass for one kept.
      Choices fresh;
      Store({{L"TestSignature", signature.c_str()},
             {L"TestSeries", c.series},
             {L"TestSweep", c.sweep},
             {L"TestFlag", c.flag},
             {L"TestStart", c.start},
             {L"TestLevel", c.level}});
      LoadSettings(fresh.Table(), kFile);
      CHECK(fresh.series == c.wantSeries);
      CHECK(fresh.sweep == c.wantSweep);
      CHECK(fresh.flag == c.wantFlag);
      CHECK(fresh.start == c.wantStart);
      CHECK(fresh.level == c.wantLevel);
    }
  }
  SUBCASE("no signature stored keeps every default") {
    // Other subcases store kFile's own signature; left in place, it would let series 2 apply.
    WriteUserSetting(L"TestSignature", L"");
    Store({{L"TestSeries", L"2"}});
    LoadSettings(choices.Table(), kFile);
    CHECK(choices.series == 1);
  }
}

TEST_CASE("saving writes the signature and every value in the table's order and format") {
  Choices choices;
  choices.series = 2;
  choices.sweep = 3;
  choices.flag = 1;
  choices.start = 0.25;
  // A third has no finite decimal form, so this shows the rounding to six places, and the value
  // loaded below is only approximately the one saved.
  choices.level = -1.0 / 3.0;
  SaveSettings(choices.Table(), kFile);
  CHECK(Stored(L"TestSignature") == SignatureText(kFile));
  CHECK(Stored(L"TestSeries") == L"2");
  CHECK(Stored(L"TestSweep") == L"3");
  CHECK(Stored(L"TestFlag") == L"1");
  CHECK(Stored(L"TestStart") == L"0.250000");
  CHECK(Stored(L"TestLevel") == L"-0.333333");
  Choices loaded;
  LoadSettings(loaded.Table(), kFile);
  CHECK(loaded.sweep == 3);
  CHECK(loaded.level == doctest::Approx(-0.333333));

  SUBCASE("a dialog without a signature applies its values to any file") {
    Choices other;
    RememberedSettings table = other.Table();
    table.signatureName = nullptr;
    // The settings still hold kFile's signature, but with no signature name in the table the
    // values apply even though no file signature is given.
    LoadSettings(table, std::nullopt);
    CHECK(other.series == 2);
  }
}
