// One physics step of 200 falling, colliding bodies against the same scene stepped by raw Bullet (same
// shapes, masses, friction, solver and broadphase), a ray against the pile against Bullet's own ray
// test, and the heap allocations a steady simulated frame makes (there should be none).
#include <btBulletDynamicsCommon.h>

#include <memory>
#include <vector>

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

// The pile in raw Bullet: what the engine's physics step is built on, with nothing of the engine around it.
struct RawPile {
  btDefaultCollisionConfiguration configuration;
  btCollisionDispatcher dispatcher{&configuration};
  btDbvtBroadphase broadphase;
  btSequentialImpulseConstraintSolver solver;
  btDiscreteDynamicsWorld dynamics{&dispatcher, &broadphase, &solver, &configuration};
  btBoxShape groundShape{btVector3(15, 0.5f, 15)};
  btBoxShape boxShape{btVector3(0.5f, 0.5f, 0.5f)};
  btSphereShape sphereShape{0.5f};
  std::vector<std::unique_ptr<btDefaultMotionState>> states;
  std::vector<std::unique_ptr<btRigidBody>> bodies;

  RawPile() {
    dynamics.setGravity(btVector3(0, -9.81f, 0));
    Add(&groundShape, 0, btVector3(0, 0, 0));
    for (int i = 0; i < 200; ++i) {
      int x = i % 5, z = (i / 5) % 5, y = i / 25;
      Add(i % 2 ? static_cast<btCollisionShape*>(&boxShape) : &sphereShape, 1,
          btVector3(float(x) * 1.05f, 1.0f + float(y) * 1.1f, float(z) * 1.05f));
    }
  }
  ~RawPile() {
    for (auto& b : bodies) dynamics.removeRigidBody(b.get());
  }
  void Add(btCollisionShape* shape, float mass, btVector3 at) {
    btVector3 inertia(0, 0, 0);
    if (mass > 0) shape->calculateLocalInertia(mass, inertia);
    states.push_back(std::make_unique<btDefaultMotionState>(btTransform(btQuaternion::getIdentity(), at)));
    btRigidBody::btRigidBodyConstructionInfo info(mass, states.back().get(), shape, inertia);
    info.m_friction = 0.6f;
    bodies.push_back(std::make_unique<btRigidBody>(info));
    bodies.back()->setSleepingThresholds(0.05f, 0.05f);
    dynamics.addRigidBody(bodies.back().get());
  }
};

void BM_RawBullet200BodiesOneStep(benchmark::State& state) {
  auto pile = std::make_unique<RawPile>();
  int frames = 0;
  for (auto _ : state) {
    pile->dynamics.stepSimulation(kFrame, 0, kFrame);
    if (++frames == 240) {
      state.PauseTiming();
      pile = std::make_unique<RawPile>();
      frames = 0;
      state.ResumeTiming();
    }
  }
}
BENCHMARK(BM_RawBullet200BodiesOneStep);

void BM_RawBulletRayTest(benchmark::State& state) {
  RawPile pile;
  for (int i = 0; i < 240; ++i) pile.dynamics.stepSimulation(kFrame, 0, kFrame);
  const btVector3 from(2, 20, 2), to(2, -80, 2);
  for (auto _ : state) {
    btCollisionWorld::ClosestRayResultCallback hit(from, to);
    pile.dynamics.rayTest(from, to, hit);
    benchmark::DoNotOptimize(hit.m_closestHitFraction);
  }
}
BENCHMARK(BM_RawBulletRayTest);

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

CRADLE_BENCH_RATIO("BM_Physics200BodiesOneStep", "BM_RawBullet200BodiesOneStep");
CRADLE_BENCH_RATIO("BM_Raycast", "BM_RawBulletRayTest");

}  // namespace

CRADLE_BENCH_MAIN();
