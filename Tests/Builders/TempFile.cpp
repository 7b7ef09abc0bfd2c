/*
 * Gives tests files on disk that vanish with the object that names them, and the plain write and
 * remove helpers behind it. A TempFile chooses its path once, and every write, read and removal
 * goes through that path. Paths are kept wide and turned into the platform's narrow form by
 * OpenName just before use.
 */
#include "Builders/TempFile.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>

#include "Common/Text.h"

#ifdef _WIN32
#include "Common/Windows.h"
#else
#include <unistd.h>
#endif

// Both branches return the folder with its trailing separator, so the caller appends the file name
// directly.
static std::wstring TempFolder() {
#ifdef _WIN32
  wchar_t folder[MAX_PATH];
  const DWORD n = GetTempPathW(MAX_PATH, folder);
  return std::wstring(folder, n);
#else
  const char* dir = std::getenv("TMPDIR");
  // An empty TMPDIR counts as unset; otherwise the files would land in the root folder.
  return Widen(dir != nullptr && *dir != 0 ? dir : "/tmp") + L"/";
#endif
}

static std::string OpenName(const std::wstring& path) {
#ifdef _WIN32
  char narrow[MAX_PATH * 2];
  WideCharToMultiByte(CP_ACP, 0, path.c_str(), -1, narrow, sizeof narrow, nullptr, nullptr);
  return narrow;
#else
  return Narrow(path);
#endif
}

static int ProcessId() {
#ifdef _WIN32
  return static_cast<int>(GetCurrentProcessId());
#else
  return static_cast<int>(getpid());
#endif
}

TempFile::TempFile(std::string_view extension) {
  // Shared by all objects of the process and atomic, so names differ across threads too: process
  // 4210 starts with tvx-4210-0, then tvx-4210-1.
  static std::atomic<int> counter{0};
  path_ = TempFolder() + Widen(Format("tvx-%d-%d", ProcessId(), counter++)) + Widen(extension);
  // Process ids come round again, so an earlier run may have left a file of this name (one
  // that was still open when its test ended): the name must hold nothing until written.
  RemoveFile(path_);
}

TempFile::TempFile(std::string_view extension, const std::vector<std::uint8_t>& bytes)
    : TempFile(extension) {
  Write(bytes);
}

TempFile::~TempFile() { RemoveFile(path_); }

std::ofstream OpenFileForWriting(const std::wstring& path) {
  return std::ofstream(OpenName(path), std::ios::binary | std::ios::trunc);
}

bool WriteFileBytes(const std::wstring& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream out = OpenFileForWriting(path);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
}

// The result is ignored, so removing a file that does not exist is no error.
void RemoveFile(const std::wstring& path) { std::remove(OpenName(path).c_str()); }

void TempFile::Write(const std::vector<std::uint8_t>& bytes) const { WriteFileBytes(path_, bytes); }

void TempFile::Write(std::string_view text) const {
  WriteFileBytes(path_, std::vector<std::uint8_t>(text.begin(), text.end()));
}

// A file that cannot be opened reads as empty.
std::vector<std::uint8_t> TempFile::Read() const {
  std::ifstream in(OpenName(path_), std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Names a sibling with the same stem, tvx-4210-0.pul giving tvx-4210-0.dat. The destructor removes
// only path_, so the sibling is the caller's to delete.
std::wstring TempFile::WithExtension(std::string_view extension) const {
  const std::size_t dot = path_.rfind(L'.');
  return path_.substr(0, dot) + Widen(extension);
}
