#include "Common/Module.h"

HINSTANCE ModuleInstance = nullptr;
