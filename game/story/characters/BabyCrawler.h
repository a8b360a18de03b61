// The crawling baby and what stands in its way. Holding a finger down makes the baby crawl (the
// controller's "Move" bool); the crawl state of its controller moves it, easing in and out with the
// blends; its body follows it for the physics. The first thing it bumps into ends the game: the object
// named "Target" (Mom) is a win, anything else, the moving obstacles included, a fall.
#pragma once
#include <cstdint>

#include "game/core/MKBase.h"
#include "platform/animation.h"
#include "platform/engine/Handle.h"
#include "platform/engine/Math.h"
#include "platform/physics.h"

class BabyCrawler : public MKBase {
 public:
  /// Name of the object that wins the crawl.
  static constexpr const char* kTargetName = "Target";
  /// The crawl has ended (at the first contact).
  static bool isGameEnd;
  /// The first contact was the target.
  static bool isSuccess;

  eng::Ref<eng::Animator> animator;  ///< E: bool "Move", trigger "Fall"; its own when unset
  eng::Ref<eng::Rigidbody> rb;       ///< E: the baby's body; its own when unset

  /// TouchHold: crawl.
  void BeginCrawl(int32_t finger);
  /// TouchEnd: stop crawling.
  void EndCrawl(int32_t finger);

  void OnEnable() override;
  void PhysicsStep() override;
  void OnContact(const eng::Contact& contact) override;
  void Reflect(eng::Fields& f) override;
};

/// On the crawl state of the baby's controller: moves the animated object along `direction` (world axes)
/// at `speed` units a second, scaled by how far the blend into the state has gone (or how little of the
/// blend out of it).
class BabyCrawlState : public eng::StateMachineBehaviour {
 public:
  /// The transition whose progress speeds the crawl up; any other one slows it down.
  static constexpr const char* kSpeedUpTransition = "Base.BabyCrawlingIdle -> Base.BabyCrawlingMove";

  eng::vec3 direction{1, 0, 0};
  float speed = 1;
  eng::Transform* selfTransform = nullptr;  ///< the animated object (taken on the first move)

  /// Share of full speed for the transition running on layer 0: its progress t for the speed-up
  /// transition, 1 - t for any other, 1 when none runs.
  static float CrawlFactor(const eng::AnimatorTransitionInfo& transition);

  void OnStateMove(eng::Animator& animator, const eng::AnimatorStateInfo& state, int layer) override;
  void Reflect(eng::Fields& f) override;
};

/// A moving obstacle: goes from its begin point to its end point in `duration` seconds facing
/// `beginDirection`, comes back facing the other way, and so on; `rotateObj` (a wheel, a spinning top)
/// turns by `rotateTo` degrees every frame.
class CrawlingObstacleControl : public eng::Component {
 public:
  eng::vec3 beginPosition{0, 0, 0};   ///< E: in the parent's space (world points from the start on)
  eng::vec3 endPosition{0, 0, 0};     ///< E: in the parent's space
  eng::vec3 beginDirection{0, 0, 1};  ///< E: facing on the way out (world axes)
  float duration = 1;                 ///< E: seconds per leg (> 0)
  eng::Ref<eng::Rigidbody> rb;        ///< E: the moving body; its own when unset
  eng::Ref<eng::Object> rotateObj;    ///< E: turned every frame, or none
  eng::vec3 rotateTo{0, 0, 0};        ///< E: Euler degrees per frame

  /// Where the obstacle is `seconds` after it started (world point): linear legs there and back.
  eng::vec3 PositionAt(double seconds) const;
  /// True on the way back (facing -beginDirection).
  bool ReturningAt(double seconds) const;

  void Start() override;
  void Update() override;
  void Reflect(eng::Fields& f) override;

 private:
  void Place(double seconds);
  double elapsed_ = 0;
  bool started_ = false;
  bool returning_ = false;
};
