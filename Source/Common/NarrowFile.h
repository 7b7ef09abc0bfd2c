// Narrow-path file calls for the code that talks to the system directly rather than through
// File.h: open and create by an 8-bit path, positioned transfers that report how many bytes
// moved, end-of-file and flushing. Every call is one system call (or a seek and one transfer);
// a failure comes back as false or a null handle and the system's last error is left as it is.
#pragma once

#include <cstdint>

#include "Common/SystemTypes.h"

enum NarrowFileAccess : int { kNarrowReadOnly = 0, kNarrowReadWrite = 1 };

// Opens an existing file, sharing read access with others; null when the system refuses.
FileHandle NarrowFileOpen(const char* path, NarrowFileAccess access);
// Creates the file for reading and writing without sharing, replacing an existing one.
FileHandle NarrowFileCreate(const char* path);
bool NarrowFileClose(FileHandle file);
// Moves to the offset from the start; *reached receives the position the system reports.
bool NarrowFileSeek(FileHandle file, std::int64_t offset, std::int64_t* reached);
// Transfers at the current position; *done receives the bytes moved, fewer at the file's end.
bool NarrowFileRead(FileHandle file, void* buffer, std::uint32_t count, std::uint32_t* done);
bool NarrowFileWrite(FileHandle file, const void* buffer, std::uint32_t count, std::uint32_t* done);
// Reads at the offset from the start, as a seek and a read do; the current position afterwards
// is not to be relied on (a system may read at the offset without moving it).
bool NarrowFileReadAt(FileHandle file, std::int64_t offset, void* buffer, std::uint32_t count,
                      std::uint32_t* done);
// Makes the current position the file's end.
bool NarrowFileSetEnd(FileHandle file);
bool NarrowFileFlush(FileHandle file);
// The size in bytes, or -1 when the system cannot tell.
std::int64_t NarrowFileSize(FileHandle file);
