// Particle systems: emitters with a fixed pool of particles (rate over time, bursts, a cone, sphere or
// point shape), simulated at Stage::Animation; optional world collisions through the physics module with
// per-object callbacks and collision events. The renderer draws each system's live particles as
// camera-facing quads with the system's material.
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/engine/Component.h"
#include "platform/engine/Math.h"
#include "platform/engine/Reflect.h"
#include "platform/physics.h"

namespace eng {

class Material;

/// Colour with 0..255 channels (particle start colours).
struct Color32 {
  uint8_t r = 255, g = 255, b = 255, a = 255;
  bool operator==(const Color32&) const = default;
};

/// One live particle; positions and velocities are in the system's simulation space.
struct Particle {
  vec3 position{0, 0, 0};
  vec3 velocity{0, 0, 0};   ///< units per second
  Color32 startColor;       ///< alpha 0..255 is also how visible the particle is
  float startSize = 1;      ///< diameter, world units
  float startLifetime = 1;  ///< seconds
  float remainingLifetime = 1;  ///< seconds; the particle dies at 0
  uint32_t randomSeed = 0;
  bool stuck = false;       ///< glued where it landed (stickOnCollision): no longer moves or ages
};

/// Where a particle hit a collider.
struct ParticleCollisionEvent {
  vec3 intersection{0, 0, 0};  ///< world point
  vec3 normal{0, 0, 0};        ///< surface normal there
  vec3 velocity{0, 0, 0};      ///< the particle's velocity before the hit (world)
  Collider* collider = nullptr;
  Object* other = nullptr;
};

/// A value that is a constant or picked per particle between two constants; in content a number or [min, max].
struct MinMaxFloat {
  float min = 0, max = 0;
  MinMaxFloat() = default;
  MinMaxFloat(float value) : min(value), max(value) {}
  MinMaxFloat(float lo, float hi) : min(lo), max(hi) {}
};
void ReadField(FieldContext& c, const Json& j, MinMaxFloat& v, const std::string& at);
Json WriteField(FieldContext& c, const MinMaxFloat& v);

/// Particles emitted at once when the system's clock passes `time`, `cycles` times `interval` apart.
struct ParticleBurst {
  float time = 0;
  int count = 10;
  int cycles = 1;
  float interval = 0.01f;
  void Reflect(Fields& f) {
    f("time", time);
    f("count", count);
    f("cycles", cycles);
    f("interval", interval);
  }
};

class ParticleSystem : public Component {
 public:
  enum class Shape { Cone, Sphere, Point };
  ENG_ENUM_NAMES_IN_CLASS(Shape, Cone, Sphere, Point)
  enum class SimulationSpace { Local, World };
  ENG_ENUM_NAMES_IN_CLASS(SimulationSpace, Local, World)
  enum class StopBehavior { StopEmitting, StopEmittingAndClear };

  // Main.
  float duration = 5;               ///< seconds of one emission cycle
  bool looping = true;
  bool playOnAwake = true;          ///< plays whenever it is enabled
  MinMaxFloat startLifetime{5};     ///< seconds
  MinMaxFloat startSpeed{5};        ///< units per second along the shape's direction
  MinMaxFloat startSize{1};         ///< diameter
  Color startColor{1, 1, 1, 1};
  float gravityModifier = 0;        ///< times the physics gravity
  float simulationSpeed = 1;        ///< multiplies the frame time
  int maxParticles = 1000;          ///< pool size (0..100000)
  SimulationSpace simulationSpace = SimulationSpace::Local;
  uint32_t randomSeed = 1;          ///< same seed, same particles (from each Play on)
  // Emission.
  float rateOverTime = 10;          ///< particles per second
  std::vector<ParticleBurst> bursts;
  // Shape: along local +Z; a cone of `angle` degrees from a disc of `radius`, a sphere of `radius`, or a point.
  Shape shape = Shape::Cone;
  float angle = 25;
  float radius = 1;
  // Collision with the world's colliders (triggers are ignored).
  bool collision = false;
  LayerMask collidesWith = LayerMask::All();
  float dampen = 0;                 ///< 0..1: speed lost along the surface per hit
  float bounce = 1;                 ///< 0..1: speed kept across the surface per hit
  float lifetimeLoss = 0;           ///< 0..1: share of the start lifetime lost per hit (1 kills)
  bool killOnCollision = false;     ///< a hit ends the particle
  bool stickOnCollision = false;    ///< a hit glues the particle to the surface: it stops and no longer ages
  float radiusScale = 1;            ///< collision radius = size / 2 * radiusScale
  bool sendCollisionMessages = true;  ///< OnParticleHit to the hit object and to this object
  // Drawing: one quad per live particle, facing the camera, tinted by the particle's start colour.
  std::shared_ptr<Material> material;  ///< null: soft round unlit dots, blended
  int32_t sortingOrder = 0;            ///< transparent draws: lower first
  /// Drawn after the interface as flat quads through the main camera instead of in the 3-D pass: a
  /// win's confetti reads over the result screen and its dimmer. Only the main camera shows it.
  bool overInterface = false;

  /// Starts (or resumes) emitting from the start of a cycle.
  void Play();
  /// Stops emitting; live particles finish (or are cleared with StopEmittingAndClear).
  void Stop(StopBehavior behavior = StopBehavior::StopEmitting);
  /// Removes every live particle.
  void Clear();
  /// Emits `count` particles now (playing or not).
  void Emit(int count);
  bool isPlaying() const { return playing_; }
  bool isEmitting() const { return emitting_; }
  /// Emitting or with live particles.
  bool IsAlive() const { return emitting_ || count_ > 0; }
  int particleCount() const { return count_; }
  /// Seconds into the current emission cycle.
  float time() const { return time_; }

  /// Copies up to `capacity` live particles into `out`; returns how many.
  int GetParticles(Particle* out, int capacity) const;
  /// Replaces the live particles with `count` of `particles` (beyond the pool size they are dropped).
  void SetParticles(const Particle* particles, int count);
  /// The live particles, for drawing (`particleCount()` of them, in simulation space).
  const Particle* liveParticles() const { return pool_.data(); }
  /// Simulation space to world (identity for World space).
  mat4 simulationToWorld() const;
  /// This frame's hits on `other`'s colliders, written to `out` after clearing it; returns the count.
  int GetCollisionEvents(const Object& other, std::vector<ParticleCollisionEvent>& out) const;

  /// Emits, moves and collides for `seconds` of game time (the module calls it at Stage::Animation).
  void Simulate(float seconds);

  void OnEnable() override;
  void OnDisable() override;
  void Reflect(Fields& fields) override;

 private:
  friend class ParticleWorld;
  void EnsurePool();
  void Spawn(int count);
  float Random01();
  void Collide(PhysicsWorld& physics, Particle& p, vec3 before, const mat4& toWorld, const mat4& toSimulation);
  void SendHits();

  std::vector<Particle> pool_;  // first count_ are live
  int count_ = 0;
  bool playing_ = false, emitting_ = false;
  float time_ = 0;              // seconds into the cycle
  float emitDebt_ = 0;          // fractional particles owed by the rate
  bool cycleStart_ = false;     // the clock is at the very start of a cycle: bursts at 0 are due
  bool reseed_ = true;          // the next particle made restarts the random sequence from randomSeed
  uint32_t rng_ = 1;
  std::vector<ParticleCollisionEvent> hits_;  // this frame's, capacity fixed with the pool
  std::vector<Ref<Object>> hitObjects_;       // distinct hit objects in first-hit order
};

/// Per-world particle pass: `world.Module<ParticleWorld>()`; runs after the animators of Stage::Animation.
class ParticleWorld {
 public:
  explicit ParticleWorld(World& world);
  ~ParticleWorld();
  ParticleWorld(const ParticleWorld&) = delete;
  ParticleWorld& operator=(const ParticleWorld&) = delete;
  void Add(ParticleSystem& system);
  void Remove(ParticleSystem& system);
  /// The enabled systems (entries may be null until the pass ends), for the renderer.
  const std::vector<ParticleSystem*>& systems() const { return systems_; }

 private:
  void Run();
  World& world_;
  std::vector<ParticleSystem*> systems_;
  bool dirty_ = false;
  int hook_ = 0;
};

/// Registers ParticleSystem with the content loader.
void RegisterParticleComponents();

}  // namespace eng
