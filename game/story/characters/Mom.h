// The mother of the story: her T-shirt (blend shape 0 of the T-shirt mesh: 0 down, 100 pulled up over
// the belly), her face (blend shape 1 breath, 3 eyelids), blinking, and goals for her hands and feet.
// Levels and instruments reach the current Mom through Mom::Instance.
#pragma once
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>

#include "game/core/MKBase.h"
#include "platform/engine/Handle.h"
#include "platform/engine/Routine.h"

namespace eng {
class Animator;
class SkinnedMeshRenderer;
class Transform;
}  // namespace eng

class Mom : public MKBase {
 public:
  /// A step of this size or more (the level scripts' 9999) bares or covers the belly at once.
  static constexpr float kAtOnce = 9999;
  /// Face blend shapes.
  static constexpr int kBreathShape = 1, kEyelidShape = 3;

  std::string beginStateName;                       ///< E: state played at wake-up ("" none)
  static eng::Ref<Mom> Instance;                    ///< the current Mom
  eng::Ref<eng::Animator> animator;                 ///< E: her controller (found on her object when unset)
  eng::Ref<eng::Object> rightHandObj, leftHandObj, rightFootObj, leftFootObj;  ///< E: limb goals or none
  eng::Ref<eng::SkinnedMeshRenderer> headSkinnedMesh;   ///< E: face
  eng::Ref<eng::SkinnedMeshRenderer> tshirtSkinnedMesh; ///< E: T-shirt
  bool useBlinking = true;                          ///< E
  bool autoActivate = false;                        ///< E: takes over at LevelInit inside its level window
  int32_t activateAfter = 0;                        ///< E: first level index of the window
  int32_t activateBefore = std::numeric_limits<int32_t>::max();  ///< E: end of the window (excluded)
  bool dontSet = false;                             ///< E: waking up does not make this Mom current
  static float CurrentWeight;                       ///< T-shirt weight (0..100) after the last step

  /// Becomes the current Mom when `level` lies in her window (the LevelInit handler).
  void Activate(int32_t level);
  /// activateAfter <= index < activateBefore, the index being `level` mod GameLoop::PlayableCount
  /// (`level` itself with no playable levels, 0 for a count of -1).
  bool IsValidToActivate(int32_t level) const;
  /// Sets face blend shape `index` to `percent` (0..100).
  void SetBlendWeight(int index, float percent);
  /// Pulls the T-shirt up to 100 over 0.5 s with a sine ease.
  void OpenTshirt();
  /// One swipe step: moves the T-shirt weight towards w + sign(val) * sqrt(|val|) * 2.5 (kept in 0..100)
  /// by clamp(400 * frame time * speed, 0, 1) of the way and stores it in CurrentWeight; |val| >= kAtOnce
  /// goes straight to the goal whatever the frame time.
  void AddBlendshapeWeight(float val, float speed);
  /// The T-shirt's weight now (0..100).
  float TshirtWeight() const;
  /// Her humanoid hips bone, or null.
  eng::Transform* HipsBone();

  void Reflect(eng::Fields& f) override;
  void OnCreate() override;
  void OnEnable() override;
  void OnIK(int layer) override;

 private:
  void WakeUp();
  eng::Routine Blinking();
  eng::Routine OpenTshirtRoutine();
  void SetTshirtWeight(float weight);
  float tshirtWeight_ = 0;  // kept too when there is no T-shirt mesh
};
