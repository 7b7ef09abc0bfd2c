// A lock that the same thread may take again while it holds it (a critical section). It is
// created with its owner and cannot be copied or moved, since the system keeps its address.
#pragma once

#include <cstddef>

class SystemLock {
 public:
  SystemLock();
  ~SystemLock();
  SystemLock(const SystemLock&) = delete;
  SystemLock& operator=(const SystemLock&) = delete;

  void Enter();
  void Leave();

  // Room for the system's lock record, so that this header needs no system header.
  static constexpr std::size_t kStorageSize = 64;

 private:
  alignas(16) unsigned char storage_[kStorageSize];
};

// Holds a lock for the length of a scope.
class LockHolder {
 public:
  explicit LockHolder(SystemLock& lock) : lock_(lock) { lock_.Enter(); }
  ~LockHolder() { lock_.Leave(); }
  LockHolder(const LockHolder&) = delete;
  LockHolder& operator=(const LockHolder&) = delete;

 private:
  SystemLock& lock_;
};
