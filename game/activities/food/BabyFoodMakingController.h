// Carrying the milk kettle or the formula tin over the baby bottle: a held finger near one picks it up,
// it follows the finger on the control plane facing the bottle, tips over to pour when it is above the
// bottle (within kPourDistance, measured flat) and goes home when the finger lets go or it is no longer
// allowed. Nothing happens while the settings panel is open.
#pragma once
#include <memory>

#include "game/activities/food/FoodControls.h"
#include "platform/engine/Component.h"
#include "platform/engine/Handle.h"
#include "platform/engine/Math.h"
#include "platform/engine/Reflect.h"

namespace eng {
class AudioClip;
class Camera;
}  // namespace eng

namespace S {

class Bottle;
class BabyFormula;
class MilkBottle;
class PouringProp;

class BabyFoodMakingController : public eng::Component {
 public:
  /// Screen pixels from a prop within which a held finger picks it up.
  static constexpr float kSelectPixels = 200;
  /// Flat distance (world units) from the bottle below which the carried prop pours.
  static constexpr float kPourDistance = 0.5f;
  /// Seconds of the turn when picked up and of the way home.
  static constexpr float kPickTurnSeconds = 0.1f;
  static constexpr float kHomeSeconds = 0.5f;

  // ---- set on the level (E) ----
  eng::Ref<BabyFormula> babyFormula;           ///< E
  eng::Ref<MilkBottle> milkBottle;             ///< E
  eng::Ref<Bottle> bottle;                     ///< E: the baby bottle
  eng::Ref<eng::Object> controlPlane;          ///< E: forward axis = the plane's normal
  std::shared_ptr<eng::AudioClip> formulaPour; ///< E
  std::shared_ptr<eng::AudioClip> milkPour;    ///< E
  eng::vec3 placementOffset{0, 0, 0};          ///< E: world units added to the point under the finger
  bool allowMilkBottleControl = false;
  bool allowBabyFormulaControl = false;

  // ---- run time ----
  float _formulaSoundStart = -99;
  float _milkSoundStart = -99;
  eng::Ref<PouringProp> _currentSelected;
  MovementPlane _movementPlane;
  eng::Ref<eng::Camera> renderCamera;
  /// True while the settings panel is open.
  static bool pause;

  Bottle* currentBottle() const { return bottle.Get(); }

  void Reflect(eng::Fields& f) override;
  void Start() override;
  void Update() override;
  void OnDestroy() override;

 private:
  eng::Camera* Camera();
  void TryToSelect(eng::Camera& camera);
  void LetGo();
  bool Allowed(const PouringProp* prop) const;

  SettingsPause settingsPause_;
};

}  // namespace S
