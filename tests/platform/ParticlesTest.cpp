/*
 * Runs particle systems frame by frame in a headless world and checks what they emit, how live
 * particles move and what a collision does to them. The fixture builds an emitter with automatic
 * play and the emission rate switched off, so a test starts emission itself through Play or Emit
 * and then reads copies of the live particles. Collision cases add a box whose top lies 1.5 below
 * the emitter, and a small recorder component keeps the hit messages. The determinism case builds
 * worlds of its own, and the last case fills the system's fields from JSON.
 */
#include "platform/particles.h"

#include <gtest/gtest.h>
#include <malloc.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "platform/animation.h"
#include "platform/engine/Object.h"
#include "platform/engine/World.h"
#include "platform/physics.h"
#include "support/HeadlessWorld.h"

namespace eng {
namespace {

using test::HeadlessWorld;

// Sits on the emitter and on the floor alike, so one type can check both ends of a hit; names are
// kept in order of arrival.
struct HitRecorder : Component {
  std::vector<std::string> hits;
  void OnParticleHit(Object& other) override { hits.push_back(other.name()); }
};

class ParticlesTest : public HeadlessWorld {
 protected:
  // An emitter at (0, 2, 0) pointing straight down: a cone of angle 0 and radius 0 shoots along its +Z.
  ParticleSystem* Emitter(const char* name = "Emitter") {
    Object* o = world.CreateObject(name);
    o->transform().SetPosition(vec3(0, 2, 0));
    o->transform().SetRotation(EulerToQuat(vec3(90, 0, 0)));  // +Z turned to -Y
    auto* system = o->AddComponent<ParticleSystem>();
    // Without this the system could emit before the test has set its rates and bursts, and exact
    // counts would no longer hold.
    system->playOnAwake = false;
    system->angle = 0;
    system->radius = 0;
    system->startSpeed = 2;
    system->startLifetime = 10;
    system->startSize = 0.1f;
    system->rateOverTime = 0;
    // World space lets tests compare particle positions directly with world coordinates such as
    // the floor's top.
    system->simulationSpace = ParticleSystem::SimulationSpace::World;
    return system;
  }
  Object* Floor() {
    Object* floor = world.CreateObject("Floor");
    floor->AddComponent<BoxCollider>()->size = vec3(10, 1, 10);  // top at y 0.5
    return floor;
  }
  // Returns copies, so changing them has no effect until they go back through SetParticles. The
  // buffer is sized from the live count and then cut to the number GetParticles really wrote.
  std::vector<Particle> Live(const ParticleSystem& s) {
    std::vector<Particle> out(size_t(s.particleCount()));
    out.resize(size_t(s.GetParticles(out.data(), int(out.size()))));
    return out;
  }
};

TEST_F(ParticlesTest, RateBurstsAndTheLoopEmitTheRightCounts) {
  ParticleSystem* s = Emitter();
  s->rateOverTime = 30;
  s->bursts.push_back({0, 5, 1, 0});
  s->bursts.push_back({0.5f, 2, 3, 0.1f});  // 2 at 0.5, 0.6 and 0.7 s
  s->duration = 1;
  s->Play();
  Step();
  EXPECT_EQ(s->particleCount(), 5) << "the burst at 0; the rate owes half a particle";
  Step(58);  // 59 frames: just before the end of the first cycle
  // At 30 a second a 1/60 s frame owes half a particle, so 59 frames give 29 whole ones. With 5
  // from the first burst and 3 x 2 from the second that makes 40, give or take one for rounding at
  // the frame edge.
  EXPECT_NEAR(s->particleCount(), 5 + 29 + 6, 1);
  int afterOne = s->particleCount();
  StepSeconds(0.5f);
  // Half a second more brings about 15 from the rate and 5 from the burst at time 0. The bound is
  // a minimum because the second burst's first round falls right at the end of this span.
  EXPECT_GE(s->particleCount(), afterOne + 5 + 14) << "the loop bursts again at its start";
  EXPECT_TRUE(s->isEmitting());
  EXPECT_TRUE(s->isPlaying());
}

TEST_F(ParticlesTest, TheLifetimePoolStopAndClearRules) {
  ParticleSystem* s = Emitter();
  s->maxParticles = 20;
  s->rateOverTime = 100;
  s->startLifetime = 0.5f;
  s->Play();
  // The rate asks for about 30 particles in this time and none is older than its 0.5 s life yet,
  // so the pool size alone holds the count at 20.
  StepSeconds(0.3f);
  EXPECT_EQ(s->particleCount(), 20) << "capped by the pool";
  s->Stop();  // live ones finish
  EXPECT_FALSE(s->isEmitting());
  EXPECT_TRUE(s->IsAlive());
  int before = s->particleCount();
  Step();
  EXPECT_LE(s->particleCount(), before);
  // Longer than the 0.5 s lifetime, so even a particle born just before Stop has expired.
  StepSeconds(0.6f);
  EXPECT_EQ(s->particleCount(), 0);
  EXPECT_FALSE(s->IsAlive());

  s->Play();
  StepSeconds(0.1f);
  EXPECT_GT(s->particleCount(), 0);
  s->Stop(ParticleSystem::StopBehavior::StopEmittingAndClear);
  EXPECT_EQ(s->particleCount(), 0);
  s->Emit(3);
  EXPECT_EQ(s->particleCount(), 3) << "Emit works while stopped";
  s->Clear();
  EXPECT_EQ(s->particleCount(), 0);

  // A cycle that does not loop ends the emission by itself.
  s->looping = false;
  s->duration = 0.2f;
  s->Play();
  // The 0.2 s cycle is long over, while particles born late in it still have life left: both flags
  // describe the emission, not the live particles.
  StepSeconds(0.4f);
  EXPECT_FALSE(s->isEmitting());
  EXPECT_FALSE(s->isPlaying());
}

TEST_F(ParticlesTest, ParticlesMoveByStartSpeedGravityModifierAndSimulationSpeed) {
  ParticleSystem* s = Emitter();
  s->gravityModifier = 0.5f;
  s->Emit(1);
  Step(30);  // 0.5 s
  std::vector<Particle> p = Live(*s);
  ASSERT_EQ(p.size(), 1u);
  // Half gravity is -4.905. After 0.5 s the speed is -2 - 2.4525 = -4.4525 and the height about 2
  // - 1 - 0.613 = 0.387. The height gets a wide tolerance because stepping by frames differs from
  // the exact parabola by about 0.02.
  float g = -9.81f * 0.5f;
  EXPECT_NEAR(p[0].velocity.y, -2 + g * 0.5f, 1e-3f);
  EXPECT_NEAR(p[0].position.x, 0.0f, 1e-5f);
  EXPECT_NEAR(p[0].position.y, 2 - 2 * 0.5f + 0.5f * g * 0.25f, 0.05f);
  EXPECT_NEAR(p[0].remainingLifetime, 10 - 0.5f, 1e-3f);

  s->simulationSpeed = 2;
  Step(30);
  // 30 frames at double speed age the particle by 1 s, on top of the 0.5 s before.
  EXPECT_NEAR(Live(*s)[0].remainingLifetime, 10 - 1.5f, 1e-3f) << "twice the time passed";
  s->simulationSpeed = 0;
  vec3 frozen = Live(*s)[0].position;
  Step(5);
  EXPECT_EQ(Live(*s)[0].position, frozen);
  // Time is stopped before the simulation speed goes back to 1, so no frame runs with both
  // switched on and the frozen position stays comparable.
  world.time().timeScale = 0;
  s->simulationSpeed = 1;
  Step(5);
  EXPECT_EQ(Live(*s)[0].position, frozen) << "game time stopped";
}

TEST_F(ParticlesTest, ShapesPlaceAndAimNewParticles) {
  ParticleSystem* s = Emitter();
  s->shape = ParticleSystem::Shape::Sphere;
  s->radius = 0.5f;
  // No frame runs between Emit and the checks, so these are the positions and velocities at birth,
  // before any movement.
  s->Emit(50);
  for (const Particle& p : Live(*s)) {
    vec3 offset = p.position - vec3(0, 2, 0);
    EXPECT_LE(glm::length(offset), 0.5f + 1e-5f);
    EXPECT_NEAR(glm::length(p.velocity), 2.0f, 1e-4f);
    EXPECT_GT(glm::dot(glm::normalize(p.velocity), glm::normalize(offset)), 0.999f) << "outwards";
  }
  s->Clear();
  s->shape = ParticleSystem::Shape::Cone;
  s->angle = 30;
  s->radius = 1;
  s->Emit(50);
  for (const Particle& p : Live(*s)) {
    vec3 offset = p.position - vec3(0, 2, 0);
    EXPECT_NEAR(offset.y, 0.0f, 1e-5f) << "on the base disc";
    EXPECT_LE(glm::length(offset), 1.0f + 1e-5f);
    // The emitter is turned to face down, so the cone's axis in world space is -Y and the spread
    // is measured from there.
    float fromAxis = glm::degrees(std::acos(glm::dot(glm::normalize(p.velocity), vec3(0, -1, 0))));
    EXPECT_LE(fromAxis, 30.0f + 1e-3f);
  }
  s->Clear();
  s->shape = ParticleSystem::Shape::Point;
  s->startColor = Color{1, 0.5f, 0, 0.5f};
  s->startSize = MinMaxFloat(0.2f, 0.4f);
  s->Emit(20);
  for (const Particle& p : Live(*s)) {
    EXPECT_EQ(p.position, vec3(0, 2, 0));
    EXPECT_NEAR(p.velocity.y, -2.0f, 1e-5f);
    // Colour floats become bytes by rounding: 0.5 x 255 = 127.5 gives 128.
    EXPECT_EQ(p.startColor, (Color32{255, 128, 0, 128}));
    EXPECT_GE(p.startSize, 0.2f);
    EXPECT_LE(p.startSize, 0.4f);
  }
}

TEST_F(ParticlesTest, TheLiveBufferCanBeReadAndWrittenBack) {
  ParticleSystem* s = Emitter();
  s->Emit(4);
  std::vector<Particle> p = Live(*s);
  ASSERT_EQ(p.size(), 4u);
  p[0].startColor.a = 10;
  p[1].remainingLifetime = 0;  // dies at the next step
  p[2].position = vec3(5, 5, 5);
  p[3].velocity = vec3(1, 0, 0);
  s->SetParticles(p.data(), 4);
  EXPECT_EQ(Live(*s)[0].startColor.a, 10);
  Step();
  std::vector<Particle> after = Live(*s);
  ASSERT_EQ(after.size(), 3u);
  bool moved = false, pushed = false;
  // Searches all survivors instead of using indices, because the death of particle 1 may have
  // changed the order. The moved one kept its downward speed of 2, so one frame takes it from y 5
  // to about 4.967.
  for (const Particle& q : after) {
    moved = moved || glm::length(q.position - vec3(5, 5 - 2 * kFrame, 5)) < 1e-4f;
    pushed = pushed || q.velocity.x == 1.0f;
  }
  EXPECT_TRUE(moved);
  EXPECT_TRUE(pushed);
  Particle too[30];
  s->maxParticles = 8;
  s->SetParticles(too, 30);
  EXPECT_EQ(s->particleCount(), 8) << "never beyond the pool";
}

TEST_F(ParticlesTest, HitsReportTheObjectToBothSidesWithIntersectionPoints) {
  Object* floor = Floor();
  auto* floorSeen = floor->AddComponent<HitRecorder>();
  ParticleSystem* s = Emitter();
  auto* emitterSeen = s->object().AddComponent<HitRecorder>();
  s->collision = true;
  s->bounce = 0;
  s->dampen = 1;
  s->Emit(3);
  std::vector<ParticleCollisionEvent> events;
  // Stops in the frame of the hit, while the events for the floor can still be read. All three
  // particles start at the same point with the same velocity, so they land together and give three
  // events.
  bool hit = StepUntil([&] { return s->GetCollisionEvents(*floor, events) > 0; }, 2.0f);
  ASSERT_TRUE(hit);
  EXPECT_EQ(events.size(), 3u);
  // The intersection lies on the surface itself, not at the particle's centre, which is 0.05
  // higher.
  EXPECT_NEAR(events[0].intersection.y, 0.5f, 1e-3f);
  EXPECT_NEAR(events[0].normal.y, 1.0f, 1e-4f);
  // The velocity is the one before the hit was answered: with no bounce and full dampening the one
  // after it would be near zero.
  EXPECT_LT(events[0].velocity.y, -1.0f);
  EXPECT_EQ(events[0].other, floor);
  ASSERT_FALSE(floorSeen->hits.empty());
  EXPECT_EQ(floorSeen->hits[0], "Emitter");
  ASSERT_FALSE(emitterSeen->hits.empty());
  EXPECT_EQ(emitterSeen->hits[0], "Floor");
  EXPECT_EQ(floorSeen->hits.size(), emitterSeen->hits.size()) << "one message per hit object per frame";
  // No bounce, full dampening: they rest on the floor, their radius above it.
  Step(30);
  for (const Particle& p : Live(*s)) {
    EXPECT_NEAR(p.position.y, 0.5f + 0.05f, 1e-3f);
    EXPECT_NEAR(glm::length(p.velocity), 0.0f, 0.2f);
  }
}

TEST_F(ParticlesTest, BounceKillAndLayerMasksDecideWhatHappensAtAHit) {
  // Layer names and collision settings belong to Physics as a whole, not to this world, so the
  // test resets them at both ends.
  Physics::ResetSettings();
  Physics::SetLayerName(8, "Glass");
  Object* floor = Floor();
  ParticleSystem* s = Emitter();
  s->collision = true;
  s->bounce = 1;
  s->dampen = 0;
  s->Emit(1);
  // The drop is 2 - 0.5 - 0.05 = 1.45 at speed 2, hence 0.725 s; the rest of the second is spent
  // rising.
  StepSeconds(1.0f);  // the floor is reached after 0.725 s
  ASSERT_EQ(s->particleCount(), 1);
  EXPECT_GT(Live(*s)[0].velocity.y, 0.5f) << "bounced up";

  s->Clear();
  s->killOnCollision = true;
  s->Emit(5);
  StepSeconds(1.0f);
  EXPECT_EQ(s->particleCount(), 0);

  s->killOnCollision = false;
  floor->GetComponent<BoxCollider>()->layer.index = 8;
  // All bits but bit 8, the layer the floor was just moved to. In 1.5 s the particle covers 3
  // units and ends near y -1.
  s->collidesWith = LayerMask{~(1u << 8)};
  s->Emit(1);
  StepSeconds(1.5f);
  EXPECT_LT(Live(*s)[0].position.y, 0.0f) << "passed through a layer it does not collide with";
  Physics::ResetSettings();
}

TEST_F(ParticlesTest, DampeningAboveOneStopsParticlesDeadInsteadOfFlingingThem) {
  Floor();
  ParticleSystem* s = Emitter();
  s->collision = true;
  s->bounce = 0;
  // A plain factor of 1 - dampen would be a huge negative number here and throw the particle away,
  // so the effect has to stop at full dampening.
  s->dampen = std::numeric_limits<float>::max();  // what a gel emitter sets when it is switched off
  s->startSpeed = 2;
  s->Emit(1);
  Particle sideways = Live(*s)[0];
  sideways.velocity = vec3(3, -2, 0);
  s->SetParticles(&sideways, 1);
  StepSeconds(1.5f);
  Particle p = Live(*s)[0];
  EXPECT_TRUE(std::isfinite(p.position.x));
  EXPECT_NEAR(p.position.y, 0.55f, 1e-3f);
  // It lands after about 0.725 s at x near 2.2. Had it kept sliding at speed 3 it would be at 4.5
  // by now.
  EXPECT_LT(std::fabs(p.position.x), 3.0f) << "stopped where it landed";
  EXPECT_NEAR(glm::length(p.velocity), 0.0f, 0.2f);
}

TEST_F(ParticlesTest, StickyDropsStayOnASlopeAndStopAgeingWhileMissesDieOfAge) {
  // A slope of 40 degrees under the emitter, a short life: drops that land must not slide off or expire.
  Object* slope = Floor();
  slope->transform().SetRotation(EulerToQuat(vec3(0, 0, 40)));
  ParticleSystem* s = Emitter();
  s->collision = true;
  s->bounce = 0;
  s->dampen = 1;
  s->stickOnCollision = true;
  s->startLifetime = 2;
  s->Emit(1);
  // The lambda reads element 0 unchecked, which holds because the 2 s life outlasts the 1 s limit.
  ASSERT_TRUE(StepUntil([&] { return Live(*s)[0].stuck; }, 1.0f));
  const Particle landed = Live(*s)[0];
  EXPECT_EQ(landed.velocity, vec3(0));
  StepSeconds(5);  // longer than its life
  ASSERT_EQ(s->particleCount(), 1);
  EXPECT_EQ(Live(*s)[0].position, landed.position);
  EXPECT_EQ(Live(*s)[0].remainingLifetime, landed.remainingLifetime);

  // One that lands nowhere falls on and dies at its age.
  slope->SetActive(false);
  s->Emit(1);
  StepSeconds(2.5f);
  // The one left is the first drop: it stays stuck although the slope is inactive, while the
  // second reached its age of 2 s in the air.
  EXPECT_EQ(s->particleCount(), 1);
}

TEST_F(ParticlesTest, TriggersAreNotHit) {
  Object* floor = Floor();
  floor->GetComponent<BoxCollider>()->isTrigger = true;
  ParticleSystem* s = Emitter();
  s->collision = true;
  s->Emit(1);
  StepSeconds(1.5f);
  EXPECT_LT(Live(*s)[0].position.y, 0.0f);
}

// Builds a fresh world for each call, so the seed is the sole difference between runs. It leaves
// playOnAwake alone and lets the system start by itself.
std::vector<vec3> Spray(uint32_t seed) {
  World w;
  Object* floor = w.CreateObject("Floor");
  floor->AddComponent<BoxCollider>()->size = vec3(10, 1, 10);
  Object* o = w.CreateObject("Spray");
  o->transform().SetPosition(vec3(0, 3, 0));
  auto* s = o->AddComponent<ParticleSystem>();
  s->randomSeed = seed;
  s->shape = ParticleSystem::Shape::Sphere;
  s->collision = true;
  s->gravityModifier = 1;
  s->startSpeed = MinMaxFloat(1, 3);
  s->rateOverTime = 50;
  s->simulationSpace = ParticleSystem::SimulationSpace::World;
  for (int i = 0; i < 120; ++i) w.Frame(1.0f / 60);
  std::vector<vec3> positions;
  for (int i = 0; i < s->particleCount(); ++i) positions.push_back(s->liveParticles()[i].position);
  return positions;
}

// Positions are compared bit for bit. The third run with another seed proves that the seed is
// really used.
TEST(ParticleDeterminism, TheSameSeedGivesTheSameParticles) {
  std::vector<vec3> a = Spray(7), b = Spray(7), c = Spray(8);
  ASSERT_GT(a.size(), 50u);
  EXPECT_EQ(a, b);
  EXPECT_NE(a, c);
}

TEST_F(ParticlesTest, SteadyFramesDoNotGrowTheHeap) {
  Floor();
  ParticleSystem* s = Emitter();
  s->collision = true;
  s->rateOverTime = 200;
  s->maxParticles = 300;
  s->bounce = 0.5f;
  s->Play();
  StepSeconds(2.0f);  // the pool is full and every list has its size
  // Reads the bytes glibc's malloc has handed out. 2 s at 200 a second fill the pool of 300, and
  // bounces go on during the measured frames, so lists that kept growing would show up as a
  // difference.
  size_t before = mallinfo2().uordblks;
  Step(60);
  EXPECT_EQ(mallinfo2().uordblks, before);
  EXPECT_EQ(s->particleCount(), 300);
}

TEST_F(ParticlesTest, ContentFieldsReadNumbersRangesAndNames) {
  FieldContext context;
  Object* o = world.CreateTemplate("T");
  auto* s = o->AddComponent<ParticleSystem>();
  Json fields = Json::parse(R"({"startLifetime": [1, 2], "startSpeed": 3, "shape": "Sphere", "simulationSpace": "World",
                                "bursts": [{"time": 0.5, "count": 4}], "collidesWith": "Everything", "startColor": "#FF000080"})");
  Fields reader(Fields::Mode::Read, fields, context, "");
  s->Reflect(reader);
  EXPECT_TRUE(context.errors.empty());
  EXPECT_EQ(s->startLifetime.min, 1.0f);
  EXPECT_EQ(s->startLifetime.max, 2.0f);
  EXPECT_EQ(s->startSpeed.min, 3.0f);
  EXPECT_EQ(s->shape, ParticleSystem::Shape::Sphere);
  ASSERT_EQ(s->bursts.size(), 1u);
  EXPECT_EQ(s->bursts[0].count, 4);
  Json bad = Json::parse(R"({"startSize": "big"})");
  Fields badReader(Fields::Mode::Read, bad, context, "");
  s->Reflect(badReader);
  // The context is shared by both reads and was empty after the first, so this single error comes
  // from the bad size.
  ASSERT_EQ(context.errors.size(), 1u);
  EXPECT_NE(context.errors[0].find("/startSize"), std::string::npos);
  EXPECT_EQ(s->startSize.min, 1.0f) << "a bad value keeps the default";
}

}  // namespace
}  // namespace eng
