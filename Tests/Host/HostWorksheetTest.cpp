#include <doctest.h>

#include <string>

#include "Common/Automation.h"
#include "Common/Owners.h"
#include "Host/DialogDriver.h"
#include "Host/HostWorksheet.h"

#include <oleauto.h>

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
    Variant reference;
    REQUIRE(reference.SetText(L"B2:B3"));
    Variant range;
    // Asked for as a method, as a macro may.
    REQUIRE(DispatchCallMethod(&sheet, L"Range", 1, reference.Get(), range.Get()));
    REQUIRE(V_VT(&*range) == VT_DISPATCH);
    IDispatch* object = V_DISPATCH(&*range);
    CHECK(sheet.LiveRanges() == 1);

    const auto array = [](VARTYPE element, ULONG rows, ULONG columns) {
      SAFEARRAYBOUND bounds[2] = {{rows, 0}, {columns, 0}};
      return SafeArrayCreate(element, 2, bounds);
    };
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
    CHECK(sheet.CellCount() == 0);

    // A text put into a range of two cells fills both.
    DialogDriver driver;
    Variant text;
    REQUIRE(text.SetText(L"both"));
    CHECK(DispatchPutProperty(object, L"Value", text.Get()));
    CHECK(sheet.Text(1, 1) == L"both");
    CHECK(sheet.Text(2, 1) == L"both");
    CHECK(sheet.CellCount() == 2);
    CHECK(driver.MessageBoxes().empty());
  }
  CHECK(sheet.LiveRanges() == 0);
  CHECK(sheet.References() == 1);
}
