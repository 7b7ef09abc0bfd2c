// The library's exports as they are linked into the test program itself, for the tests that
// look inside the library while it runs (its allocations, the SON filing library's slots). The
// dialogs then come from the program's own resources: ModuleInstance must name the program.
#pragma once

#include <string>

#include "Common/Windows.h"

#include <oaidl.h>

using FileLoad = int(__stdcall*)(IDispatch**);

// The linked export of that name.
FileLoad LinkedExport(const std::string& exportName);
