// Runs every registered benchmark whose name contains the argument (all without one) and
// prints each figure as a ratio to its floor.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "Bench.h"

// The list is a local static, built on the first call, because registrations in other source files
// run during static initialisation, whose order across files is unspecified.
std::vector<BenchEntry>& Benchmarks() {
  static std::vector<BenchEntry> entries;
  return entries;
}

double Now() {
  using Clock = std::chrono::steady_clock;
  return std::chrono::duration<double>(Clock::now().time_since_epoch()).count();
}

void BenchRequire(bool ok, const char* what) {
  if (ok) return;
  std::fprintf(stderr, "benchmark step failed: %s\n", what);
  std::exit(1);
}

// Sorts its own copy, so the caller's order survives. An even count gives the upper middle value,
// not a mean: of 1, 2, 3, 4 it returns 3.
double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values.empty() ? 0 : values[values.size() / 2];
}

void Bench::Compare(const std::function<void()>& subject, const std::function<void()>& floor) {
  std::vector<double> subjects;
  std::vector<double> floors;
  // Taking turns spreads a slow spell of the machine over both lists instead of loading it onto
  // one.
  for (int i = 0; i < repeats_; ++i) {
    double start = Now();
    subject();
    subjects.push_back(Now() - start);
    start = Now();
    floor();
    floors.push_back(Now() - start);
  }
  subject_ = Median(subjects);
  floor_ = Median(floors);
}

void Bench::Record(double subject, double floor) {
  subject_ = subject;
  floor_ = floor;
}

static void Print(const char* name, double reach, double subject, double floor) {
  // A floor of zero gives ratio 0, which is not marked as over.
  const double ratio = floor > 0 ? subject / floor : 0;
  std::printf("%-60s %12.6g %12.6g %7.2fx %7.2fx%s\n", name, subject, floor, ratio, reach,
              ratio > reach ? "  over" : "");
  std::fflush(stdout);
}

int main(int argc, char** argv) {
  // The empty default matches every name, since strstr finds an empty string anywhere.
  const char* filter = argc > 1 ? argv[1] : "";
  int repeats = 5;
  // Text that is no number reads as 0 and is raised to 1, so Compare has at least one time to take
  // a median of.
  if (argc > 2) repeats = std::max(1, std::atoi(argv[2]));
  std::printf("%-60s %12s %12s %8s %8s\n", "figure", "subject", "floor", "ratio", "reach");
  for (const BenchEntry& entry : Benchmarks()) {
    if (std::strstr(entry.name, filter) == nullptr) continue;
    Bench bench(repeats);
    entry.run(bench);
    Print(entry.name, entry.reach, bench.Subject(), bench.Floor());
    for (const Bench::Figure& figure : bench.AlsoFigures()) {
      Print(figure.name.c_str(), figure.reach, figure.subject, figure.floor);
    }
  }
  return 0;
}
