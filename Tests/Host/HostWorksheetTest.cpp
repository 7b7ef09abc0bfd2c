#include <doctest.h>

#include <string>

#include "Common/Automation.h"
#include "Common/Owners.h"
#include "Host/DialogDriver.h"
#include "Host/HostWorksheet.h"

#include <oleauto.h>

// Columns and rows come out zero-based, and a range must stay in one column with its rows in
// ascending order. XFD is 24*676 + 6*26 + 4 = 16384, so its index is 16383, and XFE is one past
// the last column.
TEST_CASE("the stand-in takes exactly the references the host takes") {
  const struct {
    const wchar_t* reference;
    bool taken;
    int column;
    std::int64_t first, last;
  } cases[] = {
      {L"A1", true, 0, 0, 0},
      {L"xfd1048576", true, 16383, 1048575, 1048575},
      {L"C65537:C65546", true, 2, 65536, 65545},
      {L"B2:B2", true, 1, 1, 1},
      {L"XFE1", false},
      {L"AAAA1", false},
      {L"A0", false},
      {L"A01", false},
      {L"A1048577", false},
      {L"A1:B2", false},
      {L"B3:B2", false},
      {L"1A", false},
      {L"A", false},
      {L"", false},
      {L"A1:", false},
      {L"[1", false},
  };
  for (const auto& c : cases) {
    CAPTURE(std::wstring(c.reference).size());
    // No accepted reference gives -1, so an output that the parser leaves unwritten shows up in
    // the checks below.
    int column = -1;
    std::int64_t first = -1;
    std::int64_t last = -1;
    REQUIRE(HostWorksheet::ParseReference(c.reference, &column, &first, &last) == c.taken);
    if (c.taken) {
      CHECK(column == c.column);
      CHECK(first == c.first);
      CHECK(last == c.last);
    }
  }
}

TEST_CASE("the stand-in refuses values that do not fit their range") {
  HostWorksheet sheet;
  {
    // This inner block bounds the lifetime of the range object: the checks after it expect no live
    // range and just one reference left on the sheet.
    Variant reference;
    REQUIRE(reference.SetText(L"B2:B3"));
    Variant range;
    // Asked for as a method, as a macro may.
    REQUIRE(DispatchCallMethod(&sheet, L"Range", 1, reference.Get(), range.Get()));
    REQUIRE(V_VT(&*range) == VT_DISPATCH);
    // A borrowed pointer without a reference of its own, usable only while range holds the object.
    IDispatch* object = V_DISPATCH(&*range);
    CHECK(sheet.LiveRanges() == 1);

    const auto array = [](VARTYPE element, ULONG rows, ULONG columns) {
      SAFEARRAYBOUND bounds[2] = {{rows, 0}, {columns, 0}};
      return SafeArrayCreate(element, 2, bounds);
    };
    // B2:B3 is two rows by one column, and each array breaks that shape or the element type in one
    // way.
    const struct {
      const char* name;
      VARTYPE element;
      SAFEARRAY* values;
    } refused[] = {
        {"too few rows", VT_R8, array(VT_R8, 1, 1)},
        {"two columns", VT_R8, array(VT_R8, 2, 2)},
        {"texts", VT_BSTR, array(VT_BSTR, 2, 1)},
        {"one dimension", VT_R8, SafeArrayCreateVector(VT_R8, 0, 2)},
    };
    for (const auto& r : refused) {
      CAPTURE(r.name);
      // A refused put reports through a message box, so the answer must be arranged before the
      // call. A fresh driver for each case keeps the count at one.
      DialogDriver driver;
      driver.AnswerMessageBox();
      Variant value;
      value.SetArray(r.element, r.values);
      CHECK_FALSE(DispatchPutProperty(object, L"Value", value.Get()));
      CHECK(driver.Succeeded());
      REQUIRE(driver.MessageBoxes().size() == 1);
      CHECK(driver.MessageBoxes()[0].caption == L"Excel Error");
      CHECK(driver.MessageBoxes()[0].text.rfind(L"Value: ", 0) == 0);
    }
    // A refused put leaves no partly filled range behind.
    CHECK(sheet.CellCount() == 0);

    // A text put into a range of two cells fills both.
    DialogDriver driver;
    Variant text;
    REQUIRE(text.SetText(L"both"));
    CHECK(DispatchPutProperty(object, L"Value", text.Get()));
    // Text takes the row first, both zero-based: B2 is (1, 1) and B3 is (2, 1).
    CHECK(sheet.Text(1, 1) == L"both");
    CHECK(sheet.Text(2, 1) == L"both");
    CHECK(sheet.CellCount() == 2);
    CHECK(driver.MessageBoxes().empty());
  }
  CHECK(sheet.LiveRanges() == 0);
  CHECK(sheet.References() == 1);
}

TEST_CASE("a text put as a value becomes what the host makes of typed input") {
  const struct {
    const wchar_t* given;
    HostCellKind kind;
    const wchar_t* text;
    double number;
  } cases[] = {
      // A leading apostrophe marks text and is not kept.
      {L"'=1", HostCellKind::kText, L"=1", 0},
      {L"'-x", HostCellKind::kText, L"-x", 0},
      {L"''", HostCellKind::kText, L"'", 0},
      // = starts a formula, whatever follows; +, - and @ start one unless a number follows.
      {L"=2", HostCellKind::kFormula, L"=2", 0},
      {L"-x", HostCellKind::kFormula, L"=-x", 0},
      {L"+A1", HostCellKind::kFormula, L"=+A1", 0},
      {L"@SUM(A1)", HostCellKind::kFormula, L"=@SUM(A1)", 0},
      // What reads as a number is a number: spaces, grouping, percent and parentheses too.
      {L"-1.5", HostCellKind::kNumber, L"", -1.5},
      {L" 42 ", HostCellKind::kNumber, L"", 42},
      {L"1,234,567.5", HostCellKind::kNumber, L"", 1234567.5},
      {L"+2.5e-3", HostCellKind::kNumber, L"", 0.0025},
      {L"12.5%", HostCellKind::kNumber, L"", 0.125},
      {L"(7)", HostCellKind::kNumber, L"", -7},
      {L".5", HostCellKind::kNumber, L"", 0.5},
      // Anything else is text as it stands.
      {L"1,23", HostCellKind::kText, L"1,23", 0},
      {L"1e", HostCellKind::kText, L"1e", 0},
      {L"0x10", HostCellKind::kText, L"0x10", 0},
      {L"a=b", HostCellKind::kText, L"a=b", 0},
      {L".", HostCellKind::kText, L".", 0},
  };
  HostWorksheet sheet;
  DialogDriver driver;
  for (const auto& c : cases) {
    CAPTURE(std::wstring(c.given).size());
    Variant reference;
    REQUIRE(reference.SetText(L"A1"));
    Variant range;
    REQUIRE(DispatchGetProperty(&sheet, L"Range", reference.Get(), range.Get()));
    Variant value;
    REQUIRE(value.SetText(c.given));
    REQUIRE(DispatchPutProperty(V_DISPATCH(&*range), L"Value", value.Get()));
    // Each case writes A1 again, so a value must also replace the kind that the previous case left
    // there.
    const HostCell cell = sheet.Cell(0, 0);
    CHECK(static_cast<int>(cell.kind) == static_cast<int>(c.kind));
    if (c.kind == HostCellKind::kNumber) {
      CHECK(cell.number == doctest::Approx(c.number));
    } else {
      CHECK(cell.text == c.text);
    }
  }
  CHECK(driver.MessageBoxes().empty());
}
