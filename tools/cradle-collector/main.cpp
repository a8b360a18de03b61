// cradle-collector: a loopback stand-in for the analytics collection and experiment services.
//   cradle-collector [--port N] [--out FILE] [--rules FILE] [--max-seconds S] [--fault SPEC]... [--seed N]
// --port 0 (the default) picks a free port and prints it. A fault SPEC is
// "kind=status|delay|hang|reset|truncate,status=503,seconds=2,count=3,fraction=0.5,path=/event".
// While it runs: POST /control/fault (same fields as form values), POST /control/clear,
// GET /control/stats, POST /control/stop.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "tools/cradle-collector/Collector.h"

namespace {

// Turns command-line options into a CollectorOptions and a list of fault rules, hands both to a
// Collector, then blocks until the server stops and prints its counters. Bad options end the
// program with code 2 before a server exists, a failed Start gives 1, and a finished run or a help
// request gives 0.
void PrintUsage() {
  std::fprintf(stderr,
               "usage: cradle-collector [--port N] [--out FILE] [--rules FILE] [--max-seconds S]\n"
               "                        [--fault kind=status,status=500,count=3,fraction=1,path=/event]... [--seed N]\n");
}

bool ParseDouble(const char* text, double& value) {
  // The whole text must be a number: `end != text` refuses an empty value and the '\0' test
  // refuses trailing characters, as in "80x".
  char* end = nullptr;
  value = std::strtod(text, &end);
  return end && *end == '\0' && end != text;
}

}  // namespace

int main(int argc, char** argv) {
  collector::CollectorOptions options;
  options.maxSeconds = 300;
  std::vector<collector::FaultRule> faults;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const char* value = i + 1 < argc ? argv[i + 1] : nullptr;
    double number = 0;
    // Tested before the check for a value, so help also works as the last argument.
    if (arg == "--help" || arg == "-h") {
      PrintUsage();
      return 0;
    }
    if (!value) {
      std::fprintf(stderr, "cradle-collector: %s needs a value\n", arg.c_str());
      PrintUsage();
      return 2;
    }
    ++i;
    // A value that fails to parse or is out of range makes its condition false and falls through
    // to the "bad option" branch.
    if (arg == "--port" && ParseDouble(value, number) && number >= 0 && number <= 65535) {
      options.port = static_cast<int>(number);
    } else if (arg == "--out") {
      options.outPath = value;
    } else if (arg == "--rules") {
      options.rulesPath = value;
    } else if (arg == "--max-seconds" && ParseDouble(value, number) && number > 0) {
      options.maxSeconds = number;
    } else if (arg == "--seed" && ParseDouble(value, number) && number >= 0) {
      options.seed = static_cast<uint32_t>(number);
    } else if (arg == "--fault") {
      collector::FaultRule rule;
      std::string error;
      if (!collector::ParseFaultRule(value, rule, error)) {
        std::fprintf(stderr, "cradle-collector: --fault %s: %s\n", value, error.c_str());
        return 2;
      }
      faults.push_back(rule);
    } else {
      std::fprintf(stderr, "cradle-collector: bad option %s %s\n", arg.c_str(), value);
      PrintUsage();
      return 2;
    }
  }

  collector::Collector server(options);
  // Rules go in before Start, so they cover the first request, and in command-line order, because
  // the first matching rule applies.
  for (const auto& rule : faults) server.AddFault(rule);
  std::string error;
  if (!server.Start(error)) {
    std::fprintf(stderr, "cradle-collector: %s\n", error.c_str());
    return 1;
  }
  std::printf("cradle-collector: listening on %s (port %d)\n", server.BaseUrl().c_str(), server.Port());
  // Piped output is normally block-buffered; without the flush, a script waiting for the port
  // would see nothing yet.
  std::fflush(stdout);
  // Waits 10 seconds past the server's own limit (310 for the default 300), so that limit normally
  // ends the run first.
  server.WaitUntilStopped(options.maxSeconds + 10);
  const collector::CollectorStats stats = server.Stats();
  std::printf("cradle-collector: %llu requests, %llu unique events, %llu duplicates, %llu faults\n",
              static_cast<unsigned long long>(stats.requests), static_cast<unsigned long long>(stats.uniqueEvents),
              static_cast<unsigned long long>(stats.duplicates), static_cast<unsigned long long>(stats.faultsApplied));
  return 0;
}
