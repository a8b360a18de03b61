// The swing: the player flicks upward to push the seat; seconds spent swinging inside a speed band fill
// the bar. Used by the baby swing in the garden and the toddler's playground swing alike.
#pragma once
#include <memory>

#include "platform/engine/Component.h"
#include "platform/engine/Handle.h"
#include "platform/engine/Math.h"
#include "platform/engine/Reflect.h"

namespace eng {
class AudioClip;
class Rigidbody;
class SkinnedMeshRenderer;
}  // namespace eng

namespace S {

class BabySwingManager : public eng::Component {
 public:
  /// Screen height, in pixels, that the flick lengths are measured against.
  static constexpr float kReferenceHeight = 2688;
  /// Longest flick, in reference pixels, that still pushes harder.
  static constexpr float kMaxPush = 300;
  /// Flicks longer than this, in reference pixels, whoosh.
  static constexpr float kWhooshPush = 50;
  /// Swing speed (m/s) to face joy: joy share = speed * kJoyPerSpeed; the kid giggles above kGiggleJoy.
  static constexpr float kJoyPerSpeed = 0.125f;
  static constexpr float kGiggleJoy = 0.8f;
  /// Blend shape of the face that shows joy.
  static constexpr int kJoyShape = 3;
  /// Progress past which the tutorial hint is put away.
  static constexpr float kHideTutorialRatio = 0.1f;

  // ---- set on the level (E) ----
  eng::Ref<eng::Rigidbody> swingRb;           ///< E: the seat, hung on a hinge
  eng::Ref<eng::Object> tutorial;             ///< E, optional: hidden once the swinging is under way
  eng::Ref<eng::SkinnedMeshRenderer> babyFace;  ///< E, optional: blend shape 3 is joy
  std::shared_ptr<eng::AudioClip> swiushhh;   ///< E: a strong push
  std::shared_ptr<eng::AudioClip> giggle;     ///< E: swinging fast
  eng::vec2 minMaxSpeed{0.8f, 3.5f};          ///< E: m/s, the band (exclusive) that counts
  float completeRatioIncrementCoef = 0.12f;   ///< E: progress per second inside the band

  // ---- run time ----
  float completeRatio = 0;
  eng::vec3 _lastMousePosition{0, 0, 0};
  /// The pointer was held in the last frame: only then is the move since it a stroke. A new touch lands
  /// anywhere, and the jump from where the last one lifted is no flick.
  bool _heldLastFrame = false;
  /// True while the settings panel is open: nothing is pushed or counted.
  static bool pause;

  /// How hard an upward pointer move of `deltaY` screen pixels pushes, on a screen `screenHeight`
  /// pixels tall: the move in reference pixels, 0 for downward moves (or no screen), at most kMaxPush.
  static float PushStrength(float deltaY, int screenHeight);
  /// True when `speed` lies strictly inside the band.
  bool InBand(float speed) const;

  void Reflect(eng::Fields& f) override;
  void Start() override;
  void Update() override;
  void LateUpdate() override;
  void PhysicsStep() override;
  void OnDestroy() override;

 private:
  int settingsOpenedHandler_ = 0;
  int settingsClosedHandler_ = 0;
};

}  // namespace S
