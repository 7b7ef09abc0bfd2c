#include "Common/Owners.h"

#include "Common/SystemText.h"

HCURSOR WaitCursor::SystemCursor(const wchar_t* id) {
  // A system cursor's name is its number in the pointer's low word.
  const auto number = static_cast<WORD>(reinterpret_cast<ULONG_PTR>(id));
  if (IsWindows9x()) return LoadCursorA(nullptr, MAKEINTRESOURCEA(number));
  return LoadCursorW(nullptr, MAKEINTRESOURCEW(number));
}
