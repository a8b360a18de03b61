// The bottle-warming activity: the player drags the bottle into the warmer, then holds a finger down
// anywhere to heat and lets go to cool, keeping the thermometer in its warm zone until the milk is warm
// (heatingTime reaches kWarmEnough). Too hot for too long and the warmer explodes: the activity is lost.
#pragma once
#include <memory>

#include "platform/engine/Component.h"
#include "platform/engine/Handle.h"
#include "platform/engine/Math.h"
#include "platform/engine/Reflect.h"
#include "platform/engine/Routine.h"

namespace eng {
class AudioClip;
class Camera;
}  // namespace eng

namespace S {

class BottleHeater;

class BottleHeaterManager : public eng::Component {
 public:
  /// Screen pixels from the bottle within which a held finger picks it up.
  static constexpr float kSelectPixels = 200;
  /// Longest ray from the camera through the finger that moves the carried bottle.
  static constexpr float kDragRayLength = 5;
  /// Share of the way to the finger the bottle moves per second of frame time.
  static constexpr float kFollowRate = 3.5f;
  /// A release this close (world units) to the warmer's place puts the bottle in.
  static constexpr float kPlaceDistance = 0.4f;
  /// Seconds the bottle takes into the warmer or back home.
  static constexpr float kPlaceSeconds = 0.3f;
  /// Column rise per second while the finger is down, and fall per second while it is up.
  static constexpr float kHeatRate = 0.02f;
  static constexpr float kCoolRate = 0.008f;
  /// heatingTime gained per second in the warm zone, and the value at which the milk is warm.
  static constexpr float kWarmingRate = 0.1f;
  static constexpr float kWarmEnough = 0.95f;
  /// The warm bottle is lifted this high out of the warmer, over kLiftSeconds, then goes home.
  static constexpr float kLiftHeight = 0.25f;
  static constexpr float kLiftSeconds = 1;

  // ---- set on the level (E) ----
  eng::Ref<BottleHeater> bottleHeater;            ///< E
  eng::Ref<eng::Object> target;                   ///< E: the bottle
  std::shared_ptr<eng::AudioClip> boilSound;      ///< E
  std::shared_ptr<eng::AudioClip> explosionSound; ///< E
  eng::vec3 placementOffset{0, 0, 0};             ///< E: world units added to the surface under the finger

  // ---- run time ----
  bool hasSucceed = false;           ///< the milk is warm and the bottle is back home
  bool hasFailed = false;            ///< the warmer exploded
  float heatingTime = 0;             ///< 0..kWarmEnough: how warm the milk is
  bool _targetInBottleHeater = false;
  bool _hasTargetSelected = false;
  eng::vec3 _targetStartPos{0, 0, 0};
  eng::Ref<eng::Camera> renderCamera;
  /// True while the settings panel is open: the bottle cannot be dragged.
  static bool pause;

  void Reflect(eng::Fields& f) override;
  void OnEnable() override;
  void Start() override;
  void Update() override;
  void OnDestroy() override;

 private:
  eng::Routine PlaceAndHeatRoutine();
  eng::Routine HeaterRoutine();
  eng::Camera* Camera();
  bool IsPointerNearTarget();
  void FollowPointer();
  eng::vec3 PlacePosition() const;

  int settingsOpenedHandler_ = 0;
  int settingsClosedHandler_ = 0;
};

}  // namespace S
