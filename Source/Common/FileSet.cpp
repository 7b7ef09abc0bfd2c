#include "Common/FileSet.h"

std::wstring FileSetPath(std::wstring_view path, std::wstring_view extension) {
  const std::size_t separator = path.find_last_of(L"\\/");
  const std::size_t nameStart = separator == std::wstring_view::npos ? 0 : separator + 1;
  const std::size_t dot = path.find_last_of(L'.');
  std::wstring result(path);
  if (dot != std::wstring_view::npos && dot >= nameStart) result.resize(dot);
  result.append(extension);
  return result;
}
