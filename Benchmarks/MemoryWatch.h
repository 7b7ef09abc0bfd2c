// Peak memory of one call, in MiB above what the process held just before it. A thread of its
// own reads the process's private bytes and working set every millisecond during the call.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>

#include "Common/Windows.h"

#include <psapi.h>

class MemoryWatch {
 public:
  MemoryWatch() : before_(Bytes()), thread_(CreateThread(nullptr, 0, Run, this, 0, nullptr)) {}
  MemoryWatch(const MemoryWatch&) = delete;
  MemoryWatch& operator=(const MemoryWatch&) = delete;
  ~MemoryWatch() { Stop(); }
  void Stop() {
    if (thread_ == nullptr) return;
    stop_ = true;
    WaitForSingleObject(thread_, INFINITE);
    CloseHandle(thread_);
    thread_ = nullptr;
  }
  // Bytes, the larger of private bytes and working set at their peaks.
  static std::size_t Bytes() {
    PROCESS_MEMORY_COUNTERS_EX counters{};
    counters.cb = sizeof counters;
    GetProcessMemoryInfo(GetCurrentProcess(), reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&counters),
                         sizeof counters);
    return std::max<std::size_t>(counters.PrivateUsage, counters.WorkingSetSize);
  }
  double RiseMiB() const {
    return (double(std::max(peak_.load(), before_)) - double(before_)) / (1024.0 * 1024.0);
  }

 private:
  static DWORD WINAPI Run(void* self) {
    auto* watch = static_cast<MemoryWatch*>(self);
    while (!watch->stop_) {
      const std::size_t now = Bytes();
      if (now > watch->peak_) watch->peak_ = now;
      Sleep(1);
    }
    return 0;
  }

  std::size_t before_;
  std::atomic<std::size_t> peak_{0};
  std::atomic<bool> stop_{false};
  HANDLE thread_;
};
