// The sandbox castle activity: the toddler digs sand from a pile with the shovel, tips each scoop into
// the bucket, carries the full bucket to a marked spot and turns it over, which makes a castle piece
// appear; when every spot has its piece a wall rises between them. A two-state machine (fill the
// bucket, place the bucket) driven by the primary pointer; the props only show state.
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/engine/Component.h"
#include "platform/engine/Handle.h"
#include "platform/engine/Math.h"
#include "platform/engine/Reflect.h"
#include "platform/engine/Routine.h"

namespace eng {
class Animator;
class AudioClip;
class Camera;
class SkinnedMeshRenderer;
}  // namespace eng
class IKControl;

namespace S {

class Bucket;
class CastlePlaceTarget;
class Shovel;

class SandboxCastleManager : public eng::Component {
 public:
  /// The activity's step.
  enum class ManagerState : int32_t { FINISHED = 0, FILL_BUCKET = 1, PLACE_BUCKET = 2 };
  ENG_ENUM_NAMES_IN_CLASS(ManagerState, FINISHED, FILL_BUCKET, PLACE_BUCKET)

  /// Reach of a grab, dig, tip or place test, in pixels of a 2688-pixel-high screen.
  static constexpr float kReachPixels = 100;
  /// Screen height the reach and the input offset are given for.
  static constexpr float kReferenceHeight = 2688;
  /// Share of the way to the finger a carried prop moves per second of frame time.
  static constexpr float kFollowRate = 3.5f;
  /// What one scoop, one tip and one placed piece add to completeRatio.
  static constexpr float kStepRatio = 0.1f;
  /// What one scoop adds to the pile's dug shape (0..100).
  static constexpr float kDigShapeWeight = 25;

  // ---- set on the level (E) ----
  eng::Ref<Shovel> shovel;                                ///< E
  eng::Ref<Bucket> bucket;                                ///< E
  eng::Ref<eng::SkinnedMeshRenderer> sand;                ///< E: the pile; shape 0 shows how much is dug
  eng::Ref<eng::Object> sandPoint;                        ///< E: where the pile is dug
  std::vector<eng::Ref<CastlePlaceTarget>> castlePlaceTargets;  ///< E: the castle spots, in test order
  eng::Ref<eng::Object> closingWall;                      ///< E: rises between the pieces at the end
  eng::Ref<eng::Animator> kidAnimator;                    ///< E: bool "Sit"
  eng::Ref<IKControl> ikControl;                          ///< E: the kid looks at the prop being carried
  std::shared_ptr<eng::AudioClip> grabSound;              ///< E
  std::shared_ptr<eng::AudioClip> makeCastleSound;        ///< E
  eng::vec3 placementOffset{0, 0, 0};                     ///< E: world units above the surface under the finger
  eng::vec3 inputOffset{0, 0, 0};                         ///< E: reference pixels added to the finger for the ray

  // ---- run time ----
  float completeRatio = 0;                                ///< 0.1 per scoop, tip and piece; 1 once the wall stands
  eng::Ref<eng::Camera> renderCamera;                     ///< the camera the pointer is tested against
  ManagerState _managerState = ManagerState::FILL_BUCKET;  ///< the step being played
  eng::vec3 _bucketStartPos{0, 0, 0};                     ///< where a dropped bucket goes home to
  eng::vec3 _shovelStartPos{0, 0, 0};                     ///< where a dropped shovel goes home to
  eng::quat _shovelStartRot{1, 0, 0, 0};                  ///< how a dropped shovel lies at home
  bool _hasGrabbedShovel = false;                         ///< the shovel follows the finger
  bool _hasGrabbedBucket = false;                         ///< the bucket follows the finger
  eng::RoutineHandle _shovelGrabSandRoutine;              ///< a dig is running
  eng::RoutineHandle _shovelPutSandRoutine;               ///< a tip into the bucket is running
  eng::RoutineHandle _bucketPlaceRoutine;                 ///< the bucket is being turned over a spot
  /// True while the settings panel is open: no per-frame work.
  static bool pause;

  void Reflect(eng::Fields& f) override;
  void OnCreate() override;
  void Start() override;
  void Update() override;
  void OnDestroy() override;

 private:
  void FillBucketState();
  void PlaceBucketState();
  eng::Routine ShovelGrabSandRoutine();
  eng::Routine ShovelPutSandRoutine();
  eng::Routine BucketPlaceRoutine(eng::Ref<CastlePlaceTarget> target);
  eng::Routine FinishRoutine();
  void GrabShovel();
  void DropShovel();
  void GrabBucket();
  void DropBucket();

  eng::Camera* Camera();
  bool IsPointerWithin(eng::vec3 worldPoint, float pixels);
  bool SurfaceUnderPointer(eng::vec2 pixelOffset, eng::vec3& hitPoint);
  void FollowPointer(eng::Transform& carried, eng::vec2 pixelOffset);
  void ShowStepText(const char* text);
  void SetAllHints(bool en);
  void LookAt(eng::Object* target);
  void ReportMissingReferences();

  int settingsOpenedHandler_ = 0;
  int settingsClosedHandler_ = 0;
};

}  // namespace S
