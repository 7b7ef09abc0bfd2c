// Seconds on the PatchMaster clock as the system's calendar time.
#pragma once

#include "Common/Windows.h"

// The system's FileTimeToSystemTime result: non-zero on success.
BOOL PatchMasterTimeToSystemTime(double seconds, SYSTEMTIME* time);
