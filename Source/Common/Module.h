// The library's module handle: set once at process attach, before any export can run. The
// exports copy it into their requests and the dialogs load their templates from it.
#pragma once

#include "Common/Windows.h"

extern HINSTANCE ModuleInstance;
