// Shared main() for benchmark programs. After the benchmarks it prints every figure of the program, one
// line each, so that CI can read them all:
//   ratio NAME / BASELINE: VALUE   a benchmark's CPU time over its baseline's, both measured in this run
//   ratio NAME / LIMIT: VALUE      a benchmark's CPU time over a fixed real limit (a 60 fps frame, ...)
//   ratio NAME COUNTER: VALUE      a counter named "ratio..." (ratios a benchmark works out itself)
//   allocs NAME COUNTER: VALUE     a counter named "allocs..." (heap allocations per frame)
// With CRADLE_BENCH_SUMMARY=FILE the same figures are also appended to FILE, one tab-separated line each:
// program, kind ("ratio" or "allocs"), what, value. Colour codes only when the output is a terminal.
//   CRADLE_BENCH_RATIO("BM_Frame1000", "BM_RawLoop1000");
//   CRADLE_BENCH_RATIO_TO_SECONDS("BM_Frame1000", 1.0 / 60, "60 fps frame");
//   CRADLE_BENCH_MAIN();
#pragma once
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace cradle_bench {

struct Ratio {
  std::string measured, baseline;  // baseline: a benchmark's name, or empty for a fixed limit
  double limitSeconds = 0;
  std::string limitName;
};

inline std::vector<Ratio>& Ratios() {
  static std::vector<Ratio> ratios;
  return ratios;
}

struct RatioRegistrar {
  RatioRegistrar(const char* measured, const char* baseline) { Ratios().push_back({measured, baseline, 0, ""}); }
  RatioRegistrar(const char* measured, double limitSeconds, const char* limitName) {
    Ratios().push_back({measured, "", limitSeconds, limitName});
  }
};

// Keeps the console output and remembers every run's CPU time per iteration (in seconds) and counters.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  RatioReporter() : ConsoleReporter(isatty(fileno(stdout)) ? OO_ColorTabular : OO_Tabular) {}

  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& r : runs) {
      if (r.run_type != Run::RT_Iteration || r.iterations <= 0 || r.error_occurred) continue;
      const std::string name = r.benchmark_name();
      seconds_[name] = r.GetAdjustedCPUTime() / benchmark::GetTimeUnitMultiplier(r.time_unit);
      for (const auto& [counter, value] : r.counters) {
        if (counter.rfind("ratio", 0) == 0) figures_.push_back({"ratio", name + " " + counter, value.value});
        if (counter.rfind("allocs", 0) == 0) figures_.push_back({"allocs", name + " " + counter, value.value});
      }
    }
  }

  // Prints the figures and appends them to the summary file when one is asked for.
  void PrintFigures(const char* program) {
    std::vector<Figure> all;
    for (const Ratio& ratio : Ratios()) {
      double m = Find(ratio.measured);
      double b = ratio.baseline.empty() ? ratio.limitSeconds : Find(ratio.baseline);
      std::string what = ratio.measured + " / " + (ratio.baseline.empty() ? ratio.limitName : ratio.baseline);
      all.push_back({"ratio", what, m < 0 || b <= 0 ? -1 : m / b});
    }
    all.insert(all.end(), figures_.begin(), figures_.end());
    const char* summaryPath = std::getenv("CRADLE_BENCH_SUMMARY");
    FILE* summary = summaryPath && *summaryPath ? std::fopen(summaryPath, "a") : nullptr;
    for (const Figure& f : all) {
      if (f.value < 0) std::printf("%s %s: not measured\n", f.kind.c_str(), f.what.c_str());
      else std::printf("%s %s: %.3g\n", f.kind.c_str(), f.what.c_str(), f.value);
      if (summary) {
        if (f.value < 0) std::fprintf(summary, "%s\t%s\t%s\tnot measured\n", program, f.kind.c_str(), f.what.c_str());
        else std::fprintf(summary, "%s\t%s\t%s\t%.3g\n", program, f.kind.c_str(), f.what.c_str(), f.value);
      }
    }
    if (summary) std::fclose(summary);
  }

 private:
  struct Figure {
    std::string kind, what;
    double value;
  };
  double Find(const std::string& name) const {
    for (const auto& [n, t] : seconds_)
      if (n == name || n.rfind(name + "/", 0) == 0) return t;
    return -1;
  }
  std::map<std::string, double> seconds_;
  std::vector<Figure> figures_;
};

inline int Main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  std::string program = argv[0];
  program = program.substr(program.find_last_of('/') + 1);
  reporter.PrintFigures(program.c_str());
  benchmark::Shutdown();
  return 0;
}

}  // namespace cradle_bench

#define CRADLE_BENCH_CONCAT2(a, b) a##b
#define CRADLE_BENCH_CONCAT(a, b) CRADLE_BENCH_CONCAT2(a, b)
#define CRADLE_BENCH_RATIO(measured, baseline) \
  static ::cradle_bench::RatioRegistrar CRADLE_BENCH_CONCAT(ratio_, __LINE__)(measured, baseline)
#define CRADLE_BENCH_RATIO_TO_SECONDS(measured, seconds, limitName) \
  static ::cradle_bench::RatioRegistrar CRADLE_BENCH_CONCAT(ratio_, __LINE__)(measured, seconds, limitName)
#define CRADLE_BENCH_MAIN() \
  int main(int argc, char** argv) { return ::cradle_bench::Main(argc, argv); }
