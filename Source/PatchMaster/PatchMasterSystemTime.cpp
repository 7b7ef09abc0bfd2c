/*
 * Splits the 64-bit file time into its FILETIME halves, low word first, for Windows to convert.
 */
#include "PatchMaster/PatchMasterSystemTime.h"

#include "PatchMaster/PatchMasterReader.h"

BOOL PatchMasterTimeToSystemTime(double seconds, SYSTEMTIME* time) {
  std::uint64_t value = 0;
  PatchMasterTimeToFileTime(seconds, &value);
  FILETIME fileTime{static_cast<DWORD>(value), static_cast<DWORD>(value >> 32)};
  return FileTimeToSystemTime(&fileTime, time);
}
