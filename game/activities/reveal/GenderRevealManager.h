// The gender reveal: the player throws darts at one big balloon with a swipe; the third hit that counts
// bursts it into the confetti of the baby's gender. Darts are made one at a time at the spawn pose.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "platform/engine/Component.h"
#include "platform/engine/Handle.h"
#include "platform/engine/Math.h"
#include "platform/engine/Reflect.h"
#include "platform/engine/Routine.h"
#include "platform/physics.h"

namespace eng {
class AudioClip;
class Camera;
}  // namespace eng

namespace S {

class Balloon;

class GenderRevealManager : public eng::Component {
 public:
  /// Hits that burst the balloon.
  static constexpr int kHitsToBurst = 3;
  /// Seconds from a throw to the next dart.
  static constexpr float kSpawnDelay = 0.2f;
  /// The wobble of a hit: scale change, seconds, swings and how far each swings back.
  static constexpr float kPunchScale = 0.1f;
  static constexpr float kPunchSeconds = 0.5f;
  static constexpr int kPunchVibrato = 10;
  static constexpr float kPunchElasticity = 1;
  /// A swipe shorter than one frame at 60 fps counts as one frame (the forward push divides by it).
  static constexpr float kShortestSwipe = 1.0f / 60;

  // ---- set on the level (E) ----
  std::string pfDart;                          ///< E: template path of the dart (with a Dart and a body)
  eng::Ref<eng::Object> dartSpawnLocation;     ///< E: pose of every new dart
  eng::Ref<Balloon> targetBalloon;             ///< E
  std::shared_ptr<eng::AudioClip> balloonPop;  ///< E
  std::shared_ptr<eng::AudioClip> dart;        ///< E: the throw
  float throwForceInX = 1;                     ///< E: N per viewport width of swipe
  float throwForceInY = 1;                     ///< E: N per viewport height of swipe
  float throwForceInZ = 50;                    ///< E: N s: the forward push is this over the swipe time

  // ---- run time ----
  bool hasBalloonExploded = false;
  std::vector<eng::Ref<eng::Object>> _spawnedDarts;
  int32_t _hitCount = 0;
  eng::Ref<eng::Object> _currentSpawnedDart;  ///< the dart waiting to be thrown
  eng::vec2 _startPos{0, 0}, _endPos{0, 0}, _direction{0, 0};  ///< viewport units
  float _touchTimeStart = 0, _touchTimeFinish = 0, _timeInterval = 0;
  eng::Ref<eng::Camera> mainCamera;
  /// True while the settings panel is open: no throws.
  static bool pause;

  /// Share of the hits needed that were made, 0..1.
  float completeRatio() const;
  /// The push a swipe gives the dart, in the dart's own axes.
  eng::vec3 ThrowForce(eng::vec2 direction, float swipeSeconds) const;
  /// True when a contact at `contactPoint` is on the counting side of a ball at `ballPosition`: the
  /// side away from the balloon's right axis (either vector zero counts).
  static bool IsCountingSide(eng::vec3 ballPosition, eng::vec3 contactPoint, eng::vec3 balloonRight);

  void Reflect(eng::Fields& f) override;
  void Start() override;
  void Update() override;
  void OnDisable() override;
  void OnDestroy() override;
  /// A dart touched something.
  void OnDartCollision(const eng::Contact& contact);

 private:
  eng::Routine SpawnDart();
  void Throw();
  eng::vec2 PointerViewport() const;

  eng::RoutineHandle spawnRoutine_;
  int settingsOpenedHandler_ = 0;
  int settingsClosedHandler_ = 0;
};

}  // namespace S
