// The shipped story as the player's device runs it, in this process on the null render device:
//  - the whole level list autoplayed through its playthrough scripts, as game seconds per CPU second
//    (the counter ratio_to_real_time: real time plays 1 game second a second), each level's frame cost
//    (mean CPU microseconds of a frame while that level was on, its loading included; the worst of its
//    play frames; apart, the worst of its load frames: the frame a level is made and the frame it starts)
//    and the CPU time of the frames before the first level exists (the program's start);
//  - each shipped level left idle once it is playable, and dragged through by one finger, counting the
//    heap allocations of its steady frames (the goal is none).
#include <time.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "app/App.h"
#include "bench/ratio.h"
#include "bench/shipped.h"
#include "game/core/AdHooks.h"
#include "game/core/Events.h"
#include "game/core/GameLoop.h"
#include "game/core/LevelBase.h"
#include "game/core/Playthrough.h"
#include "platform/backend/headless/ScriptedInput.h"
#include "platform/engine/Application.h"
#include "platform/engine/Content.h"
#include "platform/engine/Log.h"
#include "platform/engine/World.h"
#include "platform/prefs.h"
#include "platform/render.h"
#include "support/AllocationCounter.h"

namespace {

constexpr float kFrame = 1.0f / 60.0f;

double ThreadCpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// As in `cradle --autoplay`: the frames go to a null device that nobody inspects.
void Prepare() {
  cradle_bench::RegisterShippedGame("cradle-bench-story");
  eng::Graphics::SetNullDeviceUninspected(true);
}

void ResetGame() {
  Events::ClearAll();
  GameLoop::ResetStaticsForTests();
  ConnectAdvertsToGame();  // the reset forgot the SDK's advertisements
  LevelBase::IsLevelPlayable = false;
  eng::Prefs::DeleteAll();
}

const std::map<std::string, PlaythroughScript>& Scripts() {
  static std::map<std::string, PlaythroughScript> scripts = [] {
    std::vector<std::string> errors;
    auto loaded = PlaythroughScript::LoadFolder(std::string(CRADLE_SOURCE_DIR) + "/tests/playthrough", errors);
    for (const std::string& e : errors) std::fprintf(stderr, "story bench: %s\n", e.c_str());
    return loaded;
  }();
  return scripts;
}

std::vector<std::string> ShippedTemplates() {
  Prepare();
  eng::World world;
  return app::StartTemplateNames(world);
}

// CPU time of every frame, charged to the level that was on when it ran.
struct LevelFrames {
  int frames = 0;
  double seconds = 0, worst = 0, worstLoad = 0;
};

void BM_StoryAutoplay(benchmark::State& state) {
  Prepare();
  double gameSeconds = 0, cpuSeconds = 0;
  std::map<std::string, LevelFrames> levels;
  LevelFrames startup;
  bool allPlayed = true;
  for (auto _ : state) {
    ResetGame();
    // A level starts (LevelInit) the frame after it is made: both frames are its load, and a frame's
    // worst-case figure is settled one frame late to know which it was.
    static const int levelInitKey = 0;
    bool levelStarted = false;
    Events::AddEvent(Events::EventName::LevelInit,
                     Events::Action::Make(&levelInitKey, 1, [&](int32_t) { levelStarted = true; }));
    eng::World world;
    eng::Content::InstallSceneBuilder(world);
    eng::ScriptedInput pointer;
    world.SetInputSource(&pointer);
    LevelFrames current;
    LevelFrames* pendingInto = nullptr;
    double pendingSeconds = 0;
    auto settlePending = [&] {
      if (pendingInto) pendingInto->worst = std::max(pendingInto->worst, pendingSeconds);
      pendingInto = nullptr;
    };
    double frameStart = ThreadCpuSeconds();
    int hook = world.AddStageHook(eng::Stage::EndOfFrame, [&] {
      double now = ThreadCpuSeconds();
      const double spent = now - frameStart;
      // The frames before the first level exists are the program's start, not a level's.
      LevelFrames& into = GameLoop::IsAnyLevelLoaded ? current : startup;
      ++into.frames;
      into.seconds += spent;
      if (levelStarted) {
        if (pendingInto) pendingInto->worstLoad = std::max(pendingInto->worstLoad, pendingSeconds);
        pendingInto = nullptr;
        into.worstLoad = std::max(into.worstLoad, spent);
        levelStarted = false;
      } else {
        settlePending();
        pendingInto = &into;
        pendingSeconds = spent;
      }
      frameStart = now;
    });
    const double begin = ThreadCpuSeconds();
    world.Boot(GameLoop::kGameSceneIndex);
    PlaythroughRunner runner(world, pointer, kFrame);
    allPlayed &= runner.PlayLevelList(Scripts(), [&](const PlayedLevel& played) {
      if (!played.message.empty())
        std::fprintf(stderr, "story bench: %s: %s\n", played.Line().c_str(), played.message.c_str());
      settlePending();
      LevelFrames& total = levels[played.templateName];
      total.frames += current.frames;
      total.seconds += current.seconds;
      total.worst = std::max(total.worst, current.worst);
      total.worstLoad = std::max(total.worstLoad, current.worstLoad);
      current = LevelFrames{};
    });
    settlePending();
    cpuSeconds += ThreadCpuSeconds() - begin;
    gameSeconds += world.time().unscaledTime;
    world.RemoveStageHook(hook);
    world.SetInputSource(nullptr);
    world.NotifyQuit();
  }
  if (!allPlayed) state.SkipWithError("a level did not play to its end");
  if (cpuSeconds > 0) state.counters["ratio_to_real_time"] = gameSeconds / cpuSeconds;
  state.counters["startup_frames_ms"] = startup.seconds * 1e3;
  state.counters["game_seconds"] = gameSeconds / static_cast<double>(std::max<int64_t>(1, state.iterations()));
  for (const auto& [name, level] : levels) {
    if (level.frames == 0) continue;
    state.counters["frame_us_" + name] = level.seconds / level.frames * 1e6;
    state.counters["worst_frame_us_" + name] = level.worst * 1e6;
    state.counters["worst_load_frame_us_" + name] = level.worstLoad * 1e6;
  }
}
// One play of the story: the SDK starts once a process, and its simulated advertisements live on the
// clock of the world they were loaded in, as in `cradle --autoplay`.
BENCHMARK(BM_StoryAutoplay)->Unit(benchmark::kMillisecond)->Iterations(1);

// Starts the game at `templateName` and steps until the level takes touches (or, for a level held back
// by a screen before it, 10 s of that screen), then `warmFrames` more.
void StartLevel(eng::World& world, const std::string& templateName, int warmFrames) {
  ResetGame();
  GameLoop::StartTemplate = templateName;
  eng::Content::InstallSceneBuilder(world);
  world.Boot(GameLoop::kGameSceneIndex);
  for (int i = 0; i < 600 && !LevelBase::IsLevelPlayable; ++i) world.Frame(kFrame);
  for (int i = 0; i < warmFrames; ++i) world.Frame(kFrame);
}

// Heap allocations per frame over the steady frames of each shipped level; `finger` (when given) queues
// the pointer's moves for all of them before the counting starts.
void CountLevelAllocations(benchmark::State& state, const std::function<void(eng::ScriptedInput&, float)>& finger) {
  Prepare();
  constexpr int kWarm = 120, kCounted = 240;
  long allocations = 0, frames = 0;
  for (auto _ : state) {
    for (const std::string& name : ShippedTemplates()) {
      eng::World world;
      eng::ScriptedInput pointer;
      world.SetInputSource(&pointer);
      StartLevel(world, name, kWarm);
      if (finger) finger(pointer, (kCounted + 60) * kFrame);
      for (int i = 0; i < 30; ++i) world.Frame(kFrame);  // the finger is down and moving
      // Steady frames are those of a level in play: a finger that wins or loses it opens a result
      // screen, which is built once, so counting stops with the level's end.
      long made = 0;
      int counted = 0;
      while (counted < kCounted && LevelBase::IsLevelPlayable) {
        const long before = eng::test::AllocationCount();
        world.Frame(kFrame);
        if (!LevelBase::IsLevelPlayable) break;  // the frame that ended the level is not a steady one
        made += eng::test::AllocationCount() - before;
        ++counted;
      }
      state.counters["allocs_per_frame_" + name] = counted ? static_cast<double>(made) / counted : 0;
      state.counters["steady_frames_" + name] = counted;
      allocations += made;
      frames += counted;
      world.SetInputSource(nullptr);
      world.NotifyQuit();
    }
  }
  state.counters["allocs_per_frame"] = frames ? static_cast<double>(allocations) / static_cast<double>(frames) : 0;
}

void BM_LevelIdleAllocations(benchmark::State& state) { CountLevelAllocations(state, nullptr); }
BENCHMARK(BM_LevelIdleAllocations)->Unit(benchmark::kMillisecond)->Iterations(1);

// One finger pressed in the middle of the screen and moved round a slow circle (screen pixels).
void BM_LevelDragAllocations(benchmark::State& state) {
  CountLevelAllocations(state, [](eng::ScriptedInput& pointer, float seconds) {
    std::vector<glm::vec2> circle;
    for (int i = 0; i <= 64; ++i) {
      const float angle = static_cast<float>(i) * 6.2831853f / 16;
      circle.emplace_back(621 + 300 * std::cos(angle), 1344 + 300 * std::sin(angle));
    }
    pointer.Press(0, circle.front());
    pointer.DragPath(0, std::move(circle), seconds);
  });
}
BENCHMARK(BM_LevelDragAllocations)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

CRADLE_BENCH_MAIN();
