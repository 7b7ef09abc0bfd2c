// The system calls under the readers, over POSIX, so that the readers run natively under the
// sanitizers. Paths are wide texts of code points below 256 here.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>

#include "Common/Assert.h"
#include "Common/File.h"
#include "Common/SystemText.h"
#include "Common/Text.h"
#include "Tests/Native/NativeFaults.h"

void ReportAssertion(const char* text) { std::fprintf(stderr, "assertion failed: %s\n", text); }

// Callers pass errno straight after the failed call, before another call can change it. EINVAL
// becomes the negative-seek error because lseek reports it for a position before the start of the
// file.
static SystemError FromErrno(int error) {
  switch (error) {
    case ENOENT: return kErrorFileNotFound;
    case EACCES:
    case EPERM: return kErrorAccessDenied;
    case EBADF: return kErrorInvalidHandle;
    case ENOMEM: return kErrorNotEnoughMemory;
    case ENOSPC: return kErrorDiskFull;
    case EINVAL: return kErrorNegativeSeek;
    default: return 31;  // a device does not function
  }
}

// The inverse of FromDescriptor. A null handle gives -1, which the system calls refuse with EBADF,
// so it comes back as kErrorInvalidHandle.
static int Descriptor(FileHandle handle) {
  return static_cast<int>(reinterpret_cast<std::intptr_t>(handle)) - 1;
}
static FileHandle FromDescriptor(int fd) {
  // A handle is a descriptor + 1, so that no open file has the null handle.
  // NOLINTNEXTLINE(performance-no-int-to-ptr)
  return reinterpret_cast<FileHandle>(static_cast<std::intptr_t>(fd) + 1);
}

static std::string PathOf(const wchar_t* path) { return Narrow(path); }

SystemError FileCreateTest(const wchar_t* path) {
  // An existing file is emptied. The temporary string lives until the end of the full expression,
  // so its c_str() stays valid during the call.
  const int fd = ::open(PathOf(path).c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0) return FromErrno(errno);
  ::close(fd);
  return 0;
}

SystemError FileOpen(FileHandle* handle, const wchar_t* path, int mode) {
  // A mode other than kFileReadWrite opens read-only. Without O_CREAT a missing file is an error.
  // A folder opens read-only without one; its first read fails instead, with an errno that maps to
  // 31.
  const int fd = ::open(PathOf(path).c_str(), mode == kFileReadWrite ? O_RDWR : O_RDONLY);
  if (fd < 0) {
    *handle = nullptr;
    return FromErrno(errno);
  }
  *handle = FromDescriptor(fd);
  return 0;
}

// Returns 1 for success and 0 for failure, the reverse of the functions here that return a
// SystemError.
int FileClose(FileHandle handle) { return ::close(Descriptor(handle)) == 0 ? 1 : 0; }

// A file position, not a number of bytes read; negative means no limit. It holds for every handle
// until SetFileReadLimit is called again.
static std::int64_t readLimit = -1;
static SystemError readLimitError = 0;

void SetFileReadLimit(std::int64_t bytes, SystemError error) {
  readLimit = bytes;
  readLimitError = error;
}

// Reads until count bytes are in or the file ends. An early end returns 0 with *done below count,
// and the caller decides whether that is an error.
static SystemError ReadCounted(FileHandle handle, void* buffer, std::uint32_t count,
                               std::uint32_t* done) {
  *done = 0;
  if (readLimit >= 0) {
    const std::int64_t at = ::lseek(Descriptor(handle), 0, SEEK_CUR);
    // The sum is 64-bit, so a large count cannot wrap. With a limit of 100, position 90 and count
    // 20, kErrorHandleEof cuts the read to 10 bytes; another error is returned before a byte is
    // read.
    if (at + count > readLimit) {
      if (readLimitError != kErrorHandleEof) return readLimitError;
      count = at >= readLimit ? 0 : static_cast<std::uint32_t>(readLimit - at);
    }
  }
  auto* bytes = static_cast<char*>(buffer);
  while (*done < count) {
    const ssize_t n = ::read(Descriptor(handle), bytes + *done, count - *done);
    if (n < 0) {
      // A signal came before any byte was read; *done is unchanged, so the same piece is asked for
      // again.
      if (errno == EINTR) continue;
      return FromErrno(errno);
    }
    // Zero bytes is the end of the file; without the break the loop would never finish.
    if (n == 0) break;
    *done += static_cast<std::uint32_t>(n);
  }
  return 0;
}

// An early end still returns 0, and the rest of the buffer keeps what it held. FileReadExact
// reports that case.
SystemError FileRead(FileHandle handle, void* buffer, std::uint32_t count) {
  std::uint32_t done = 0;
  return ReadCounted(handle, buffer, count, &done);
}

SystemError FileReadExact(FileHandle handle, void* buffer, std::uint32_t count) {
  std::uint32_t done = 0;
  const SystemError error = ReadCounted(handle, buffer, count, &done);
  if (error != 0) return error;
  return done == count ? kErrorSuccess : kErrorHandleEof;
}

// Moves the handle's position, which afterwards stands behind the bytes read.
SystemError FileReadAt(FileHandle handle, std::int64_t offset, void* buffer, std::uint32_t count) {
  if (offset < 0) return kErrorNegativeSeek;
  const SystemError error = FileSeek(handle, offset, kSeekFromStart);
  return error != 0 ? error : FileReadExact(handle, buffer, count);
}

SystemError FileWrite(FileHandle handle, const void* buffer, std::uint32_t count) {
  const auto* bytes = static_cast<const char*>(buffer);
  std::uint32_t done = 0;
  // write may take fewer bytes than offered, so the rest is offered again from where it stopped.
  while (done < count) {
    const ssize_t n = ::write(Descriptor(handle), bytes + done, count - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return FromErrno(errno);
    }
    done += static_cast<std::uint32_t>(n);
  }
  return 0;
}

SystemError FileSeek(FileHandle handle, std::int64_t offset, int origin) {
  const int whence = origin == kSeekFromCurrent ? SEEK_CUR
                     : origin == kSeekFromEnd   ? SEEK_END
                                                : SEEK_SET;
  // A position past the end is accepted; one before the start fails.
  return ::lseek(Descriptor(handle), offset, whence) < 0 ? FromErrno(errno) : 0;
}

SystemError FileGetSize(FileHandle handle, std::int64_t* size) {
  struct stat info {};
  if (::fstat(Descriptor(handle), &info) != 0) return FromErrno(errno);
  *size = info.st_size;
  return 0;
}

bool IsWindows9x() { return false; }

// Fills the buffer either way. The result tells whether the code had a text of its own (1) or got
// the fallback sentence (0), as access denied and 31 do.
int SystemErrorText(SystemError code, wchar_t* buffer, int size) {
  const char* text = nullptr;
  switch (code) {
    case kErrorFileNotFound: text = "The system cannot find the file specified.\r\n"; break;
    case kErrorNotEnoughMemory:
      text = "Not enough memory resources are available to process this command.\r\n";
      break;
    case kErrorHandleEof: text = "Reached the end of the file.\r\n"; break;
    case kErrorFileCorrupt: text = "The file or directory is corrupted and unreadable.\r\n"; break;
    default: break;
  }
  if (text != nullptr) {
    CopyToBuffer(Widen(text), buffer, size);
    return 1;
  }
  CopyToBuffer(Widen(Format("Error %d detected. No message is available for this error.",
                            static_cast<int>(code))),
               buffer, size);
  return 0;
}

void AnsiToWide(const char* source, wchar_t* buffer, int size) {
  if (!AssertThat(size > 0, "size > 0")) return;
  CopyToBuffer(Widen(source), buffer, size);
}

void WideToAnsi(const wchar_t* source, char* buffer, int size) {
  if (!AssertThat(size > 0, "size > 0")) return;
  AnsiCopy(buffer, Narrow(source).c_str(), size);
}

// The stand-in's code page holds the first 256 characters, each as its low byte.
bool WideToAnsiExact(const wchar_t* source, char* buffer, int size) {
  if (!AssertThat(size > 0, "size > 0")) return false;
  // Set before the checks, so that a refused text leaves an empty string.
  buffer[0] = 0;
  const std::wstring_view text(source);
  // The terminator needs a place too: four characters need a size of at least 5.
  if (text.size() >= static_cast<std::size_t>(size)) return false;
  for (const wchar_t c : text) {
    if (static_cast<std::uint32_t>(c) > 0xFF) return false;
  }
  AnsiCopy(buffer, Narrow(text).c_str(), size);
  return true;
}

void FileTimeToText(std::uint32_t lowDateTime, std::uint32_t highDateTime, wchar_t* buffer,
                    int size) {
  // Whole seconds since 1601 as a plain number: the native build has no locale of Windows.
  const std::uint64_t ticks = (static_cast<std::uint64_t>(highDateTime) << 32) | lowDateTime;
  // Ticks are 100 ns, 10,000,000 to the second, and the division drops the fraction: high 1 and
  // low 0 are 4294967296 ticks, written as 429.
  CopyToBuffer(Widen(Format("%llu", static_cast<unsigned long long>(ticks / 10000000u))), buffer,
               size);
}
