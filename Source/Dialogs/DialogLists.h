// Filling and reading the import dialogs' lists, titles and text lines, in the narrow or the
// wide form that the system takes.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "Common/SystemTypes.h"
#include "Common/Windows.h"

// The longest line the lists take: texts are cut to it (255 characters and the terminator).
inline constexpr int kListLineSize = 256;

// Adds a line; 0, or the system's last error code when the list refuses it.
SystemError AddListLine(HWND dialog, int listId, std::wstring_view line);
// Adds a line of 8-bit text with the narrow call.
SystemError AddNarrowListLine(HWND dialog, int listId, std::string_view line);
// Adds the line "Created: " and a file time (100 ns steps since 1601) in the user's date and time
// format, as the information lists show when a recording was made.
SystemError AddCreatedLine(HWND dialog, int listId, std::uint64_t fileTime);
// Lets the list scroll horizontally as far as its widest line.
void SetListExtentToWidest(HWND dialog, int listId);
// Selects one item of a list; 0 or the system's last error code. An empty list selects nothing
// and gives 0.
SystemError SelectListItem(HWND dialog, int listId, int item);

// A list's selection as the request keeps it: how many items the list had selected, and their
// positions in ascending order. When the positions could not be stored, items is empty while
// count is not, which the export reports as out of memory.
struct ListSelection {
  int count = 0;
  std::vector<int> items;
  bool Stored() const { return static_cast<int>(items.size()) == count; }
};
ListSelection ReadListSelection(HWND dialog, int listId);
// True when the list's selection differs from the one the request holds.
bool SelectionChanged(HWND dialog, int listId, const ListSelection& held);
// The selected item of a single-selection list, or -1.
int ListCurrentItem(HWND dialog, int listId);

// Sets a window's text: narrow on Windows 9x, cut to 255 bytes.
void SetWindowTitle(HWND window, const wchar_t* text);
// Sets a control's 8-bit text with the narrow call, cut to 255 bytes.
void SetNarrowItemText(HWND dialog, int controlId, std::string_view text);
// A control's whole 8-bit text, read with the narrow call: a number typed longer than a fixed
// buffer would be read as another number.
std::string NarrowItemText(HWND dialog, int controlId);
