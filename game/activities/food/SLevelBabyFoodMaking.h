// Making the formula bottle, in three steps: pour milk and then formula into the bottle (the bar shows
// the fill; above kPourDone the step is done), put the head on the bottle, and shake it. Each step can
// be switched off on the level (it then counts as done at once).
#pragma once
#include <memory>

#include "game/activities/ActivityLevel.h"
#include "game/activities/food/BabyFoodMakingManager.h"
#include "game/activities/food/Bottle.h"
#include "game/activities/food/ShakeMilkBottleManager.h"
#include "game/toolkit/DragDrop.h"

namespace eng {
class AudioClip;
}

namespace S {

class SLevelBabyFoodMaking : public ActivityLevel {
 public:
  /// Seconds before the level begins, and from the begin to the first tip.
  static constexpr float kStartWait = 0.9f;
  static constexpr float kFirstTipWait = 0.3f;
  /// Above this fill the camera turns to the formula, above kPourDone the pouring is over.
  static constexpr float kFormulaCameraAbove = 0.5f;
  static constexpr float kPourDone = 0.9f;
  /// Seconds after each step's confetti, and from the result to the kill.
  static constexpr float kStepWait = 1;
  static constexpr float kKillWait = 0.5f;
  /// The level's child that films the formula pour.
  static constexpr const char* kFormulaCamera = "VCam-Kitchen2";

  eng::Ref<BabyFoodMakingManager> babyFoodMakingManager;    ///< E
  eng::Ref<DragDrop> dragBottleHead;                        ///< E: the bottle head, dropped on the bottle
  eng::Ref<ShakeMilkBottleManager> shakeMilkBottleManager;  ///< E
  eng::Ref<Bottle> bottle;                                  ///< E
  std::shared_ptr<eng::AudioClip> closeBottleBlip;          ///< E
  bool skipFoodMaking = false;                              ///< E
  bool skipBottleHead = false;                              ///< E
  bool skipShake = false;                                   ///< E

  void Reflect(eng::Fields& f) override;
  void Start() override;

 private:
  eng::Routine LevelRoutine();
  eng::Routine PourStep();
  eng::Routine CloseStep();
  eng::Routine ShakeStep();
  void ShowFormulaCamera(bool shown);
};

}  // namespace S
