// The library's registry values under "Software\Velmora\Tarnivelle\": the installation folder in
// the machine's hive, and the choices each import dialog remembers in the current user's hive.
// Every failure is a 0 result; nothing here shows anything.
#pragma once

// The installation folder (the machine-wide value "Path"); 1 when it was read.
int ReadInstallPath(wchar_t* buffer, int size);
// A remembered string value of the current user; 1 when it was read. A value that is no string,
// or that does not fit the buffer with its terminator, is not read.
int ReadUserSetting(const wchar_t* name, wchar_t* buffer, int size);
// Stores a string value for the current user, creating the key when it is missing; 1 when it
// was written.
int WriteUserSetting(const wchar_t* name, const wchar_t* value);
