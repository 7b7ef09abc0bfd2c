// Benchmarks, not tests: each figure is the median time of a subject over the median time of
// its floor, both measured in turn in the same run, so the machine's speed cancels out.
//   static const BenchRegistration kRead{"ABF reader, 16-bit samples", 1.5, [](Bench& bench) {
//     bench.Compare([&] { ...subject... }, [&] { ...floor... });
//   }};
#pragma once

#include <functional>
#include <string>
#include <vector>

class Bench {
 public:
  explicit Bench(int repeats) : repeats_(repeats) {}
  // Runs subject and floor alternately, repeats times each, and keeps both medians.
  void Compare(const std::function<void()>& subject, const std::function<void()>& floor);
  // For figures that are no times (peak memory): the two numbers as measured.
  void Record(double subject, double floor);
  // A further figure that the same runs measured (a part of the subject), printed below.
  void Also(std::string name, double reach, double subject, double floor) {
    also_.push_back({std::move(name), reach, subject, floor});
  }
  int Repeats() const { return repeats_; }
  double Subject() const { return subject_; }
  double Floor() const { return floor_; }
  struct Figure {
    std::string name;
    double reach, subject, floor;
  };
  const std::vector<Figure>& AlsoFigures() const { return also_; }

 private:
  int repeats_;
  double subject_ = 0;
  double floor_ = 0;
  std::vector<Figure> also_;
};

double Median(std::vector<double> values);

struct BenchEntry {
  const char* name;
  double reach;  // the ratio that the figure should stay below
  std::function<void(Bench&)> run;
};

std::vector<BenchEntry>& Benchmarks();

struct BenchRegistration {
  BenchRegistration(const char* name, double reach, std::function<void(Bench&)> run) {
    Benchmarks().push_back({name, reach, std::move(run)});
  }
};

// Stops the run when a step that a figure rests on failed, since its time would mean nothing.
void BenchRequire(bool ok, const char* what);

// Seconds on a monotonic clock.
double Now();
