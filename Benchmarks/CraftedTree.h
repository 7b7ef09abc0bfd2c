// A recording tree that costs the most memory for its bytes: every level below the root has
// records of no bytes, and every child count claims all the children that the bytes left could
// hold, so that each level's first record asks for nearly as many children as the file has
// words. The root record carries only the tree's version.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "Builders/TempFile.h"

// A tree image of the given size, little-endian, of the given levels, whose root record is
// `rootVersion` in a field of `versionBytes` (2 or 4) bytes.
std::vector<std::uint8_t> CraftedTree(std::size_t bytes, int levels, int versionBytes,
                                      std::int32_t rootVersion);

// A file set of one base name, ".dat" chosen; the others are removed with it.
class SetFiles {
 public:
  SetFiles() = default;
  SetFiles(const SetFiles&) = delete;
  SetFiles& operator=(const SetFiles&) = delete;
  ~SetFiles();
  const std::wstring& Path() const { return dat_.Path(); }
  std::wstring Base() const { return dat_.WithExtension(""); }
  std::wstring With(std::string_view extension) const { return dat_.WithExtension(extension); }

 private:
  TempFile dat_{".dat"};
};

enum class TreeFormat { kPatchMaster, kPulse };

// A small set of the builders whose recording tree is a crafted one of the given size.
void WriteCraftedSet(const SetFiles& files, TreeFormat format, std::size_t bytes);

// Opens the set, which must end with the format's status for a damaged file (not with its
// out-of-memory status, nor as opened); stops the run when it does not.
void OpenCraftedSet(const SetFiles& files, TreeFormat format);
