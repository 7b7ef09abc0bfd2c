// The narrow file calls and the lock over POSIX, for the native sanitizer build.
#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <new>

#include "Common/Lock.h"
#include "Common/NarrowFile.h"
#include "Tests/Native/NativeFaults.h"

// Maps the narrow file calls onto POSIX descriptors and SystemLock onto a pthread mutex. Open and
// create wrap a descriptor as a handle, and the other file calls unwrap it again. Reads and writes
// loop over short transfers and interrupted calls, counting progress in done. The write limit is a
// static that only NarrowFileWrite consults, before it writes anything.
static std::int64_t writeLimit = -1;

void SetNarrowWriteLimit(std::int64_t bytes) { writeLimit = bytes; }

// A null handle gives -1, which the system calls refuse with EBADF.
static int Descriptor(FileHandle file) {
  return static_cast<int>(reinterpret_cast<std::intptr_t>(file)) - 1;
}
// Descriptor 0 becomes handle 1, and the -1 of a failed open becomes null.
static FileHandle FromDescriptor(int fd) {
  // A handle is a descriptor + 1, so that no open file has the null handle.
  // NOLINTNEXTLINE(performance-no-int-to-ptr)
  return fd < 0 ? nullptr : reinterpret_cast<FileHandle>(static_cast<std::intptr_t>(fd) + 1);
}

FileHandle NarrowFileOpen(const char* path, NarrowFileAccess access) {
  return FromDescriptor(::open(path, access == kNarrowReadWrite ? O_RDWR : O_RDONLY));
}

FileHandle NarrowFileCreate(const char* path) {
  return FromDescriptor(::open(path, O_RDWR | O_CREAT | O_TRUNC, 0644));
}

bool NarrowFileClose(FileHandle file) { return ::close(Descriptor(file)) == 0; }

bool NarrowFileSeek(FileHandle file, std::int64_t offset, std::int64_t* reached) {
  // Seeking past the end succeeds without growing the file; on failure reached gets -1.
  const off_t position = ::lseek(Descriptor(file), offset, SEEK_SET);
  *reached = position;
  return position >= 0;
}

bool NarrowFileRead(FileHandle file, void* buffer, std::uint32_t count, std::uint32_t* done) {
  *done = 0;
  auto* bytes = static_cast<char*>(buffer);
  while (*done < count) {
    const ssize_t n = ::read(Descriptor(file), bytes + *done, count - *done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    // End of file still returns true, so a caller must compare done with count to notice a short
    // read.
    if (n == 0) break;
    *done += static_cast<std::uint32_t>(n);
  }
  return true;
}

bool NarrowFileReadAt(FileHandle file, std::int64_t offset, void* buffer, std::uint32_t count,
                      std::uint32_t* done) {
  *done = 0;
  auto* bytes = static_cast<char*>(buffer);
  while (*done < count) {
    // pread leaves the file position alone, so this can be mixed with sequential reads and writes.
    const ssize_t n = ::pread(Descriptor(file), bytes + *done, count - *done, offset + *done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) break;
    *done += static_cast<std::uint32_t>(n);
  }
  return true;
}

bool NarrowFileWrite(FileHandle file, const void* buffer, std::uint32_t count,
                     std::uint32_t* done) {
  *done = 0;
  // The whole call is refused, with done at 0: at position 90 with a limit of 100, 10 bytes pass
  // and 11 fail.
  if (writeLimit >= 0 && ::lseek(Descriptor(file), 0, SEEK_CUR) + count > writeLimit) {
    errno = ENOSPC;
    return false;
  }
  const auto* bytes = static_cast<const char*>(buffer);
  while (*done < count) {
    const ssize_t n = ::write(Descriptor(file), bytes + *done, count - *done);
    if (n < 0 && errno == EINTR) continue;
    // A write of 0 counts as failure, or the loop might never end; done still tells how much was
    // written before.
    if (n <= 0) return false;
    *done += static_cast<std::uint32_t>(n);
  }
  return true;
}

bool NarrowFileSetEnd(FileHandle file) {
  // The current position becomes the new size, cutting or extending the file, so seek there first.
  const off_t position = ::lseek(Descriptor(file), 0, SEEK_CUR);
  return position >= 0 && ::ftruncate(Descriptor(file), position) == 0;
}

bool NarrowFileFlush(FileHandle file) { return ::fsync(Descriptor(file)) == 0; }

std::int64_t NarrowFileSize(FileHandle file) {
  struct stat info {};
  return ::fstat(Descriptor(file), &info) == 0 ? info.st_size : -1;
}

static_assert(sizeof(pthread_mutex_t) <= SystemLock::kStorageSize);

static pthread_mutex_t* MutexOf(unsigned char* storage) {
  // The constructor builds the mutex inside a byte array, so launder is needed to reach that
  // object through the array's pointer.
  return std::launder(reinterpret_cast<pthread_mutex_t*>(storage));
}

// Recursive, as a critical section is.
SystemLock::SystemLock() {
  pthread_mutexattr_t attributes;
  pthread_mutexattr_init(&attributes);
  // A thread that holds the lock may enter again, and must leave as many times as it entered.
  pthread_mutexattr_settype(&attributes, PTHREAD_MUTEX_RECURSIVE);
  pthread_mutex_init(new (storage_) pthread_mutex_t, &attributes);
  pthread_mutexattr_destroy(&attributes);
}

SystemLock::~SystemLock() { pthread_mutex_destroy(MutexOf(storage_)); }
void SystemLock::Enter() { pthread_mutex_lock(MutexOf(storage_)); }
void SystemLock::Leave() { pthread_mutex_unlock(MutexOf(storage_)); }
