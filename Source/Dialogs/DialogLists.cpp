#include "Dialogs/DialogLists.h"

#include <new>

#include "Common/SystemText.h"

namespace {

// A refusal that left no error code still has to come back as a failure.
SystemError ListFailure() {
  const DWORD code = GetLastError();
  return code != 0 ? code : ERROR_NOT_ENOUGH_MEMORY;
}

bool Refused(LRESULT result) { return result == LB_ERR || result == LB_ERRSPACE; }

std::string Cut(std::string_view text) { return std::string(text.substr(0, kListLineSize - 1)); }

}  // namespace

SystemError AddListLine(HWND dialog, int listId, std::wstring_view line) {
  const std::wstring text(line.substr(0, kListLineSize - 1));
  LRESULT result = 0;
  if (IsWindows9x()) {
    char narrow[kListLineSize];
    WideToAnsi(text.c_str(), narrow, kListLineSize);
    result = SendDlgItemMessageA(dialog, listId, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(narrow));
  } else {
    result = SendDlgItemMessageW(dialog, listId, LB_ADDSTRING, 0,
                                 reinterpret_cast<LPARAM>(text.c_str()));
  }
  return Refused(result) ? ListFailure() : 0;
}

SystemError AddNarrowListLine(HWND dialog, int listId, std::string_view line) {
  const std::string text = Cut(line);
  const LRESULT result =
      SendDlgItemMessageA(dialog, listId, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str()));
  return Refused(result) ? ListFailure() : 0;
}

SystemError AddCreatedLine(HWND dialog, int listId, std::uint64_t fileTime) {
  wchar_t when[kListLineSize] = {};
  FileTimeToText(static_cast<std::uint32_t>(fileTime), static_cast<std::uint32_t>(fileTime >> 32),
                 when, kListLineSize);
  return AddListLine(dialog, listId, std::wstring(L"Created: ") + when);
}

void SetListExtentToWidest(HWND dialog, int listId) {
  HWND list = GetDlgItem(dialog, listId);
  if (list == nullptr) return;
  HDC context = GetDC(list);
  if (context == nullptr) return;
  // NOLINTNEXTLINE(performance-no-int-to-ptr): the list answers its font's handle as an integer
  const auto font = reinterpret_cast<HGDIOBJ>(SendMessageW(list, WM_GETFONT, 0, 0));
  HGDIOBJ oldFont = SelectObject(context, font);
  LONG widest = 0;
  const LRESULT count = SendMessageW(list, LB_GETCOUNT, 0, 0);
  for (LRESULT i = 0; i < count; ++i) {
    const LRESULT length = SendMessageW(list, LB_GETTEXTLEN, i, 0);
    if (length <= 0) continue;
    std::wstring line(static_cast<std::size_t>(length) + 1, L'\0');
    SendMessageW(list, LB_GETTEXT, i, reinterpret_cast<LPARAM>(line.data()));
    SIZE size{};
    if (GetTextExtentPoint32W(context, line.c_str(), static_cast<int>(length), &size) &&
        size.cx > widest) {
      widest = size.cx;
    }
  }
  if (oldFont != nullptr) SelectObject(context, oldFont);
  ReleaseDC(list, context);
  SendMessageW(list, LB_SETHORIZONTALEXTENT, static_cast<WPARAM>(widest), 0);
}

SystemError SelectListItem(HWND dialog, int listId, int item) {
  HWND list = GetDlgItem(dialog, listId);
  // An empty list has nothing to select; the lists that follow from it are filled empty too.
  if (list != nullptr && SendMessageW(list, LB_GETCOUNT, 0, 0) == 0) return 0;
  const LONG_PTR style = list != nullptr ? GetWindowLongPtrW(list, GWL_STYLE) : 0;
  const LRESULT result = (style & (LBS_EXTENDEDSEL | LBS_MULTIPLESEL)) != 0
                             ? SendMessageW(list, LB_SETSEL, TRUE, item)
                             : SendMessageW(list, LB_SETCURSEL, item, 0);
  return result == LB_ERR ? ListFailure() : 0;
}

ListSelection ReadListSelection(HWND dialog, int listId) {
  ListSelection selection;
  const LRESULT count = SendDlgItemMessageW(dialog, listId, LB_GETSELCOUNT, 0, 0);
  if (count <= 0) return selection;
  selection.count = static_cast<int>(count);
  try {
    selection.items.resize(static_cast<std::size_t>(count));
  } catch (const std::bad_alloc&) {
    return selection;
  }
  const LRESULT got = SendDlgItemMessageW(dialog, listId, LB_GETSELITEMS, count,
                                          reinterpret_cast<LPARAM>(selection.items.data()));
  if (got != count) selection.items.clear();
  return selection;
}

bool SelectionChanged(HWND dialog, int listId, const ListSelection& held) {
  const LRESULT count = SendDlgItemMessageW(dialog, listId, LB_GETSELCOUNT, 0, 0);
  if (count != held.count) return true;
  if (count <= 0) return false;
  const ListSelection now = ReadListSelection(dialog, listId);
  return !now.Stored() || now.items != held.items;
}

int ListCurrentItem(HWND dialog, int listId) {
  const LRESULT item = SendDlgItemMessageW(dialog, listId, LB_GETCURSEL, 0, 0);
  return item == LB_ERR ? -1 : static_cast<int>(item);
}

void SetWindowTitle(HWND window, const wchar_t* text) {
  if (IsWindows9x()) {
    char narrow[kListLineSize];
    WideToAnsi(text, narrow, kListLineSize);
    SetWindowTextA(window, narrow);
  } else {
    SetWindowTextW(window, text);
  }
}

void SetNarrowItemText(HWND dialog, int controlId, std::string_view text) {
  SetDlgItemTextA(dialog, controlId, Cut(text).c_str());
}

std::string NarrowItemText(HWND dialog, int controlId) {
  HWND control = GetDlgItem(dialog, controlId);
  if (control == nullptr) return {};
  // The length may count more bytes than the text takes, never fewer.
  const int length = GetWindowTextLengthA(control);
  if (length <= 0) return {};
  std::string text(static_cast<std::size_t>(length) + 1, '\0');
  const int copied = GetWindowTextA(control, text.data(), static_cast<int>(text.size()));
  text.resize(static_cast<std::size_t>(copied > 0 ? copied : 0));
  return text;
}
