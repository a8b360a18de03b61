// The tricycle ride: the kid pedals along a fixed curved route while the player holds a finger down,
// and coasts to a stop after it lifts. Touching anything on the way loses the ride.
#pragma once
#include <functional>
#include <memory>
#include <string>

#include "platform/engine/Component.h"
#include "platform/engine/Handle.h"
#include "platform/engine/Math.h"
#include "platform/engine/Reflect.h"
#include "platform/tween.h"

namespace eng {
class AudioClip;
}

namespace S {

/// The tricycle itself: turns to face where it rolls, plays its riding sound and reports any contact.
class Tricycle : public eng::Component {
 public:
  /// Share of the way to the heading turned per second.
  static constexpr float kTurnRate = 5.5f;
  /// Moves shorter than this per frame do not count as rolling.
  static constexpr float kMinMove = 0.001f;

  std::function<void(const std::string& other)> onHitSomething;
  eng::Ref<eng::Object> pedal;             ///< E: the crank, turned about its local z axis
  std::shared_ptr<eng::AudioClip> sound;   ///< E: the riding sound
  eng::vec3 _prevPos{0, 0, 0};
  /// True while the settings panel is open.
  static bool pause;

  void Reflect(eng::Fields& f) override;
  void Start() override;
  void Update() override;
  void OnContact(const eng::Contact& contact) override;
  void OnTrigger(const eng::TriggerHit& hit) override;

 private:
  void Hit(const eng::Object* other);
};

class TricycleManager : public eng::Component {
 public:
  /// Seconds the whole route takes at time scale 1.
  static constexpr float kRouteSeconds = 20;
  /// Frames skipped at the start, while the scene settles.
  static constexpr int kSkippedFrames = 4;
  /// Crank degrees per frame per unit of speed.
  static constexpr float kPedalDegreesPerSpeed = 10;

  // ---- set on the level (E) ----
  eng::Ref<Tricycle> tricycle;    ///< E
  eng::Ref<eng::Object> pathRoot; ///< E: its children, in order, are the route points
  float power = 1;                ///< E: the route's time scale at full pedalling

  // ---- run time ----
  float currentSpeed = 0;
  bool hasFailed = false;
  float _distanceTraveled = 0;
  float _leftSwipe = 0, _rightSwipe = 0;  ///< the two halves of the pedalling drive
  eng::TweenHandle route;
  int count = 0;
  /// True while the settings panel is open.
  static bool pause;

  /// Route seconds ridden over the route's length in seconds, 0..1; 1 once the route is done.
  float completeRatio() const;
  /// The route's speed for a drive of `left` + `right`: power times the drive clamped to 0..1.
  static float SpeedFor(float power, float left, float right);

  void Reflect(eng::Fields& f) override;
  void OnCreate() override;
  void Start() override;
  void Update() override;
  void OnDestroy() override;

 private:
  bool routeDone_ = false;
  int settingsOpenedHandler_ = 0;
  int settingsClosedHandler_ = 0;
};

}  // namespace S
