// The system's file-open dialog, as every import asks for its file.
#pragma once

// Shows the file-open dialog titled "Import" for an existing file. The buffer is cleared first
// and holds the chosen path afterwards. Nonzero when a file was chosen, 0 when the user
// cancelled or the dialog failed. filter is a list of (text, pattern) pairs, each
// NUL-terminated, ended by a second NUL. The narrow form is used on the Windows 9x family.
int FileOpenDialog(const wchar_t* initialName, wchar_t* buffer, int size, const wchar_t* filter);

// The two forms. Only the narrow one seeds the dialog with the initial name (every import
// passes an empty one); it converts the texts in the ANSI code page, the filter's characters
// by their low byte.
int FileOpenDialogWide(wchar_t* buffer, int size, const wchar_t* filter);
int FileOpenDialogNarrow(const wchar_t* initialName, wchar_t* buffer, int size,
                         const wchar_t* filter);
