/*
 * Stores the DLL's instance handle at process attach for later use.
 */
#include "Common/Module.h"
#include "Common/Windows.h"

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID /*reserved*/) {
  if (reason == DLL_PROCESS_ATTACH) ModuleInstance = instance;
  return TRUE;
}
