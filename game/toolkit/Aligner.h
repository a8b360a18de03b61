// A tool moved over a body's surface with one finger (ultrasound probe, stethoscope): it follows the
// surface point under the finger and takes the surface's orientation from the nearest alignment points.
// Levels read how long it moved and how long it stayed near `targetTransform`.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "game/core/MKBase.h"
#include "platform/engine/Math.h"

namespace eng {
class AudioClip;
}

/// A pose on the surface.
struct Location {
  eng::vec3 position{0, 0, 0};
  eng::quat rotation{1, 0, 0, 0};
};

class Aligner : public MKBase {
 public:
  /// Rates per second: scale growth and shrink, position and rotation easing (held and returning).
  static constexpr float kScaleRate = 4;
  static constexpr float kFollowRate = 16;
  static constexpr float kTurnRate = 12;
  static constexpr float kReturnRate = 20;
  /// Longest ray from the camera, world units; the ray starts this many pixels above the finger.
  static constexpr float kProbeDistance = 100;
  static constexpr float kPointerRaise = 5;
  /// Seconds without a haptic tick after which the rubbing sound stops.
  static constexpr float kSoundHold = 0.25f;

  /// The enabled tool (cleared before every scene reload).
  static eng::Ref<Aligner> Instance;

  eng::vec3 positionOffset{0, 0, 0};          ///< E: added to the surface point
  eng::vec3 rotationOffset{0, 0, 0};          ///< E: Euler degrees applied after the surface orientation
  eng::vec3 hitPoint{0, 0, 0};                ///< last surface point under the finger
  eng::vec3 defaultScale{1, 1, 1};            ///< local scale at creation
  /// E: switched off with the tool (in content an object path names its first component).
  std::vector<eng::Ref<eng::Component>> connectedScripts;
  bool isActive = false;                      ///< the finger holds the tool
  float totalMovementTime = 0;                ///< seconds during which the tool moved
  float totalTimeCloseToTarget = 0;           ///< seconds held nearer than maxDistanceToTarget to the target
  eng::Ref<eng::Object> targetTransform;      ///< the spot the level wants reached
  float maxDistanceToTarget = 0.1f;           ///< E: "near", world units
  std::shared_ptr<eng::AudioClip> audioClip;  ///< E: rubbing sound
  bool returnToEnablePosition = false;        ///< E: a released tool glides back instead of shrinking
  eng::vec3 enablePosition{0, 0, 0};          ///< world pose when enabled (home for returns)
  eng::quat enableRotation{1, 0, 0, 0};
  bool colliderDisabled = false;              ///< the tool switched its own collider off
  std::string lastHitName;                    ///< object last hit by the finger's ray
  float lastSoundPlay = 0;                    ///< game seconds of the last rubbing sound
  eng::vec3 prevPosition{0, 0, 0};            ///< position in the previous held frame

  /// Distance to the target (to the world origin without one).
  float GetDistanceToTarget() const;
  float GetMaxAllowedDistance() const { return maxDistanceToTarget; }
  /// Switches off every connected component and the tool itself.
  void SetDisabled();
  /// Position (average of up to the three nearest points) and orientation of the point cloud near `position`;
  /// `position` and no rotation when there are no points.
  static Location FindBestLocation(eng::vec3 position);

  void Reflect(eng::Fields& f) override;
  void OnCreate() override;
  void OnEnable() override;
  void OnDisable() override;
  void Update() override;

 private:
  void WhileReleased(float dt);
  void WhileHeld(float dt);
};
