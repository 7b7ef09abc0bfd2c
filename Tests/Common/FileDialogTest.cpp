#include <doctest.h>

#include <string>

#include "Builders/TempFile.h"
#include "Common/FileDialog.h"
#include "Host/DialogDriver.h"

TEST_CASE("the file-open dialog gives the chosen path, and an empty one when cancelled") {
  TempFile file(".abf", std::vector<std::uint8_t>{1});
  using namespace std::string_literals;
  // A display text longer than any fixed list the narrow form might keep on its stack; the
  // string keeps the inner terminators, and its own ends the list.
  const std::wstring filter =
      L"ABF Files (" + std::wstring(600, L'x') + L")\0*.dat;*.abf\0All Files (*.*)\0*.*\0"s;
  for (const bool narrow : {false, true}) {
    CAPTURE(narrow);
    const auto open = [&](wchar_t* buffer, int size) {
      return narrow ? FileOpenDialogNarrow(L"", buffer, size, filter.c_str())
                    : FileOpenDialogWide(buffer, size, filter.c_str());
    };
    wchar_t buffer[260];
    std::fill(std::begin(buffer), std::end(buffer), L'?');
    {
      DialogDriver driver;
      driver.OpenFile(file.Path());
      CHECK(open(buffer, 260) != 0);
      CHECK(driver.Succeeded());
      CHECK(std::wstring(buffer) == file.Path());
    }
    {
      DialogDriver driver;
      driver.CancelFile();
      CHECK(open(buffer, 260) == 0);
      CHECK(driver.Succeeded());
      CHECK(buffer[0] == 0);
    }
  }
}
