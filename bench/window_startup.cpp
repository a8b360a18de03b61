// The window's start-up and footprint, from process start (spawn) to the first window frame and to the
// first level's picture, and the process's peak memory, against the real limit of the same work: a bare
// program that opens the same portrait window with the same GL context on the same display, draws one
// cleared frame and shows it (this program re-run as a child). Goals on Mesa's software renderer: first
// frame <= 400 ms, first level's picture <= 600 ms, peak memory <= 128 MB.
// Both run in a private Xvfb started with -displayfd (so no display number is guessed) and time the
// child's own moments on the shared steady clock, so scheduling of this program does not count.
#include <SDL2/SDL.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "app/FpsLog.h"
#include "bench/process.h"
#include "bench/ratio.h"
#include "platform/backend/sdl_gl/GlApi.h"

namespace {

constexpr const char* kRawChild = "--raw-window-child";

// Ratios of wall-clock figures of child processes (the reporter's own ratios are of this program's CPU time).
std::vector<std::pair<std::string, double>>& Figures() {
  static std::vector<std::pair<std::string, double>> figures;
  return figures;
}

double NowMs() {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// The child's log: "start NAME MS" lines and "memory peak_mb MB".
std::map<std::string, double> ReadLog(const std::string& path) {
  std::map<std::string, double> values;
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream words(line);
    std::string kind, name;
    double value = 0;
    if (words >> kind >> name >> value && (kind == "start" || kind == "memory")) values[name] = value;
  }
  return values;
}

// A private X server for the whole run; stopped at exit.
class PrivateDisplay {
 public:
  PrivateDisplay() {
    int fds[2];
    if (pipe(fds) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      close(fds[0]);
      std::string fd = std::to_string(fds[1]);
      execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1920x1080x24", "-nolisten", "tcp",
             static_cast<char*>(nullptr));
      _exit(127);
    }
    close(fds[1]);
    char number[32] = {};
    ssize_t n = read(fds[0], number, sizeof number - 1);
    close(fds[0]);
    if (n > 0) name_ = ":" + std::string(number, static_cast<size_t>(n)).substr(0, std::strcspn(number, "\n"));
  }
  ~PrivateDisplay() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
  }
  const std::string& name() const { return name_; }

 private:
  pid_t pid_ = -1;
  std::string name_;
};

const PrivateDisplay& Display() {
  static PrivateDisplay display;
  return display;
}

// The environment of the children: this one's, on the private display, never SDL's offscreen driver.
std::vector<char*> ChildEnvironment(std::vector<std::string>& storage) {
  storage.clear();
  for (char** e = environ; *e; ++e)
    if (std::strncmp(*e, "DISPLAY=", 8) != 0 && std::strncmp(*e, "SDL_VIDEODRIVER=", 16) != 0) storage.emplace_back(*e);
  storage.push_back("DISPLAY=" + Display().name());
  std::vector<char*> env;
  for (std::string& s : storage) env.push_back(s.data());
  env.push_back(nullptr);
  return env;
}

std::string SelfProgram() {
  return std::filesystem::read_symlink("/proc/self/exe").string();
}

// Runs a child that writes `log`; its moments are measured from just before it was spawned.
bool RunTimed(const std::vector<std::string>& args, const std::string& log, double& spawnedMs) {
  std::vector<std::string> storage;
  std::vector<char*> env = ChildEnvironment(storage);
  std::filesystem::remove(log);
  spawnedMs = NowMs();
  return cradle_bench::RunProcess(args, env.data());
}

double Since(const std::map<std::string, double>& log, const char* moment, double spawnedMs) {
  auto clock = log.find("clock_ms"), at = log.find(moment);
  if (clock == log.end() || at == log.end()) return -1;
  return clock->second + at->second - spawnedMs;
}

// Side by side in every iteration: the bare window program, then the game on a fresh data folder at the
// first level the sequencer shows without its one-second pause (the pause before the story's first three
// levels is the game's design, not start-up work: the fourth, the clinic's first, is the earliest past it),
// run long enough for that level's fade to end.
void BM_WindowStartUp(benchmark::State& state) {
  const std::string program = cradle_bench::CradleProgram();
  if (program.empty() || Display().name().empty()) {
    state.SkipWithError(program.empty() ? "cradle program not found next to the benchmark" : "no private display (is Xvfb installed?)");
    return;
  }
  const std::string base = std::filesystem::temp_directory_path().string() + "/cradle-window-bench-" + std::to_string(getpid());
  const std::string log = base + ".log", rawLog = base + "-bare.log";
  std::map<std::string, double> sums;
  for (auto _ : state) {
    std::filesystem::remove_all(base);
    double rawSpawned = 0, spawned = 0;
    if (!RunTimed({SelfProgram(), kRawChild, rawLog}, rawLog, rawSpawned) ||
        !RunTimed({program, "--data-dir", base, "--template", "Level1", "--seconds", "2", "--fps-log", log}, log, spawned)) {
      state.SkipWithError("a window program failed");
      return;
    }
    auto raw = ReadLog(rawLog), game = ReadLog(log);
    const double moments[] = {Since(raw, "first_frame_ms", rawSpawned), Since(game, "first_frame_ms", spawned),
                              Since(game, "level_shown_ms", spawned), Since(game, "level_picture_ms", spawned)};
    if (*std::min_element(std::begin(moments), std::end(moments)) < 0 || !raw.count("peak_mb") || !game.count("peak_mb")) {
      state.SkipWithError("a frame log lacks a start-up moment or the peak memory");
      return;
    }
    state.SetIterationTime(moments[1] / 1e3);
    sums["bare_first_frame_ms"] += moments[0];
    sums["bare_peak_mb"] += raw["peak_mb"];
    sums["first_frame_ms"] += moments[1];
    sums["level_shown_ms"] += moments[2];
    sums["level_settled_ms"] += moments[3];
    sums["peak_mb"] += game["peak_mb"];
    sums["private_mb"] += game["private_mb"];
    sums["bare_private_mb"] += raw["private_mb"];
  }
  const double n = static_cast<double>(state.iterations());
  if (n > 0) {
    for (const auto& [name, total] : sums) state.counters[name] = total / n;
    Figures().push_back({"window first frame / bare window first frame", sums["first_frame_ms"] / sums["bare_first_frame_ms"]});
    Figures().push_back({"window first frame / goal 400 ms", sums["first_frame_ms"] / n / 400});
    Figures().push_back({"first level shown / goal 600 ms", sums["level_shown_ms"] / n / 600});
    Figures().push_back({"window peak memory / bare window peak memory", sums["peak_mb"] / sums["bare_peak_mb"]});
    Figures().push_back({"window peak memory / goal 128 MB", sums["peak_mb"] / n / 128});
    // The rest of the peak is mapped library code (the software rasteriser's LLVM alone is about 56 MB).
    if (sums["bare_private_mb"] > 0)
      Figures().push_back({"window own memory / bare window own memory", sums["private_mb"] / sums["bare_private_mb"]});
  }
  std::error_code ec;
  std::filesystem::remove_all(base, ec);
  std::filesystem::remove(log, ec);
  std::filesystem::remove(rawLog, ec);
}
BENCHMARK(BM_WindowStartUp)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

// The bare window program (run as a child of this benchmark).
int RawWindowChild(const std::string& logPath) {
  app::FpsLog log;
  if (!log.Open(logPath) || SDL_Init(SDL_INIT_VIDEO) != 0) return 1;
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
  SDL_Rect usable{0, 0, 1280, 1024};
  SDL_GetDisplayUsableBounds(0, &usable);
  // The game's window: 90% of the usable height at the 1242 x 2688 portrait aspect.
  int height = std::max(320, static_cast<int>(usable.h * 0.9f));
  int width = static_cast<int>(height * 1242.0 / 2688.0 + 0.5);
  SDL_Window* window = SDL_CreateWindow("bare", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, height,
                                        SDL_WINDOW_OPENGL | SDL_WINDOW_SHOWN);
  SDL_GLContext context = window ? SDL_GL_CreateContext(window) : nullptr;
  const char* missing = nullptr;
  if (!context || !eng::gl::Load(missing)) return 1;
  auto begin = std::chrono::steady_clock::now();
  eng::gl::ClearColor(0.2f, 0.1f, 0.3f, 1);
  eng::gl::Clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  SDL_GL_SwapWindow(window);
  log.Frame(std::chrono::duration<float, std::milli>(std::chrono::steady_clock::now() - begin).count(), 0);
  log.Close();
  SDL_GL_DeleteContext(context);
  SDL_DestroyWindow(window);
  SDL_Quit();
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::string(argv[1]) == kRawChild) return RawWindowChild(argv[2]);
  int status = cradle_bench::Main(argc, argv);
  std::printf("\n");  // the console reporter leaves a colour reset at the start of the next line
  for (const auto& [name, value] : Figures()) std::printf("ratio %s: %.2f\n", name.c_str(), value);
  return status;
}
