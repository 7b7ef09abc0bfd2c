// Files that a test makes in the system's temporary folder and removes when it ends.
#pragma once

#include <cstdint>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

class TempFile {
 public:
  // A new empty name ending in the extension (".abf"); nothing is written yet.
  explicit TempFile(std::string_view extension);
  TempFile(std::string_view extension, const std::vector<std::uint8_t>& bytes);
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;
  ~TempFile();

  void Write(const std::vector<std::uint8_t>& bytes) const;
  void Write(std::string_view text) const;
  std::vector<std::uint8_t> Read() const;
  const std::wstring& Path() const { return path_; }
  // The same name with another extension, for file sets ("x.dat" beside "x.pul").
  std::wstring WithExtension(std::string_view extension) const;

 private:
  std::wstring path_;
};

// Writes bytes to a path of the caller's; returns false when it cannot.
bool WriteFileBytes(const std::wstring& path, const std::vector<std::uint8_t>& bytes);
// A path of the caller's opened for writing from its start, for a file written in pieces.
std::ofstream OpenFileForWriting(const std::wstring& path);
void RemoveFile(const std::wstring& path);
