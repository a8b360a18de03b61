// The level spine's start-up costs, each against a real limit:
//  - `cradle --headless --seconds 0` as a process (boot, game scene, level templates) against an empty
//    process (/bin/true), both on the wall clock in each iteration (the counter ratio_to_empty_process);
//  - in process, from nothing to the first interactive frame of the first level (templates loaded,
//    sequencer started, level made, shown and begun) against the 400 ms a launch may take;
//  - a reload of the game scene (what every restart and skip costs) against a 60 fps frame.
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "app/App.h"
#include "bench/process.h"
#include "bench/ratio.h"
#include "bench/shipped.h"
#include "game/core/Events.h"
#include "game/core/GameLoop.h"
#include "game/core/LevelBase.h"
#include "platform/physics.h"
#include "platform/render.h"
#include "platform/engine/Content.h"
#include "platform/engine/Log.h"
#include "platform/engine/Resources.h"
#include "platform/engine/World.h"

namespace {

using cradle_bench::CradleProgram;
using cradle_bench::RunProcess;

constexpr float kFrame = 1.0f / 60.0f;

double WallSeconds(const std::vector<std::string>& args, bool& ok) {
  auto begin = std::chrono::steady_clock::now();
  ok = RunProcess(args);
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
}

// A child's time is not the parent's CPU time, so both processes are timed on the wall clock side by
// side in every iteration, and the ratio is reported as a counter.
void BM_CradleHeadlessProcess(benchmark::State& state) {
  const std::string program = CradleProgram();
  if (program.empty()) {
    state.SkipWithError("cradle program not found next to the benchmark");
    return;
  }
  const std::string dataDir = std::filesystem::temp_directory_path().string() + "/cradle-bench-" + std::to_string(getpid());
  double emptyTotal = 0, cradleTotal = 0;
  for (auto _ : state) {
    bool emptyOk = false, cradleOk = false;
    emptyTotal += WallSeconds({"/bin/true"}, emptyOk);
    double seconds = WallSeconds({program, "--headless", "--seconds", "0", "--data-dir", dataDir}, cradleOk);
    cradleTotal += seconds;
    state.SetIterationTime(seconds);
    if (!emptyOk || !cradleOk) state.SkipWithError("a process failed");
  }
  const double n = static_cast<double>(state.iterations());
  if (n > 0 && emptyTotal > 0) {
    state.counters["empty_process_ms"] = emptyTotal / n * 1e3;
    state.counters["cradle_ms"] = cradleTotal / n * 1e3;
    state.counters["ratio_to_empty_process"] = cradleTotal / emptyTotal;
  }
  std::error_code ec;
  std::filesystem::remove_all(dataDir, ec);
}
BENCHMARK(BM_CradleHeadlessProcess)->UseManualTime()->Iterations(20);

// Ratios below are of CPU time per iteration against real limits: the 400 ms a launch may take to its
// first frame, and the 60 fps frame a restart or skip should about fit in.
// Everything a fresh process does before the first level takes touches, minus the simulated waits'
// wall time (frames are stepped as fast as they run).
void BM_ColdStartToFirstInteractiveFrame(benchmark::State& state) {
  cradle_bench::RegisterShippedComponents();
  int frames = 0;
  for (auto _ : state) {
    Events::ClearAll();
    GameLoop::ResetStaticsForTests();
    LevelBase::IsLevelPlayable = false;
    eng::Resources::ClearCache();
    eng::World world;
    eng::Content::InstallSceneBuilder(world);
    world.Boot(GameLoop::kGameSceneIndex);
    frames = 0;
    while (!LevelBase::IsLevelPlayable && frames < 600) {
      world.Frame(kFrame);
      ++frames;
    }
    if (!LevelBase::IsLevelPlayable) state.SkipWithError("the first level never began");
  }
  state.counters["frames"] = frames;
}
BENCHMARK(BM_ColdStartToFirstInteractiveFrame);

void BM_SceneReload(benchmark::State& state) {
  cradle_bench::RegisterShippedComponents();
  Events::ClearAll();
  GameLoop::ResetStaticsForTests();
  GameLoop::IsAnyLevelLoaded = true;  // a reload never waits for the first-start second
  eng::World world;
  eng::Content::InstallSceneBuilder(world);
  world.Boot(GameLoop::kGameSceneIndex);
  world.Frame(kFrame);
  for (auto _ : state) {
    GameLoop::RestartLevel();
    world.Frame(kFrame);  // the reload happens at the end of this frame
    world.Frame(kFrame);  // the new sequencer makes the level
  }
}
BENCHMARK(BM_SceneReload);

}  // namespace

CRADLE_BENCH_RATIO_TO_SECONDS("BM_ColdStartToFirstInteractiveFrame", 0.4, "400 ms launch");
CRADLE_BENCH_RATIO_TO_SECONDS("BM_SceneReload", 1.0 / 60, "60 fps frame");
CRADLE_BENCH_MAIN()
