// Opening documents and programs through the shell.
#pragma once

#include "Common/SystemTypes.h"

// Opens the file (a program or a document) with the verb "open" and the parameters, showing no
// error of its own; 0 or the system's error code of the failed launch.
SystemError ShellOpen(const wchar_t* file, const wchar_t* parameters);

// The program that the shell opens the document with, into a buffer of size characters. The
// result is the shell's: above 32 on success, else its reason (0 out of memory, 2 no such file,
// 11 an invalid program, 31 no program for the document's kind).
int ShellFindProgram(const wchar_t* document, const wchar_t* folder, wchar_t* program, int size);
