// Child processes for the benchmarks that time the cradle program as it ships: where the program is,
// and running one to its end with its output thrown away.
#pragma once
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <filesystem>
#include <string>
#include <vector>

extern char** environ;

namespace cradle_bench {

/// The cradle program next to the benchmark (or one folder up); "" when there is none.
inline std::string CradleProgram() {
  char self[PATH_MAX] = {};
  ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  if (n <= 0) return "";
  std::filesystem::path dir = std::filesystem::path(std::string(self, static_cast<size_t>(n))).parent_path();
  for (const auto& candidate : {dir / "cradle", dir.parent_path() / "cradle"})
    if (std::filesystem::exists(candidate)) return candidate.string();
  return "";
}

/// Runs a program to its end with `env` (null: this process's environment); false when it could not be
/// started or failed.
inline bool RunProcess(const std::vector<std::string>& args, char** env = nullptr) {
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), env ? env : environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return false;
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace cradle_bench
