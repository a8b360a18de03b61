// The baby's nose piece: a toy piece is stuck in the crying baby's nose. The player pulls the baby's two
// hands away from the face, brings the tweezers to the piece, where they lock on, and pulls the piece
// out with the finger moving along the pull direction. Each of the four steps is a quarter of the level.
#pragma once
#include <memory>
#include <vector>

#include "game/activities/checkup/CheckupAim.h"
#include "platform/engine/Component.h"
#include "platform/engine/Handle.h"
#include "platform/engine/Math.h"
#include "platform/engine/Routine.h"

class IKControl;

namespace eng {
class Animator;
class AudioClip;
class Camera;
class SkinnedMeshRenderer;
class VirtualCamera;
}  // namespace eng

namespace S {

/// The tweezers: their tip must meet the piece's grab point.
class Tweezer : public eng::Component {
 public:
  eng::Ref<eng::Animator> animator;  ///< E
  eng::Ref<eng::Object> grabHead;    ///< E: the tip

  /// The jaws stay as modelled: opening and closing are left to the pull itself.
  void Open() {}
  void Close() {}

  void Reflect(eng::Fields& f) override;
};

class BabyNosePieceManager : public eng::Component {
 public:
  /// A hand is taken when the finger is this close on screen (pixels at 2688 high, scaled with the height).
  static constexpr float kHandGrabPixels = 200;
  /// A released hand farther than this from where it was grabbed (in its parent's units) is pulled away.
  static constexpr float kHandRemoveDistance = 10;
  /// Seconds a released hand takes to its destination or back onto the face.
  static constexpr float kHandMoveSeconds = 1;
  /// The tweezers lock onto the grab point this close on screen (pixels, not scaled).
  static constexpr float kTweezerLockPixels = 50;
  static constexpr float kTweezerLockSeconds = 0.1f;
  /// Share of the way to the finger a carried hand or the tweezers move per second of frame time.
  static constexpr float kFollowRate = 3.5f;
  /// The finger pulls when it moves within this many degrees of the pull direction.
  static constexpr float kPullAngleDegrees = 30;
  /// Radians per second of the pull's pulse.
  static constexpr float kPullPulse = 10;
  /// The focus camera's field of view at the start of the pull, and how far it zooms in by the end.
  static constexpr float kFocusFieldOfView = 60;
  static constexpr float kFocusZoom = 5;
  static constexpr int kFocusPriority = 45;
  /// The piece, once out, drops at this speed (units per second).
  static constexpr float kDropSpeed = 2;

  // ---- set on the level (E) ----
  eng::Ref<eng::Animator> faceAnimator;                 ///< E: bools "Blink" and "Cry"
  eng::Ref<IKControl> ikControl;                        ///< E: leftHandObj / rightHandObj are the hand targets
  eng::Ref<eng::Object> leftHandIKTargetDestination;    ///< E
  eng::Ref<eng::Object> rightHandIKTargetDestination;   ///< E
  eng::Ref<eng::VirtualCamera> faceFocusCamera;         ///< E
  eng::Ref<Tweezer> tweezer;                            ///< E
  eng::Ref<eng::Object> toy;                            ///< E: the stuck piece; its first child is the grab point
  eng::Ref<eng::SkinnedMeshRenderer> babyFace;          ///< E: shape 3 is the relieved face
  std::vector<eng::Ref<eng::Object>> toyTakeOutLine;    ///< E: the piece stuck, and fully out
  std::shared_ptr<eng::AudioClip> takeOutSound;         ///< E
  std::shared_ptr<eng::AudioClip> clickSound;           ///< E
  eng::vec3 inputOffset{0, 0, 0};                       ///< E: reference pixels added to the finger
  float takeOutSpeed = 1;                               ///< E: pull progress per second at full rate

  // ---- run time ----
  eng::Ref<eng::Camera> renderCamera;
  bool _hasTweezerAligned = false;
  bool _hasRemovedLeftHand = false;
  bool _hasRemovedRightHand = false;
  bool _hasTookOutToy = false;
  eng::vec3 _currentControlledHandOrjPos{0, 0, 0};
  eng::Ref<eng::Object> _currentControlledHandTransform;
  eng::vec3 _lastMousePos{0, 0, 0};
  float _toyTakeOutLerp = 0;
  /// True while the settings panel is open.
  static bool pause;

  /// A quarter for each hand pulled away, the tweezers locked on and the piece out.
  float completeRatio() const;
  /// True when the finger's motion `m` pulls along `p` (both on screen): within kPullAngleDegrees, or
  /// either is zero (a finger held still pulls too).
  static bool PullCounts(eng::vec3 m, eng::vec3 p);
  /// The pull's rate at `time` seconds: takeOutSpeed * (sin(time * kPullPulse) + 1) / 2.
  static float PullRate(float takeOutSpeed, double time);

  void Reflect(eng::Fields& f) override;
  void Start() override;
  void Update() override;
  void OnDestroy() override;

 private:
  void HandleHandRemove();
  void ReleaseHand(eng::Object& hand);
  void HandleTweezer();
  void LockTweezer(eng::Object& tweezers, eng::Object& grabPoint, eng::Object& head);
  void PullToy(eng::Object& toyObject, eng::Object& grabPoint);
  void TakeOutToy(eng::Object& toyObject);
  eng::Routine FinishAnimRoutine();
  eng::Camera* Camera();
  eng::Object* HandTarget(bool left) const;
  void SetFace(const char* parameter, bool value);

  SettingsPauseLink settings_{pause};
};

}  // namespace S
