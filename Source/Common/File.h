// Thin file access over system file handles, for the readers. Each call is one system call with
// no buffering of its own and returns 0 or the system's error code; none shows anything.
#pragma once

#include <cstdint>

#include "Common/SystemTypes.h"

enum FileOpenMode : int { kFileReadOnly = 0, kFileReadWrite = 1 };
enum FileSeekOrigin : int { kSeekFromStart = 0, kSeekFromCurrent = 1, kSeekFromEnd = 2 };

// Creates the file (emptying an existing one) and closes it at once.
SystemError FileCreateTest(const wchar_t* path);
// Opens an existing file; mode 1 reads and writes without sharing, any other value reads and
// shares reading. On failure the handle is set to 0.
SystemError FileOpen(FileHandle* handle, const wchar_t* path, int mode);
// The system call's nonzero-for-success value.
int FileClose(FileHandle handle);
// Reads up to count bytes at the current position. A read that meets the end of the file
// succeeds with fewer bytes, so readers use FileReadExact instead.
SystemError FileRead(FileHandle handle, void* buffer, std::uint32_t count);
// Reads exactly count bytes at the current position; fewer is kErrorHandleEof.
SystemError FileReadExact(FileHandle handle, void* buffer, std::uint32_t count);
// Seeks to the offset from the start and reads exactly count bytes there.
SystemError FileReadAt(FileHandle handle, std::int64_t offset, void* buffer, std::uint32_t count);
SystemError FileWrite(FileHandle handle, const void* buffer, std::uint32_t count);
// Origin 0 from the start, 1 from the current position, 2 from the end, any other from the start.
SystemError FileSeek(FileHandle handle, std::int64_t offset, int origin);
SystemError FileGetSize(FileHandle handle, std::int64_t* size);
