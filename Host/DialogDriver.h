// Drives the library's modal windows from a test, with no hook in the library. A thread timer
// fires inside every modal loop of the thread (the file-open dialog's, an import dialog's, a
// message box's); at each tick the driver finds the front dialog of the thread and, when it is
// the kind of window that the next step of the script expects, performs that step on it.
//
//   DialogDriver driver;
//   driver.OpenFile(path).SelectItems(kSweepList, {0, 2}).Click(IDOK);
//   const int status = XLABFFileLoad(&sheet);
//   CHECK(driver.Succeeded());
//
// Steps that act on controls are posted to the dialog, so a step that opens another modal window
// (the "Section..." button) returns at once and the next step runs inside the new window's loop.
// A step that finds its control missing or disabled fails the script; so does a message box that
// no step expects, or a script that has not ended within its time limit. From then on the driver
// cancels every window it finds, so a failing test ends instead of hanging.
#pragma once

#include <atomic>
#include <functional>
#include <string>
#include <vector>

#include "Common/Windows.h"

// A message box that the driver saw: its caption and its text as the user read them.
struct SeenMessageBox {
  std::wstring caption;
  std::wstring text;
  bool expected = false;  // a step answered it; false when the driver dismissed it on its own
};

class DialogDriver {
 public:
  // Starts the timer. One driver at a time on a thread.
  explicit DialogDriver(DWORD timeLimitMs = 20000);
  DialogDriver(const DialogDriver&) = delete;
  DialogDriver& operator=(const DialogDriver&) = delete;
  ~DialogDriver();

  // The system file-open dialog: types the path into its name box and presses Open; chosen,
  // when given, runs as Open is pressed (a benchmark's clock starts there).
  DialogDriver& OpenFile(const std::wstring& path, std::function<void()> chosen = {});
  // The system file-open dialog: presses Cancel.
  DialogDriver& CancelFile();

  // Waits until the front dialog (not a message box) has this caption.
  DialogDriver& WaitForCaption(const std::wstring& caption);
  // Presses a button; an automatic check box toggles and an automatic radio button is set first,
  // as a mouse click would.
  DialogDriver& Click(int controlId);
  // Sets a check box or radio button to the state and notifies the dialog of the click.
  DialogDriver& Check(int controlId, bool checked);
  // Makes exactly these items the list's selection (one item for a single-selection list) and
  // sends the selection-changed notification.
  DialogDriver& SelectItems(int listId, const std::vector<int>& items);
  // Replaces an edit control's text keystroke by keystroke, so the dialog sees each change as it
  // would from the keyboard. An empty text is typed as one backspace over the whole text.
  DialogDriver& Type(int editId, const std::string& text);
  // Mouse over a control, in the control's client coordinates, delivered to the dialog as the
  // control passes them on (a static control does not take the mouse).
  DialogDriver& MouseDown(int controlId, int x, int y);
  DialogDriver& MouseMove(int controlId, int x, int y);
  DialogDriver& MouseUp(int controlId, int x, int y);
  // Press at fromX, move to toX, release there, all at height y.
  DialogDriver& Drag(int controlId, int fromX, int toX, int y);
  // Runs a function on the front dialog (not a message box), to read its state. It runs inside
  // the dialog's loop: record what it sees and assert after the modal call has returned.
  DialogDriver& Inspect(std::function<void(HWND dialog)> inspect);
  // Waits for a message box, records it and presses the button (IDOK by default).
  DialogDriver& AnswerMessageBox(int button = IDOK);

  // Looks at the front window a millisecond after each look instead of at the timer's ticks,
  // which the system holds to ten milliseconds at the least, so that a benchmark's clock does not
  // wait for the timer.
  DialogDriver& LookEveryMillisecond();

  // Every step ran and nothing went wrong.
  bool Succeeded() const { return failures_.empty() && next_ == steps_.size(); }
  bool Finished() const { return next_ == steps_.size(); }
  const std::vector<std::wstring>& Failures() const { return failures_; }
  // Every failure on its own line, for a test's message.
  std::string FailureText() const;
  const std::vector<SeenMessageBox>& MessageBoxes() const { return messageBoxes_; }
  // The captions of the windows other than message boxes that were still open after a failure,
  // which the driver cancelled.
  const std::vector<std::wstring>& CancelledWindows() const { return cancelledWindows_; }

 private:
  enum class Target { kFileDialog, kMessageBox, kOwnDialog };
  struct Step {
    Target target;
    std::wstring description;
    // Returns false while the window is not yet the one the step waits for.
    std::function<bool(HWND window)> run;
  };

  static void CALLBACK OnTimer(HWND, UINT, UINT_PTR, DWORD);
  // The waker posts the thread a message of the driver's own every millisecond, at most one at
  // a time; the thread's message hook takes it as a tick.
  static DWORD WINAPI Wake(void* driver);
  static LRESULT CALLBACK OnMessage(int code, WPARAM removal, LPARAM message);
  void Tick();
  void Fail(const std::wstring& text);
  // A step that acts on a control of the front dialog; it fails when the control is missing
  // or disabled.
  DialogDriver& ControlStep(int controlId, const std::wstring& description,
                            std::function<void(HWND dialog, HWND control)> act);
  DialogDriver& MouseStep(UINT message, WPARAM keys, int controlId, int x, int y);

  std::vector<Step> steps_;
  std::size_t next_ = 0;
  std::vector<std::wstring> failures_;
  std::vector<SeenMessageBox> messageBoxes_;
  std::vector<std::wstring> cancelledWindows_;
  UINT_PTR timer_ = 0;
  DWORD started_ = 0;
  DWORD timeLimitMs_;
  bool ticking_ = false;
  DWORD thread_ = 0;
  HHOOK hook_ = nullptr;
  HANDLE waker_ = nullptr;
  std::atomic<bool> wakeStop_ = false;
  std::atomic<bool> wakePending_ = false;
};

// Kinds of top-level window that the driver tells apart.
bool IsMessageBoxWindow(HWND window);
bool IsFileDialogWindow(HWND window);
// The enabled, visible dialog window of this thread that is in front, or null.
HWND FrontDialog();

// Reading a dialog's state, for Inspect functions and tests.
std::wstring WindowText(HWND window);
std::wstring ControlText(HWND dialog, int controlId);
bool IsControlEnabled(HWND dialog, int controlId);
bool IsControlChecked(HWND dialog, int controlId);
// What an inspection saw of one control; a control that is not there is neither enabled nor
// checked, so a test of "not enabled" also asks that it exists.
struct ControlState {
  bool exists = false;
  bool enabled = false;
  bool checked = false;
};
ControlState ReadControl(HWND dialog, int controlId);
// A list box's lines and its selected item positions.
std::vector<std::wstring> ListLines(HWND dialog, int listId);
std::vector<int> ListSelectedItems(HWND dialog, int listId);
