/*
 * Wraps the Win32 file calls so that success is 0 and failure is the GetLastError code, with
 * FileClose alone passing on the system's own result. Both functions that open a file go through
 * CreateFileEither, which picks the narrow or wide call. Reads and writes work at the handle's
 * single file position, which FileSeek and FileReadAt move, so users of one handle affect each
 * other.
 */
#include "Common/File.h"

#include "Common/SystemText.h"
#include "Common/Windows.h"

static HANDLE AsHandle(FileHandle handle) { return static_cast<HANDLE>(handle); }

// The wide CreateFile is not implemented on Windows 9x, so there the path is first converted to
// the ANSI code page.
static HANDLE CreateFileEither(const wchar_t* path, DWORD access, DWORD share, DWORD disposition) {
  if (IsWindows9x()) {
    char narrow[260];
    WideToAnsi(path, narrow, sizeof narrow);
    return CreateFileA(narrow, access, share, nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
  }
  return CreateFileW(path, access, share, nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
}

SystemError FileCreateTest(const wchar_t* path) {
  const HANDLE file = CreateFileEither(path, GENERIC_WRITE, 0, CREATE_ALWAYS);
  if (file == INVALID_HANDLE_VALUE) return GetLastError();
  CloseHandle(file);
  return 0;
}

SystemError FileOpen(FileHandle* handle, const wchar_t* path, int mode) {
  const bool write = mode == kFileReadWrite;
  // Share mode 0 makes a read-write open fail while the file is open elsewhere, and keeps others
  // out until the handle is closed.
  const HANDLE file = CreateFileEither(path, write ? GENERIC_READ | GENERIC_WRITE : GENERIC_READ,
                                       write ? 0 : FILE_SHARE_READ, OPEN_EXISTING);
  if (file == INVALID_HANDLE_VALUE) {
    *handle = nullptr;
    return GetLastError();
  }
  *handle = file;
  return 0;
}

int FileClose(FileHandle handle) { return CloseHandle(AsHandle(handle)); }

SystemError FileRead(FileHandle handle, void* buffer, std::uint32_t count) {
  DWORD done = 0;
  return ReadFile(AsHandle(handle), buffer, count, &done, nullptr) ? 0 : GetLastError();
}

SystemError FileReadExact(FileHandle handle, void* buffer, std::uint32_t count) {
  DWORD done = 0;
  if (!ReadFile(AsHandle(handle), buffer, count, &done, nullptr)) return GetLastError();
  // ReadFile succeeds at the end of the file with a smaller count: asking for 512 bytes with 100
  // left gives done = 100, reported here as end of file. The position has still moved past those
  // 100 bytes.
  return done == count ? kErrorSuccess : kErrorHandleEof;
}

SystemError FileReadAt(FileHandle handle, std::int64_t offset, void* buffer, std::uint32_t count) {
  if (offset < 0) return kErrorNegativeSeek;
  const SystemError error = FileSeek(handle, offset, kSeekFromStart);
  return error != 0 ? error : FileReadExact(handle, buffer, count);
}

SystemError FileWrite(FileHandle handle, const void* buffer, std::uint32_t count) {
  DWORD done = 0;
  return WriteFile(AsHandle(handle), buffer, count, &done, nullptr) ? 0 : GetLastError();
}

static DWORD PlatformId() {
  OSVERSIONINFOA info{};
  info.dwOSVersionInfoSize = sizeof info;
  // If the version cannot be read, NT is assumed, so FileSeek keeps the high half of its offsets.
  return GetVersionExA(&info) ? info.dwPlatformId : VER_PLATFORM_WIN32_NT;
}

SystemError FileSeek(FileHandle handle, std::int64_t offset, int origin) {
  // The offset is split into two's-complement halves: 5 GiB (0x140000000) gives low 0x40000000 and
  // high 1, while -1 gives all ones in both, so seeking backwards from the current position or the
  // end works.
  LONG low = static_cast<LONG>(static_cast<std::uint64_t>(offset) & 0xFFFFFFFFu);
  LONG high = static_cast<LONG>(static_cast<std::uint64_t>(offset) >> 32);
  // Win32s knows no high half.
  if (PlatformId() == VER_PLATFORM_WIN32s) high = 0;
  const DWORD method = origin == kSeekFromCurrent ? FILE_CURRENT
                       : origin == kSeekFromEnd   ? FILE_END
                                                  : FILE_BEGIN;
  // INVALID_SET_FILE_POINTER is also a valid low half of a new position. Clearing the error first
  // lets such a seek return 0 rather than a stale code from an earlier call.
  SetLastError(0);
  if (SetFilePointer(AsHandle(handle), low, &high, method) == INVALID_SET_FILE_POINTER) {
    return GetLastError();
  }
  return 0;
}

SystemError FileGetSize(FileHandle handle, std::int64_t* size) {
  DWORD high = 0;
  SetLastError(0);
  const DWORD low = GetFileSize(AsHandle(handle), &high);
  // A size of 0x1FFFFFFFF bytes has this same low half, so only a nonzero error code means
  // failure.
  if (low == INVALID_FILE_SIZE) {
    const DWORD error = GetLastError();
    if (error != 0) return error;
  }
  *size = static_cast<std::int64_t>((static_cast<std::uint64_t>(high) << 32) | low);
  return 0;
}
