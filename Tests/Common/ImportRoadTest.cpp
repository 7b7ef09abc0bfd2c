/*
 * Drives ImportRoad::Run through its outcomes with a scripted subclass in place of a real reader.
 * A RoadScript sets what each step returns, ScriptedRoad logs the steps as the base class calls
 * them, and DialogDriver answers the file dialog and the message boxes. Each table row then
 * compares the result, the order of steps and the boxes shown with what is expected.
 */
#include <doctest.h>

#include <new>
#include <string>

#include "Builders/TempFile.h"
#include "Common/ImportRoad.h"
#include "Common/Owners.h"
#include "Common/WorksheetWriter.h"
#include "Host/DialogDriver.h"

namespace {

// The defaults describe a run in which every step succeeds, so a table row names only the fields
// that make it differ.
struct RoadScript {
  bool returnsReaderStatus = false;
  int create = 0;
  int open = 0;
  SystemError dialog = 0;
  bool cancelled = false;
  bool selections = true;
  int write = 0;
  bool writeThrows = false;
};

// A road whose steps do what the script says and log that they ran.
class ScriptedRoad final : public ImportRoad {
 public:
  // The base is constructed before script_, so the flag has to come from the parameter. In the
  // filter each label and pattern ends in a NUL, and the literal's own terminator closes the list.
  explicit ScriptedRoad(const RoadScript& script)
      : ImportRoad(
            {L"Test Files (*.tst)\0*.tst\0All Files (*.*)\0*.*\0", script.returnsReaderStatus}),
        script_(script) {}

  // Step names in call order, each followed by a space except the final "destroy"; that is why the
  // expected log of a failed Create is "create " with its space.
  std::wstring log;
  std::wstring openedPath;
  bool waitCursorWhileWriting = false;

 private:
  int Create() override { return Step(L"create", script_.create); }
  std::span<wchar_t> PathBuffer() override { return path_; }
  int Open(const wchar_t* path) override {
    openedPath = path;
    return Step(L"open", script_.open);
  }
  std::wstring StatusText(int status) override {
    return L"Test: status " + std::to_wstring(status);
  }
  SystemError RunDialog() override {
    log += L"dialog ";
    return script_.dialog;
  }
  bool Cancelled() const override { return script_.cancelled; }
  bool SelectionsAllocated() const override { return script_.selections; }
  int Write() override {
    // Sampled inside the step, because the cursor during the write can no longer be seen once Run
    // has returned.
    waitCursorWhileWriting = GetCursor() == WaitCursor::SystemCursor(IDC_WAIT);
    // Logged before the possible throw, so a writer that throws still leaves "write" in the log.
    // The status is returned separately below.
    Step(L"write", 0);
    if (script_.writeThrows) throw std::bad_alloc();
    return script_.write;
  }
  void FreeSelections() override { log += L"free "; }
  void Close() override { log += L"close "; }
  void Destroy() override { log += L"destroy"; }

  // Hands the status straight back, so an override can log and return in one expression.
  int Step(const wchar_t* name, int status) {
    log += name;
    log += L" ";
    return status;
  }

  RoadScript script_;
  wchar_t path_[256] = L"";
};

}  // namespace

// How much is undone depends on how far the run came: nothing follows a failed Create, a failed
// Open or an unchosen file leads to Destroy alone, and once the dialog has run, FreeSelections,
// Close and Destroy follow in that order.
TEST_CASE("the import road frees, closes and destroys on every way out") {
  TempFile file(".tst", std::vector<std::uint8_t>{1, 2, 3});
  // Shared by the rows that stop after the dialog without writing. The table keeps pointers into
  // this string, so it must outlive the loop.
  const std::wstring afterDialog = L"create open dialog free close destroy";
  const struct {
    const char* name;
    RoadScript script;
    bool chooseFile;
    int result;
    const wchar_t* log;
    const wchar_t* caption;  // of the one box, or null
    const wchar_t* text;     // or null for the system's own text
  } cases[] = {
      {"no file chosen", {}, false, 0, L"create destroy", nullptr, nullptr},
      {"the reader cannot be made",
       {.create = 2},
       true,
       0,
       L"create ",
       L"Tarnivelle Error",
       L"Test: status 2"},
      {"... and the status is the result",
       {.returnsReaderStatus = true, .create = 2},
       true,
       2,
       L"create ",
       L"Tarnivelle Error",
       L"Test: status 2"},
      {"the file cannot be opened",
       {.open = 5},
       true,
       0,
       L"create open destroy",
       L"Tarnivelle Error",
       L"Test: status 5"},
      {"... and the status is the result",
       {.returnsReaderStatus = true, .open = 5},
       true,
       5,
       L"create open destroy",
       L"Tarnivelle Error",
       L"Test: status 5"},
      {"the dialog fails",
       {.dialog = 1400},
       true,
       0,
       afterDialog.c_str(),
       L"System Error",
       nullptr},
      {"the dialog is cancelled",
       {.cancelled = true},
       true,
       0,
       afterDialog.c_str(),
       nullptr,
       nullptr},
      {"a selection has no array",
       {.selections = false},
       true,
       8,
       afterDialog.c_str(),
       L"System Error",
       nullptr},
      {"the writer's status is the result",
       {.write = 21},
       true,
       21,
       L"create open dialog write free close destroy",
       nullptr,
       nullptr},
      {"a writer that throws",
       {.writeThrows = true},
       true,
       8,
       L"create open dialog write free close destroy",
       L"System Error",
       nullptr},
  };
  for (const auto& c : cases) {
    CAPTURE(c.name);
    DialogDriver driver;
    // The answers are set up before Run because the dialogs appear inside it. The file dialog
    // comes after Create, so a row whose Create fails prepares no answer for one.
    if (c.script.create == 0) c.chooseFile ? driver.OpenFile(file.Path()) : driver.CancelFile();
    if (c.caption != nullptr) driver.AnswerMessageBox();
    ScriptedRoad road(c.script);
    CHECK(road.Run() == c.result);
    // The road is still alive here, so the logged clean-up was done by Run and not by a
    // destructor.
    CHECK(road.log == c.log);
    CHECK(driver.Succeeded());
    if (c.script.create == 0 && c.chooseFile) CHECK(road.openedPath == file.Path());
    if (c.caption == nullptr) {
      CHECK(driver.MessageBoxes().empty());
    } else {
      REQUIRE(driver.MessageBoxes().size() == 1);
      CHECK(driver.MessageBoxes()[0].caption == c.caption);
      // The system's own wording can vary between installations, so those rows check the caption
      // only.
      if (c.text != nullptr) CHECK(driver.MessageBoxes()[0].text == c.text);
    }
    if (road.log.find(L"write") != std::wstring::npos) CHECK(road.waitCursorWhileWriting);
  }
}
