// The first-birthday candle level: frames the BirthDayManager's blows. A win waits for the candles to go
// out and then takes a souvenir photo of the kid; a loss plays the blown-over table in slow motion.
#pragma once
#include "game/activities/ActivityLevel.h"
#include "game/activities/party/BirthDayManager.h"

namespace eng {
class VirtualCamera;
}
class IKControl;
class TakePhotoManager;

namespace S {

class SLevelBirthDay : public ActivityLevel {
 public:
  /// Seconds from the win to the photo.
  static constexpr float kPhotoDelay = 3;
  /// The slow motion of a loss: time scale and physics step, and the real seconds it lasts and follows.
  static constexpr float kSlowTimeScale = 0.3f;
  static constexpr float kSlowFixedStep = 0.006f;
  static constexpr float kSlowRealSeconds = 2;
  static constexpr float kAfterSlowRealSeconds = 3;
  /// The clock the rest of the game runs on.
  static constexpr float kNormalTimeScale = 1;
  static constexpr float kNormalFixedStep = 0.02f;

  eng::Ref<BirthDayManager> birthDayManager;      ///< E
  eng::Ref<eng::VirtualCamera> takePhotoCamera;   ///< E
  eng::Ref<IKControl> kidIK;                      ///< E: looks at the photo camera for the shot
  eng::Ref<TakePhotoManager> _takePhotoManager;   ///< found when the level begins

  /// True while the loss's slow motion runs.
  bool InSlowMotion() const { return slowMotion_; }

  void Reflect(eng::Fields& f) override;
  void Start() override;
  void OnDisable() override;

 private:
  eng::Routine LevelRoutine();
  void SetSlowMotion(bool on);
  bool slowMotion_ = false;
};

}  // namespace S
