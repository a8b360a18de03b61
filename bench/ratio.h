// Shared main() for benchmark programs: runs the benchmarks, then prints each benchmark's time as a
// ratio of the baseline named with it, both measured in the same run (so machines compare fairly).
//   CRADLE_BENCH_RATIO("BM_Frame1000", "BM_EmptyFrame");  ...  CRADLE_BENCH_MAIN();
#pragma once
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace cradle_bench {

inline std::vector<std::pair<std::string, std::string>>& Ratios() {
  static std::vector<std::pair<std::string, std::string>> ratios;
  return ratios;
}

struct RatioRegistrar {
  RatioRegistrar(const char* measured, const char* baseline) { Ratios().emplace_back(measured, baseline); }
};

// Keeps the console output and remembers the per-iteration CPU time of every run.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& r : runs)
      if (r.run_type == Run::RT_Iteration && r.iterations > 0) times_[r.benchmark_name()] = r.GetAdjustedCPUTime();
  }
  void PrintRatios() const {
    for (const auto& [measured, baseline] : Ratios()) {
      auto m = FindPrefix(measured), b = FindPrefix(baseline);
      if (m < 0 || b <= 0) {
        std::printf("ratio %s / %s: not measured\n", measured.c_str(), baseline.c_str());
        continue;
      }
      std::printf("ratio %s / %s: %.2f\n", measured.c_str(), baseline.c_str(), m / b);
    }
  }

 private:
  double FindPrefix(const std::string& name) const {
    for (const auto& [n, t] : times_)
      if (n == name || n.rfind(name + "/", 0) == 0) return t;
    return -1;
  }
  std::map<std::string, double> times_;
};

inline int Main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.PrintRatios();
  benchmark::Shutdown();
  return 0;
}

}  // namespace cradle_bench

#define CRADLE_BENCH_CONCAT2(a, b) a##b
#define CRADLE_BENCH_CONCAT(a, b) CRADLE_BENCH_CONCAT2(a, b)
#define CRADLE_BENCH_RATIO(measured, baseline) \
  static ::cradle_bench::RatioRegistrar CRADLE_BENCH_CONCAT(ratio_, __LINE__)(measured, baseline)
#define CRADLE_BENCH_MAIN() \
  int main(int argc, char** argv) { return ::cradle_bench::Main(argc, argv); }
