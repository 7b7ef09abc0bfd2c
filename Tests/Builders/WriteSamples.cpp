// Writes every registered sample recording into the folder given as the only argument.
#include <cstdio>

#include "Builders/Samples.h"
#include "Common/Text.h"

std::vector<SampleWriterEntry>& SampleWriters() {
  static std::vector<SampleWriterEntry> writers;
  return writers;
}

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: tvx_samples FOLDER\n");
    return 2;
  }
  int failed = 0;
  for (const SampleWriterEntry& entry : SampleWriters()) {
    const std::wstring path = Widen(argv[1]) + L"/" + Widen(entry.fileName);
    if (!entry.write(path)) {
      std::fprintf(stderr, "could not write %s\n", entry.fileName);
      ++failed;
    }
  }
  return failed == 0 ? 0 : 1;
}
