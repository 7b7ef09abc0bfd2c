#include "Common/Lock.h"

#include <new>

#include "Common/Windows.h"

static_assert(sizeof(CRITICAL_SECTION) <= SystemLock::kStorageSize);

SystemLock::SystemLock() { InitializeCriticalSection(new (storage_) CRITICAL_SECTION); }

SystemLock::~SystemLock() {
  DeleteCriticalSection(std::launder(reinterpret_cast<CRITICAL_SECTION*>(storage_)));
}

void SystemLock::Enter() {
  EnterCriticalSection(std::launder(reinterpret_cast<CRITICAL_SECTION*>(storage_)));
}

void SystemLock::Leave() {
  LeaveCriticalSection(std::launder(reinterpret_cast<CRITICAL_SECTION*>(storage_)));
}
