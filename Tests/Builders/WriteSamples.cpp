// Writes every registered sample recording into the folder given as the argument, or with
// --seeds every registered fuzz seed into FOLDER/TARGET/NAME.
#include <sys/stat.h>

#include <cstdio>
#include <cstring>

#include "Builders/Samples.h"
#include "Builders/TempFile.h"
#include "Common/Text.h"

std::vector<SampleWriterEntry>& SampleWriters() {
  static std::vector<SampleWriterEntry> writers;
  return writers;
}

std::vector<SeedEntry>& FuzzSeeds() {
  static std::vector<SeedEntry> seeds;
  return seeds;
}

// Makes the folder and any of its parents that are missing.
static void MakeFolder(const std::string& path) {
  for (std::size_t end = path.find('/', 1);; end = path.find('/', end + 1)) {
    const std::string part = path.substr(0, end);
#ifdef _WIN32
    mkdir(part.c_str());
#else
    mkdir(part.c_str(), 0755);
#endif
    if (end == std::string::npos) break;
  }
}

int main(int argc, char** argv) {
  const bool seeds = argc == 3 && std::strcmp(argv[1], "--seeds") == 0;
  if (argc != 2 && !seeds) {
    std::fprintf(stderr, "usage: tvx_samples [--seeds] FOLDER\n");
    return 2;
  }
  const std::string folder = argv[argc - 1];
  int failed = 0;
  if (seeds) {
    MakeFolder(folder);
    for (const SeedEntry& seed : FuzzSeeds()) {
      MakeFolder(folder + "/" + seed.target);
      const std::string path = folder + "/" + seed.target + "/" + seed.name;
      if (!WriteFileBytes(Widen(path), seed.make())) ++failed;
    }
  } else {
    for (const SampleWriterEntry& entry : SampleWriters()) {
      if (!entry.write(Widen(folder) + L"/" + Widen(entry.fileName))) {
        std::fprintf(stderr, "could not write %s\n", entry.fileName);
        ++failed;
      }
    }
  }
  return failed == 0 ? 0 : 1;
}
