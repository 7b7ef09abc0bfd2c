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

bool NarrowFileSeek(FileHandle file, std::int64_t offset, std::int64_t* reached) {
  LARGE_INTEGER distance;
  distance.QuadPart = offset;
  LARGE_INTEGER position;
  position.QuadPart = -1;
  const bool ok = SetFilePointerEx(AsHandle(file), distance, &position, FILE_BEGIN) != 0;
  *reached = ok ? position.QuadPart : -1;
  return ok;
}

bool NarrowFileRead(FileHandle file, void* buffer, std::uint32_t count, std::uint32_t* done) {
  DWORD moved = 0;
  const bool ok = ReadFile(AsHandle(file), buffer, count, &moved, nullptr) != 0;
  *done = moved;
  return ok;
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
  LARGE_INTEGER size;
  return GetFileSizeEx(AsHandle(file), &size) ? size.QuadPart : -1;
}
