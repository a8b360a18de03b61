// One frame of the engine with 1,000 objects and 1,000 running routines, against the same work written
// by hand (1,000 plain structs turned and 1,000 bare coroutines resumed); and heap allocations in a
// steady frame (the goal is zero).
#include <coroutine>
#include <vector>

#include "bench/ratio.h"
#include "platform/engine/Log.h"
#include "platform/engine/Routine.h"
#include "platform/engine/World.h"
#include "support/AllocationCounter.h"

namespace {

// The engine's side of the comparison: Update turns the object by 90 degrees per second and Pulse
// counts one tick per frame. Plain and BarePulse below do the same work, so a change here needs
// the same change there or the ratio loses its meaning.
class Spinner : public eng::Component {
 public:
  void Update() override {
    angle += eng::Time::DeltaTime() * 90.0f;
    transform().SetLocalRotation(eng::EulerToQuat(eng::vec3(0, angle, 0)));
  }
  // Never finishes, so the number of running routines stays constant through the measured frames.
  eng::Routine Pulse() {
    for (;;) {
      co_await eng::Wait::NextFrame();
      ticks += 1;
    }
  }
  float angle = 0;
  int ticks = 0;
};

void Populate(eng::World& world, int count) {
  eng::Object* root = world.CreateObject("Root");
  for (int i = 0; i < count; ++i) {
    eng::Object* o = world.CreateObject("Item", &root->transform());
    auto* s = o->AddComponent<Spinner>();
    s->StartRoutine(s->Pulse());
  }
}

// The floor: what the objects and routines do, with no engine around them.
struct BareRoutine {
  struct promise_type {
    BareRoutine get_return_object() { return {std::coroutine_handle<promise_type>::from_promise(*this)}; }
    std::suspend_always initial_suspend() noexcept { return {}; }
    // Suspending at the end leaves the coroutine frame alive until destroy() is called on the
    // handle; BareRoutine has no destructor to do it.
    std::suspend_always final_suspend() noexcept { return {}; }
    void return_void() {}
    void unhandled_exception() {}
  };
  std::coroutine_handle<promise_type> handle;
};

BareRoutine BarePulse(int& ticks) {
  for (;;) {
    co_await std::suspend_always{};
    ticks += 1;
  }
}

void BM_HandWritten1000ObjectsAndRoutines(benchmark::State& state) {
  struct Plain {
    float angle = 0;
    eng::quat rotation{1, 0, 0, 0};
    int ticks = 0;
  };
  // Sized up front because each coroutine keeps a reference to its object's `ticks`; growing the
  // vector later would leave those references dangling.
  std::vector<Plain> objects(1000);
  std::vector<BareRoutine> routines;
  for (Plain& p : objects) {
    routines.push_back(BarePulse(p.ticks));
    // Runs each coroutine up to its first co_await, so that every timed resume adds exactly one
    // tick.
    routines.back().handle.resume();
  }
  const float dt = 1.0f / 60;
  for (auto _ : state) {
    for (Plain& p : objects) {
      // 90 degrees per second at 1/60 s is 1.5 degrees per iteration.
      p.angle += dt * 90.0f;
      p.rotation = eng::EulerToQuat(eng::vec3(0, p.angle, 0));
    }
    for (BareRoutine& r : routines) r.handle.resume();
    benchmark::DoNotOptimize(objects.data());
  }
  // The coroutines loop forever, so destroying them is what frees their frames.
  for (BareRoutine& r : routines) r.handle.destroy();
}
BENCHMARK(BM_HandWritten1000ObjectsAndRoutines);

void BM_Frame1000ObjectsAndRoutines(benchmark::State& state) {
  eng::World world;
  Populate(world, 1000);
  for (int i = 0; i < 3; ++i) world.Frame(1.0f / 60);  // starts run, lists settle
  for (auto _ : state) world.Frame(1.0f / 60);
}
BENCHMARK(BM_Frame1000ObjectsAndRoutines);

void BM_SteadyFrameAllocations(benchmark::State& state) {
  eng::World world;
  Populate(world, 1000);
  for (int i = 0; i < 3; ++i) world.Frame(1.0f / 60);
  long frames = 0;
  // Read after the warm-up frames, so building the world and starting the routines are not
  // counted.
  long before = eng::test::AllocationCount();
  for (auto _ : state) {
    world.Frame(1.0f / 60);
    ++frames;
  }
  long allocations = eng::test::AllocationCount() - before;
  state.counters["allocs_per_frame"] = frames ? static_cast<double>(allocations) / static_cast<double>(frames) : 0;
}
BENCHMARK(BM_SteadyFrameAllocations);

CRADLE_BENCH_RATIO("BM_Frame1000ObjectsAndRoutines", "BM_HandWritten1000ObjectsAndRoutines");

}  // namespace

CRADLE_BENCH_MAIN();
