#include "Common/NarrowFile.h"

#include "Common/Windows.h"

static HANDLE AsHandle(FileHandle file) { return static_cast<HANDLE>(file); }

static FileHandle FromHandle(HANDLE handle) {
  return handle == INVALID_HANDLE_VALUE ? nullptr : static_cast<FileHandle>(handle);
}

FileHandle NarrowFileOpen(const char* path, NarrowFileAccess access) {
  const DWORD rights = access == kNarrowReadWrite ? GENERIC_READ | GENERIC_WRITE : GENERIC_READ;
  return FromHandle(CreateFileA(path, rights, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr));
}

FileHandle NarrowFileCreate(const char* path) {
  return FromHandle(CreateFileA(path, GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                FILE_ATTRIBUTE_NORMAL, nullptr));
}

bool NarrowFileClose(FileHandle file) { return CloseHandle(AsHandle(file)) != 0; }

// Positions and sizes go through the calls of two 32-bit halves: the 64-bit forms are missing
// from the oldest systems the library runs on, which could then not load it at all.
bool NarrowFileSeek(FileHandle file, std::int64_t offset, std::int64_t* reached) {
  LONG high = static_cast<LONG>(static_cast<std::uint64_t>(offset) >> 32);
  const LONG low = static_cast<LONG>(static_cast<std::uint64_t>(offset) & 0xFFFFFFFFu);
  SetLastError(0);
  const DWORD position = SetFilePointer(AsHandle(file), low, &high, FILE_BEGIN);
  // The all-ones low half is also a real position; only the last error tells them apart.
  const bool ok = position != INVALID_SET_FILE_POINTER || GetLastError() == NO_ERROR;
  *reached = ok ? static_cast<std::int64_t>(
                      static_cast<std::uint64_t>(static_cast<DWORD>(high)) << 32 | position)
                : -1;
  return ok;
}

bool NarrowFileRead(FileHandle file, void* buffer, std::uint32_t count, std::uint32_t* done) {
  DWORD moved = 0;
  const bool ok = ReadFile(AsHandle(file), buffer, count, &moved, nullptr) != 0;
  *done = moved;
  return ok;
}

bool NarrowFileReadAt(FileHandle file, std::int64_t offset, void* buffer, std::uint32_t count,
                      std::uint32_t* done) {
  // A seek and a read: a read given its offset in an overlapped block measured several times
  // slower.
  std::int64_t reached = -1;
  *done = 0;
  return NarrowFileSeek(file, offset, &reached) && reached == offset &&
         NarrowFileRead(file, buffer, count, done);
}

bool NarrowFileWrite(FileHandle file, const void* buffer, std::uint32_t count,
                     std::uint32_t* done) {
  DWORD moved = 0;
  const bool ok = WriteFile(AsHandle(file), buffer, count, &moved, nullptr) != 0;
  *done = moved;
  return ok;
}

bool NarrowFileSetEnd(FileHandle file) { return SetEndOfFile(AsHandle(file)) != 0; }

bool NarrowFileFlush(FileHandle file) { return FlushFileBuffers(AsHandle(file)) != 0; }

std::int64_t NarrowFileSize(FileHandle file) {
  DWORD high = 0;
  SetLastError(0);
  const DWORD low = GetFileSize(AsHandle(file), &high);
  if (low == INVALID_FILE_SIZE && GetLastError() != NO_ERROR) return -1;
  return static_cast<std::int64_t>(static_cast<std::uint64_t>(high) << 32 | low);
}
