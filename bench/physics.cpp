// One physics step of 200 falling, colliding bodies against an empty frame of the same world clock,
// and the heap allocations a steady simulated frame makes (there should be none).
#include "bench/ratio.h"
#include "platform/engine/Object.h"
#include "platform/engine/World.h"
#include "platform/physics.h"
#include "support/AllocationCounter.h"

namespace {

constexpr float kFrame = 1.0f / 60;

// A ground slab and 200 spheres and boxes in a loose tower that falls and piles up. One physics step
// runs per frame (the fixed step equals the frame).
void BuildPile(eng::World& world) {
  world.time().fixedDeltaTime = kFrame;
  eng::Object* ground = world.CreateObject("Ground");
  ground->AddComponent<eng::BoxCollider>()->size = eng::vec3(30, 1, 30);
  for (int i = 0; i < 200; ++i) {
    eng::Object* o = world.CreateObject("Body");
    int x = i % 5, z = (i / 5) % 5, y = i / 25;
    o->transform().SetPosition(eng::vec3(float(x) * 1.05f, 1.0f + float(y) * 1.1f, float(z) * 1.05f));
    if (i % 2) o->AddComponent<eng::BoxCollider>();
    else o->AddComponent<eng::SphereCollider>();
    o->AddComponent<eng::Rigidbody>();
  }
}

void BM_EmptyFrame(benchmark::State& state) {
  eng::World world;
  world.time().fixedDeltaTime = kFrame;
  world.Frame(kFrame);
  for (auto _ : state) world.Frame(kFrame);
}
BENCHMARK(BM_EmptyFrame);

// The pile is rebuilt every 240 frames (outside the timing) so the bodies keep falling and colliding
// rather than all going to sleep.
void BM_Physics200BodiesOneStep(benchmark::State& state) {
  auto world = std::make_unique<eng::World>();
  BuildPile(*world);
  int frames = 0;
  for (auto _ : state) {
    world->Frame(kFrame);
    if (++frames == 240) {
      state.PauseTiming();
      world = std::make_unique<eng::World>();
      BuildPile(*world);
      frames = 0;
      state.ResumeTiming();
    }
  }
}
BENCHMARK(BM_Physics200BodiesOneStep);

void BM_PhysicsSteadyFrameAllocations(benchmark::State& state) {
  eng::World world;
  BuildPile(world);
  for (int i = 0; i < 120; ++i) world.Frame(kFrame);  // contacts and lists reach their sizes
  long frames = 0;
  long before = eng::test::AllocationCount();
  for (auto _ : state) {
    world.Frame(kFrame);
    ++frames;
  }
  long allocations = eng::test::AllocationCount() - before;
  state.counters["allocs_per_frame"] = frames ? double(allocations) / double(frames) : 0;
}
BENCHMARK(BM_PhysicsSteadyFrameAllocations)->Iterations(600);

// A ray from a pointer against the pile: what a drag tool pays per physics step.
void BM_Raycast(benchmark::State& state) {
  eng::World world;
  BuildPile(world);
  for (int i = 0; i < 240; ++i) world.Frame(kFrame);
  eng::RaycastHit hit;
  eng::Ray ray{eng::vec3(2, 20, 2), eng::vec3(0, -1, 0)};
  for (auto _ : state) benchmark::DoNotOptimize(eng::Physics::Raycast(ray, hit, 100));
}
BENCHMARK(BM_Raycast);

CRADLE_BENCH_RATIO("BM_Physics200BodiesOneStep", "BM_EmptyFrame");
CRADLE_BENCH_RATIO("BM_Raycast", "BM_EmptyFrame");

}  // namespace

CRADLE_BENCH_MAIN();
