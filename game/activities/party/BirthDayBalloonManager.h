// The first-birthday balloons: the player throws darts with a swipe at the balloons of the party room;
// a hit on the counting side bursts a balloon, and the level is done when every balloon has burst.
// Darts are made one at a time at the spawn pose, 0.2 s after the last throw.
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
}

namespace S {

class Balloon;

class BirthDayBalloonManager : public eng::Component {
 public:
  /// Seconds from a throw to the next dart.
  static constexpr float kSpawnDelay = 0.2f;
  /// Swipes are measured in pixels of a 1242-pixel-wide screen, whatever the real width.
  static constexpr float kReferenceWidth = 1242;
  /// A swipe shorter than one frame at 60 fps counts as one frame (the forward push divides by it).
  static constexpr float kShortestSwipe = 1.0f / 60;

  // ---- set on the level (E) ----
  std::string pfDart;                          ///< E: template path of the dart (with a Dart and a body)
  eng::Ref<eng::Object> dartSpawnLocation;     ///< E: pose of every new dart
  std::vector<eng::Ref<Balloon>> targetBalloons;  ///< E: recognised by the names of their objects
  std::shared_ptr<eng::AudioClip> balloonPop;  ///< E
  std::shared_ptr<eng::AudioClip> dart;        ///< E: the throw
  float throwForceInXandY = 1;                 ///< E: N per reference pixel per second of swipe
  float throwForceInZ = 50;                    ///< E: N s: the forward push is this over the swipe time

  // ---- run time ----
  std::vector<eng::Ref<eng::Object>> _spawnedDarts;
  eng::Ref<eng::Object> _currentSpawnedDart;  ///< the dart waiting to be thrown
  eng::vec2 _startPos{0, 0}, _endPos{0, 0}, _direction{0, 0};  ///< reference pixels (per second for _direction)
  float _touchTimeStart = 0, _touchTimeFinish = 0, _timeInterval = 0;
  /// True while the settings panel is open: no throws.
  static bool pause;

  /// Share of the balloons that have burst, 0..1 (1 for a level without balloons: nothing is left to do).
  float completeRatio() const;
  /// The push a swipe of `startPos` to `endPos` (reference pixels) over `swipeSeconds` gives the dart,
  /// in the dart's own axes.
  eng::vec3 ThrowForce(eng::vec2 startPos, eng::vec2 endPos, float swipeSeconds) const;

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
  static eng::vec2 PointerReference();

  eng::RoutineHandle spawnRoutine_;
  int settingsOpenedHandler_ = 0;
  int settingsClosedHandler_ = 0;
};

}  // namespace S
