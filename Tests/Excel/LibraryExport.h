// Calls one of the library's exports as a workbook's macro does: TarnivelleXL.dll is loaded by
// name from the test program's own folder and the export found by its undecorated name.
#pragma once

#include <string>

#include "Common/Windows.h"
#include "Host/HostWorksheet.h"

// The export's result; -999 when the library or the export cannot be found.
int CallLibraryExport(const char* exportName, HostWorksheet& sheet);
