// The balloon and the dart of the dart-throwing games: a dart flies nose first until it touches
// something and reports every contact; a balloon bursts once into the confetti of the baby's gender.
#pragma once
#include <functional>
#include <vector>

#include "platform/engine/Component.h"
#include "platform/engine/Handle.h"
#include "platform/engine/Math.h"
#include "platform/engine/Reflect.h"
#include "platform/engine/Routine.h"
#include "platform/physics.h"

namespace S {

class Balloon : public eng::Component {
 public:
  /// Seconds the ball shrinks before it bursts, and then swells.
  static constexpr float kShrinkSeconds = 0.2f;
  static constexpr float kSwellSeconds = 0.1f;

  std::vector<eng::Ref<eng::Object>> confetti;  ///< E: bursts by gender (girl, boy, then the surprises)
  eng::Ref<eng::Rigidbody> body;                ///< E: the balloon's body (its own when unset)
  eng::Ref<eng::Object> ball;                   ///< E: the coloured ball that wobbles and bursts
  eng::Ref<eng::Object> attachedRope;           ///< E: the string, hidden with the ball
  bool hasExploded = false;

  /// Index into a list of `count` bursts for `gender` (0 girl, 1 boy, above 1 a surprise from index 2 on),
  /// always inside the list; -1 for an empty list.
  static int BurstIndex(int gender, int count);

  void Reflect(eng::Fields& f) override;
  void OnCreate() override;
  /// Starts the burst once; later calls do nothing.
  void Explode();

 private:
  eng::Routine ExplodeRoutine();
  bool exploding_ = false;
};

class Dart : public eng::Component {
 public:
  /// Below this speed (m/s) the dart keeps the heading it has.
  static constexpr float kMinFollowSpeed = 0.1f;

  /// Called with every contact the dart makes.
  std::function<void(const eng::Contact&)> onCollisionEntered;
  eng::Ref<eng::Rigidbody> rb;  ///< found on the dart when it is created
  bool _followVelocity = true;  ///< turned nose first until the first contact

  void OnCreate() override;
  void Update() override;
  void OnContact(const eng::Contact& contact) override;
};

}  // namespace S
