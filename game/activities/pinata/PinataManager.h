// The pinata at the garden party: the kid stops the power bar, swings the bat a second later, and the bat
// knocks loose twice the bar's power of the nearest pinata pieces. Every joint broken wins.
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/engine/Component.h"
#include "platform/engine/Handle.h"
#include "platform/engine/Math.h"
#include "platform/engine/Reflect.h"
#include "platform/engine/Routine.h"
#include "platform/physics.h"

namespace eng {
class Animator;
class AudioClip;
class ParticleSystem;
class SphereCollider;
}  // namespace eng

class BarController;

namespace S {

/// The bat's hit test: a sphere swept forward from the bat against the pinata's pieces.
class Baseball : public eng::Component {
 public:
  /// Layer of the pinata's pieces; only it is swept.
  static constexpr const char* kPieceLayer = "NoSelfCollision";
  /// Layer index given that name when the project names none.
  static constexpr int kPieceLayerIndex = 14;
  /// Units swept along the world's forward axis.
  static constexpr float kSweepLength = 5;
  /// Most sweep results looked at.
  static constexpr int kMaxHits = 32;
  /// Impulse (N s) along the world's forward axis given to each piece knocked loose.
  static constexpr float kHitImpulse = 10;
  /// Seconds between the impulse and the joint's breaking.
  static constexpr float kBreakDelay = 0.1f;

  eng::Ref<eng::SphereCollider> sphereCollider;     ///< E: its radius is the sweep's
  eng::Ref<eng::ParticleSystem> particleSystem;     ///< E, optional: the hit effect
  std::shared_ptr<eng::AudioClip> hitSound;         ///< E, optional

  void Reflect(eng::Fields& f) override;
  /// Knocks loose at most `count` pieces, nearest first; returns how many it knocked.
  int TriggerHit(int count);
  /// Drops hits without a body, then orders the rest by the distance of their object to `from`, nearest
  /// first; returns the number kept at the front of `hits`.
  /// The pieces' layer: the named one, else kPieceLayerIndex.
  static eng::LayerMask PieceMask();
  static int KeepBodiesNearestFirst(eng::RaycastHit* hits, int count, eng::vec3 from);

 private:
  eng::RaycastHit hits_[kMaxHits];
};

class PinataManager : public eng::Component {
 public:
  /// Seconds from the swing's start to the bat's hit.
  static constexpr float kSwingSeconds = 1;
  /// Bar power at and above which the hit is felt hard.
  static constexpr int32_t kHeavyPower = 5;

  // ---- set on the level (E) ----
  std::vector<eng::Ref<eng::FixedJoint>> pinataJoints;  ///< E: the joints holding the pieces together
  eng::Ref<eng::Animator> kidAnimator;                  ///< E, optional: trigger "B" swings
  eng::Ref<Baseball> baseball;                          ///< E
  std::shared_ptr<eng::AudioClip> siwussh;              ///< E, optional: the swing's whoosh
  eng::Ref<BarController> powerBar;                     ///< E: the power bar (the main one when unset)
  eng::Ref<eng::Object> sweets;                         ///< E, optional: bodies held still until the pinata bursts

  // ---- run time ----
  float completeRatio = 0;  ///< broken joints over all joints
  eng::RoutineHandle _hitRoutine;
  /// The bar was stopped and its late callback is still to come.
  bool _barStopping = false;
  /// True while the settings panel is open: taps are ignored.
  static bool pause;

  /// Share of `joints` broken (destroyed or no longer held); 1 when there are none to break.
  static float BrokenRatio(const std::vector<eng::Ref<eng::FixedJoint>>& joints);
  /// True while a tap cannot start a swing.
  bool Busy() const { return pause || _barStopping || _hitRoutine.IsRunning(); }

  void Reflect(eng::Fields& f) override;
  void Start() override;
  void OnEnable() override;
  void Update() override;
  void LateUpdate() override;
  void OnDestroy() override;

  /// The bar's result arrived: the swing starts.
  void LateCallBack(int32_t power);

 private:
  BarController* Bar() const;
  void ShowBar(bool shown) const;
  void ReleaseSweets();
  eng::Routine HitRoutine(int32_t power);

  int settingsOpenedHandler_ = 0;
  int settingsClosedHandler_ = 0;
  bool burst_ = false;
};

}  // namespace S
