/*
 * Runs the DialogDriver against a small dialog of its own and against the system's file-open
 * dialog. ControlsProc writes what it is told into a ControlsLog, so a test can compare the
 * driver's script with what the dialog really received. The script has to be complete before the
 * window opens, because RunControls and GetOpenFileNameW return only once the window has closed.
 * Results are checked after that.
 */
#include <doctest.h>

#include <string>
#include <vector>

#include "Builders/TempFile.h"
#include "Host/DialogDriver.h"

#include <commdlg.h>

#include "Tests/Dialogs/TestDialogs.h"

namespace {

// What the test dialog saw, in the order it saw it.
struct ControlsLog {
  std::vector<std::string> events;
};

// The log's address arrives with WM_INITDIALOG and is kept in DWLP_USER. Until then the slot reads
// 0, so the WM_INITDIALOG branch must not use log.
INT_PTR CALLBACK ControlsProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  // NOLINTNEXTLINE(performance-no-int-to-ptr): the dialog keeps the log's address as a LONG_PTR
  auto* log = reinterpret_cast<ControlsLog*>(GetWindowLongPtrW(dialog, DWLP_USER));
  switch (message) {
    case WM_INITDIALOG:
      SetWindowLongPtrW(dialog, DWLP_USER, lParam);
      for (const char* line : {"a", "b", "c", "d"}) {
        SendDlgItemMessageA(dialog, IDC_TEST_LIST, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(line));
        SendDlgItemMessageA(dialog, IDC_TEST_SINGLE_LIST, LB_ADDSTRING, 0,
                            reinterpret_cast<LPARAM>(line));
      }
      return TRUE;
    case WM_LBUTTONDOWN:
    case WM_MOUSEMOVE:
    case WM_LBUTTONUP: {
      // The casts to short keep the sign: a coordinate of 0xFFFF means -1, not 65535, when the
      // mouse is left of or above the client area.
      POINT point{static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
      // The message carries coordinates of the dialog, while the script gives them relative to the
      // preview control. Mapping them lets the log be compared with the arguments of Drag.
      MapWindowPoints(dialog, GetDlgItem(dialog, IDC_TEST_PREVIEW), &point, 1);
      const char* name = message == WM_LBUTTONDOWN ? "down"
                         : message == WM_MOUSEMOVE ? "move"
                                                   : "up";
      log->events.push_back(std::string(name) + " " + std::to_string(point.x) + "," +
                            std::to_string(point.y));
      return TRUE;
    }
    case WM_COMMAND: {
      const int id = LOWORD(wParam);
      const int code = HIWORD(wParam);
      if (id == IDC_TEST_EDIT && code == EN_CHANGE) {
        // EN_CHANGE comes after each change, so typing "12" logs "edit 1" and then "edit 12".
        char text[64] = {};
        GetDlgItemTextA(dialog, IDC_TEST_EDIT, text, 64);
        log->events.push_back(std::string("edit ") + text);
      } else if (id == IDC_TEST_CHECK && code == BN_CLICKED) {
        log->events.push_back(IsDlgButtonChecked(dialog, id) ? "checked" : "unchecked");
      } else if ((id == IDC_TEST_LIST || id == IDC_TEST_SINGLE_LIST) && code == LBN_SELCHANGE) {
        log->events.push_back("selection " + std::to_string(id));
      } else if (id == IDC_TEST_ASK && code == BN_CLICKED) {
        // MessageBoxW runs its own message loop inside this handler, so the answer is logged only
        // after the driver has closed the box.
        const int answer = MessageBoxW(dialog, L"Go on?", L"Question", MB_YESNO);
        log->events.push_back(answer == IDYES ? "yes" : "no");
      } else if (id == IDOK || id == IDCANCEL) {
        EndDialog(dialog, id);
      }
      return TRUE;
    }
  }
  return FALSE;
}

// Blocks until EndDialog and returns the id given there. The log is passed by address, which is
// valid because the caller's object outlives the call.
INT_PTR RunControls(ControlsLog& log) {
  return DialogBoxParamA(GetModuleHandleW(nullptr), MAKEINTRESOURCEA(IDD_TEST_CONTROLS), nullptr,
                         ControlsProc, reinterpret_cast<LPARAM>(&log));
}

}  // namespace

TEST_CASE("the dialog driver works controls and answers message boxes") {
  ControlsLog log;
  std::vector<int> selection;
  std::wstring single;
  bool checked = false;
  // What the dialog had seen when the step after the first selection came: a step comes only
  // after the dialog has handled what the step before posted, in both ways of looking.
  std::size_t seenBefore = 0;
  DialogDriver driver;
  // The empty subcase keeps the driver's default timing; the same script and checks then run in
  // both modes.
  SUBCASE("at the timer's ticks") {}
  SUBCASE("every millisecond") { driver.LookEveryMillisecond(); }
  // Steps run in the order written. AnswerMessageBox follows the click on IDC_TEST_ASK because
  // that click's handler is still waiting in the box. Drag goes from x = 10 to x = 30 at y = 5.
  driver.Click(IDC_TEST_CHECK)
      .SelectItems(IDC_TEST_LIST, {1, 3})
      .Inspect([&](HWND) { seenBefore = log.events.size(); })
      .SelectItems(IDC_TEST_SINGLE_LIST, {2})
      .Type(IDC_TEST_EDIT, "12")
      .Click(IDC_TEST_ASK)
      .AnswerMessageBox(IDYES)
      .Drag(IDC_TEST_PREVIEW, 10, 30, 5)
      .Inspect([&](HWND dialog) {
        // The controls must be read in a step before the click on IDOK, since they are gone once
        // RunControls returns.
        selection = ListSelectedItems(dialog, IDC_TEST_LIST);
        single = ListLines(
            dialog, IDC_TEST_SINGLE_LIST)[ListSelectedItems(dialog, IDC_TEST_SINGLE_LIST)[0]];
        checked = IsControlChecked(dialog, IDC_TEST_CHECK);
      })
      .Click(IDOK);
  CHECK(RunControls(log) == IDOK);
  CHECK_MESSAGE(driver.Succeeded(), driver.FailureText());
  // Selecting two items in the first list gives one selection entry, not two.
  CHECK(log.events == std::vector<std::string>{"checked", "selection 902", "selection 905",
                                               "edit 1", "edit 12", "yes", "down 10,5", "move 30,5",
                                               "up 30,5"});
  // The two entries are "checked" and "selection 902".
  CHECK(seenBefore == 2);
  CHECK(selection == std::vector<int>{1, 3});
  CHECK(single == L"c");
  CHECK(checked);
  REQUIRE(driver.MessageBoxes().size() == 1);
  CHECK(driver.MessageBoxes()[0].caption == L"Question");
  CHECK(driver.MessageBoxes()[0].text == L"Go on?");
  CHECK(driver.MessageBoxes()[0].expected);
}

TEST_CASE("a script that goes wrong fails and cancels the windows instead of hanging") {
  ControlsLog log;
  SUBCASE("a message box that no step expects") {
    DialogDriver driver;
    driver.Click(IDC_TEST_ASK).Click(IDOK);
    CHECK(RunControls(log) == IDCANCEL);
    CHECK_FALSE(driver.Succeeded());
    REQUIRE(driver.MessageBoxes().size() == 1);
    CHECK_FALSE(driver.MessageBoxes()[0].expected);
    // Any answer but IDYES is logged as "no", so this entry shows that the unexpected box was
    // closed and its handler ran on.
    CHECK(log.events == std::vector<std::string>{"no"});
  }
  SUBCASE("a disabled control") {
    DialogDriver driver;
    driver.Inspect([](HWND dialog) { EnableWindow(GetDlgItem(dialog, IDOK), FALSE); }).Click(IDOK);
    CHECK(RunControls(log) == IDCANCEL);
    REQUIRE(driver.Failures().size() == 1);
    // The 1 in the text is the control's id, IDOK.
    CHECK(driver.Failures()[0] == L"click 1: the control is disabled");
  }
  SUBCASE("a step that never finds its window") {
    DialogDriver driver(300);
    // No window bears this caption, so the step is still open when the driver gives up and cancels
    // the dialog; that is why Finished is false as well.
    driver.WaitForCaption(L"Elsewhere");
    CHECK(RunControls(log) == IDCANCEL);
    CHECK_FALSE(driver.Succeeded());
    CHECK_FALSE(driver.Finished());
  }
}

TEST_CASE("the dialog driver fills the system file-open dialog") {
  TempFile file(".abf", std::vector<std::uint8_t>{1, 2, 3});
  // The dialog takes its initial file name from this buffer and writes the chosen path back to it,
  // so it must start as an empty string.
  wchar_t name[MAX_PATH] = {};
  OPENFILENAMEW open = {};
  open.lStructSize = sizeof(open);
  // The filter list must end with two null characters; the literal's own terminator is the second.
  open.lpstrFilter = L"ABF Files (*.abf)\0*.abf\0";
  open.lpstrFile = name;
  open.nMaxFile = MAX_PATH;
  open.Flags = OFN_FILEMUSTEXIST | OFN_HIDEREADONLY;
  SUBCASE("open") {
    DialogDriver driver;
    driver.OpenFile(file.Path());
    CHECK(GetOpenFileNameW(&open) != 0);
    CHECK_MESSAGE(driver.Succeeded(), driver.FailureText());
    // Paths are compared without regard to case, since Windows file names ignore it.
    CHECK(lstrcmpiW(name, file.Path().c_str()) == 0);
  }
  SUBCASE("cancel") {
    DialogDriver driver;
    driver.CancelFile();
    CHECK(GetOpenFileNameW(&open) == 0);
    CHECK(driver.Succeeded());
  }
}
