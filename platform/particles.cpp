// Particle simulation: emission from the shape, integration, world collisions by ray per particle,
// collision messages after the pass.
#include "platform/particles.h"

#include <algorithm>
#include <cmath>

#include "platform/animation.h"
#include "platform/engine/ComponentTypes.h"
#include "platform/engine/Log.h"
#include "platform/engine/Object.h"
#include "platform/engine/World.h"
#include "platform/render.h"

namespace eng {
namespace {

constexpr int kMaxPool = 100000;
// Collision events kept per frame and system; later hits still bounce but are not listed.
constexpr int kMaxHitsPerFrame = 512;

// Adding 0.5 before the truncating cast rounds to nearest: 0.5 becomes 128.
uint8_t ToByte(float v) { return uint8_t(std::clamp(v, 0.0f, 1.0f) * 255.0f + 0.5f); }

}  // namespace

void ReadField(FieldContext& c, const Json& j, MinMaxFloat& v, const std::string& at) {
  if (j.is_number()) {
    v = MinMaxFloat(j.get<float>());
  } else if (j.is_array() && j.size() == 2 && j[0].is_number() && j[1].is_number()) {
    v = MinMaxFloat(j[0].get<float>(), j[1].get<float>());
  } else {
    // `v` keeps its earlier value when the JSON has the wrong form.
    c.Error(at, "expected a number or [min, max]");
  }
}

// Writes the shorter form when both ends agree, so [3, 3] is saved as 3; ReadField accepts either
// form.
Json WriteField(FieldContext&, const MinMaxFloat& v) {
  if (v.min == v.max) return v.min;
  return Json::array({v.min, v.max});
}

// ---- the system -------------------------------------------------------------------------------

float ParticleSystem::Random01() {
  // xorshift32: cheap, and the same seed gives the same particles on every platform.
  rng_ ^= rng_ << 13;
  // A state of 0 would stay 0 through these shifts, which is why Spawn replaces a seed of 0 with
  // 1.
  rng_ ^= rng_ >> 17;
  rng_ ^= rng_ << 5;
  // Keeps the top 24 bits, which a float holds exactly, so the result stays below 1.
  return float(rng_ >> 8) / float(1u << 24);
}

void ParticleSystem::EnsurePool() {
  int size = std::clamp(maxParticles, 0, kMaxPool);
  if (maxParticles != size) {
    ENG_LOG_WARN("ParticleSystem on \"%s\": maxParticles %d must be 0..%d", object().name().c_str(), maxParticles, kMaxPool);
    // Written back so the warning is not repeated on the next call.
    maxParticles = size;
  }
  if (int(pool_.size()) == size) return;
  // May move the pool, so hold no Particle reference across this call. Shrinking drops the
  // particles past the new size.
  pool_.resize(size_t(size));
  count_ = std::min(count_, size);
  hits_.reserve(size_t(std::min(size, kMaxHitsPerFrame)));
  // This capacity is also the limit on listed objects: Collide adds one only while there is room.
  hitObjects_.reserve(64);
}

// In World space the particles already hold world positions; otherwise they live in the emitter's
// space and move along with it.
mat4 ParticleSystem::simulationToWorld() const {
  if (simulationSpace == SimulationSpace::World) return mat4(1.0f);
  return transform().localToWorld();
}

// Appends new particles behind the live ones and stops quietly once the pool is full.
void ParticleSystem::Spawn(int count) {
  EnsurePool();
  // Seeding waits for the first particles after Play, so a randomSeed set in between still takes
  // effect.
  if (reseed_ && count > 0) {
    rng_ = randomSeed ? randomSeed : 1;
    reseed_ = false;
  }
  mat4 emitterToSimulation = simulationSpace == SimulationSpace::World ? transform().localToWorld() : mat4(1.0f);
  // Uses rotation alone, so the object's scale does not change the start speed in World space.
  glm::mat3 directionToSimulation = simulationSpace == SimulationSpace::World ? glm::mat3_cast(transform().rotation()) : glm::mat3(1.0f);
  Color32 color{ToByte(startColor.r), ToByte(startColor.g), ToByte(startColor.b), ToByte(startColor.a)};
  // Equal ends draw no random number. Turning a constant into a range therefore shifts all later
  // draws for the same seed.
  auto pick = [this](const MinMaxFloat& v) { return v.min == v.max ? v.min : v.min + (v.max - v.min) * Random01(); };
  for (int n = 0; n < count && count_ < int(pool_.size()); ++n) {
    vec3 origin(0), direction(0, 0, 1);
    switch (shape) {
      case Shape::Cone: {
        // A point on the base disc; the direction leans out by the cone angle in proportion to the radius.
        float r = std::sqrt(Random01()), turn = Random01() * 6.2831853f;
        // The square root in r spreads points evenly over the disc instead of crowding the centre:
        // a draw of 0.25 gives r 0.5, and a quarter of the area lies within half the radius.
        vec2 disc(std::cos(turn) * r, std::sin(turn) * r);
        origin = vec3(disc * radius, 0);
        // The clamp keeps the tangent finite. At 45 degrees, a point on the rim leans out by 45
        // and one at half the radius by about 26.6.
        float spread = std::tan(glm::radians(std::clamp(angle, 0.0f, 89.0f)));
        direction = glm::normalize(vec3(disc * spread, 1));
        break;
      }
      case Shape::Sphere: {
        // Draws points in a cube until one falls inside the unit ball, which fills the sphere
        // evenly. Points almost at the centre are redrawn because they give no usable direction.
        vec3 d;
        do d = vec3(Random01(), Random01(), Random01()) * 2.0f - 1.0f;
        while (glm::dot(d, d) > 1 || glm::dot(d, d) < 1e-6f);
        origin = d * radius;
        direction = glm::normalize(d);
        break;
      }
      case Shape::Point: break;
    }
    // Live particles occupy the pool from 0 to count_ - 1, without gaps.
    Particle& p = pool_[size_t(count_++)];
    p.position = vec3(emitterToSimulation * vec4(origin, 1));
    p.velocity = directionToSimulation * direction * pick(startSpeed);
    p.startColor = color;
    p.startSize = pick(startSize);
    p.startLifetime = std::max(pick(startLifetime), 1e-4f);
    p.remainingLifetime = p.startLifetime;
    p.randomSeed = rng_;
  }
}

// Calling this while playing leaves clock and seed alone. After a stop it restarts both, and
// particles still alive stay.
void ParticleSystem::Play() {
  EnsurePool();
  if (!playing_) {
    time_ = 0;
    emitDebt_ = 0;
    cycleStart_ = true;
    reseed_ = true;
  }
  playing_ = emitting_ = true;
}

// Without the clear, live particles go on moving and ageing, because Simulate checks only
// emitting_ and only for emission.
void ParticleSystem::Stop(StopBehavior behavior) {
  playing_ = emitting_ = false;
  if (behavior == StopBehavior::StopEmittingAndClear) Clear();
}

void ParticleSystem::Clear() { count_ = 0; }

void ParticleSystem::Emit(int count) {
  if (count > 0) Spawn(count);
}

int ParticleSystem::GetParticles(Particle* out, int capacity) const {
  int n = std::clamp(capacity, 0, count_);
  if (out) std::copy(pool_.begin(), pool_.begin() + n, out);
  return out ? n : 0;
}

void ParticleSystem::SetParticles(const Particle* particles, int count) {
  EnsurePool();
  int n = std::clamp(count, 0, int(pool_.size()));
  // A null array empties the system.
  if (!particles) n = 0;
  std::copy(particles, particles + n, pool_.begin());
  count_ = n;
}

// The hits come from the latest Simulate and are dropped when the next one starts.
int ParticleSystem::GetCollisionEvents(const Object& other, std::vector<ParticleCollisionEvent>& out) const {
  out.clear();
  for (const ParticleCollisionEvent& e : hits_)
    if (e.other == &other) out.push_back(e);
  return int(out.size());
}

// Moves a particle that crossed a collider back onto its surface and bounces it.
void ParticleSystem::Collide(PhysicsWorld& physics, Particle& p, vec3 before, const mat4& toWorld, const mat4& toSimulation) {
  // Rays are cast in world space, so both ends of the step are converted first.
  vec3 from = vec3(toWorld * vec4(before, 1)), to = vec3(toWorld * vec4(p.position, 1));
  vec3 path = to - from;
  float length = glm::length(path);
  float particleRadius = std::max(p.startSize * 0.5f * radiusScale, 0.0f);
  if (length < 1e-7f) return;
  RaycastHit hit;
  Ray ray{from, path / length};
  // The ray reaches one particle radius past the step so the rim stops at the surface: a step of
  // 0.1 with radius 0.05 hits a wall 0.13 away.
  if (!physics.Raycast(ray, hit, length + particleRadius, collidesWith, QueryTriggers::Ignore)) return;
  // Taking the 3x3 part drops the translation, which must not affect velocities.
  glm::mat3 directionToWorld(toWorld), directionToSimulation(toSimulation);
  vec3 velocity = directionToWorld * p.velocity;
  if (int(hits_.size()) < kMaxHitsPerFrame) {
    hits_.push_back(ParticleCollisionEvent{hit.point, hit.normal, velocity, hit.collider, hit.object});
    bool known = false;
    for (const Ref<Object>& o : hitObjects_) known = known || o.Get() == hit.object;
    if (!known && hitObjects_.size() < hitObjects_.capacity()) hitObjects_.push_back(hit.object);
  }
  // Rest on the surface, keep the along-surface speed less the dampening, and bounce across it.
  vec3 normal = hit.normal;
  float across = glm::dot(velocity, normal);
  vec3 along = velocity - normal * across;
  // Example: velocity (2, -3, 0) on normal (0, 1, 0) with dampen 0.5 and bounce 0.4 has across -3
  // and along (2, 0, 0), and leaves as (1, 1.2, 0).
  vec3 bounced = along * (1 - std::clamp(dampen, 0.0f, 1.0f)) - normal * across * std::clamp(bounce, 0.0f, 1.0f);
  // The lift of at least 1e-4 keeps the next ray from starting on the surface itself.
  p.position = vec3(toSimulation * vec4(hit.point + normal * std::max(particleRadius, 1e-4f), 1));
  p.velocity = directionToSimulation * bounced;
  // The loss is a share of the full lifetime, not of what remains: 0.25 of 4 seconds costs 1
  // second. Simulate checks the lifetime again after this call and removes the particle in the
  // same pass.
  p.remainingLifetime -= p.startLifetime * std::clamp(lifetimeLoss, 0.0f, 1.0f);
  if (killOnCollision) p.remainingLifetime = 0;
  if (stickOnCollision) {
    p.velocity = vec3(0);
    // Simulate skips stuck particles, so they keep their pool slot until Clear, SetParticles or a
    // smaller pool removes them.
    p.stuck = true;
  }
}

void ParticleSystem::Simulate(float seconds) {
  // Cleared ahead of the early return, so a paused step does not report old hits again.
  hits_.clear();
  hitObjects_.clear();
  float dt = seconds * std::max(simulationSpeed, 0.0f);
  if (!(dt > 0) || !std::isfinite(dt)) return;
  EnsurePool();

  // Emission over the cycle: the rate, then bursts whose time the clock passes.
  if (emitting_) {
    float before = time_;
    time_ += dt;
    float cycle = std::max(duration, 1e-3f);
    // Carries fractions between steps: a rate of 50 at 0.016 s adds 0.8, so the first step emits
    // nothing and the second reaches 1.6, emits one and keeps 0.6.
    emitDebt_ += std::max(rateOverTime, 0.0f) * dt;
    int due = int(emitDebt_);
    emitDebt_ -= float(due);
    Spawn(due);
    for (const ParticleBurst& burst : bursts)
      for (int c = 0; c < std::max(burst.cycles, 1); ++c) {
        float at = burst.time + float(c) * std::max(burst.interval, 0.0f);
        // The span excludes `before` and includes the new time, so a burst on a step boundary
        // fires once. cycleStart_ lets a burst at time 0 through on the first step.
        if ((before < at || (cycleStart_ && at == before)) && at <= time_ && at < cycle) Spawn(std::max(burst.count, 0));
      }
    cycleStart_ = false;
    if (time_ >= cycle) {
      if (looping) {
        // Keeps the overshoot: 5.02 in a cycle of 5 continues at 0.02.
        time_ -= cycle * std::floor(time_ / cycle);
        // Bursts at the start of the next cycle.
        for (const ParticleBurst& burst : bursts)
          if (burst.time <= time_) Spawn(std::max(burst.count, 0));
      } else {
        // A finished one-shot only stops emitting; its particles live on, and Play can start it
        // afresh.
        time_ = cycle;
        emitting_ = false;
        playing_ = false;
      }
    }
  }

  PhysicsWorld* physics = collision ? world().FindModule<PhysicsWorld>() : nullptr;
  vec3 gravity = (physics ? physics->gravity() : Physics::defaultGravity()) * gravityModifier;
  mat4 toWorld = simulationToWorld();
  mat4 toSimulation = glm::inverse(toWorld);
  // Positions and velocities are in simulation space, so gravity is turned into it too.
  vec3 gravityHere = glm::mat3(toSimulation) * gravity;
  bool collide = collision && physics && physics->colliderCount() > 0;
  // One transform sync for all of this system's rays.
  PhysicsQueryBatch batch(collide ? physics : nullptr);
  // `i` advances only past particles that stay. After a removal the same slot holds the former
  // last particle, which still needs its step; pool order is therefore not stable.
  for (int i = 0; i < count_;) {
    Particle& p = pool_[size_t(i)];
    if (p.stuck) {  // glued drops cost nothing: no ray, no ageing
      ++i;
      continue;
    }
    p.remainingLifetime -= dt;
    if (p.remainingLifetime > 0) {
      vec3 before = p.position;
      // Velocity is updated before position, so the move already includes this step's gravity.
      p.velocity += gravityHere * dt;
      p.position += p.velocity * dt;
      if (collide) Collide(*physics, p, before, toWorld, toSimulation);
    }
    if (p.remainingLifetime <= 0) {
      pool_[size_t(i)] = pool_[size_t(count_ - 1)];  // the last takes the dead one's place
      --count_;
      continue;
    }
    ++i;
  }
}

void ParticleSystem::SendHits() {
  if (!sendCollisionMessages) return;
  for (size_t i = 0; i < hitObjects_.size(); ++i) {
    // The reference may have become empty, for instance when an earlier receiver destroyed the
    // object.
    Object* other = hitObjects_[i].Get();
    if (!other) continue;
    // The count is read again on each pass because a handler may add or remove components. An
    // object gets one message per frame, however many particles struck it.
    for (int c = 0; c < other->ComponentCount(); ++c)
      if (Component* component = other->ComponentAt(c); component->IsActiveAndEnabled()) component->OnParticleHit(object());
    for (int c = 0; c < object().ComponentCount(); ++c)
      if (Component* component = object().ComponentAt(c); component->IsActiveAndEnabled()) component->OnParticleHit(*other);
  }
}

void ParticleSystem::OnEnable() {
  world().Module<ParticleWorld>().Add(*this);
  Graphics::Attach(world());  // drawn by the render stage even in a world with nothing else to draw
  // Applies on each enable, not just the first. OnDisable does not stop the system, so one that
  // was playing resumes where it was.
  if (playOnAwake) Play();
}

void ParticleSystem::OnDisable() { world().Module<ParticleWorld>().Remove(*this); }

void ParticleSystem::Reflect(Fields& f) {
  f("duration", duration);
  f("looping", looping);
  f("playOnAwake", playOnAwake);
  f("startLifetime", startLifetime);
  f("startSpeed", startSpeed);
  f("startSize", startSize);
  f("startColor", startColor);
  f("gravityModifier", gravityModifier);
  f("simulationSpeed", simulationSpeed);
  f("maxParticles", maxParticles);
  f("simulationSpace", simulationSpace);
  // Goes through a signed 64-bit value, which holds the whole unsigned 32-bit range, and is then
  // copied back so a loaded seed takes effect.
  int64_t seed = randomSeed;
  f("randomSeed", seed);
  randomSeed = uint32_t(seed);
  f("rateOverTime", rateOverTime);
  f("bursts", bursts);
  f("shape", shape);
  f("angle", angle);
  f("radius", radius);
  f("collision", collision);
  f("collidesWith", collidesWith);
  f("dampen", dampen);
  f("bounce", bounce);
  f("lifetimeLoss", lifetimeLoss);
  f("killOnCollision", killOnCollision);
  f("stickOnCollision", stickOnCollision);
  f("radiusScale", radiusScale);
  f("sendCollisionMessages", sendCollisionMessages);
  f("material", material);
  f("sortingOrder", sortingOrder);
  f("overInterface", overInterface);
}

// ---- the module -------------------------------------------------------------------------------

ParticleWorld::ParticleWorld(World& world) : world_(world) {
  // Made first, the animation pass hooks the stage first: emitters on animated bones use this frame's pose.
  world.Module<AnimationWorld>();
  systems_.reserve(32);
  hook_ = world.AddStageHook(Stage::Animation, [this] { Run(); });
}

// The hook captures `this`, so it must not outlive the module.
ParticleWorld::~ParticleWorld() { world_.RemoveStageHook(hook_); }

void ParticleWorld::Add(ParticleSystem& system) {
  if (std::find(systems_.begin(), systems_.end(), &system) == systems_.end()) systems_.push_back(&system);
}

// Empties the slot instead of erasing it, since a message handler may disable a system while Run
// is looping and erasing would shift the others.
void ParticleWorld::Remove(ParticleSystem& system) {
  auto it = std::find(systems_.begin(), systems_.end(), &system);
  if (it == systems_.end()) return;
  *it = nullptr;
  dirty_ = true;
}

void ParticleWorld::Run() {
  float dt = world_.time().deltaTime;
  // Loops by index and reads the size again each time, because systems added meanwhile may move
  // the vector's storage.
  for (size_t i = 0; i < systems_.size(); ++i)
    if (ParticleSystem* s = systems_[i]) s->Simulate(dt);
  // Messages after every system moved, so receivers see a settled frame.
  for (size_t i = 0; i < systems_.size(); ++i)
    if (ParticleSystem* s = systems_[i]) s->SendHits();
  // Empty slots are removed only here, once both loops are done.
  if (dirty_) {
    systems_.erase(std::remove(systems_.begin(), systems_.end(), nullptr), systems_.end());
    dirty_ = false;
  }
}

void RegisterParticleComponents() { ComponentTypes::Register<ParticleSystem>("ParticleSystem"); }

}  // namespace eng
