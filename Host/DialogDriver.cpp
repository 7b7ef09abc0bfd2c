/*
 * Plays a script of user actions against the dialogs that the current thread opens, from inside
 * those dialogs' own message loops. The chained methods queue steps and return at once; a timer,
 * or a hook woken by a helper thread, later calls Tick, which finds the front dialog and runs the
 * next step if that step is meant for this kind of window. A step that returns false is tried
 * again on the next tick. The first failure ends the script, and from then on open dialogs are
 * cancelled one by one so that the blocked call can return. The driver must be built on the thread
 * that opens the dialogs, before they open.
 */
#include "Host/DialogDriver.h"

#include <utility>

#include "Host/HostSide.h"

namespace {

// The file-open dialog's name box: a combo box in the explorer style, an edit in the old one.
constexpr int kFileNameCombo = 0x47C;
constexpr int kFileNameEdit = 0x480;
// The static control that holds a message box's text.
constexpr int kMessageBoxText = 0xFFFF;
// This is the shortest period SetTimer grants. Looking more often needs the thread of
// LookEveryMillisecond.
constexpr UINT kTickMs = 10;
// The first parameter of the driver's own wake-up message.
constexpr WPARAM kWakeMark = 0x54564B;

// Timer and hook callbacks are given no pointer of ours, so they find the driver here. The driver
// built last takes the place.
DialogDriver* activeDriver = nullptr;

// #32770 is the system's window class for dialogs, message boxes included. A longer class name is
// cut to fit the buffer but still cannot equal this one.
bool IsDialogClass(HWND window) {
  wchar_t name[16] = {};
  GetClassNameW(window, name, 16);
  return lstrcmpW(name, L"#32770") == 0;
}

BOOL CALLBACK FindFront(HWND window, LPARAM found) {
  if (IsDialogClass(window) && IsWindowVisible(window) && IsWindowEnabled(window)) {
    // NOLINTNEXTLINE(performance-no-int-to-ptr): the enumeration hands its pointer on as LPARAM
    *reinterpret_cast<HWND*>(found) = window;
    // Stopping at the first match keeps the frontmost window. Going on would overwrite it with one
    // further back.
    return FALSE;
  }
  return TRUE;
}

std::wstring Describe(const wchar_t* what, int id) {
  return std::wstring(what) + L" " + std::to_wstring(id);
}

// The command is posted, not sent, because its handler may open another modal dialog. A sent
// command would hold Tick until that dialog closed, and the ticks needed to close it would be
// turned away.
void PostCommand(HWND dialog, HWND control, int id, int notification) {
  PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(id, notification), reinterpret_cast<LPARAM>(control));
}

LONG_PTR ButtonKind(HWND control) { return GetWindowLongPtrW(control, GWL_STYLE) & BS_TYPEMASK; }

}  // namespace

bool IsMessageBoxWindow(HWND window) {
  // The system's message boxes run a dialog procedure of its own user interface module; the
  // library's dialogs and the file-open dialog run theirs.
  if (!IsDialogClass(window)) return false;
  HMODULE owner = nullptr;
  // NOLINTNEXTLINE(performance-no-int-to-ptr): the window keeps the procedure as a LONG_PTR
  const auto procedure = reinterpret_cast<LPCWSTR>(GetWindowLongPtrW(window, DWLP_DLGPROC));
  // The reference count is left unchanged, so the module handle needs no release.
  return GetModuleHandleExW(
             GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
             procedure, &owner) &&
         owner == GetModuleHandleW(L"user32.dll");
}

// A dialog with neither name box is taken by Tick for one of the library's own.
bool IsFileDialogWindow(HWND window) {
  return IsDialogClass(window) && !IsMessageBoxWindow(window) &&
         (GetDlgItem(window, kFileNameCombo) != nullptr ||
          GetDlgItem(window, kFileNameEdit) != nullptr);
}

HWND FrontDialog() {
  // Top-level windows come in z-order, the front one first; a modal window disables its owner.
  HWND found = nullptr;
  // Looks at the calling thread's windows alone, so a call from another thread would not find the
  // dialogs. The result is null when no dialog is visible and enabled.
  EnumThreadWindows(GetCurrentThreadId(), FindFront, reinterpret_cast<LPARAM>(&found));
  return found;
}

std::wstring WindowText(HWND window) {
  if (window == nullptr) return {};
  const int length = GetWindowTextLengthW(window);
  std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
  const int copied = GetWindowTextW(window, text.data(), length + 1);
  // The length asked for beforehand may be larger than the real text, so the string is cut to what
  // was copied, or to nothing on failure.
  text.resize(static_cast<std::size_t>(copied > 0 ? copied : 0));
  return text;
}

std::wstring ControlText(HWND dialog, int controlId) {
  // A missing control gives a null window, and so an empty text.
  return WindowText(GetDlgItem(dialog, controlId));
}

bool IsControlEnabled(HWND dialog, int controlId) {
  HWND control = GetDlgItem(dialog, controlId);
  return control != nullptr && IsWindowEnabled(control);
}

// A three-state box in its undetermined state counts as not checked.
bool IsControlChecked(HWND dialog, int controlId) {
  return IsDlgButtonChecked(dialog, controlId) == BST_CHECKED;
}

ControlState ReadControl(HWND dialog, int controlId) {
  // A missing control yields the default state, which lets a test tell "not there" from
  // "disabled".
  if (GetDlgItem(dialog, controlId) == nullptr) return {};
  return {.exists = true,
          .enabled = IsControlEnabled(dialog, controlId),
          .checked = IsControlChecked(dialog, controlId)};
}

std::vector<std::wstring> ListLines(HWND dialog, int listId) {
  std::vector<std::wstring> lines;
  // An error comes back as a negative count and a missing list as 0. Either way the loop does not
  // run and the result is empty.
  const LRESULT count = SendDlgItemMessageW(dialog, listId, LB_GETCOUNT, 0, 0);
  for (LRESULT i = 0; i < count; ++i) {
    const LRESULT length = SendDlgItemMessageW(dialog, listId, LB_GETTEXTLEN, i, 0);
    if (length < 0) break;
    // The list box writes a terminator after the text, so the buffer is one longer and is trimmed
    // afterwards.
    std::wstring line(static_cast<std::size_t>(length) + 1, L'\0');
    SendDlgItemMessageW(dialog, listId, LB_GETTEXT, i, reinterpret_cast<LPARAM>(line.data()));
    line.resize(static_cast<std::size_t>(length));
    lines.push_back(std::move(line));
  }
  return lines;
}

std::vector<int> ListSelectedItems(HWND dialog, int listId) {
  HWND list = GetDlgItem(dialog, listId);
  if (list == nullptr) return {};
  // A single-selection list answers the selection count message with an error, so it is asked for
  // its current item instead.
  if ((GetWindowLongPtrW(list, GWL_STYLE) & (LBS_EXTENDEDSEL | LBS_MULTIPLESEL)) == 0) {
    const LRESULT current = SendMessageW(list, LB_GETCURSEL, 0, 0);
    if (current == LB_ERR) return {};
    return {static_cast<int>(current)};
  }
  const LRESULT count = SendMessageW(list, LB_GETSELCOUNT, 0, 0);
  if (count <= 0) return {};
  std::vector<int> items(static_cast<std::size_t>(count));
  const LRESULT got =
      SendMessageW(list, LB_GETSELITEMS, count, reinterpret_cast<LPARAM>(items.data()));
  // Keeps the number of items really delivered. An error is negative and leaves the list empty.
  items.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
  return items;
}

DialogDriver::DialogDriver(DWORD timeLimitMs) : timeLimitMs_(timeLimitMs) {
  activeDriver = this;
  started_ = GetTickCount();
  // With no window the timer belongs to this thread, and any message loop on it, a modal dialog's
  // too, delivers the ticks. The system picks the id, which must be kept for KillTimer.
  timer_ = SetTimer(nullptr, 0, kTickMs, OnTimer);
}

DialogDriver::~DialogDriver() {
  if (timer_ != 0) KillTimer(nullptr, timer_);
  if (waker_ != nullptr) {
    // The helper thread reads this object's members, so it has to be gone before they are. It
    // notices the flag after its current sleep.
    wakeStop_ = true;
    WaitForSingleObject(waker_, INFINITE);
    CloseHandle(waker_);
  }
  if (hook_ != nullptr) UnhookWindowsHookEx(hook_);
  // A driver built later may have taken the place already, and it must stay active.
  if (activeDriver == this) activeDriver = nullptr;
}

// Gives one line per failure, with characters beyond ASCII shown as '?'. An empty text means that
// nothing failed and the script is finished.
std::string DialogDriver::FailureText() const {
  std::string text;
  for (const std::wstring& failure : failures_) {
    for (wchar_t c : failure) text += c < 128 ? static_cast<char>(c) : '?';
    text += '\n';
  }
  if (failures_.empty() && !Finished()) {
    // next_ is the number of steps done, so with two of five done the text reads "step 2 of 5".
    text = "script ended at step " + std::to_string(next_) + " of " + std::to_string(steps_.size());
  }
  return text;
}

// Recording a failure does not interrupt the running step. The next tick sees the list filled and
// starts cancelling.
void DialogDriver::Fail(const std::wstring& text) { failures_.push_back(text); }

void CALLBACK DialogDriver::OnTimer(HWND, UINT, UINT_PTR, DWORD) {
  if (activeDriver != nullptr) activeDriver->Tick();
}

// Must be called on the thread that runs the dialogs, since both the hook and the wake-ups are
// tied to the calling thread. If the hook or the helper thread cannot be made, the timer stays and
// the driver works at its slower pace.
DialogDriver& DialogDriver::LookEveryMillisecond() {
  if (hook_ != nullptr) return *this;
  thread_ = GetCurrentThreadId();
  hook_ = SetWindowsHookExW(WH_GETMESSAGE, OnMessage, nullptr, thread_);
  if (hook_ != nullptr) waker_ = CreateThread(nullptr, 0, Wake, this, 0, nullptr);
  // The timer's ticks would come between a step's posted messages and the next wake-up.
  if (waker_ != nullptr && timer_ != 0) {
    KillTimer(nullptr, timer_);
    timer_ = 0;
  }
  return *this;
}

DWORD WINAPI DialogDriver::Wake(void* driver) {
  auto* self = static_cast<DialogDriver*>(driver);
  while (!self->wakeStop_) {
    Sleep(1);
    // exchange returns the old value, so a message is posted just when none is outstanding. While
    // the thread is busy, wake-ups therefore do not pile up in its queue.
    if (!self->wakePending_.exchange(true)) {
      PostThreadMessageW(self->thread_, WM_NULL, kWakeMark, 0);
    }
  }
  return 0;
}

LRESULT CALLBACK DialogDriver::OnMessage(int code, WPARAM removal, LPARAM message) {
  // NOLINTNEXTLINE(performance-no-int-to-ptr): the hook hands the message over as LPARAM
  const auto* seen = reinterpret_cast<const MSG*>(message);
  // A message that is merely peeked at passes through the hook as well. Asking for PM_REMOVE makes
  // one wake-up count once. The message has no window, so a modal loop would drop it unhandled;
  // the hook sees it first.
  if (code == HC_ACTION && removal == PM_REMOVE && seen->hwnd == nullptr &&
      seen->message == WM_NULL && seen->wParam == kWakeMark && activeDriver != nullptr) {
    // The next wake-up is posted only after this tick, behind whatever its step posted, so
    // that the dialog has handled those messages when the next step looks at it.
    activeDriver->Tick();
    activeDriver->wakePending_ = false;
  }
  return CallNextHookEx(nullptr, code, removal, message);
}

void DialogDriver::Tick() {
  // A step may run a nested message loop, which delivers ticks of its own. They are turned away
  // here, as next_ moves on after the step returns and the same step would otherwise run twice.
  if (ticking_) return;
  const HostSide host;
  ticking_ = true;
  HWND front = FrontDialog();
  // The limit counts from the driver's construction and is tested while a dialog is open.
  // Requiring an empty failure list keeps it from being reported again on later ticks.
  if (front != nullptr && failures_.empty() && GetTickCount() - started_ > timeLimitMs_) {
    Fail(L"time limit reached at step " + std::to_wstring(next_) +
         (next_ < steps_.size() ? L" (" + steps_[next_].description + L")" : L"") +
         L" with the window \"" + WindowText(front) + L"\" open");
  }
  // A time limit recorded just above leads straight into this branch, so the first window is
  // cancelled in the same tick.
  if (front != nullptr && !failures_.empty()) {
    // After a failure every window is cancelled, front first, until the test's call returns.
    if (IsMessageBoxWindow(front)) {
      // The false marks a box that the script did not answer. AnswerMessageBox records true.
      messageBoxes_.push_back({WindowText(front), ControlText(front, kMessageBoxText), false});
    } else {
      cancelledWindows_.push_back(WindowText(front));
    }
    PostCommand(front, GetDlgItem(front, IDCANCEL), IDCANCEL, BN_CLICKED);
  } else if (front != nullptr) {
    const bool isMessageBox = IsMessageBoxWindow(front);
    // Null once the script has run out. An own dialog is then left open until the time limit,
    // while a message box fails at once.
    const Step* step = next_ < steps_.size() ? &steps_[next_] : nullptr;
    const Target target = isMessageBox                ? Target::kMessageBox
                          : IsFileDialogWindow(front) ? Target::kFileDialog
                                                      : Target::kOwnDialog;
    // A message box that no step expects is a failure right away. Other windows that do not fit
    // the next step are waited out, since the right one may still come.
    if (isMessageBox && (step == nullptr || step->target != Target::kMessageBox)) {
      Fail(L"unexpected message box \"" + WindowText(front) + L"\": " +
           ControlText(front, kMessageBoxText));
      messageBoxes_.push_back({WindowText(front), ControlText(front, kMessageBoxText), false});
      PostCommand(front, GetDlgItem(front, IDCANCEL), IDCANCEL, BN_CLICKED);
    } else if (step != nullptr && step->target == target) {
      // The counter moves first: a step's action may run a nested loop that ticks again.
      if (step->run(front)) ++next_;
    }
  }
  ticking_ = false;
}

DialogDriver& DialogDriver::OpenFile(const std::wstring& path, std::function<void()> chosen) {
  // The path is copied into the step, because the step runs long after this call has returned.
  steps_.push_back(
      {Target::kFileDialog, L"open file " + path, [path, chosen = std::move(chosen)](HWND dialog) {
         HWND name = GetDlgItem(dialog, kFileNameCombo);
         if (name == nullptr) name = GetDlgItem(dialog, kFileNameEdit);
         SetWindowTextW(name, path.c_str());
         // The callback runs before OK is posted, so it still finds the file dialog open with the
         // name filled in.
         if (chosen) chosen();
         PostCommand(dialog, GetDlgItem(dialog, IDOK), IDOK, BN_CLICKED);
         return true;
       }});
  return *this;
}

DialogDriver& DialogDriver::CancelFile() {
  steps_.push_back({Target::kFileDialog, L"cancel the file dialog", [](HWND dialog) {
                      PostCommand(dialog, GetDlgItem(dialog, IDCANCEL), IDCANCEL, BN_CLICKED);
                      return true;
                    }});
  return *this;
}

DialogDriver& DialogDriver::WaitForCaption(const std::wstring& caption) {
  steps_.push_back({Target::kOwnDialog, L"wait for \"" + caption + L"\"",
                    [caption](HWND dialog) { return WindowText(dialog) == caption; }});
  return *this;
}

DialogDriver& DialogDriver::ControlStep(int controlId, const std::wstring& description,
                                        std::function<void(HWND dialog, HWND control)> act) {
  // The step holds this, so the driver must not move once steps are queued. It counts as done even
  // after a failure, because the recorded failure is what stops the script.
  steps_.push_back({Target::kOwnDialog, description,
                    [this, controlId, description, act = std::move(act)](HWND dialog) {
                      HWND control = GetDlgItem(dialog, controlId);
                      if (control == nullptr) {
                        Fail(description + L": no such control in \"" + WindowText(dialog) + L"\"");
                      } else if (!IsWindowEnabled(control)) {
                        // A user could not operate a disabled control, so the script may not
                        // either.
                        Fail(description + L": the control is disabled");
                      } else {
                        act(dialog, control);
                      }
                      return true;
                    }});
  return *this;
}

DialogDriver& DialogDriver::Click(int controlId) {
  return ControlStep(
      controlId, Describe(L"click", controlId), [controlId](HWND dialog, HWND control) {
        // A posted WM_COMMAND goes to the dialog and bypasses the button, so an automatic button
        // would not change by itself. Its state is set first, by a sent message, and the dialog's
        // handler then reads the new state.
        const LONG_PTR kind = ButtonKind(control);
        if (kind == BS_AUTOCHECKBOX) {
          const bool checked = SendMessageW(control, BM_GETCHECK, 0, 0) == BST_CHECKED;
          SendMessageW(control, BM_SETCHECK, checked ? BST_UNCHECKED : BST_CHECKED, 0);
        } else if (kind == BS_AUTORADIOBUTTON) {
          SendMessageW(control, BM_SETCHECK, BST_CHECKED, 0);
        }
        PostCommand(dialog, control, controlId, BN_CLICKED);
      });
}

// Sets the given state whatever it was before, where Click toggles. The dialog is notified even if
// nothing changed.
DialogDriver& DialogDriver::Check(int controlId, bool checked) {
  return ControlStep(controlId, Describe(checked ? L"check" : L"uncheck", controlId),
                     [controlId, checked](HWND dialog, HWND control) {
                       SendMessageW(control, BM_SETCHECK, checked ? BST_CHECKED : BST_UNCHECKED, 0);
                       PostCommand(dialog, control, controlId, BN_CLICKED);
                     });
}

DialogDriver& DialogDriver::SelectItems(int listId, const std::vector<int>& items) {
  return ControlStep(listId, Describe(L"select in list", listId),
                     [this, listId, items](HWND dialog, HWND list) {
                       const LONG_PTR style = GetWindowLongPtrW(list, GWL_STYLE);
                       if ((style & (LBS_EXTENDEDSEL | LBS_MULTIPLESEL)) != 0) {
                         // The list is drawn once, as after a shift-click, not once an item.
                         SendMessageW(list, WM_SETREDRAW, FALSE, 0);
                         // Index -1 means every item: the old selection is cleared before the
                         // wanted items are added. An empty list of items thus leaves nothing
                         // selected.
                         SendMessageW(list, LB_SETSEL, FALSE, -1);
                         for (int item : items) SendMessageW(list, LB_SETSEL, TRUE, item);
                         SendMessageW(list, WM_SETREDRAW, TRUE, 0);
                         // Changes made while drawing was off are not on the screen, so the whole
                         // list is marked for repainting.
                         InvalidateRect(list, nullptr, TRUE);
                       } else if (items.size() == 1) {
                         SendMessageW(list, LB_SETCURSEL, items[0], 0);
                       } else {
                         Fail(Describe(L"list", listId) + L" takes one selected item");
                         // Leaves without a notification, since the selection was not touched.
                         return;
                       }
                       // Setting a selection by message does not make the list box notify its
                       // dialog, so the notification is posted here.
                       PostCommand(dialog, list, listId, LBN_SELCHANGE);
                     });
}

DialogDriver& DialogDriver::Type(int editId, const std::string& text) {
  return ControlStep(editId, Describe(L"type into", editId), [text](HWND, HWND edit) {
    SetFocus(edit);
    // Selects the old text, so the first character typed replaces it.
    SendMessageW(edit, EM_SETSEL, 0, -1);
    if (text.empty()) {
      // With nothing to type, a backspace deletes the selected text as a user would.
      SendMessageW(edit, WM_CHAR, VK_BACK, 0);
      return;
    }
    // Sending characters lets the edit control treat them as typing and notify its dialog. The
    // cast keeps bytes above 127 from turning into negative values.
    for (char c : text) SendMessageW(edit, WM_CHAR, static_cast<unsigned char>(c), 0);
  });
}

DialogDriver& DialogDriver::MouseStep(UINT message, WPARAM keys, int controlId, int x, int y) {
  return ControlStep(controlId, Describe(L"mouse over", controlId),
                     [message, keys, x, y](HWND dialog, HWND control) {
                       POINT point{x, y};
                       // The point is given relative to the control but the message goes to the
                       // dialog. For a control at (30, 40) in the dialog, (5, 5) becomes (35, 45).
                       MapWindowPoints(control, dialog, &point, 1);
                       PostMessageW(dialog, message, keys, MAKELPARAM(point.x, point.y));
                     });
}

DialogDriver& DialogDriver::MouseDown(int controlId, int x, int y) {
  return MouseStep(WM_LBUTTONDOWN, MK_LBUTTON, controlId, x, y);
}

DialogDriver& DialogDriver::MouseMove(int controlId, int x, int y) {
  return MouseStep(WM_MOUSEMOVE, MK_LBUTTON, controlId, x, y);
}

DialogDriver& DialogDriver::MouseUp(int controlId, int x, int y) {
  // The key state is 0 because the button is no longer down when its release is reported.
  return MouseStep(WM_LBUTTONUP, 0, controlId, x, y);
}

DialogDriver& DialogDriver::Drag(int controlId, int fromX, int toX, int y) {
  // Queues three separate steps, so press, move and release are posted on different ticks.
  return MouseDown(controlId, fromX, y).MouseMove(controlId, toX, y).MouseUp(controlId, toX, y);
}

DialogDriver& DialogDriver::Inspect(std::function<void(HWND dialog)> inspect) {
  steps_.push_back({Target::kOwnDialog, L"inspect", [inspect = std::move(inspect)](HWND dialog) {
                      inspect(dialog);
                      return true;
                    }});
  return *this;
}

DialogDriver& DialogDriver::AnswerMessageBox(int button) {
  steps_.push_back(
      {Target::kMessageBox, Describe(L"answer a message box with", button),
       [this, button](HWND box) {
         // The texts are taken before the button is posted, as they are gone once the box closes.
         // The step accepts any message box and leaves comparing the recorded text to the test.
         messageBoxes_.push_back({WindowText(box), ControlText(box, kMessageBoxText), true});
         PostCommand(box, GetDlgItem(box, button), button, BN_CLICKED);
         return true;
       }});
  return *this;
}
