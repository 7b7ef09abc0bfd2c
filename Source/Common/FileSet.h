// Names of the files of a recording that is stored as a set of files with one base name
// ("cell.dat" beside "cell.pul" and "cell.pgf").
#pragma once

#include <string>
#include <string_view>

// The path with the extension of its last component replaced by the given one (".pul"). Only
// the file name can hold an extension: a '.' in a folder's name is part of the folder, and a
// name without a '.' gets the extension appended. The path is never shortened.
std::wstring FileSetPath(std::wstring_view path, std::wstring_view extension);
