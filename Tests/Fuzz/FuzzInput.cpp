/*
 * Gives each extension one scratch file per process, whose path is remembered and whose contents
 * every new input replaces, and cuts a single input into parts for formats that need several
 * files.
 */
#include "Fuzz/FuzzInput.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <map>

#include "Common/Text.h"

static std::string Folder() { return access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp"; }

static std::map<std::string, std::wstring, std::less<>>& Paths() {
  static std::map<std::string, std::wstring, std::less<>> paths;
  return paths;
}

static void RemoveFuzzFiles() {
  for (const auto& entry : Paths()) std::remove(Narrow(entry.second).c_str());
}

const std::wstring& FuzzFile(std::string_view extension, const std::uint8_t* data,
                             std::size_t size) {
  auto& paths = Paths();
  auto found = paths.find(extension);
  if (found == paths.end()) {
    // Registered once, before the first path is added. The map was built by the Paths() call
    // above, and exit work runs in reverse order, so the handler still finds it alive.
    if (paths.empty()) std::atexit(RemoveFuzzFiles);
    const std::string path =
        Format("%s/tvx-fuzz-%d%.*s", Folder().c_str(), static_cast<int>(getpid()),
               static_cast<int>(extension.size()), extension.data());
    found = paths.emplace(std::string(extension), Widen(path)).first;
  }
  const std::string narrow = Narrow(found->second);
  if (std::FILE* file = std::fopen(narrow.c_str(), "wb")) {
    if (size != 0) std::fwrite(data, 1, size, file);
    std::fclose(file);
  }
  return found->second;
}

std::string_view FuzzPart(const std::uint8_t* data, std::size_t size, int index) {
  constexpr std::string_view kSeparator = "\n--part--\n";
  std::string_view rest(reinterpret_cast<const char*>(data), size);
  // Each pass drops one part and its separator: "a\n--part--\nb" gives "a" for 0, "b" for 1 and an
  // empty view for 2.
  for (int i = 0; i < index; ++i) {
    const std::size_t at = rest.find(kSeparator);
    if (at == std::string_view::npos) return {};
    rest.remove_prefix(at + kSeparator.size());
  }
  const std::size_t end = rest.find(kSeparator);
  return end == std::string_view::npos ? rest : rest.substr(0, end);
}
