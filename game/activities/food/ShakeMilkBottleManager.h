// Shaking the closed bottle: a held finger near the bottle grabs its holder, which follows the finger
// on the control plane; lively up-and-down strokes make the bottle jiggle in the holder, and every
// second of lively shaking adds a whole to shakeCompleteRatio. Done at 1: the bottle goes back home.
// Nothing happens while the settings panel is open.
#pragma once
#include <memory>

#include "game/activities/food/FoodControls.h"
#include "game/core/MKBase.h"
#include "platform/engine/Handle.h"
#include "platform/engine/Math.h"
#include "platform/engine/Reflect.h"

namespace eng {
class AudioClip;
class Camera;
}  // namespace eng

namespace S {

class Bottle;

class ShakeMilkBottleManager : public MKBase {
 public:
  /// Screen pixels from the bottle within which a held finger grabs it.
  static constexpr float kSelectPixels = 200;
  /// Share of the way to the finger per second, and of the jiggle's way per second.
  static constexpr float kFollowRate = 3.5f;
  static constexpr float kJiggleRate = 9.5f;
  /// Vertical velocity gained per second of stroke, and the speed above which the shaking counts.
  static constexpr float kStrokeGain = 4;
  static constexpr float kLivelySpeed = 0.1f;
  /// Seconds the bottle takes back home.
  static constexpr float kHomeSeconds = 0.4f;

  // ---- set on the level (E) ----
  eng::Ref<eng::Object> controlPlane;          ///< E: forward axis = the plane's normal
  eng::Ref<Bottle> targetBottle;               ///< E: its parent is what the finger carries
  std::shared_ptr<eng::AudioClip> shakeSound;  ///< E
  eng::vec3 placementOffset{0, 0, 0};          ///< E: world units added to the point under the finger

  // ---- run time ----
  float _shakeSoundStart = -99;
  float shakeCompleteRatio = 0;
  eng::vec3 _shakeVelocity{0, 0, 0};
  eng::Ref<eng::Camera> renderCamera;
  eng::vec3 _startPos{0, 0, 0};
  eng::quat _startRot{1, 0, 0, 0};
  bool _hasGrabbedTarget = false;
  MovementPlane _controlPlane;
  eng::vec3 _prevPoint{0, 0, 0};
  /// True while the settings panel is open.
  static bool pause;

  bool hasFinished() const { return shakeCompleteRatio >= 1; }

  void Reflect(eng::Fields& f) override;
  void OnEnable() override;
  void Start() override;
  void Update() override;
  void OnDestroy() override;

 private:
  eng::Camera* Camera();
  eng::Transform* Holder() const;
  void OnTouchHold(int32_t finger);
  void OnTouchEnd(int32_t finger);
  void LetGo();

  SettingsPause settingsPause_;
};

}  // namespace S
