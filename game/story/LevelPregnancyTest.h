// The pregnancy test: the stick is shown over the toilet, the player drags it into the swaying
// stream until it has been wet for five seconds in all, and the result is revealed. The stream
// emitter counts the wet time; a pulsing hint on the stick shows while no finger is down.
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "game/core/LevelBase.h"
#include "game/core/MKBase.h"
#include "platform/engine/Math.h"
#include "platform/engine/Routine.h"
#include "platform/particles.h"
#include "platform/physics.h"
#include "platform/tween.h"

namespace eng {
class AudioClip;
}

class LevelPregnancyTest : public LevelBase {
 public:
  /// Seconds of wetting that reveal the result.
  static constexpr float kWetSeconds = 5;
  eng::Ref<eng::ParticleSystem> peeParticle;   ///< E: the stream
  eng::Ref<eng::Object> pregnancyTest;         ///< E: the stick (its DragDrop is switched on for wetting)
  std::shared_ptr<eng::AudioClip> audioClip;   ///< E: the stream's sound

  void Reflect(eng::Fields& f) override;
  void Start() override;

 private:
  eng::Routine Run();
};

/// The stream: sways between random aims for as long as it lives, moves its splash to where it
/// lands, and counts the frames in which it hit the object named "test": by a particle's contact, or
/// where the player sees it, a drawn drop lying over the stick's tip on screen. While it counts, the
/// stick drips, a light haptic tick plays every frame and `hitClip` ticks now and then.
class PeeParticleControl : public MKBase {
 public:
  /// Seconds the stream has hit the stick since the emitter started.
  static float PeeTime;
  eng::Ref<eng::ParticleSystem> peeParticle;   ///< its own particle system (taken at start)
  std::vector<eng::ParticleCollisionEvent> collisionEvents;  ///< reused contact list
  eng::Ref<eng::Object> drops;                 ///< its first child: the splash
  bool isCollidingToTest = false;              ///< the stream hit the stick since the last frame
  eng::Ref<eng::Collider> wetTarget;           ///< E: the stick's tip collider ("test"); unset: found by name
  std::shared_ptr<eng::AudioClip> hitClip;     ///< E: the tick played while the stream counts
  float hitClipInterval = 0.3f;                ///< E: seconds between ticks

  /// A new aim in Euler degrees: x in [8, 15], y in [-20, 20], z the emitter's current world z angle.
  eng::vec3 GetRandomPeeTarget();
  /// Turns towards `target` over 1.5 to 3 s, then picks the next aim.
  void SetPeeTarget(eng::vec3 target);

  void Start() override;
  void Update() override;
  void OnParticleHit(eng::Object& other) override;
  void Reflect(eng::Fields& f) override;

 private:
  bool DrawnOverTip(eng::vec3& where);
  void Splash(eng::vec3 where);
  eng::TweenHandle sway_;
  std::vector<eng::Particle> particles_;  // reused each frame
  double lastTick_ = -1e9;
  float dryFor_ = 0;                      // seconds since the stream last counted
};

/// Pulses its object's scale while no finger is down, as a hint to touch the stick.
class PregTestScalePingPong : public MKBase {
 public:
  eng::TweenHandle tweener;            ///< the running scale animation
  eng::vec3 defaultScale{1, 1, 1};     ///< the scale when enabled

  /// Starts the endless pulse to 1.1 x and back (0.5 s each way).
  void StartTween(int32_t finger);
  /// Stops the pulse and returns to the resting scale over 0.25 s.
  void EndTween(int32_t finger);

  void OnEnable() override;
};
