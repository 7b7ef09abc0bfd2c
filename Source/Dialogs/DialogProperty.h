// Every dialog keeps the address of the block it edits in a window property of its own, from
// its initialisation until it ends.
#pragma once

#include "Common/Windows.h"

inline constexpr const char* kDialogProperty = "VELMORA_USER_DATA";

inline void SetDialogRequest(HWND dialog, void* request) {
  SetPropA(dialog, kDialogProperty, request);
}
// Null before the initialisation and after the end.
inline void* GetDialogRequest(HWND dialog) { return GetPropA(dialog, kDialogProperty); }
inline void RemoveDialogRequest(HWND dialog) { RemovePropA(dialog, kDialogProperty); }

// The block that the dialog's creator handed to WM_INITDIALOG.
template <typename Request>
Request* InitDialogRequest(LPARAM lParam) {
  // NOLINTNEXTLINE(performance-no-int-to-ptr): the message carries the address as its integer
  return reinterpret_cast<Request*>(lParam);
}
