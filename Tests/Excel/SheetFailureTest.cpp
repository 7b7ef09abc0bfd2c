// The worksheet refusing each of an import's calls in turn, for every format: the import stops
// at the refused call, shows one box and returns 1, and no exception or reference is left with
// the host. A refused call shows the sheet's reason under "Excel Error"; a refused name lookup,
// which carries no reason, shows the system's text under "System Error".
#include <doctest.h>

#include <string>
#include <vector>

#include "Common/Text.h"
#include "ExportRecordings.h"
#include "Host/DialogDriver.h"
#include "Host/HostWorksheet.h"
#include "LibraryExport.h"
#include "StoredSettings.h"

namespace {

constexpr wchar_t kReason[] = L"The sheet is protected.";

struct Run {
  int status = 0;
  int calls = 0;
  std::vector<SeenMessageBox> boxes;
  bool succeeded = false;
};

// One import with the dialog's defaults; call number failAt of the sheet fails (0: none).
Run Import(const ExportRecording& recording, int failAt) {
  const RecordingOnDisk files(recording);
  if (recording.signatureName != nullptr) ForgetRememberedChoices(recording.signatureName);
  HostWorksheet sheet;
  DialogDriver driver;
  driver.OpenFile(files.Path()).Click(recording.importButton);
  if (failAt > 0) {
    driver.AnswerMessageBox();
    sheet.FailCall(failAt, {DISP_E_EXCEPTION, kReason});
  }
  Run run;
  run.status = CallLibraryExport(recording.exportName, sheet);
  run.calls = sheet.Calls();
  run.boxes = driver.MessageBoxes();
  run.succeeded = driver.Succeeded();
  CHECK(sheet.LiveRanges() == 0);
  CHECK(sheet.References() == 1);
  return run;
}

}  // namespace

TEST_CASE("a refusal of each call to the sheet shows its reason once and returns 1") {
  for (const ExportRecording& recording : ExportRecordings()) {
    CAPTURE(std::string(recording.name));
    int reasons = 0;
    const Run whole = Import(recording, 0);
    REQUIRE(whole.status == 0);
    REQUIRE(whole.succeeded);
    REQUIRE(whole.calls > 0);
    for (int n = 1; n <= whole.calls; ++n) {
      CAPTURE(n);
      const Run run = Import(recording, n);
      CHECK(run.status == 1);
      CHECK(run.calls == n);
      CHECK(run.succeeded);
      REQUIRE(run.boxes.size() == 1);
      const SeenMessageBox& box = run.boxes[0];
      if (box.caption == L"Excel Error") {
        CHECK(box.text == kReason);
        ++reasons;
      } else {
        CHECK(Narrow(box.caption) == "System Error");
        CHECK_FALSE(box.text.empty());
      }
    }
    CHECK(reasons > 0);
  }
}
