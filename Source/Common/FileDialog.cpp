/*
 * Shows the system's open-file dialog and leaves the chosen path in the caller's wide buffer,
 * returning nonzero when a file was chosen. FileOpenDialog picks the version by platform; only the
 * narrow one converts texts both ways and uses initialName.
 */
#include "Common/FileDialog.h"

#include <string>
#include <vector>

#include "Common/SystemText.h"
#include "Common/Text.h"
#include "Common/Windows.h"

#include <commdlg.h>

static constexpr DWORD kOpenFlags = OFN_FILEMUSTEXIST | OFN_HIDEREADONLY;

int FileOpenDialogWide(wchar_t* buffer, int size, const wchar_t* filter) {
  if (buffer == nullptr || size < 1) return 0;
  // The dialog takes the buffer's content as the initial file name, so it must start as an empty
  // string.
  buffer[0] = 0;
  OPENFILENAMEW dialog{};
  dialog.lStructSize = sizeof dialog;
  dialog.lpstrFilter = filter;
  dialog.lpstrFile = buffer;
  dialog.nMaxFile = static_cast<DWORD>(size);
  dialog.lpstrTitle = L"Import";
  dialog.Flags = kOpenFlags;
  return GetOpenFileNameW(&dialog);
}

int FileOpenDialogNarrow(const wchar_t* initialName, wchar_t* buffer, int size,
                         const wchar_t* filter) {
  if (buffer == nullptr || size < 1) return 0;
  // The buffer is emptied before initialName is read, so the two must not share storage.
  buffer[0] = 0;
  // The filter's texts are ASCII: each character's low byte, both terminators included. The
  // local lists are as long as the caller's, so no filter or size can overrun them.
  const int filterLength = FilterLength(filter);
  std::vector<char> narrowFilter(static_cast<std::size_t>(filterLength));
  for (int i = 0; i < filterLength; ++i) narrowFilter[i] = static_cast<char>(filter[i] & 0xFF);
  std::vector<char> name(static_cast<std::size_t>(size < 260 ? 260 : size), '\0');
  WideToAnsi(initialName != nullptr ? initialName : L"", name.data(),
             static_cast<int>(name.size()));

  OPENFILENAMEA dialog{};
  dialog.lStructSize = sizeof dialog;
  dialog.lpstrFilter = narrowFilter.data();
  dialog.lpstrFile = name.data();
  // The limit stays the caller's size even when the local list is longer: with size 100 the list
  // has 260 bytes, but the dialog may return only 100.
  dialog.nMaxFile = static_cast<DWORD>(size);
  dialog.lpstrTitle = "Import";
  dialog.Flags = kOpenFlags;
  const int chosen = GetOpenFileNameA(&dialog);
  // This copy also runs after a cancel, so the buffer's content counts only when the result is
  // nonzero.
  AnsiToWide(name.data(), buffer, size);
  return chosen;
}

int FileOpenDialog(const wchar_t* initialName, wchar_t* buffer, int size, const wchar_t* filter) {
  return IsWindows9x() ? FileOpenDialogNarrow(initialName, buffer, size, filter)
                       : FileOpenDialogWide(buffer, size, filter);
}
