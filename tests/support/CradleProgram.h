// Running the built `cradle` program from a test: where it is, and one command line with its output.
// The program is found through CRADLE_BINARY (a compile definition or the environment), else next to the
// test folder (<build>/tests/<program> -> <build>/cradle).
#pragma once
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace eng::test {

inline std::string CradleBinary() {
#ifdef CRADLE_BINARY
  return CRADLE_BINARY;
#else
  if (const char* env = std::getenv("CRADLE_BINARY")) return env;
  std::error_code ec;
  std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
  return (self.parent_path().parent_path() / "cradle").string();
#endif
}

/// Runs a shell command line with both output streams going to `logFile`; returns its exit status (-1
/// when it did not exit normally) and the output in `log`.
inline int RunCommandLine(const std::string& commandLine, const std::string& logFile, std::string& log) {
  const std::string command = commandLine + " > '" + logFile + "' 2>&1";
  const int status = std::system(command.c_str());
  std::ifstream in(logFile);
  log.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace eng::test
