// The feeding activity: the player takes the bottle (a finger put down near it), carries it over the
// baby and tips it so its teat reaches the mouth; the baby drinks a fixed amount every frame while it
// does. Let go, the bottle goes back to where it stood. Done when the bottle is (all but) empty.
#pragma once
#include <memory>

#include "platform/engine/Component.h"
#include "platform/engine/Handle.h"
#include "platform/engine/Math.h"
#include "platform/engine/Reflect.h"
#include "platform/physics.h"

namespace eng {
class AudioClip;
class Camera;
class VirtualCamera;
}  // namespace eng

namespace S {

class Bottle;
class SBaby;

class FeedBabyManager : public eng::Component {
 public:
  /// Screen pixels from the bottle within which a held finger takes it.
  static constexpr float kGrabPixels = 200;
  /// Share of the way to the finger the bottle moves per second of frame time.
  static constexpr float kFollowRate = 3.5f;
  /// Seconds the bottle takes back to where it stood.
  static constexpr float kReturnSeconds = 0.5f;
  /// The teat: this far along the bottle's up axis from its origin, and how near the mouth it must be.
  static constexpr float kTeatDistance = 0.3f;
  static constexpr float kMouthReach = 0.1f;
  /// The share of the milk drunk at which the level counts the bottle empty.
  static constexpr float kDoneRatio = 0.99f;
  /// Priority of the feeding view while the activity runs.
  static constexpr int kFeedCameraPriority = 100;

  // ---- set on the level (E) ----
  eng::Ref<SBaby> sBaby;                          ///< E
  eng::Ref<Bottle> bottle;                        ///< E
  eng::Ref<eng::VirtualCamera> feedCamera;        ///< E: optional
  std::shared_ptr<eng::AudioClip> feedBabySound;  ///< E
  float drinkSpeed = 0.1f;                        ///< E: fill removed per frame of drinking
  eng::vec3 placementOffset{0, 0, 0};             ///< E: world units added to the surface under the finger
  eng::LayerMask carrySurfaces = eng::LayerMask::All();  ///< E: what the finger's ray carries the bottle over

  // ---- run time ----
  eng::vec3 _bottleStartPos{0, 0, 0};
  eng::quat _bottleStartRot{1, 0, 0, 0};
  eng::Ref<eng::Camera> renderCamera;
  float completeRatio = 0;
  bool _hasGrabbedBottle = false;
  /// True while the settings panel is open: nothing happens.
  static bool pause;

  bool hasCompleted() const { return completeRatio >= kDoneRatio; }
  /// True when a bottle at `bottlePosition` turned to `bottleUp` feeds a mouth at `mouth`: tipped below the
  /// horizontal (but not straight down) with its teat within kMouthReach of the mouth.
  static bool CanDrink(eng::vec3 bottlePosition, eng::vec3 bottleUp, eng::vec3 mouth);
  /// The turn that points a bottle's up axis (its teat) from `bottlePosition` at `mouth`.
  static eng::quat TeatTowards(eng::vec3 bottlePosition, eng::quat bottleRotation, eng::vec3 mouth);

  void Reflect(eng::Fields& f) override;
  void OnEnable() override;
  void OnDisable() override;
  void Start() override;
  void Update() override;
  void OnDestroy() override;

 private:
  eng::Camera* Camera();
  bool IsPointerNearBottle();
  void Carry();
  void Drink();
  void OnMilkFillChanged(float level);

  int settingsOpenedHandler_ = 0;
  int settingsClosedHandler_ = 0;
};

}  // namespace S
