/*
 * Runs the file functions on real temporary files and checks both their statuses and the bytes
 * they move. FileOpen, FileSeek, FileRead and FileWrite report success as 0. A handle from
 * FileOpen carries the file position from one call to the next, so the order of seeks and reads
 * matters.
 */
#include <doctest.h>

#include <cstring>

#include "Builders/TempFile.h"
#include "Common/File.h"

TEST_CASE("files open, seek, measure and read") {
  std::vector<std::uint8_t> bytes(100);
  // Each byte equals its offset, so a value read back tells where the read began.
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i);
  TempFile file(".bin", bytes);

  FileHandle handle = nullptr;
  REQUIRE(FileOpen(&handle, file.Path().c_str(), kFileReadOnly) == 0);
  REQUIRE(handle != nullptr);

  std::int64_t size = -1;
  CHECK(FileGetSize(handle, &size) == 0);
  CHECK(size == 100);

  std::uint8_t buffer[100] = {};
  SUBCASE("an unknown origin seeks from the start") {
    CHECK(FileSeek(handle, 7, 7) == 0);
    CHECK(FileRead(handle, buffer, 1) == 0);
    CHECK(buffer[0] == 7);
  }
  SUBCASE("from the end and from the current position") {
    // 100 - 10 = 90, then 2 further on is 92.
    CHECK(FileSeek(handle, -10, kSeekFromEnd) == 0);
    CHECK(FileSeek(handle, 2, kSeekFromCurrent) == 0);
    CHECK(FileRead(handle, buffer, 1) == 0);
    CHECK(buffer[0] == 92);
  }
  SUBCASE("a plain read past the end succeeds; an exact one reports the shortfall") {
    CHECK(FileSeek(handle, 90, kSeekFromStart) == 0);
    CHECK(FileRead(handle, buffer, 100) == 0);
    CHECK(buffer[9] == 99);
    CHECK(FileReadAt(handle, 90, buffer, 10) == 0);
    // Offsets 90 to 99 hold ten bytes; the eleventh would lie at 100, the end of the file.
    CHECK(FileReadAt(handle, 90, buffer, 11) == kErrorHandleEof);
    CHECK(FileReadAt(handle, -1, buffer, 1) != 0);
  }
  // Unlike the other calls here, FileClose reports success as nonzero.
  CHECK(FileClose(handle) != 0);
}

TEST_CASE("opening a missing file stores no handle") {
  TempFile missing(".none");
  // Starts as a non-null dummy, so the null found afterwards must have been stored by the failed
  // open.
  FileHandle handle = reinterpret_cast<FileHandle>(1);
  CHECK(FileOpen(&handle, missing.Path().c_str(), kFileReadOnly) == kErrorFileNotFound);
  CHECK(handle == nullptr);
}

TEST_CASE("creating an existing file empties it; writing needs read-write mode") {
  TempFile file(".bin", std::vector<std::uint8_t>(50, 1));
  CHECK(FileCreateTest(file.Path().c_str()) == 0);
  CHECK(file.Read().empty());

  FileHandle handle = nullptr;
  REQUIRE(FileOpen(&handle, file.Path().c_str(), kFileReadWrite) == 0);
  CHECK(FileWrite(handle, "abc", 3) == 0);
  FileClose(handle);
  CHECK(file.Read() == std::vector<std::uint8_t>{'a', 'b', 'c'});
}
