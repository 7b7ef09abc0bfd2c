// The readers open files by name, so each fuzz input is written to a file of this process's own
// (in memory where the system has /dev/shm) before the reader opens it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// Writes the bytes to this process's file with the extension and returns its path. The same
// extension gives the same file, so a file set is several calls with the set's extensions.
const std::wstring& FuzzFile(std::string_view extension, const std::uint8_t* data,
                             std::size_t size);

// Cuts one input into parts at the separator "\n--part--\n", for formats that read file sets.
// Returns the part with the index, or an empty view.
std::string_view FuzzPart(const std::uint8_t* data, std::size_t size, int index);
